#include "app/index/text/PageText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <iconv.h>

namespace javadoc::text {

namespace {

constexpr std::size_t kSniffBytes = 4096;
const char kReplacement[] = "\xEF\xBF\xBD";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Length of the valid UTF-8 sequence at p (0 when invalid). NUL counts as invalid: the parser
// would take it for the end.
std::size_t Utf8Length(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    if (c == 0)
        return 0;
    if (c < 0x80)
        return 1;
    auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if (c == 0xE0 && p[1] < 0xA0)
            return 0; // overlong
        if (c == 0xED && p[1] >= 0xA0)
            return 0; // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if (c == 0xF0 && p[1] < 0x90)
            return 0;
        if (c == 0xF4 && p[1] >= 0x90)
            return 0;
        return 4;
    }
    return 0;
}

// Bytes up to the first one that is not ASCII, or NUL; eight at a time where it can.
std::size_t AsciiRun(const unsigned char* p, std::size_t left) {
    std::size_t i = 0;
    for (; i + 8 <= left; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        // A byte with its high bit set, or a zero byte, ends the run.
        if ((word & 0x8080808080808080ull) || ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull))
            break;
    }
    while (i < left && p[i] != 0 && p[i] < 0x80)
        ++i;
    return i;
}

// Valid UTF-8 of bytes that should be UTF-8: each invalid byte (and NUL) becomes U+FFFD. Valid runs
// are copied whole; the output stops at a whole character within maxBytes.
std::string SanitizeUtf8(std::string_view in, std::size_t maxBytes) {
    std::string out;
    out.reserve(std::min(in.size(), maxBytes));
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t run = i;
        std::size_t n = 0;
        for (;;) {
            run += AsciiRun(p + run, in.size() - run);
            if (run >= in.size() || (n = Utf8Length(p + run, in.size() - run)) == 0)
                break;
            run += n;
        }
        // [i, run) is valid; p[run], if any, is not.
        const std::size_t room = maxBytes - out.size();
        if (run - i > room) {
            std::size_t cut = i + room;
            while (cut > i && (p[cut] & 0xC0) == 0x80)
                --cut;
            out.append(in.data() + i, cut - i);
            return out;
        }
        out.append(in.data() + i, run - i);
        i = run;
        if (i >= in.size())
            break;
        if (maxBytes - out.size() < 3)
            return out;
        out += kReplacement;
        ++i;
    }
    return out;
}

// The iconv name for an encoding label as pages write it ("UTF-8" is read without iconv); "" for a
// label not trusted.
std::string IconvName(const std::string& label) {
    static const struct {
        const char* label;
        const char* name;
    } kNames[] = {
        {"utf-8", "UTF-8"},      {"utf8", "UTF-8"},      {"unicode-1-1-utf-8", "UTF-8"},
        {"shift_jis", "CP932"},  {"shift-jis", "CP932"}, {"sjis", "CP932"},
        {"x-sjis", "CP932"},     {"ms_kanji", "CP932"},  {"csshiftjis", "CP932"},
        {"windows-31j", "CP932"}, {"cp932", "CP932"},    {"ms932", "CP932"},
        {"euc-jp", "EUC-JP-MS"}, {"x-euc-jp", "EUC-JP-MS"}, {"eucjp", "EUC-JP-MS"},
        {"iso-8859-1", "CP1252"}, {"iso8859-1", "CP1252"}, {"latin1", "CP1252"},
        {"us-ascii", "CP1252"},  {"ascii", "CP1252"},     {"windows-1252", "CP1252"},
        // A page that says UTF-16 in ASCII bytes is no UTF-16 page.
        {"utf-16", "UTF-8"},     {"utf-16le", "UTF-8"},   {"utf-16be", "UTF-8"},
    };
    for (const auto& n : kNames)
        if (label == n.label)
            return n.name;
    // Other encodings of the web by their usual names; anything else (stateful or exotic encodings
    // iconv also knows) is not trusted and the page read as if it declared none.
    for (const char* family : {"iso-8859-", "windows-125", "koi8-", "gbk", "gb2312", "gb18030", "big5", "euc-kr",
                               "iso-2022-jp"})
        if (label.compare(0, std::strlen(family), family) == 0)
            return label;
    return {};
}

// Converts with iconv; bytes it cannot convert become U+FFFD. False when iconv does not know the
// encoding.
bool Convert(std::string_view in, const std::string& from, std::size_t maxBytes, std::string& out) {
    iconv_t cd = ::iconv_open("UTF-8", from.c_str());
    if (cd == iconv_t(-1) && from == "EUC-JP-MS")
        cd = ::iconv_open("UTF-8", "EUC-JP");
    if (cd == iconv_t(-1))
        return false;
    out.clear();
    out.reserve(std::min(maxBytes, in.size() * 3 / 2 + 16));
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buffer[16384];
    while (srcLeft > 0 && out.size() < maxBytes) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, std::size_t(dst - buffer));
        if (rc != std::size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        out += kReplacement;
        if (errno == EILSEQ) {
            ++src;
            --srcLeft;
        } else {
            break; // EINVAL: a sequence cut off at the end
        }
    }
    ::iconv_close(cd);
    // iconv passes NUL through; the parser must not see it.
    out = SanitizeUtf8(out, maxBytes);
    return true;
}

