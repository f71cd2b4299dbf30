#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Converts one stored number the way the settings file has always been read: an optional run of
// spaces, an optional "+" or "-", then either decimal digits within the signed 32-bit range, or one
// of the prefixes "$", "x", "X", "0x", "0X" and hexadecimal digits of at most 32 bits, taken as a
// bit pattern ("$FFFFFFFF" is -1). A sign before a hexadecimal number negates that pattern modulo
// 2^32 ("-$10" is -16, "-$FFFFFFFF" is 1). Anything else, the empty text included, gives nothing.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);
