#include "app/index/reader/IndexFiles.h"

#include "app/index/reader/ClassEntry.h"
#include "app/index/reader/KeyIds.h"
#include "app/index/reader/SearchIndexScan.h"

#include "util/ByteSearch.h"
#include "util/Lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <iterator>
#include <unordered_map>

namespace javadoc {

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::size_t Find(std::string_view text, std::string_view needle, std::size_t from = 0) {
    if (from >= text.size())
        return npos;
    const std::size_t hit = FindBytes(text.substr(from), needle);
    return hit == npos ? npos : from + hit;
}

bool Contains(std::string_view text, std::string_view needle) {
    return FindBytes(text, needle) != npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Finds a marker written in lower or upper case, in order. The next hit of each spelling is kept and
// sought again only once passed, so that a page that holds only one spelling is still read once.
class MarkerFinder {
public:
    MarkerFinder(std::string_view text, std::string_view lower, std::string_view upper, std::size_t from = 0)
        : text_(text), lower_(lower), upper_(upper), lowerAt_(Find(text, lower, from)),
          upperAt_(Find(text, upper, from)) {}

    // The next hit at or after from, or npos.
    std::size_t Next(std::size_t from) {
        if (lowerAt_ != npos && lowerAt_ < from)
            lowerAt_ = Find(text_, lower_, from);
        if (upperAt_ != npos && upperAt_ < from)
            upperAt_ = Find(text_, upper_, from);
        return std::min(lowerAt_, upperAt_);
    }

private:
    std::string_view text_, lower_, upper_;
    std::size_t lowerAt_, upperAt_;
};

MarkerFinder HrefFinder(std::string_view text, std::size_t from = 0) {
    return MarkerFinder(text, "href=\"", "HREF=\"", from);
}
MarkerFinder CloseFinder(std::string_view text, std::size_t from = 0) {
    return MarkerFinder(text, "</a>", "</A>", from);
}

// The start of the next href value at or after from, or npos.
std::size_t NextHref(MarkerFinder& hrefs, std::size_t from) {
    const std::size_t hit = hrefs.Next(from);
    return hit == npos ? npos : hit + 6;
}

// True when the href whose value starts at valueStart is an attribute of an <a> tag: the last "<"
// before it, looked for no further back than floor (the previous href or link), opens one. The bound
// keeps a page of hrefs without tags from being searched back to its start for every href.
bool InAnchorTag(std::string_view text, std::size_t floor, std::size_t valueStart) {
    const void* open = ::memrchr(text.data() + floor, '<', valueStart - floor);
    if (!open)
        return false;
    const std::size_t at = static_cast<const char*>(open) - text.data();
    return at + 2 < valueStart && (text[at + 1] == 'a' || text[at + 1] == 'A') &&
           (text[at + 2] == ' ' || text[at + 2] == '\t' || text[at + 2] == '\n' || text[at + 2] == '\r');
}

// The value of attribute name="…" inside tag, or "".
std::string_view Attribute(std::string_view tag, std::string_view name) {
    std::size_t at = 0;
    while ((at = Find(tag, name, at)) != npos) {
        const std::size_t value = at + name.size();
        const char before = at == 0 ? ' ' : tag[at - 1];
        const bool starts =
            before == ' ' || before == '\t' || before == '\n' || before == '\r' || before == '"';
        if (starts && value + 1 < tag.size() && tag[value] == '=' && tag[value + 1] == '"') {
            const std::size_t end = Find(tag, "\"", value + 2);
            return tag.substr(value + 2, (end == npos ? tag.size() : end) - value - 2);
        }
        at = value;
    }
    return {};
}

bool TitleSaysClass(std::string_view title) {
    return StartsWith(title, "class ") || StartsWith(title, "enum ") || StartsWith(title, "record ");
}

bool TitleSaysInterface(std::string_view title) {
    return StartsWith(title, "interface ") || StartsWith(title, "annotation ");
}

// The link at the value start of an href: its value, its tag's title and the text up to "</a>".
// next is where the search for the following link goes on.
template <typename FindClose>
TypeLink LinkAt(std::string_view text, std::size_t valueStart, std::size_t limit, FindClose findClose,
                std::size_t& next) {
    TypeLink link;
    const std::size_t quote = std::min(Find(text, "\"", valueStart), limit);
    link.href.reserve(quote - valueStart + 2); // room for the entry's "|" and kind letter
    link.href.assign(text.substr(valueStart, quote - valueStart));
    if (quote >= limit) {
        next = limit;
        return link;
    }
    const std::size_t tagEnd = std::min(Find(text, ">", quote), limit);
    // The title is the tag's, read from its text after the href.
    const std::string_view tagRest = text.substr(quote, tagEnd - quote);
    const std::size_t close = std::min(findClose(tagEnd), limit);
    const std::string_view content =
        tagEnd < close ? text.substr(tagEnd, close - tagEnd) : std::string_view();
    // The markup is only looked at where the title does not tell.
    const std::string_view title = Attribute(tagRest, "title");
    link.interface = TitleSaysInterface(title) ||
                     (!TitleSaysClass(title) && (Contains(content, "<i>") || Contains(content, "<I>") ||
                                                 Contains(content, "interfaceName")));
    link.exceptionName = Contains(text.substr(quote, close - quote), "Exception");
    next = std::max(close, quote + 1);
    return link;
}

// The first link between from and limit, if there is one: the row of a table, the cell of a list.
bool FirstLink(std::string_view text, std::size_t from, std::size_t limit, TypeLink& link) {
    const std::string_view part = text.substr(0, limit);
    std::size_t next = from;
    // Most cells start with their link in lower case: then only the lower-case end tag is sought.
    const std::size_t open = Find(part, "<", from);
    if (open != npos && part.substr(open, 9) == "<a href=\"") {
        link = LinkAt(
            part, open + 9, limit, [&](std::size_t at) { return Find(part, "</a>", at); }, next);
        return true;
    }
    MarkerFinder hrefs = HrefFinder(part, from);
    const std::size_t href = NextHref(hrefs, from);
    if (href == npos)
        return false;
    MarkerFinder closers = CloseFinder(part, href);
    link = LinkAt(
        part, href, limit, [&](std::size_t at) { return closers.Next(at); }, next);
    return true;
}

// Digits at pos as a number; pos moves past them. Large numbers saturate.
std::uint64_t ReadNumber(std::string_view text, std::size_t& pos) {
    std::uint64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[pos] - '0'), UINT32_MAX);
        ++pos;
    }
    return value;
}

