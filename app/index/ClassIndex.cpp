#include "ClassIndex.h"

#include "ByteSearch.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kHrefMarker = "HREF=\"";
constexpr std::string_view kAnchor = "<A";

bool Contains(std::string_view text, std::string_view part) {
    return FindBytes(text, part) != std::string_view::npos;
}

// The text up to its first NUL byte.
std::string_view UpToNul(std::string_view bytes) {
    const void* nul = bytes.empty() ? nullptr : std::memchr(bytes.data(), '\0', bytes.size());
    return nul ? bytes.substr(0, static_cast<const char*>(nul) - bytes.data()) : bytes;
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

std::vector<std::string> SplitLines(const std::string& bytes) {
    const std::vector<std::string_view> views = SplitLineViews(bytes);
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string_view> SplitLineViews(std::string_view bytes) {
    const std::string_view text = UpToNul(bytes);
    const std::size_t n = text.size();
    std::vector<std::string_view> lines;
    // Next CR and LF at or after pos, each searched again only once passed, so that a text of lone
    // CRs or lone LFs is still read once.
    std::size_t cr = 0, lf = 0;
    bool crKnown = false, lfKnown = false;
    std::size_t pos = 0;
    while (pos < n) {
        if (!crKnown || cr < pos) {
            cr = Find(text, pos, '\r');
            crKnown = true;
        }
        if (!lfKnown || lf < pos) {
            lf = Find(text, pos, '\n');
            lfKnown = true;
        }
        const std::size_t end = cr < lf ? cr : lf;
        lines.push_back(text.substr(pos, end - pos));
        if (end == n)
            break;
        pos = end + (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::vector<std::string> LoadLines(const std::string& path) {
    return SplitLines(platform::ReadFileBytes(path));
}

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
