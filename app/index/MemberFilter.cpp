#include "MemberFilter.h"

#include <string_view>

namespace {

// The page file name of an href: its text after the last "/".
std::string_view PageFile(const std::string& href) {
    const std::size_t slash = href.rfind('/');
    return slash == std::string::npos ? std::string_view(href) : std::string_view(href).substr(slash + 1);
}

} // namespace

bool AsksForMembers(const std::string& text) {
    // "#" is never the trail byte of a double-byte character.
    return text.find('#') != std::string::npos;
}

std::string MemberSubject(const javadoc::MemberEntry& member) {
    std::string subject(PageFile(member.href));
    subject += '#';
    subject += member.label;
    subject += '|';
    subject += member.kind;
    return subject;
}

std::string MemberShownName(const javadoc::MemberEntry& member) {
    std::string_view type = PageFile(member.href);
    const std::size_t dot = type.rfind('.');
    if (dot != std::string_view::npos)
        type = type.substr(0, dot);
    std::string name(type);
    name += '#';
    name += member.label;
    return name;
}

int MemberKindIndex(const javadoc::MemberEntry& member) {
    return member.kind == 'f' ? 1 : member.kind == 'k' ? 2 : 0;
}

void MemberFilter::Reset(const std::vector<javadoc::MemberEntry>& members, bool all,
                         const std::string& folder) {
    taken_.clear();
    kinds_.clear();
    filter_.Clear();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const javadoc::MemberEntry& member = members[i];
        const std::string_view file = PageFile(member.href);
        if (!all) {
            // The page lies directly in the folder: its href is the folder, "/" and the file name; the
            // folder "" is the Javadoc root (the unnamed package).
            const std::size_t length = member.href.size() - file.size();
            const bool inFolder = folder.empty() ? length == 0
                                                 : length == folder.size() + 1 &&
                                                       member.href.compare(0, folder.size(), folder) == 0;
            if (!inFolder)
                continue;
        }
        taken_.push_back(static_cast<std::uint32_t>(i));
        kinds_.push_back(LowerAscii(std::string(1, member.kind))[0]);
        filter_.AddSubject({file, "#", member.label, "|", std::string_view(&member.kind, 1)});
    }
}

void MemberFilter::Filter(const std::string& text, std::vector<std::uint32_t>& out) const {
    const std::size_t bar = text.rfind('|');
    if (bar == std::string::npos) {
        filter_.Filter(text, out);
        for (std::uint32_t& row : out)
            row = taken_[row];
        return;
    }
    // The part before the last "|" anywhere in the subject, the rest in "|" and the kind letter.
    filter_.Filter(text.substr(0, bar), out);
    const std::string kind = LowerAscii(text.substr(bar + 1));
    std::size_t kept = 0;
    for (const std::uint32_t row : out) {
        const std::uint32_t member = taken_[row];
        if (kind.empty() || (kind.size() == 1 && kind[0] == kinds_[row]))
            out[kept++] = member;
    }
    out.resize(kept);
}

int FindMemberByName(const std::vector<javadoc::MemberEntry>& members, const std::string& Name) {
    const std::size_t hash = Name.find('#');
    const std::string pattern =
        UpperAnsi(hash == std::string::npos ? Name : Name.substr(0, hash) + ".html" + Name.substr(hash));
    std::string subject; // one buffer for every member's subject
    for (std::size_t i = 0; i < members.size(); ++i) {
        const javadoc::MemberEntry& member = members[i];
        subject.assign(PageFile(member.href));
        subject += '#';
        subject += member.label;
        subject += '|';
        subject += member.kind;
        subject = UpperAnsi(std::move(subject));
        if (ContainsAtCharacter(subject, pattern))
            return static_cast<int>(i);
    }
    return -1;
}