char KindOfMask(std::uint64_t mask) {
    if (mask & (8 | 16)) // exception, error
        return 'e';
    if (mask & (1 | 32)) // interface, annotation type
        return 'i';
    return 'c';
}

char KindOfLabel(std::string_view label) {
    if (Contains(label, "Exception") || Contains(label, "Error"))
        return 'e';
    if (Contains(label, "Interface") || Contains(label, "Annotation"))
        return 'i';
    if (Contains(label, "Class") || Contains(label, "Enum") || Contains(label, "Record"))
        return 'c';
    return 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hex digits at pos, or -1.
long Hex4(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size())
        return -1;
    long value = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The candidates of FindByPair 32 bytes at a time, where the processor has AVX2: the hit, or npos
// with p moved to where the rest is to be looked at.
__attribute__((target("avx2"))) std::size_t FindByPairWide(const char* data, std::size_t& p, std::size_t last,
                                                           std::string_view needle, std::size_t i,
                                                           std::size_t j) {
    const __m256i first = _mm256_set1_epi8(needle[i]);
    const __m256i second = _mm256_set1_epi8(needle[j]);
    for (; p + 31 <= last; p += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + j));
        for (unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
                 _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second))));
             mask; mask &= mask - 1) {
            const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(data + at, needle.data(), needle.size()) == 0)
                return at;
        }
    }
    return npos;
}

const bool kWide = __builtin_cpu_supports("avx2");
#endif

// Find(text, needle, from) for a needle looked for by two of its bytes, at offsets i and j, that are
// rarer in the text than its first and last ("-f" of "col-first" in an index page).
std::size_t FindByPair(std::string_view text, std::string_view needle, std::size_t from, std::size_t i,
                       std::size_t j) {
    const std::size_t n = text.size();
    const std::size_t m = needle.size();
    if (from >= n || m > n - from)
        return npos;
    const char* data = text.data();
    const std::size_t last = n - m; // the last start
    std::size_t p = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kWide && p + 31 <= last) {
        const std::size_t hit = FindByPairWide(data, p, last, needle, i, j);
        if (hit != npos)
            return hit;
    }
