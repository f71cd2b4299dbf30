/*
 * Turns the text of one stored value into a 32-bit integer or nothing, in one pass: spaces, sign,
 * prefix, then digits gathered in 64 bits and fitted to the range at the end.
 */
#include "IniInteger.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    std::string_view rest = text.substr(i);
    bool hex = false;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        hex = true;
        rest.remove_prefix(1);
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        rest.remove_prefix(2);
    }
    // A sign or prefix without digits, such as "-" or "0x", is no number.
    if (rest.empty())
        return std::nullopt;

    // Wide enough to see any overflow of 32 bits one digit late.
    std::uint64_t value = 0;
    for (char c : rest) {
        const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        // Checked after each digit, value is below 2^32 before the next multiplication, so the 64
        // bits cannot overflow.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }

    if (hex) {
        const std::uint32_t pattern = static_cast<std::uint32_t>(value);
        const std::uint32_t result = negative ? 0u - pattern : pattern;
        return static_cast<std::int32_t>(result);
    }
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (value > limit)
        return std::nullopt;
    // Negated in 64 bits, because 2147483648 does not fit in an int32_t.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}
