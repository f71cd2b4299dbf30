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
    filter_.Clear();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const javadoc::MemberEntry& member = members[i];
        const std::string_view file = PageFile(member.href);
        if (!all) {
            // The page lies directly in the folder: its href is the folder, "/" and the file name.
            const std::size_t length = member.href.size() - file.size();
            if (length != folder.size() + 1 || member.href.compare(0, folder.size(), folder) != 0)
                continue;
        }
        taken_.push_back(static_cast<std::uint32_t>(i));
        filter_.AddSubject({file, "#", member.label, "|", std::string_view(&member.kind, 1)});
    }
}

void MemberFilter::Filter(const std::string& text, std::vector<std::uint32_t>& out) const {
    filter_.Filter(text, out);
    for (std::uint32_t& row : out)
        row = taken_[row];
}

int FindMemberByName(const std::vector<javadoc::MemberEntry>& members, const std::string& Name) {
    const std::size_t hash = Name.find('#');
    const std::string pattern =
        UpperAnsi(hash == std::string::npos ? Name : Name.substr(0, hash) + ".html" + Name.substr(hash));
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (ContainsAtCharacter(UpperAnsi(MemberSubject(members[i])), pattern))
            return static_cast<int>(i);
    }
    return -1;
}
