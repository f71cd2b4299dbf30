// Member indexes of any bytes:
// - ReadIndexPageMembers gives what a second, plain reading of the index-page rules gives: items from
//   each "<dt"/"<DT" (followed by ">" or a blank) to the next, the first href with "#", the kind its
//   description names, the link text without markup;
// - ReadSearchIndexMembers on the bytes up to any cut gives a prefix of what it gives on them all, each
//   member with a type page, a kind from its label and an anchor from "u" or the label; only a member
//   named like its type without a "u" may be a constructor in the part and a method in the whole (an
//   escaped constructor anchor after the cut shows that the index gives every constructor one); an
//   HTML5 constructor's anchor is "<init>(…)", and the members left open become methods only at an
//   anchor the page defines;
// - read a block at a time, in blocks of any size, it gives what it gives read whole, and on two
//   threads, the second from any byte on, the same table;
// - a zipped search index unpacks within its limit, to the same bytes under any limit it fits in;
// - the member quick search lists, once each, what a plain substring test on each member's subject
//   keeps (for a text with "#" or with no "#", "::" or "."), and the command-line lookup finds the
//   first member a plain test finds;
// - the class quick search with camel humps begins with what the substring rule lists, in its order,
//   and adds only other entries, in entry order.
#include "app/index/reader/MemberIndex.h"
#include "app/index/reader/MemberTable.h"
#include "app/index/search/CamelHumps.h"
#include "app/index/search/ClassFilter.h"
#include "app/index/search/MemberFilter.h"
#include "app/index/store/ZipEntry.h"
#include "platform/CodePage.h"
#include "util/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using javadoc::MemberEntry;

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Utf8(std::uint32_t code) {
    std::string out;
    if (code == 0 || code > 0x10FFFF)
        return out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// The text of markup: tags out, references resolved, blank runs one space, trailing spaces gone.
std::string Text(const std::string& markup) {
    std::string text;
    std::size_t i = 0;
    while (i < markup.size()) {
        if (markup[i] == '<') {
            const std::size_t end = markup.find('>', i);
            i = end == std::string::npos ? markup.size() : end + 1;
            continue;
        }
        if (markup[i] == '&') {
            bool done = false;
            for (const auto& [name, byte] : {std::pair<std::string, char>{"&lt;", '<'},
                                             {"&gt;", '>'},
                                             {"&amp;", '&'},
                                             {"&quot;", '"'},
                                             {"&apos;", '\''},
                                             {"&nbsp;", ' '}}) {
                if (!done && markup.compare(i, name.size(), name) == 0) {
                    text += byte;
                    i += name.size();
                    done = true;
                }
            }
            if (!done && i + 2 < markup.size() && markup[i + 1] == '#') {
                const bool hex = markup[i + 2] == 'x' || markup[i + 2] == 'X';
                const std::size_t first = i + (hex ? 3 : 2);
                std::size_t j = first;
                std::uint32_t code = 0;
                while (j < markup.size() && j < first + 8 &&
                       (std::isdigit(static_cast<unsigned char>(markup[j])) ||
                        (hex && std::isxdigit(static_cast<unsigned char>(markup[j]))))) {
                    code = code * (hex ? 16 : 10) +
                           static_cast<std::uint32_t>(std::stoul(markup.substr(j, 1), nullptr, 16));
                    ++j;
                }
                if (j > first && j < markup.size() && markup[j] == ';') {
                    text += Utf8(code);
                    i = j + 1;
                    done = true;
                }
            }
            if (!done) {
                text += '&';
                ++i;
            }
            continue;
        }
        if (!Blank(markup[i]))
            text += markup[i];
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
        ++i;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

char KindOf(const std::string& item, std::size_t close) {
    std::size_t i = close;
    while (i < item.size()) {
        if (item[i] == '<') {
            const std::size_t end = item.find('>', i);
            i = end == std::string::npos ? item.size() : end + 1;
        } else if (Blank(item[i]) || item[i] == '-') {
            ++i;
        } else {
            break;
        }
    }
    std::string description = i < item.size() ? item.substr(i, item.find('<', i) - i) : std::string();
    std::size_t words = std::min(description.find(" in "), description.find(" for "));
    description = Lower(description.substr(0, std::min<std::size_t>(words, 40)));
    if (description.find("constructor") != std::string::npos)
        return 'k';
    if (description.find("method") != std::string::npos || description.find("element") != std::string::npos)
        return 'm';
    for (const char* word : {"variable", "constant", "field"})
        if (description.find(word) != std::string::npos)
            return 'f';
    return 0;
}

std::vector<MemberEntry> IndexPageByRules(const std::string& page, bool inFolder) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 3 < page.size(); ++i)
        if ((page.compare(i, 3, "<dt") == 0 || page.compare(i, 3, "<DT") == 0) &&
            (page[i + 3] == '>' || Blank(page[i + 3])))
            starts.push_back(i);
    std::vector<MemberEntry> members;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : page.size();
        const std::string item = page.substr(starts[k], end - starts[k]);
        const std::size_t href = std::min(item.find("href=\""), item.find("HREF=\""));
        if (href == std::string::npos)
            continue;
        const std::size_t quote = item.find('"', href + 6);
        if (quote == std::string::npos)
            continue;
        const std::string value = item.substr(href + 6, quote - href - 6);
        const std::size_t hash = value.find('#');
        const std::size_t tagEnd = item.find('>', quote);
        if (hash == std::string::npos || tagEnd == std::string::npos)
            continue;
        const std::size_t close =
            std::min({item.find("</a>", tagEnd), item.find("</A>", tagEnd), item.size()});
        const char kind = KindOf(item, close);
        if (!kind)
            continue;
        std::string href2 = value.substr(0, hash);
        while (href2.rfind("./", 0) == 0)
            href2.erase(0, 2);
        if (inFolder && href2.rfind("../", 0) == 0)
            href2.erase(0, 3);
        members.push_back(
            {href2, value.substr(hash + 1), Text(item.substr(tagEnd + 1, close - tagEnd - 1)), kind});
    }
    return members;
}

