/*
 * Checks which bytes open a two-byte character under a named codeset, and how text converts
 * between the current code page and UTF-8. The first suite passes the codeset's name in directly;
 * the second sets the code page with SetCodePage before converting. That setting outlasts the test
 * that made it, so the fixture puts UTF-8 back afterwards.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

struct CodesetCase {
    const char* codeset;
    bool shiftJis;
};

class LeadBytesForCodesetTest : public ::testing::TestWithParam<CodesetCase> {};

TEST_P(LeadBytesForCodesetTest, ShiftJisFamilyHasLeadBytesOthersNone) {
    const auto set = platform::LeadBytesForCodeset(GetParam().codeset);
    if (!GetParam().shiftJis) {
        EXPECT_TRUE(set.none());
        return;
    }
    for (int b = 0; b < 256; ++b) {
        // The gap from 0xA0 to 0xDF matters: Shift_JIS keeps single-byte katakana there, so 0xB1
        // must not swallow the byte after it.
        const bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(set.test(b), expected) << "byte " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Codesets, LeadBytesForCodesetTest,
                         ::testing::Values(CodesetCase{"UTF-8", false}, CodesetCase{"utf8", false},
                                           CodesetCase{"ANSI_X3.4-1968", false}, CodesetCase{"EUC-JP", false},
                                           CodesetCase{"SHIFT_JIS", true}, CodesetCase{"Shift_JIS", true},
                                           CodesetCase{"CP932", true}, CodesetCase{"WINDOWS-31J", true}));

class CodePageConversionTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetCodePage("UTF-8"); }
};

TEST_F(CodePageConversionTest, Utf8PassesThroughUnchanged) {
    platform::SetCodePage("UTF-8");
    // 0xFF occurs in no valid UTF-8, so equality also shows that bad bytes are not replaced on
    // this path.
    const std::string text = "すべてのクラス \xff";
    EXPECT_EQ(platform::AnsiToUtf8(text), text);
    EXPECT_EQ(platform::Utf8ToAnsi(text), text);
    EXPECT_TRUE(platform::LeadBytes().none());
}

TEST_F(CodePageConversionTest, Cp932RoundTripsThroughUtf8) {
    platform::SetCodePage("CP932");
    // The second byte of "po" is 0x7C, the code of '|' itself, so a bytewise search for '|' would
    // cut the character in half.
    const std::string sjisPo = "\x83\x7C|x"; // katakana "po", then "|x"
    EXPECT_EQ(platform::AnsiToUtf8(sjisPo), "ポ|x");
    EXPECT_EQ(platform::Utf8ToAnsi("ポ|x"), sjisPo);
    EXPECT_TRUE(platform::IsLeadByte(0x83));
    EXPECT_FALSE(platform::IsLeadByte(0x7C));
}

TEST_F(CodePageConversionTest, UnconvertibleBytesAreReplacedNotDropped) {
    platform::SetCodePage("CP932");
    // A lead byte with nothing after it cannot convert; the rest must survive.
    EXPECT_EQ(platform::AnsiToUtf8("ab\x83"), "ab?");
}

} // namespace