#endif
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(needle[i]);
    const __m128i second = _mm_set1_epi8(needle[j]);
    for (; p + 15 <= last; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + j));
        for (unsigned mask = static_cast<unsigned>(
                 _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
             mask; mask &= mask - 1) {
            const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(data + at, needle.data(), m) == 0)
                return at;
        }
    }
#endif
    for (; p <= last; ++p)
        if (data[p + i] == needle[i] && data[p + j] == needle[j] &&
            std::memcmp(data + p, needle.data(), m) == 0)
            return p;
    return npos;
}

std::size_t FindFirstCell(std::string_view text, std::size_t from) {
    return FindByPair(text, "col-first", from, 3, 4);
}

constexpr std::string_view kTab = "all-classes-table-tab";

// Tab number → kind, from the labels of the tab buttons of an index page (javadoc 16 on), which come
// before its first row; 0 for a tab that has none, as for one that is not there.
class TabKinds {
public:
    TabKinds(std::string_view bytes, std::size_t firstRow) {
        const std::string_view head = bytes.substr(0, firstRow);
        std::size_t at = 0;
        while ((at = Find(head, "<button id=\"all-classes-table-tab", at)) != npos) {
            std::size_t pos = at + 12 + kTab.size();
            const std::uint64_t tab = ReadNumber(bytes, pos);
            const std::size_t labelStart = Find(bytes, ">", pos);
            if (labelStart == npos)
                break;
            const std::size_t labelEnd = std::min(Find(bytes, "<", labelStart), bytes.size());
            const char kind = KindOfLabel(bytes.substr(labelStart + 1, labelEnd - labelStart - 1));
            if (tab < std::size(few_))
                few_[tab] = kind;
            else
                many_[tab] = kind;
            at = labelEnd;
        }
    }

    // The kind of the tab that a cell's classes name, or 0.
    char OfClasses(std::string_view classes) const {
        const std::size_t tab = FindByPair(classes, kTab, 0, 16, 17); // the "e-" of "table-tab"
        if (tab == npos)
            return 0;
        std::size_t pos = tab + kTab.size();
        const std::uint64_t number = ReadNumber(classes, pos);
        if (number < std::size(few_))
            return few_[number];
        const auto found = many_.find(number);
        return found == many_.end() ? 0 : found->second;
    }

private:
    char few_[64] = {};
    std::unordered_map<std::uint64_t, char> many_;
};

// Reads the first cells of an index page of javadoc 16 on: for each, cell(classStart, classEnd,
// rowEnd) with the cell's class attribute and the end of its row, where the attribute is quoted
// and its tag a <div>.
template <typename Cell> void ForEachFirstCell(std::string_view bytes, std::size_t firstRow, Cell cell) {
    // Each row's first cell is a <div> whose classes hold "col-first"; its link lies before the next
    // row's first cell.
    std::size_t nextRow = firstRow < bytes.size() ? firstRow : npos;
    // The class attribute's opening quote is looked for back to the previous cell only, so that a
    // page of unquoted "col-first" is not searched back to its start for every one.
    std::size_t floor = 0;
    std::size_t at;
    while ((at = nextRow) != npos) {
        nextRow = FindFirstCell(bytes, at + 9);
        const std::size_t rowEnd = std::min(nextRow, bytes.size());
        const void* open = ::memrchr(bytes.data() + floor, '"', at - floor);
        floor = at + 9;
        if (!open)
            continue;
        const std::size_t classStart = static_cast<const char*>(open) - bytes.data() + 1;
        const void* quote = std::memchr(bytes.data() + at, '"', rowEnd - at);
        const std::size_t classEnd = quote ? static_cast<const char*>(quote) - bytes.data() : rowEnd;
        if (classStart < 12 || bytes.compare(classStart - 12, 12, "<div class=\"") != 0)
            continue;
        cell(classStart, classEnd, rowEnd);
    }
}

} // namespace

namespace scan {

std::string_view UnescapeJsonString(std::string_view text, std::size_t& pos, std::string& scratch) {
    while (pos < text.size() && text[pos] != '"') {
        if (text[pos] != '\\') {
            scratch += text[pos++];
            continue;
        }
        if (++pos >= text.size())
            break;
        const char e = text[pos++];
        switch (e) {
        case 'b':
            scratch += '\b';
            break;
        case 'f':
            scratch += '\f';
            break;
        case 'n':
            scratch += '\n';
            break;
        case 'r':
            scratch += '\r';
            break;
        case 't':
            scratch += '\t';
            break;
        case 'u': {
            long code = Hex4(text, pos);
            if (code < 0)
                break; // kept out: a broken escape gives nothing
            pos += 4;
            if (code >= 0xD800 && code < 0xDC00 && pos + 1 < text.size() && text[pos] == '\\' &&
                text[pos + 1] == 'u') {
                const long low = Hex4(text, pos + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    pos += 6;
                }
            }
            AppendUtf8(scratch, static_cast<std::uint32_t>(code));
            break;
        }
        default:
            scratch += e;
            break; // \" \\ \/ and anything else stand for themselves
        }
    }
    if (pos < text.size())
        ++pos;
    return scratch;
}

} // namespace scan

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF)
        return;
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
}