// ---- The parser's handlers ----

// What an element means for the text. The parser hands over each start and end tag: this runs
// millions of times for a big reference, so it looks a name up by its length first.
enum class Role { Block, Inline, Skipped, Title, Main };

Role RoleOf(const xmlChar* name) {
    if (!name)
        return Role::Block;
    char lower[12];
    std::size_t n = 0;
    for (; name[n]; ++n) {
        if (n == sizeof lower)
            return Role::Block; // no name we look for is that long
        lower[n] = Lower(char(name[n]));
    }
    const std::string_view v(lower, n);
    struct Name {
        std::string_view name;
        Role role;
    };
    // Skipped: elements whose text is no content (code, navigation, the page's head). Inline:
    // elements that run on inside a line of text, with no word break at their edges.
    static const Name kNames[] = {
        {"a", Role::Inline},        {"b", Role::Inline},        {"i", Role::Inline},       {"u", Role::Inline},
        {"q", Role::Inline},        {"s", Role::Inline},        {"em", Role::Inline},      {"tt", Role::Inline},
        {"code", Role::Inline},     {"span", Role::Inline},     {"font", Role::Inline},    {"var", Role::Inline},
        {"sup", Role::Inline},      {"sub", Role::Inline},      {"big", Role::Inline},     {"kbd", Role::Inline},
        {"dfn", Role::Inline},      {"wbr", Role::Inline},      {"abbr", Role::Inline},    {"samp", Role::Inline},
        {"cite", Role::Inline},     {"mark", Role::Inline},     {"small", Role::Inline},   {"strong", Role::Inline},
        {"strike", Role::Inline},   {"script", Role::Skipped},  {"style", Role::Skipped},  {"noscript", Role::Skipped},
        {"nav", Role::Skipped},     {"header", Role::Skipped},  {"footer", Role::Skipped}, {"head", Role::Skipped},
        {"template", Role::Skipped}, {"iframe", Role::Skipped}, {"object", Role::Skipped}, {"select", Role::Skipped},
        {"button", Role::Skipped},  {"svg", Role::Skipped},     {"title", Role::Title},    {"main", Role::Main},
    };
    for (const Name& entry : kNames)
        if (entry.name.size() == n && entry.name == v)
            return entry.role;
    return Role::Block;
}

struct Collector {
    xmlParserCtxtPtr ctxt = nullptr;
    PageText result;
    int skip = 0;      // open elements whose text is left out
    int title = 0;     // inside <title>
    int main = 0;      // open <main> elements
    bool sawMain = false;
    bool inNavbar = false; // between a navigation bar's start and end comments
    bool ended = false;    // past the bottom navigation bar of a page without <main>
    bool space = false;    // a word break is due before the next text
    bool settled = false;  // the content has begun: <main>, or the end of the top navigation bar
    const Enough* enough = nullptr;
    std::size_t nextAsk = 0; // body size at which enough is asked next

    // Asks enough every few KB of content; a yes stops the parser.
    void AskEnough() {
        if (!enough || !settled || result.body.size() < nextAsk)
            return;
        nextAsk = result.body.size() + 1024;
        if ((*enough)(result.body)) {
            ended = true;
            xmlStopParser(ctxt);
        }
    }

    bool Keeping() const {
        if (skip > 0 || ended || inNavbar)
            return false;
        return !sawMain || main > 0;
    }

    void Break() { space = true; }

