#pragma once

#include <cstdint>

// Offset that centres an extent of Inner within Outer: Outer / 2 - Inner / 2, each operand
// halved on its own with truncation toward zero. CenterOffset(12, 9) is 2, not (12 - 9) / 2.
constexpr std::int32_t CenterOffset(std::int32_t Outer, std::int32_t Inner) {
    return Outer / 2 - Inner / 2;
}
