// Checks ParseIniInteger against a second, differently built reading of the same rule, and that
// every 32-bit value written in decimal or hexadecimal reads back as itself.
#include "settings/IniInteger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool AllDigits(const std::string& s, bool hex) {
    for (char c : s) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hex && letter))
            return false;
    }
    // An empty string fails, so a lone "-" or "$" is no number, and Reference can take size() - 1
    // of the digits without wrapping.
    return !s.empty();
}

std::optional<std::int32_t> Reference(const std::string& text) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::nullopt;
    std::string rest = text.substr(start);
    const bool negative = rest[0] == '-';
    if (rest[0] == '-' || rest[0] == '+')
        rest.erase(0, 1);
    bool hex = false;
    // At most one prefix comes off: "0x0x1" leaves "0x1", whose x then fails AllDigits.
    for (const char* prefix : {"0x", "0X", "$", "x", "X"}) {
        if (rest.compare(0, std::strlen(prefix), prefix) == 0) {
            hex = true;
            rest.erase(0, std::strlen(prefix));
            break;
        }
    }
    if (!AllDigits(rest, hex))
        return std::nullopt;
    // Leading zeros go so that the length test below counts significant digits: "00012" becomes
    // "12". For "000" the search gives npos, and size() - 1 keeps the last zero.
    rest.erase(0, std::min(rest.find_first_not_of('0'), rest.size() - 1));
    // Eight hexadecimal digits are 32 bits, and ten decimal digits stay far inside unsigned long
    // long, so strtoull cannot overflow.
    if (rest.size() > (hex ? 8u : 10u))
        return std::nullopt;
    const unsigned long long value = std::strtoull(rest.c_str(), nullptr, hex ? 16 : 10);
    // The minus works modulo 2^32 on the bit pattern: "-$FFFFFFFF" is 0 - 0xFFFFFFFF = 1.
    if (hex)
        return static_cast<std::int32_t>(negative ? 0u - static_cast<std::uint32_t>(value)
                                                  : static_cast<std::uint32_t>(value));
    const long long signedValue = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(signedValue);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (ParseIniInteger(text) != Reference(text))
        std::abort();

    // The first four input bytes serve as a 32-bit value; -1, for example, is written as "-1" and
    // as "$FFFFFFFF", and both must read back as -1.
    if (size >= 4) {
        std::int32_t value;
        std::memcpy(&value, data, 4);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d", value);
        if (ParseIniInteger(buffer) != value)
            std::abort();
        std::snprintf(buffer, sizeof buffer, "$%X", static_cast<unsigned>(value));
        if (ParseIniInteger(buffer) != value)
            std::abort();
    }
    return 0;
}
