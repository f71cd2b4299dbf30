#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the user types into the text search, made into FTS5 syntax that cannot be escaped from, and
// the cutting of Chinese and Japanese text into the overlapping pairs of characters the index holds.
namespace javadoc::text {

// True for the characters of Chinese and Japanese words: kanji, kana, the iteration marks and the
// half-width kana; not their punctuation.
bool IsCjk(char32_t c);

// The text with each run of CJK characters written as its overlapping pairs ("文字列" becomes
// " 文字 字列 "), and a lone CJK character as itself, set apart by spaces from the text around it.
// The tokenizer (unicode61) takes a run of CJK characters for one word; pairs let a word of two or
// more characters inside a sentence be found. Other text is unchanged; invalid UTF-8 is copied as it is.
std::string CutCjk(std::string_view text);

struct QueryTerm {
    std::string text;    // as typed, without its quotes or trailing star
    bool phrase = false; // typed in double quotes
    bool prefix = false; // typed with a trailing "*"
};

struct TextQuery {
    std::vector<QueryTerm> terms;
    bool Empty() const { return terms.empty(); }
};

// Bounds on what is looked for: longer text is cut, further terms dropped.
constexpr std::size_t kMaxQueryBytes = 1000;
constexpr std::size_t kMaxQueryTerms = 16;

// Words separated by blanks, all to be present; "a phrase" in double quotes (an unclosed quote runs to
// the end); word* for words beginning so. Any other character is text. Invalid UTF-8 is dropped.
TextQuery ParseTextQuery(std::string_view typed);

// The FTS5 MATCH expression: every term in double quotes (a quote inside doubled), CJK cut into
// pairs, a star after it only for a prefix. A term without any character the index keeps (only
// punctuation) matches nothing alone and is left out of an AND by FTS5; "" when there are no terms.
std::string MatchExpression(const TextQuery& query);

// The words of the query, lower-cased, that a class page's name is compared with.
std::vector<std::string> NameWords(const TextQuery& query);

// Appends the code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c);
// Decodes the code point at text[at] and moves at past it; U+FFFD (moving one byte) when invalid.
char32_t NextCodePoint(std::string_view text, std::size_t& at);

} // namespace javadoc::text
