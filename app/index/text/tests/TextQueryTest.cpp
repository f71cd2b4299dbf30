/*
 * Checks how typed search text becomes an FTS5 match expression and how runs of CJK characters are
 * cut into overlapping pairs. The typed text goes through ParseTextQuery, whose result feeds
 * either MatchExpression or NameWords, while CutCjk is tried on its own. Most checks walk a table
 * of cases, and EXPECT_EQ lets the walk go on after a failure.
 */
#include "app/index/text/TextQuery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace javadoc::text;

// A run of n characters gives n-1 pairs, and a single one stays as it is: 文字列 gives 文字 and 字列. A
// space also parts a run from the text next to it.
TEST(CutCjk, PairsRunsAndLeavesOtherTextAlone) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"文字列", "文字 字列"},
        {"文字", "文字"},
        {"字", "字"},
        {"a文b", "a 文 b"},
        {"UTF-8文字列を返す", "UTF-8 文字 字列 列を を返 返す"},
        {"空白、null", "空白 、null"},
        {"ｶﾀｶﾅ", "ｶﾀ ﾀｶ ｶﾅ"},
        {"plain text, no change", "plain text, no change"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CutCjk(in), out) << in;
}

struct ParseCase {
    std::string typed;
    std::string match; // the FTS5 expression
};

// Whatever is typed lands inside double quotes: FTS5's operators, brackets, column filters and stars
// inside a word are text.
TEST(TextQuery, EveryTermQuoted) {
    // The lengths 8 and 6 are passed by hand because a plain literal would end at the NUL; the
    // invalid bytes and the NUL must vanish without splitting the word.
    const std::vector<ParseCase> cases = {
        {"trim whitespace", "\"trim\" \"whitespace\""},
        {"\"returns null\" empty", "\"returns null\" \"empty\""},
        {"thread*", "\"thread\"*"},
        {"\"thread safe\"*", "\"thread safe\"*"},
        {"文字列", "\"文字 字列\""},
        {"字", "\"字\"*"},
        {"空白　文字", "\"空白\" \"文字\""}, // ideographic space
        {"a\"b", "\"a\"\"b\""},
        {"\"", ""},
        {"\"unclosed phrase", "\"unclosed phrase\""},
        {"***", "\"***\""},
        {"*lead", "\"*lead\""},
        {"mid*dle", "\"mid*dle\""},
        {"NEAR(a b)", "\"NEAR(a\" \"b)\""},
        {"a AND b OR NOT c", "\"a\" \"AND\" \"b\" \"OR\" \"NOT\" \"c\""},
        {"body:x ^y -z +w", "\"body:x\" \"^y\" \"-z\" \"+w\""},
        {"(", "\"(\""},
        {"   ", ""},
        {std::string("bad\xFF\xFEutf", 8), "\"badutf\""},
        {std::string("nul\0in", 6), "\"nulin\""},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(MatchExpression(ParseTextQuery(c.typed)), c.match) << c.typed;
}

TEST(TextQuery, BoundedInLengthAndTerms) {
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "w" + std::to_string(i) + " ";
    EXPECT_EQ(ParseTextQuery(many).terms.size(), kMaxQueryTerms);
    // One unbroken word, so the limit on bytes is what cuts it, not the limit on terms.
    const TextQuery longOne = ParseTextQuery(std::string(5000, 'x'));
    ASSERT_EQ(longOne.terms.size(), 1u);
    EXPECT_EQ(longOne.terms[0].text.size(), kMaxQueryBytes);
}

TEST(TextQuery, NameWordsArePlainWordsLowerCased) {
    EXPECT_EQ(NameWords(ParseTextQuery("String \"a phrase\" pre* Map.Entry")),
              (std::vector<std::string>{"string", "map.entry"}));
}

} // namespace
