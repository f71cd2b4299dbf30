/*
 * Turns what a user types into an FTS5 MATCH expression and into words to compare with class
 * names. ParseTextQuery has CleanText drop bad bytes and bound the length, then splits the rest
 * into terms. MatchExpression quotes each term after CutCjk has written its CJK runs as pairs, and
 * NameWords lower-cases the plain ones. NextCodePoint does the decoding beneath them. The index
 * holds text cut into the same pairs, so IsCjk and CutCjk cannot change without the stored text
 * being cut anew.
 */
#include "app/index/text/TextQuery.h"

#include <cctype>

namespace javadoc::text {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Callers must keep at below text.size(), since the first byte is read before any length test.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = b(at);
    // C0, C1 and F5 upward cannot start valid UTF-8 and fall to 0, as do stray continuation bytes.
    int n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || at + std::size_t(n) > text.size()) {
        ++at;
        return 0xFFFD;
    }
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; i < n; ++i) {
        if ((b(at + std::size_t(i)) & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded next:
            // E3 28 41 gives U+FFFD, then "(".
            ++at;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(at + std::size_t(i)) & 0x3F);
    }
    // Two-byte overlong forms need no test, as their leads C0 and C1 are refused above; E0 80 80
    // decodes to 0 and is caught here.
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++at;
        return 0xFFFD;
    }
    at += std::size_t(n);
    return cp;
}

bool IsCjk(char32_t c) {
    // Both lie inside the range 3040 to 30FF below, so they must be ruled out first.
    if (c == 0x30A0 || c == 0x30FB) // double hyphen and middle dot: punctuation
        return false;
    return c == 0x3005 || c == 0x3006 || c == 0x3007 || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0x20000 && c <= 0x2FFFF);
}

// A pair is written when its second character arrives, so the loop looks one character back:
// "a文字列b" becomes "a 文字 字列 b".
std::string CutCjk(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    char32_t previous = 0; // the CJK character before, 0 outside a run
    bool paired = false;   // the run so far has made a pair
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const char32_t c = NextCodePoint(text, at);
        if (!IsCjk(c)) {
            // Only the end of a run shows that its character was alone: "a文b" becomes "a 文 b".
            if (previous && !paired)
                AppendUtf8(out, previous);
            if (previous)
                out += ' ';
            previous = 0;
            out.append(text.data() + start, at - start);
            continue;
        }
        if (!previous) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            paired = false;
        } else {
            if (paired)
                out += ' ';
            AppendUtf8(out, previous);
            AppendUtf8(out, c);
            paired = true;
        }
        previous = c;
    }
    if (previous && !paired)
        AppendUtf8(out, previous);
    return out;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Valid UTF-8 only, cut at a whole character within the bound.
std::string CleanText(std::string_view typed) {
    std::string out;
    std::size_t at = 0;
    while (at < typed.size()) {
        const std::size_t start = at;
        const char32_t c = NextCodePoint(typed, at);
        // A typed U+FFFD takes three bytes and is kept; a decoding failure moves only one byte and
        // is dropped.
        if (c == 0xFFFD && at - start == 1 && static_cast<unsigned char>(typed[start]) >= 0x80)
            continue;
        if (c == 0)
            continue;
        if (out.size() + (at - start) > kMaxQueryBytes)
            break;
        if (c == 0x3000) { // the ideographic space separates words as a blank does
            out += ' ';
            continue;
        }
        out.append(typed.data() + start, at - start);
    }
    return out;
}

// A single CJK character is kept only as the first half of pairs: it is looked for as a prefix.
bool IsLoneCjk(const std::string& text) {
    std::size_t at = 0;
    if (text.empty() || !IsCjk(NextCodePoint(text, at)))
        return false;
    return at == text.size();
}

} // namespace

TextQuery ParseTextQuery(std::string_view typed) {
    const std::string text = CleanText(typed);
    TextQuery query;
    std::size_t at = 0;
    while (at < text.size() && query.terms.size() < kMaxQueryTerms) {
        if (IsBlank(text[at])) {
            ++at;
            continue;
        }
        QueryTerm term;
        if (text[at] == '"') {
            const std::size_t close = text.find('"', at + 1);
            const std::size_t end = close == std::string::npos ? text.size() : close;
            term.text = text.substr(at + 1, end - at - 1);
            term.phrase = true;
            at = close == std::string::npos ? text.size() : close + 1;
            if (at < text.size() && text[at] == '*') {
                term.prefix = true;
                while (at < text.size() && text[at] == '*')
                    ++at;
            }
        } else {
            std::size_t end = at;
            while (end < text.size() && !IsBlank(text[end]))
                ++end;
            term.text = text.substr(at, end - at);
            at = end;
            std::size_t stars = 0;
            while (stars < term.text.size() && term.text[term.text.size() - 1 - stars] == '*')
                ++stars;
            // Stars alone stay as text: "ab**" becomes the prefix "ab", while "**" remains the
            // word "**".
            if (stars > 0 && stars < term.text.size()) {
                term.text.resize(term.text.size() - stars);
                term.prefix = true;
            }
        }
        // An empty phrase is dropped here and does not count against kMaxQueryTerms.
        if (!term.text.empty())
            query.terms.push_back(std::move(term));
    }
    return query;
}

std::string MatchExpression(const TextQuery& query) {
    std::string match;
    for (const QueryTerm& term : query.terms) {
        if (!match.empty())
            match += ' ';
        match += '"';
        // Quotes are doubled after the cutting, so that say"x goes out as "say""x".
        for (const char c : CutCjk(term.text)) {
            match += c;
            if (c == '"')
                match += '"';
        }
        match += '"';
        if (term.prefix || IsLoneCjk(term.text))
            match += '*';
    }
    return match;
}

std::vector<std::string> NameWords(const TextQuery& query) {
    std::vector<std::string> words;
    for (const QueryTerm& term : query.terms) {
        if (term.phrase || term.prefix)
            continue;
        std::string word = term.text;
        // The cast matters because tolower is undefined for a negative char, which UTF-8 bytes can
        // be.
        for (char& c : word)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace javadoc::text
