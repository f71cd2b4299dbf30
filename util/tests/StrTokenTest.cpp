/*
 * Table-driven tests of the four token routines. Each row of kCases names a routine, its
 * arguments, the token expected and what the string argument must hold afterwards; Cut turns the
 * row into the matching call. TokenTest runs the table under the row's own lead-byte setting and
 * checks the result, assignment back to the source, and that the pieces rebuild the input.
 * TokenWithoutLeadBytesTest runs the pure ASCII rows again with no lead bytes. The code page is
 * shared state, so the fixtures set it before each test body.
 */
#include "util/StrToken.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

enum class Routine { Cut, CutLast, CutStr, Last };
enum class Leads { None, Cp932 };

struct TokenCase {
    Routine routine;
    std::string input;
    // Cut and CutLast and Last use only the first byte; CutStr uses the whole string.
    std::string delimiter;
    // Each byte is one member of the escape set; an empty string means no escapes.
    std::string escapes;
    std::string token;
    std::string left; // what the string argument holds afterwards
    // Rows that leave this out run with code page 932 lead bytes.
    Leads leads = Leads::Cp932;
};

// GoogleTest prints the parameter of a failing case through this operator.
std::ostream& operator<<(std::ostream& os, const TokenCase& c) {
    // Indexed by the value of Routine, so the order here must follow the enum.
    static const char* names[] = {"CutToken", "CutLastToken", "CutTokenStr", "LastToken"};
    return os << names[static_cast<int>(c.routine)] << "('" << c.input << "', '" << c.delimiter << "')"
              << (c.leads == Leads::None ? " without lead bytes" : "");
}

TSysCharSet Set(const std::string& bytes) {
    TSysCharSet set;
    // The bytes are read as unsigned: a negative char would convert to a huge index, and set()
    // would throw.
    for (unsigned char b : bytes)
        set.set(b);
    return set;
}

// Passes s by reference to the routine of the row, so the caller can inspect what is left in it.
std::string Cut(const TokenCase& c, std::string& s) {
    switch (c.routine) {
    case Routine::Cut:
        return CutToken(s, c.delimiter[0], Set(c.escapes));
    case Routine::CutLast:
        return CutLastToken(s, c.delimiter[0], Set(c.escapes));
    case Routine::CutStr:
        return CutTokenStr(s, c.delimiter, Set(c.escapes));
    case Routine::Last:
        return LastToken(s, c.delimiter[0], Set(c.escapes));
    }
    // Reached only by a value outside the enum; every enumerator returns above.
    return {};
}

class TokenTest : public ::testing::TestWithParam<TokenCase> {
protected:
    void SetUp() override { platform::SetCodePage(GetParam().leads == Leads::Cp932 ? "CP932" : "UTF-8"); }
    // Puts back the setting without lead bytes, so a code page 932 row does not affect a later
    // test.
    void TearDown() override { platform::SetCodePage("UTF-8"); }
};

TEST_P(TokenTest, TokenAndRest) {
    const TokenCase& c = GetParam();
    std::string s = c.input;
    EXPECT_EQ(Cut(c, s), c.token);
    EXPECT_EQ(s, c.left);
}

// The token routines must finish cutting before the result is stored: s = Cut(s, ...) is legal.
TEST_P(TokenTest, ResultMayBeAssignedToTheSameVariable) {
    const TokenCase& c = GetParam();
    std::string s = c.input;
    s = Cut(c, s);
    EXPECT_EQ(s, c.token);
}

// Without an escape set, token + delimiter + rest gives back the input whenever a delimiter was found.
TEST_P(TokenTest, NothingIsLostAroundTheDelimiter) {
    const TokenCase& c = GetParam();
    // LastToken leaves its argument whole, so joining the pieces would repeat the token.
    if (c.routine == Routine::Last || !c.escapes.empty())
        return;
    std::string s = c.input;
    const std::string token = Cut(c, s);
    if (c.routine == Routine::CutLast) {
        // An empty rest alone does not mean that no delimiter was found: "/abc" leaves "" too, but
        // its token "abc" differs from the input, so the delimiter is put back. For "abc" the
        // token equals the input and is taken as it is.
        const std::string joined = s.empty() && token == c.input ? token : s + c.delimiter + token;
        EXPECT_EQ(joined, c.input);
    } else {
        const std::string joined = s.empty() && token == c.input ? token : token + c.delimiter + s;
        EXPECT_EQ(joined, c.input);
    }
}

// Must stay above kCases: both are initialised at run time, in order of definition, and the table
// copies this string.
const std::string Po = "\x83\x7C"; // katakana "po" in code page 932; its trail byte is "|"