std::vector<PackageElement> ReadPackageElements(std::string_view bytes) {
    std::vector<PackageElement> packages;
    std::string module;
    for (std::string_view line : SplitLineViews(bytes)) {
        if (line.empty())
            continue;
        if (StartsWith(line, "module:")) {
            module.assign(line.substr(7));
            continue;
        }
        packages.push_back(PackageElement{std::string(line), module});
    }
    return packages;
}

bool IsUnnamedPackage(std::string_view name) {
    return name == "unnamed package";
}

std::string PackagePath(const std::string& name, const std::string& module) {
    if (IsUnnamedPackage(name))
        return {};
    std::string path = name;
    std::replace(path.begin(), path.end(), '.', '/');
    return module.empty() ? path : module + "/" + path;
}

char KindLetter(const TypeLink& link) {
    if (link.structureKind)
        return link.structureKind;
    if (link.interface)
        return 'i';
    return link.exceptionName ? 'e' : 'c';
}

std::vector<TypeLink> ReadAnchors(std::string_view bytes) {
    std::vector<TypeLink> links;
    MarkerFinder hrefs = HrefFinder(bytes);
    MarkerFinder closers = CloseFinder(bytes);
    std::size_t at = 0;
    std::size_t floor = 0; // the tag of the next href starts after the previous href or link
    while ((at = NextHref(hrefs, at)) != npos) {
        const std::size_t from = floor;
        floor = at;
        if (!InAnchorTag(bytes, from, at))
            continue;
        std::size_t next = at;
        links.push_back(LinkAt(
            bytes, at, bytes.size(), [&](std::size_t from) { return closers.Next(from); }, next));
        at = next;
        floor = next;
    }
    return links;
}

std::vector<PackageElement> ReadPackageLinks(std::string_view bytes) {
    constexpr std::string_view kPages[] = {"package-summary.html", "package-frame.html"};
    std::vector<PackageElement> packages;
    MarkerFinder hrefs = HrefFinder(bytes);
    std::size_t at = 0;
    std::size_t floor = 0;
    while ((at = NextHref(hrefs, at)) != npos) {
        const std::size_t from = floor;
        floor = at;
        if (!InAnchorTag(bytes, from, at))
            continue;
        const std::size_t quote = Find(bytes, "\"", at);
        const std::size_t tagEnd = quote == npos ? npos : Find(bytes, ">", quote);
        if (tagEnd == npos)
            break;
        // javadoc writes the package's name as the link's whole text.
        const std::size_t textEnd = std::min(Find(bytes, "<", tagEnd), bytes.size());
        const std::string_view href = bytes.substr(at, quote - at);
        const std::string_view text = bytes.substr(tagEnd + 1, textEnd - tagEnd - 1);
        at = floor = textEnd;
        std::string_view folder;
        for (std::string_view page : kPages) {
            if (href == page) {
                packages.push_back({"unnamed package", {}}); // its pages lie in the Javadoc root
                break;
            }
            if (href.size() > page.size() + 1 && href.substr(href.size() - page.size()) == page &&
                href[href.size() - page.size() - 1] == '/')
                folder = href.substr(0, href.size() - page.size() - 1);
        }
        if (folder.empty())
            continue;
        // The folder is [module/] + the name with "." as "/": what stands before the name is the module,
        // one folder whose name is no step up ("../../p/package-summary.html" is a page's own heading).
        std::string path(text);
        std::replace(path.begin(), path.end(), '.', '/');
        if (path.empty() || folder.size() < path.size() || folder.substr(folder.size() - path.size()) != path)
            continue;
        if (folder.size() == path.size()) {
            packages.push_back({std::string(text), {}});
            continue;
        }
        const std::string_view module = folder.substr(0, folder.size() - path.size());
        if (module.size() > 1 && module.back() == '/' && module.find('/') == module.size() - 1 &&
            module != "./" && module != "../")
            packages.push_back({std::string(text), std::string(module.substr(0, module.size() - 1))});
    }
    return packages;
}

