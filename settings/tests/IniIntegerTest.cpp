/*
 * Runs ParseIniInteger over a table of texts, where an expected nullopt means that the text must
 * be refused, and over one text with a zero byte inside. The table is grouped by rule into
 * decimal, range, hexadecimal, signed hexadecimal and malformed forms, and a failure prints the
 * text it came from.
 */
#include "settings/IniInteger.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    std::optional<std::int32_t> expected;
};

constexpr std::int32_t Min = INT32_MIN;
constexpr std::int32_t Max = INT32_MAX;

class ParseIniIntegerTest : public testing::TestWithParam<Case> {};

TEST_P(ParseIniIntegerTest, Converts) {
    const Case& c = GetParam();
    EXPECT_EQ(ParseIniInteger(c.text), c.expected) << "text '" << c.text << "'";
}

// Rows sit on both sides of the limits: 2147483648 is refused, yet with a minus it is the lowest
// value. A hexadecimal pattern may fill the sign bit, so $80000000 is Min and its negation is Min
// again, while 0x100000000 needs a 33rd bit. Leading zeros do not count towards the width, as
// 0x00000000FF shows.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseIniIntegerTest,
    testing::Values(
        // decimal, with spaces only in front and one optional sign
        Case{"0", 0}, Case{"123", 123}, Case{"00012", 12}, Case{"-123", -123}, Case{"+5", 5}, Case{" +5", 5},
        Case{"   -7", -7}, Case{"5 ", std::nullopt}, Case{"- 7", std::nullopt}, Case{"\t5", std::nullopt},
        Case{"1 2", std::nullopt}, Case{"12a", std::nullopt}, Case{"1e3", std::nullopt},
        Case{"--1", std::nullopt}, Case{"+-1", std::nullopt},
        // signed 32-bit range
        Case{"2147483647", Max}, Case{"+2147483647", Max}, Case{"2147483648", std::nullopt},
        Case{"-2147483648", Min}, Case{"-2147483649", std::nullopt}, Case{"4294967296", std::nullopt},
        Case{"99999999999999999999999", std::nullopt}, Case{"-0", 0},
        // hexadecimal: every prefix, either case of digits, a 32-bit pattern
        Case{"$10", 16}, Case{"x10", 16}, Case{"X10", 16}, Case{"0x10", 16}, Case{"0X1f", 31},
        Case{"$aBcD", 0xABCD}, Case{"$FFFFFFFF", -1}, Case{"$ffffffff", -1}, Case{"$80000000", Min},
        Case{"$7FFFFFFF", Max}, Case{"0x00000000FF", 255}, Case{"0x100000000", std::nullopt},
        Case{"$1FFFFFFFF", std::nullopt}, Case{"  $10", 16},
        // a sign negates the pattern
        Case{"-$10", -16}, Case{"+0x10", 16}, Case{"-$FFFFFFFF", 1}, Case{"-0x80000000", Min},
        // not numbers
        Case{"", std::nullopt}, Case{"   ", std::nullopt}, Case{"-", std::nullopt}, Case{"+", std::nullopt},
        Case{"$", std::nullopt}, Case{"x", std::nullopt}, Case{"0x", std::nullopt}, Case{"-$", std::nullopt},
        Case{"$G", std::nullopt}, Case{"0x-1", std::nullopt}, Case{"$ 1", std::nullopt},
        Case{"0x0x1", std::nullopt}, Case{"0b1", std::nullopt}, Case{"$10 ", std::nullopt},
        Case{"abc", std::nullopt}));

// Needs a view with an explicit length, since the table's const char* texts would end at the zero
// byte. The literal is in two pieces because "\03" in one piece would be a single octal escape.
TEST(ParseIniIntegerTest, ZeroByteInsideIsNotAnEnd) {
    // The whole text must be the number; a zero byte is just another byte.
    EXPECT_EQ(ParseIniInteger(std::string_view("12\0"
                                               "3",
                                               4)),
              std::nullopt);
}

} // namespace
