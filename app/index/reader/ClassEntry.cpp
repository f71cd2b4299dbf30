#include "app/index/reader/ClassEntry.h"

#include "util/ByteSearch.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "util/Lines.h"
#include "util/StrToken.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kHrefMarker = "HREF=\"";
constexpr std::string_view kAnchor = "<A";

bool Contains(std::string_view text, std::string_view part) {
    return FindBytes(text, part) != std::string_view::npos;
}

std::size_t Find(std::string_view text, std::size_t from, char byte) {
    const void* hit = std::memchr(text.data() + from, byte, text.size() - from);
    return hit ? static_cast<const char*>(hit) - text.data() : text.size();
}

// Works on a view of the line, with the cuts of the token routines: the href marker found where it
// starts a character, then the first double quote that is a character of its own, judged from the
// start of the rest, as a cut string is judged afresh.
std::string ClassEntryOf(std::string_view line, const platform::LeadByteSet& leads) {
    const std::size_t marker = FindAtCharacter(line, kHrefMarker, leads);
    std::string_view rest =
        marker == std::string_view::npos ? std::string_view() : line.substr(marker + kHrefMarker.size());
    std::string_view href = rest;
    const std::size_t quote = FindAtCharacter(rest, "\"", leads);
    rest = quote == std::string_view::npos ? std::string_view() : rest.substr(quote + 1);
    if (quote != std::string_view::npos)
        href = href.substr(0, quote);

    // Only the text after the href's closing quote decides the kind; the interface test wins.
    const char kind = Contains(rest, "<I>") ? 'i' : Contains(rest, "Exception") ? 'e' : 'c';
    std::string entry;
    entry.reserve(href.size() + 2);
    entry.append(href);
    entry += '|';
    entry += kind;
    return entry;
}

} // namespace


std::string MakeClassEntry(std::string Line) {
    return ClassEntryOf(Line, platform::LeadBytes());
}

std::vector<std::string> MakeClassEntries(const std::vector<std::string>& lines) {
    const platform::LeadByteSet& leads = platform::LeadBytes();
    std::vector<std::string> entries;
    for (const std::string& line : lines) {
        if (Contains(line, kAnchor))
            entries.push_back(ClassEntryOf(line, leads));
    }
    return entries;
}

std::vector<std::string> ReadClassEntries(std::string_view bytes) {
    const std::string_view text = UpToNul(bytes);
    const platform::LeadByteSet& leads = platform::LeadBytes();
    const char* data = text.data();
    const std::size_t n = text.size();
    std::vector<std::string> entries;
    // Search the anchor over the whole text, then find the line around each hit: no line ending
    // byte lies inside "<A", so every hit belongs to exactly one line. from is always a line start
    // or a line end. Most pages hold no CR at all, so the next CR is kept and sought again only
    // once passed.
    std::size_t from = 0;
    std::size_t nextCr = Find(text, 0, '\r');
    while (from < n) {
        const std::size_t found = FindBytes(text.substr(from), kAnchor);
        if (found == std::string_view::npos)
            break;
        const std::size_t at = from + found;
        std::size_t start = from;
        if (const void* lf = ::memrchr(data + start, '\n', at - start))
            start = static_cast<const char*>(lf) - data + 1;
        if (nextCr < at) {
            if (const void* cr = ::memrchr(data + start, '\r', at - start))
                start = static_cast<const char*>(cr) - data + 1;
            nextCr = Find(text, at, '\r');
        }
        const std::size_t end = std::min(Find(text, at, '\n'), nextCr);
        entries.push_back(ClassEntryOf(text.substr(start, end - start), leads));
        from = end;
    }
    return entries;
}

std::vector<std::string> LoadClassEntries(const std::string& path) {
    return ReadClassEntries(platform::ReadFileBytes(path));
}

std::string MatchSubject(const std::string& entry) {
    return LastToken(entry, '/', TSysCharSet());
}

std::string ShownName(const std::string& entry) {
    return std::string(ShownNameView(entry, platform::LeadBytes()));
}

std::string_view ShownNameView(std::string_view entry, const platform::LeadByteSet& leads) {
    // The href ends at the first "|"; the file name starts after its last "/" and the shown name
    // ends at the file name's last ".", each a character of its own.
    if (leads.none()) {
        // Every byte a character: found by the C library's searches, many bytes at a time (a
        // shelf's lists look at every entry whenever they grow).
        const char* const begin = entry.data();
        const void* bar = entry.empty() ? nullptr : std::memchr(begin, '|', entry.size());
        const std::size_t end =
            bar ? static_cast<std::size_t>(static_cast<const char*>(bar) - begin) : entry.size();
        const void* last = end == 0 ? nullptr : ::memrchr(begin, '/', end);
        const std::size_t start =
            last ? static_cast<std::size_t>(static_cast<const char*>(last) - begin) + 1 : 0;
        const void* dot = end == start ? nullptr : ::memrchr(begin + start, '.', end - start);
        if (!dot)
            return {};
        return entry.substr(start, static_cast<std::size_t>(static_cast<const char*>(dot) - begin) - start);
    }
    std::size_t slash = 0;
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(entry[i]);
        if (leads.test(byte)) {
            ++i;
        } else if (byte == '|') {
            break;
        } else if (byte == '/') {
            slash = i + 1;
            dot = std::string_view::npos;
        } else if (byte == '.') {
            dot = i;
        }
    }
    if (dot == std::string_view::npos)
        return {};
    return entry.substr(slash, dot - slash);
}

int KindIndex(const std::string& entry) {
    std::string rest = entry;
    CutToken(rest, '|', TSysCharSet());
    if (rest.empty())
        return 0;
    return rest[0] == 'e' ? 2 : rest[0] == 'i' ? 1 : 0;
}

int FindClassByName(const std::vector<std::string>& entries, const std::string& Name) {
    const std::string pattern = UpperAnsi(Name + ".html");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (ContainsAtCharacter(UpperAnsi(MatchSubject(entries[i])), pattern))
            return static_cast<int>(i);
    }
    return -1;
}

namespace javadoc {

std::string EntryOf(TypeLink&& link) {
    const char kind = KindLetter(link);
    std::string entry = std::move(link.href);
    entry += '|';
    entry += kind;
    return entry;
}

std::string_view EntryHref(const std::string& entry) {
    return std::string_view(entry).substr(0, entry.find('|'));
}

} // namespace javadoc