std::vector<PackageElement> ReadPackageSearchIndex(std::string_view bytes) {
    std::vector<PackageElement> packages;
    ReadSearchIndex(bytes, [&](const SearchItem& item) {
        if (!item.l.empty() && item.u.empty()) // not the link to the all-packages page
            packages.push_back({std::string(item.l), std::string(item.m)});
    });
    return packages;
}

std::vector<std::string> ReadExceptionSections(std::string_view bytes) {
    std::vector<std::string> hrefs;
    for (std::string_view heading :
         {std::string_view("<h2 title=\"Exceptions\">"), std::string_view("<h2 title=\"Errors\">")}) {
        const std::size_t start = Find(bytes, heading);
        if (start == npos)
            continue;
        // The section's list runs to the end of its <ul>.
        const std::size_t end = std::min(Find(bytes, "</ul>", start), bytes.size());
        const std::string_view section = bytes.substr(start, end - start);
        for (TypeLink& link : ReadAnchors(section))
            hrefs.push_back(std::move(link.href));
    }
    return hrefs;
}

std::vector<TypeLink> ReadIndexTable(std::string_view bytes) {
    // "var data = {"i0":2,"i1":1,…}": row id → kind bits.
    std::unordered_map<std::uint64_t, std::uint64_t> masks;
    const std::size_t data = Find(bytes, "var data = {");
    if (data != npos) {
        std::size_t pos = data + 12;
        const std::size_t end = std::min(Find(bytes, "}", pos), bytes.size());
        while ((pos = Find(bytes.substr(0, end), "\"i", pos)) != npos) {
            pos += 2;
            const std::uint64_t row = ReadNumber(bytes, pos);
            if (pos + 1 >= end || bytes[pos] != '"' || bytes[pos + 1] != ':')
                continue;
            pos += 2;
            masks[row] = ReadNumber(bytes, pos);
        }
    }
    std::vector<TypeLink> links;
    std::size_t at = 0;
    while ((at = Find(bytes, "<tr", at)) != npos) {
        const std::size_t tagEnd = std::min(Find(bytes, ">", at), bytes.size());
        const std::string_view tag = bytes.substr(at, tagEnd - at);
        const std::size_t rowEnd = std::min(Find(bytes, "<tr", tagEnd), bytes.size());
        at = rowEnd;
        const std::string_view id = Attribute(tag, "id");
        if (id.size() < 2 || id[0] != 'i')
            continue;
        std::size_t digits = 1;
        const std::uint64_t row = ReadNumber(id, digits);
        TypeLink link;
        if (!FirstLink(bytes, tagEnd, rowEnd, link))
            continue;
        const auto mask = masks.find(row);
        if (mask != masks.end())
            link.structureKind = KindOfMask(mask->second);
        links.push_back(std::move(link));
    }
    return links;
}

std::vector<TypeLink> ReadIndexTabs(std::string_view bytes) {
    const std::size_t firstRow = std::min(FindFirstCell(bytes, 0), bytes.size());
    const TabKinds tabs(bytes, firstRow);
    std::vector<TypeLink> links;
    ForEachFirstCell(bytes, firstRow, [&](std::size_t classStart, std::size_t classEnd, std::size_t rowEnd) {
        const std::size_t cellEnd = std::min(Find(bytes.substr(0, rowEnd), "</div>", classEnd), rowEnd);
        TypeLink link;
        if (!FirstLink(bytes, classEnd, cellEnd, link))
            return;
        link.structureKind = tabs.OfClasses(bytes.substr(classStart, classEnd - classStart));
        links.push_back(std::move(link));
    });
    return links;
}

namespace {

// The kinds of the last two class attributes: rows alternate between two, mostly the same tab's.
class RecentTabKinds {
public:
    explicit RecentTabKinds(const TabKinds& tabs) : tabs_(tabs) {}
    char Of(std::string_view classes) {
        for (const Known& known : known_)
            if (known.classes.size() == classes.size() && known.classes == classes)
                return known.kind;
        const char kind = tabs_.OfClasses(classes);
        known_[older_] = {classes, kind};
        older_ ^= 1;
        return kind;
    }

private:
    struct Known {
        std::string_view classes;
        char kind = 0;
    };
    const TabKinds& tabs_;
    Known known_[2];
    int older_ = 0;
};

} // namespace