void CheckIndexPage(const std::string& bytes, bool inFolder) {
    std::vector<MemberEntry> members;
    javadoc::ReadIndexPageMembers(bytes, inFolder, members);
    FUZZ_CHECK(members == IndexPageByRules(bytes, inFolder));
    for (const MemberEntry& member : members) {
        FUZZ_CHECK(member.kind == 'm' || member.kind == 'f' || member.kind == 'k');
        FUZZ_CHECK(member.href.find('#') == std::string::npos && member.href.find('"') == std::string::npos);
        FUZZ_CHECK(member.anchor.find('"') == std::string::npos);
    }
}

std::vector<MemberEntry> SearchIndex(std::string_view bytes, javadoc::AnchorStyle style,
                                     std::vector<std::size_t>* open = nullptr) {
    std::vector<MemberEntry> members;
    javadoc::ReadSearchIndexMembers(
        bytes, style,
        [](std::string_view package, std::string_view module) {
            return (module.empty() ? std::string() : std::string(module) + "/") + std::string(package);
        },
        members, open);
    return members;
}

bool IsConstructorAnchor(const std::string& anchor) {
    return anchor.rfind("<init>", 0) == 0 || anchor.rfind("%3Cinit%3E", 0) == 0;
}

void CheckSearchIndex(const std::string& bytes, std::size_t cut, javadoc::AnchorStyle style) {
    const bool html5 = style == javadoc::AnchorStyle::Html5;
    std::vector<std::size_t> open;
    std::vector<MemberEntry> whole = SearchIndex(bytes, style, &open);
    for (const MemberEntry& member : whole) {
        FUZZ_CHECK(member.href.size() > 5 && member.href.compare(member.href.size() - 5, 5, ".html") == 0);
        FUZZ_CHECK(!member.label.empty());
        FUZZ_CHECK(member.kind == (member.label.find('(') == std::string::npos ? 'f' : member.kind));
        FUZZ_CHECK(member.kind != 'f' || member.label.find('(') == std::string::npos);
        FUZZ_CHECK(!html5 || member.kind != 'k' || IsConstructorAnchor(member.anchor));
    }
    // The same read a block at a time.
    const std::size_t block = 1 + cut % 61;
    std::size_t at = 0;
    const auto read = [&](char* to, std::size_t room) {
        const std::size_t size = std::min({room, block, bytes.size() - at});
        bytes.copy(to, size, at);
        at += size;
        return size;
    };
    javadoc::MemberTable blocks;
    std::vector<std::size_t> blocksOpen;
    javadoc::ReadSearchIndexMembers(
        read, bytes.size(), style,
        [](std::string_view package, std::string_view module) {
            return (module.empty() ? std::string() : std::string(module) + "/") + std::string(package);
        },
        blocks, &blocksOpen);
    FUZZ_CHECK(blocks.Entries() == whole && blocksOpen == open);
    // The same on two threads, the second reading from the cut on (whatever byte lies there), and
    // from where the reading itself finds an object's start: the same table, to its href ids and
    // held bytes.
    const auto readFrom = [&](std::uint64_t offset) -> std::function<std::size_t(char*, std::size_t)> {
        return [&bytes, block, from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes.size()))](
                   char* to, std::size_t room) mutable {
            const std::size_t size = std::min({room, block, bytes.size() - from});
            bytes.copy(to, size, from);
            from += size;
            return size;
        };
    };
    for (const bool found : {false, true}) {
        javadoc::MemberTable two;
        std::vector<std::size_t> twoOpen;
        const auto folderOf = [](std::string_view package, std::string_view module) {
            return (module.empty() ? std::string() : std::string(module) + "/") + std::string(package);
        };
        if (found)
            javadoc::ReadSearchIndexMembers(readFrom, bytes.size(), style, folderOf, two, &twoOpen, 0);
        else
            javadoc::ReadSearchIndexMembersSplitAt(readFrom, cut, bytes.size(), style, folderOf, two, &twoOpen);
        FUZZ_CHECK(two == blocks && twoOpen == blocksOpen && two.HrefCount() == blocks.HrefCount() &&
                   two.HeldBytes() == blocks.HeldBytes());
        for (std::size_t i = 0; i < two.Size(); ++i)
            FUZZ_CHECK(two.HrefId(i) == blocks.HrefId(i));
    }
    const std::vector<MemberEntry> before = SearchIndex(std::string_view(bytes).substr(0, cut), style);
    FUZZ_CHECK(before.size() <= whole.size());
    for (std::size_t i = 0; i < before.size() && i < whole.size(); ++i) {
        if (before[i] == whole[i])
            continue;
        FUZZ_CHECK(html5 && before[i].kind == 'k' && whole[i].kind == 'm');
        FUZZ_CHECK(before[i].href == whole[i].href && before[i].label == whole[i].label);
        FUZZ_CHECK(before[i].anchor.rfind("<init>", 0) == 0);
        FUZZ_CHECK(whole[i].anchor == javadoc::AnchorOfLabel(whole[i].label, style));
    }
    // The input as the type page of every open member.
    const std::vector<MemberEntry> unsettled = whole;
    for (std::size_t at : open)
        FUZZ_CHECK(at < whole.size() && whole[at].kind == 'k' && whole[at].anchor.rfind("<init>", 0) == 0);
    javadoc::SettleByPage(bytes, whole, open);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] == unsettled[i])
            continue;
        FUZZ_CHECK(std::find(open.begin(), open.end(), i) != open.end());
        FUZZ_CHECK(whole[i].kind == 'm' && javadoc::PageDefinesAnchor(bytes, whole[i].anchor));
    }
}