    void Append(std::string& out, std::size_t limit, const char* text, std::size_t length, bool& pending) {
        std::size_t i = 0;
        while (i < length) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (IsSpace(c)) {
                pending = true;
                ++i;
                continue;
            }
            if (c == 0xC2 && i + 1 < length && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
                pending = true; // no-break space
                i += 2;
                continue;
            }
            // A run of characters up to the next space goes in at once.
            std::size_t end = i + 1;
            while (end < length && !IsSpace(static_cast<unsigned char>(text[end])) &&
                   !(static_cast<unsigned char>(text[end]) == 0xC2 && end + 1 < length &&
                     static_cast<unsigned char>(text[end + 1]) == 0xA0))
                ++end;
            if (pending && !out.empty()) {
                if (out.size() + 1 > limit)
                    return Full(out, limit);
                out += ' ';
            }
            pending = false;
            const std::size_t room = limit - out.size();
            if (end - i > room) {
                out.append(text + i, room);
                return Full(out, limit);
            }
            out.append(text + i, end - i);
            i = end;
        }
    }

    // The text is as long as it may be: cut back to a whole character and stop parsing.
    void Full(std::string& out, std::size_t limit) {
        if (&out == &result.title) {
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
                out.pop_back();
            if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0)
                out.pop_back();
            title = 0;
            skip++; // nothing more of the title
            return;
        }
        (void)limit;
        std::size_t end = out.size();
        while (end > 0 && (static_cast<unsigned char>(out[end - 1]) & 0xC0) == 0x80)
            --end;
        // end is now just past a lead byte or ASCII; drop a lead byte whose sequence is incomplete.
        if (end > 0 && static_cast<unsigned char>(out[end - 1]) >= 0xC0) {
            const std::size_t lead = end - 1;
            const std::size_t need = Utf8Length(reinterpret_cast<const unsigned char*>(out.data()) + lead,
                                                out.size() - lead);
            if (need == 0)
                end = lead;
            else
                end = lead + need;
        }
        out.resize(end);
        result.cutOff = true;
        ended = true;
        xmlStopParser(ctxt);
    }
};

Collector* Of(void* data) { return static_cast<Collector*>(data); }

void OnStart(void* data, const xmlChar* name, const xmlChar**) {
    Collector& c = *Of(data);
    const Role role = RoleOf(name);
    if (role == Role::Title) {
        ++c.title;
        return;
    }
    if (role == Role::Skipped) {
        ++c.skip;
        return;
    }
    if (role == Role::Main) {
        if (!c.sawMain) {
            // Whatever came before the first <main> is the page's frame, not its content.
            c.sawMain = true;
            c.settled = true;
            c.result.body.clear();
        }
        ++c.main;
    }
    if (role != Role::Inline)
        c.Break();
}

void OnEnd(void* data, const xmlChar* name) {
    Collector& c = *Of(data);
    const Role role = RoleOf(name);
    if (role == Role::Title) {
        c.title = std::max(0, c.title - 1);
        return;
    }
    if (role == Role::Skipped) {
        c.skip = std::max(0, c.skip - 1);
        return;
    }
    if (role == Role::Main)
        c.main = std::max(0, c.main - 1);
    if (role != Role::Inline)
        c.Break();
}

void OnText(void* data, const xmlChar* text, int length) {
    Collector& c = *Of(data);
    if (length <= 0)
        return;
    if (c.title > 0) {
        bool pending = !c.result.title.empty();
        c.Append(c.result.title, kMaxTitleBytes, reinterpret_cast<const char*>(text), std::size_t(length), pending);
        return;
    }
    if (c.Keeping()) {
        c.Append(c.result.body, kMaxTextBytes, reinterpret_cast<const char*>(text), std::size_t(length), c.space);
        c.AskEnough();
    }
}

void OnComment(void* data, const xmlChar* value) {
    Collector& c = *Of(data);
    if (c.sawMain || !value)
        return;
    const char* text = reinterpret_cast<const char*>(value);
    // Old pages (up to javadoc 9) frame their content with navigation bars marked by comments.
    if (std::strstr(text, "START OF TOP NAVBAR") || std::strstr(text, "START OF BOTTOM NAVBAR")) {
        c.inNavbar = true;
        if (std::strstr(text, "BOTTOM")) {
            c.ended = true;
            xmlStopParser(c.ctxt); // nothing below it is content
        }
    } else if (std::strstr(text, "END OF TOP NAVBAR")) {
        c.inNavbar = false;
        c.result.body.clear(); // the content starts below the top bar
        c.settled = true;
        c.space = false;
    } else if (std::strstr(text, "END OF BOTTOM NAVBAR")) {
        c.inNavbar = false;
    }
}