std::vector<std::string> ReadIndexTabEntries(std::string_view bytes) {
    constexpr std::string_view kCellStart = "\"><a href=\"";
    const char* const data = bytes.data();
    const std::size_t firstRow = std::min(FindFirstCell(bytes, 0), bytes.size());
    const TabKinds tabs(bytes, firstRow);
    // The JDK 17 API's 4,396 rows hold four class attributes in all: a search of its own for each
    // row's tab took 0.22 of the 5.5 million instructions of reading its page.
    RecentTabKinds kinds(tabs);
    std::vector<std::string> entries;
    entries.reserve(bytes.size() / 400); // a row of the JDK's takes 440 bytes
    ForEachFirstCell(bytes, firstRow, [&](std::size_t classStart, std::size_t classEnd, std::size_t rowEnd) {
        const char kind = kinds.Of(bytes.substr(classStart, classEnd - classStart));
        // A cell as javadoc writes it: its link right after the tag, the href quoted before the row
        // ends with no "<" in it, so that no "</div>" ends the cell before the href does. Its kind
        // is the tab's, so that nothing else of the link counts.
        if (kind && rowEnd - classEnd >= kCellStart.size() &&
            bytes.compare(classEnd, kCellStart.size(), kCellStart) == 0) {
            const std::size_t valueStart = classEnd + kCellStart.size();
            const void* quote = std::memchr(data + valueStart, '"', rowEnd - valueStart);
            const std::size_t size = quote ? static_cast<const char*>(quote) - (data + valueStart) : 0;
            if (quote && !std::memchr(data + valueStart, '<', size)) {
                std::string& entry = entries.emplace_back(size + 2, kind);
                std::memcpy(entry.data(), data + valueStart, size);
                entry[size] = '|';
                return;
            }
        }
        const std::size_t cellEnd = std::min(Find(bytes.substr(0, rowEnd), "</div>", classEnd), rowEnd);
        TypeLink link;
        if (!FirstLink(bytes, classEnd, cellEnd, link))
            return;
        link.structureKind = kind;
        entries.push_back(EntryOf(std::move(link)));
    });
    return entries;
}

void ReadSearchIndex(std::string_view bytes, const std::function<void(const SearchItem&)>& visit) {
    scan::ScanSearchIndex(bytes, visit);
}

std::vector<TypeLink> ReadTypeSearchLinks(std::string_view bytes, const std::vector<PackageElement>& packages,
                                          const std::function<bool(std::string_view href)>& wanted) {
    // Package → the position of its element that names a module (the first such of a name).
    ViewIds modules(packages.size());
    for (std::size_t i = 0; i < packages.size(); ++i)
        if (!packages[i].module.empty())
            modules.Insert(packages[i].name, static_cast<std::uint32_t>(i));
    std::vector<TypeLink> links;
    std::string href; // reused: most hrefs are only looked at
    scan::ScanSearchIndex(bytes, [&](const SearchItem& item) {
        if (item.p.empty() || item.l.empty()) // the link to the all-classes page, or a broken object
            return;
        if (!item.u.empty()) {
            href.assign(item.u);
        } else if (item.p == "<Unnamed>") {
            // The types of the unnamed package live in the Javadoc root.
            href.assign(item.l);
            href += ".html";
        } else {
            std::string_view module = item.m;
            if (module.empty()) {
                const std::uint32_t found = modules.Get(item.p);
                if (found != ViewIds::kMissing)
                    module = packages[found].module;
            }
            // [module/]package/name.html, the package's dots as slashes, written in place.
            href.resize((module.empty() ? 0 : module.size() + 1) + item.p.size() + 1 + item.l.size() + 5);
            char* to = href.data();
            if (!module.empty()) {
                std::memcpy(to, module.data(), module.size());
                to += module.size();
                *to++ = '/';
            }
            for (const char c : item.p)
                *to++ = c == '.' ? '/' : c;
            *to++ = '/';
            std::memcpy(to, item.l.data(), item.l.size());
            std::memcpy(to + item.l.size(), ".html", 5);
        }
        if (wanted && !wanted(href))
            return;
        TypeLink link;
        link.href = href;
        link.exceptionName = FindBytes(item.l, "Exception") != std::string_view::npos;
        links.push_back(std::move(link));
    });
    return links;
}

} // namespace javadoc
