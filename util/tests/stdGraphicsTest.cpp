/*
 * Checks CenterOffset on odd, equal, zero and negative extents.
 */
#include "util/stdGraphics.h"

#include <gtest/gtest.h>

TEST(CenterOffsetTest, HalvesEachOperandOnItsOwnTruncatingTowardZero) {
    struct Case {
        int outer, inner, expected;
    };
    // Case{-3, 0, -1} pins the truncation: rounding down would give -2.
    for (const Case& c : {Case{12, 9, 2}, Case{11, 9, 1}, Case{-3, 0, -1}, Case{9, 9, 0}, Case{0, 9, -4},
                          Case{-5, -3, -1}}) {
        EXPECT_EQ(CenterOffset(c.outer, c.inner), c.expected) << c.outer << ", " << c.inner;
    }
}