// Backward scans look at the byte before each position: in "a|b\\|c" the second bar is skipped
// with its backslash, and the first one cuts, giving "b\\|c" and "a". For CutTokenStr the start of
// the match counts: "b:" in "ab:" starts at position 2 of 3 and is found, though it ends on the
// last byte.
const TokenCase kCases[] = {
    // CutToken
    {Routine::Cut, "abc|def", "|", "", "abc", "def"},
    {Routine::Cut, "a|b|c", "|", "", "a", "b|c"},
    {Routine::Cut, "||", "|", "", "", "|"},
    {Routine::Cut, "abc", "|", "", "abc", ""},
    {Routine::Cut, "|abc", "|", "", "", "abc"},
    {Routine::Cut, "abc|", "|", "", "abc", ""},
    {Routine::Cut, "|", "|", "", "", ""},
    {Routine::Cut, "", "|", "", "", ""},
    {Routine::Cut, Po + "|x", "|", "", Po, "x"},
    {Routine::Cut, Po, "|", "", Po, ""},
    {Routine::Cut, Po + "|x", "|", "", "\x83", "|x", Leads::None},
    {Routine::Cut, "a\x83", "|", "", "a\x83", ""}, // lead byte in the last position
    {Routine::Cut, "a\\|b|c", "|", "\\", "a\\|b", "c"},
    {Routine::Cut, "ab\\|", "|", "\\", "ab\\|", ""},
    {Routine::Cut, "a\\||", "|", "\\", "a\\|", ""}, // the last byte is tested without the escape set
    {Routine::Cut, "\\|", "|", "\\", "\\|", ""},
    // CutLastToken
    {Routine::CutLast, "a/b/c", "/", "", "c", "a/b"},
    {Routine::CutLast, "a//b", "/", "", "b", "a/"},
    {Routine::CutLast, "abc/", "/", "", "", "abc"},
    {Routine::CutLast, "/abc", "/", "", "abc", ""},
    {Routine::CutLast, "abc", "/", "", "abc", ""},
    {Routine::CutLast, "/", "/", "", "", ""},
    {Routine::CutLast, "", "/", "", "", ""},
    {Routine::CutLast, "String.html", ".", "", "html", "String"},
    {Routine::CutLast, "a" + Po, "|", "", "a" + Po, ""},
    {Routine::CutLast, "a|" + Po, "|", "", Po, "a"},
    {Routine::CutLast, "a" + Po, "|", "", "", "a\x83", Leads::None},
    {Routine::CutLast, "a|b\\|c", "|", "\\", "b\\|c", "a"},
    {Routine::CutLast, "\\|", "|", "\\", "\\|", ""},
    // CutTokenStr
    {Routine::CutStr, "ab::cd", "::", "", "ab", "cd"},
    {Routine::CutStr, "a-->b", "-->", "", "a", "b"},
    {Routine::CutStr, "ab:cd", ":", "", "ab", "cd"},
    {Routine::CutStr, ":abc", ":", "", "", "abc"},
    {Routine::CutStr, "abc:", ":", "", "abc:", ""}, // the last position is never tried
    {Routine::CutStr, "abcdef", "xyz", "", "abcdef", ""},
    {Routine::CutStr, "x href=y", "HREF=", "", "x href=y", ""},
    {Routine::CutStr, "ab:", "b:", "", "a", ""},
    {Routine::CutStr, "ab", "bc", "", "ab", ""}, // a match needs all its bytes within the string
    {Routine::CutStr, Po + "|x", "|", "", Po, "x"},
    {Routine::CutStr, Po + "|x", "|", "", "\x83", "|x", Leads::None},
    {Routine::CutStr, "a" + Po + "b", Po, "", "a", "b"}, // a lead-byte delimiter meets a lead byte
    {Routine::CutStr, "a\\::b::c", "::", "\\", "a\\::b", "c"},
    // LastToken
    {Routine::Last, "java/lang/String.html", "/", "", "String.html", "java/lang/String.html"},
    {Routine::Last, "abc", "/", "", "abc", "abc"},
    {Routine::Last, "x|" + Po, "|", "", Po, "x|" + Po},
};

INSTANTIATE_TEST_SUITE_P(Routines, TokenTest, ::testing::ValuesIn(kCases));

// Every case again without lead bytes: where the input holds no byte >= 0x80 the result must not change.
class TokenWithoutLeadBytesTest : public ::testing::TestWithParam<TokenCase> {
protected:
    void SetUp() override { platform::SetCodePage("UTF-8"); }
};

TEST_P(TokenWithoutLeadBytesTest, AsciiInputCutsTheSame) {
    TokenCase c = GetParam();
    // Rows with a byte from 0x80 up pass without a check, since their result may depend on lead
    // bytes. The unsigned type matters: a signed char could never reach 0x80.
    for (unsigned char b : c.input + c.delimiter)
        if (b >= 0x80)
            return;
    std::string s = c.input;
    EXPECT_EQ(Cut(c, s), c.token);
    EXPECT_EQ(s, c.left);
}

INSTANTIATE_TEST_SUITE_P(Routines, TokenWithoutLeadBytesTest, ::testing::ValuesIn(kCases));

} // namespace