void CheckFilter(const std::vector<MemberEntry>& members, const std::string& query) {
    MemberFilter filter;
    filter.Reset(members, true, {});
    std::vector<std::uint32_t> rows;
    filter.Filter(query, rows);
    std::vector<std::uint32_t> expected;
    const std::string lowered = Lower(query);
    const std::size_t bar = lowered.rfind('|');
    for (std::uint32_t i = 0; i < members.size(); ++i) {
        const std::string subject = Lower(MemberSubject(members[i]));
        const bool kept =
            bar == std::string::npos
                ? lowered.empty() || (!subject.empty() && subject.find(lowered) != std::string::npos)
                : (bar == 0 || subject.find(lowered.substr(0, bar)) != std::string::npos) &&
                      (std::string("|") + Lower(std::string(1, members[i].kind))).find(lowered.substr(bar)) ==
                          0;
        if (kept)
            expected.push_back(i);
    }
    // Listed once each; what the plain test keeps is among them.
    std::vector<std::uint32_t> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    FUZZ_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    FUZZ_CHECK(sorted.empty() || sorted.back() < members.size());
    const std::string rest = query.substr(0, query.rfind('|'));
    const bool plainForm = rest.find('#') != std::string::npos ||
                           (rest.find("::") == std::string::npos && rest.find('.') == std::string::npos);
    if (plainForm)
        FUZZ_CHECK(std::includes(sorted.begin(), sorted.end(), expected.begin(), expected.end()));
    if (plainForm && rest.find('#') == std::string::npos)
        FUZZ_CHECK(sorted == expected); // no type or member part: the plain test alone

    const int first = FindMemberByName(members, query);
    const std::size_t hash = query.find('#');
    std::string pattern =
        hash == std::string::npos ? query : query.substr(0, hash) + ".html" + query.substr(hash);
    std::transform(pattern.begin(), pattern.end(), pattern.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    int plain = -1;
    for (std::size_t i = 0; i < members.size() && plain < 0; ++i) {
        std::string subject = MemberSubject(members[i]);
        std::transform(subject.begin(), subject.end(), subject.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
        if (!subject.empty() && subject.find(pattern) != std::string::npos)
            plain = static_cast<int>(i);
    }
    FUZZ_CHECK(first == plain);
}

// The class entries of the members' type pages ("page.html|c"), and the same check of any bytes.
void CheckClassPrefix(const std::vector<std::string>& entries, const std::string& query) {
    ClassFilter filter;
    filter.Reset(entries);
    std::vector<std::uint32_t> plain;
    std::vector<std::uint32_t> rows;
    filter.Filter(query, plain);
    filter.FilterWithHumps(query, rows);
    FUZZ_CHECK(rows.size() >= plain.size());
    FUZZ_CHECK(std::equal(plain.begin(), plain.end(), rows.begin()));
    for (std::size_t i = plain.size(); i < rows.size(); ++i) {
        FUZZ_CHECK(rows[i] < entries.size());
        FUZZ_CHECK(i == plain.size() || rows[i - 1] < rows[i]);
        FUZZ_CHECK(std::find(plain.begin(), plain.end(), rows[i]) == plain.end());
        FUZZ_CHECK(MatchesHumps(query.substr(0, query.rfind('|')), ShownName(entries[rows[i]]),
                                platform::LeadBytes()));
    }
}

void CheckZip(const std::string& bytes) {
    const std::string entry = javadoc::ZipEntry(bytes, "member-search-index.json");
    if (entry.empty())
        return;
    FUZZ_CHECK(javadoc::ZipEntry(bytes, "member-search-index.json", entry.size()) == entry);
    FUZZ_CHECK(javadoc::ZipEntry(bytes, "member-search-index.json", entry.size() - 1).empty());
    FUZZ_CHECK(javadoc::ZipEntry(bytes, "other.json").empty() ||
               bytes.find("other.json") != std::string::npos);
    CheckSearchIndex(entry, entry.size() / 2, javadoc::AnchorStyle::Html5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    platform::SetCodePage("UTF-8");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckIndexPage(bytes, size % 3 == 0);
    const auto style = size % 2 ? javadoc::AnchorStyle::Html4 : javadoc::AnchorStyle::Html5;
    CheckSearchIndex(bytes, size ? data[0] * size / 256 : 0, style);
    CheckZip(bytes);

    std::vector<MemberEntry> members;
    javadoc::ReadIndexPageMembers(bytes, false, members);
    for (MemberEntry& member : SearchIndex(bytes, style))
        members.push_back(std::move(member));
    // A query from the members' own text, so that it is found now and then.
    std::string query;
    if (!members.empty()) {
        const std::string subject = MemberSubject(members[size % members.size()]);
        const std::size_t from = size % (subject.size() + 1);
        query = subject.substr(from, size ? data[size - 1] % 12 : 0);
    } else if (size > 1) {
        query = bytes.substr(1, data[0] % 8);
    }
    CheckFilter(members, query);
    CheckFilter(members, "#" + query);

    // Class entries made of the members' pages and of the input's lines, and a query from them.
    std::vector<std::string> entries;
    for (const MemberEntry& member : members)
        entries.push_back(member.href + "|" + member.kind);
    for (std::size_t from = 0; from < bytes.size() && entries.size() < 64;) {
        const std::size_t end = std::min(bytes.find('\n', from), bytes.size());
        entries.push_back(bytes.substr(from, end - from));
        from = end + 1;
    }
    CheckClassPrefix(entries, query);
    if (!entries.empty()) {
        // The capitals of an entry's name: a text that spells it in humps.
        std::string capitals;
        for (const char c : ShownName(entries[size % entries.size()]))
            if (c >= 'A' && c <= 'Z')
                capitals += c;
        CheckClassPrefix(entries, capitals);
    }
    return 0;
}
