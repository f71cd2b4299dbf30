#include "util/ByteSearch.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The block-wise search must find what a plain search finds, also where a hit straddles a block
// border or ends at the very last byte.
TEST(FindBytesTest, EqualsPlainSearchOnRandomTexts) {
    std::mt19937 rng(5);
    const char alphabet[] = {'a', 'b', '<', 'A', '\0', '\x83', '\xFF'};
    auto randomText = [&](std::size_t most) {
        std::string text(rng() % (most + 1), ' ');
        for (char& c : text)
            c = alphabet[rng() % sizeof alphabet];
        return text;
    };
    for (int n = 0; n < 20000; ++n) {
        const std::string text = randomText(70);
        const std::string needle = randomText(5);
        ASSERT_EQ(FindBytes(text, needle), std::string_view(text).find(needle)) << n;
    }
}

TEST(FindBytesTest, FindsAtTheEdges) {
    const std::string text = std::string(40, 'x') + "<A";
    EXPECT_EQ(FindBytes(text, "<A"), 40u);
    EXPECT_EQ(FindBytes(text, "x<A"), 39u);
    EXPECT_EQ(FindBytes(text, "<A "), std::string_view::npos);
    EXPECT_EQ(FindBytes(text, ""), 0u);
    EXPECT_EQ(FindBytes("", "x"), std::string_view::npos);
}

} // namespace