void Ignore(void*, const xmlChar*, int) {}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        i += AsciiRun(p + i, bytes.size() - i);
        if (i >= bytes.size())
            break;
        if (p[i] == 0) {
            ++i;
            continue;
        }
        const std::size_t n = Utf8Length(p + i, bytes.size() - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string DeclaredEncoding(std::string_view page) {
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        return "utf-8";
    if (page.substr(0, 2) == "\xFF\xFE")
        return "utf-16le";
    if (page.substr(0, 2) == "\xFE\xFF")
        return "utf-16be";
    std::string head(page.substr(0, kSniffBytes));
    std::transform(head.begin(), head.end(), head.begin(), Lower);
    for (std::size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
        const std::size_t end = std::min(head.find('>', meta), head.size());
        std::size_t at = head.find("charset", meta);
        while (at != std::string::npos && at < end &&
               (std::isalnum(static_cast<unsigned char>(head[at - 1])) || head[at - 1] == '-' ||
                head[at - 1] == '_'))
            at = head.find("charset", at + 7);
        if (at == std::string::npos || at >= end)
            continue;
        at += 7;
        while (at < end && IsSpace(static_cast<unsigned char>(head[at])))
            ++at;
        if (at >= end || head[at] != '=')
            continue;
        while (at < end && (IsSpace(static_cast<unsigned char>(head[at])) || head[at] == '='))
            ++at;
        while (at < end && (head[at] == '"' || head[at] == '\''))
            ++at;
        std::size_t stop = at;
        while (stop < end && (std::isalnum(static_cast<unsigned char>(head[stop])) ||
                              std::strchr("-_.:", head[stop])))
            ++stop;
        if (stop > at)
            return head.substr(at, stop - at);
    }
    return {};
}

std::string PageToUtf8(std::string_view page, std::size_t maxBytes) {
    std::string label = DeclaredEncoding(page);
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        page.remove_prefix(3);
    std::string out;
    if (label == "utf-16le" || label == "utf-16be") {
        if (page.substr(0, 2) == "\xFF\xFE" || page.substr(0, 2) == "\xFE\xFF") {
            page.remove_prefix(2);
            if (Convert(page, label == "utf-16le" ? "UTF-16LE" : "UTF-16BE", maxBytes, out))
                return out;
        }
        label.clear();
    }
    const std::string name = label.empty() ? std::string() : IconvName(label);
    if (name == "UTF-8")
        return SanitizeUtf8(page, maxBytes);
    if (!name.empty() && Convert(page, name, maxBytes, out))
        return out;
    if (!IsValidUtf8(page.substr(0, std::min(page.size(), kMaxPageBytes))) &&
        Convert(page, "CP1252", maxBytes, out))
        return out;
    return SanitizeUtf8(page, maxBytes);
}

namespace {

// True when the page's bytes can go to the parser as they are: UTF-8 by its declaration (or none),
// valid and without NUL. Most pages are, and are then neither copied nor converted.
bool ReadyForParser(std::string_view page) {
    const std::string label = DeclaredEncoding(page);
    if (!label.empty() && IconvName(label) != "UTF-8")
        return false;
    if (label.compare(0, 6, "utf-16") == 0)
        return false; // a byte order mark of UTF-16
    const auto* p = reinterpret_cast<const unsigned char*>(page.data());
    for (std::size_t i = 0; i < page.size();) {
        i += AsciiRun(p + i, page.size() - i);
        if (i >= page.size())
            break;
        const std::size_t n = Utf8Length(p + i, page.size() - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace

PageText ExtractPageText(std::string_view page, const Enough& enough) {
    const bool tooLong = page.size() > kMaxPageBytes;
    if (tooLong)
        page = page.substr(0, kMaxPageBytes);
    std::string converted;
    std::string_view utf8 = page;
    if (ReadyForParser(page)) {
        if (utf8.substr(0, 3) == "\xEF\xBB\xBF")
            utf8.remove_prefix(3);
    } else {
        converted = PageToUtf8(page);
        utf8 = converted;
    }

    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = OnStart;
    sax.endElement = OnEnd;
    sax.characters = OnText;
    sax.ignorableWhitespace = OnText;
    sax.cdataBlock = Ignore; // script and style content
    sax.comment = OnComment;

    Collector collector;
    if (enough)
        collector.enough = &enough;
    // The whole page at once: libxml2's push parser, fed in pieces, costs about 6 % more. A stop
    // (the text's bound, or enough) ends the parse where it is.
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(utf8.data(), int(utf8.size()));
    if (!ctxt)
        return {};
    xmlFree(ctxt->sax);
    ctxt->sax = static_cast<xmlSAXHandler*>(xmlMalloc(sizeof(htmlSAXHandler)));
    if (!ctxt->sax) {
        htmlFreeParserCtxt(ctxt);
        return {};
    }
    std::memcpy(ctxt->sax, &sax, sizeof sax);
    ctxt->userData = &collector;
    collector.ctxt = ctxt;
    xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                 HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD);
    htmlParseDocument(ctxt);
    htmlFreeParserCtxt(ctxt);
    if (tooLong)
        collector.result.cutOff = true;
    while (!collector.result.body.empty() && collector.result.body.back() == ' ')
        collector.result.body.pop_back();
    return std::move(collector.result);
}

std::string SkipTags(std::string_view page) {
    std::string out;
    out.reserve(page.size() / 2);
    bool pending = false;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const auto c = static_cast<unsigned char>(page[i]);
        if (c == '<') {
            const std::size_t end = page.find('>', i);
            if (end == std::string_view::npos)
                break;
            i = end;
            pending = true;
            continue;
        }
        if (IsSpace(c)) {
            pending = true;
            continue;
        }
        if (pending && !out.empty())
            out += ' ';
        pending = false;
        out += char(c);
    }
    return out;
}

} // namespace javadoc::text
