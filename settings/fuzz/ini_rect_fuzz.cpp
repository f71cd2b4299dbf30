// ReadRect on any stored text against a second reading of the rule: fields cut as StrTok cuts them
// (Top, Left and Bottom up to the next comma, Right the rest), each converted on its own or taking the
// default's value. Also: ReadInt on the same text, StrTok and FindSubStr against plain string
// searches, and WriteRect then ReadRect giving back any rectangle.
#include "settings/ExIniFiles.h"
#include "util/fuzz/FuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// Spaces, a sign, then decimal digits in the signed 32-bit range or a hexadecimal prefix and at most
// 32 bits of digits, taken as a bit pattern.
std::optional<std::int32_t> Convert(const std::string& f) {
    size_t i = 0;
    while (i < f.size() && f[i] == ' ')
        ++i;
    bool negative = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-'))
        negative = f[i++] == '-';
    bool hex = false;
    if (f.compare(i, 2, "0x") == 0 || f.compare(i, 2, "0X") == 0) {
        hex = true;
        i += 2;
    } else if (i < f.size() && (f[i] == '$' || f[i] == 'x' || f[i] == 'X')) {
        hex = true;
        ++i;
    }
    if (i == f.size())
        return std::nullopt;
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : 0x80000000u;
    std::uint64_t value = 0;
    for (; i < f.size(); ++i) {
        const int digit = HexDigit(f[i]);
        if (digit < 0 || (!hex && digit > 9))
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        if (value > limit)
            return std::nullopt;
    }
    if (hex) {
        const std::uint32_t bits = static_cast<std::uint32_t>(value);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    if (!negative && value > 0x7FFFFFFFu)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                              : static_cast<std::int64_t>(value));
}

std::int32_t Field(const std::optional<std::string>& field, std::int32_t def) {
    return Convert(field.value_or("")).value_or(def);
}

TRect ExpectedRect(const std::string& stored, TRect def) {
    const std::string text = stored.substr(0, stored.find('\0'));
    size_t pos = 0;
    // The next field up to a comma; none, and the position stays, when no comma follows.
    auto next = [&]() -> std::optional<std::string> {
        const size_t comma = text.find(',', pos);
        if (comma == std::string::npos)
            return std::nullopt;
        std::string field = text.substr(pos, comma - pos);
        pos = comma + 1;
        return field;
    };
    TRect r;
    r.Top = Field(next(), def.Top);
    r.Left = Field(next(), def.Left);
    r.Bottom = Field(next(), def.Bottom);
    r.Right = Field(text.substr(pos), def.Right);
    return r;
}

// StrTok over a whole text with one delimiter, then the rest with the empty one, against find.
void CheckStrTok(const std::string& text, const std::string& delimiter) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    size_t pos = 0;
    bool first = true;
    for (int round = 0; !delimiter.empty() && round < 64; ++round) {
        char* field = StrTok(first ? buffer.data() : nullptr, delimiter.c_str());
        first = false;
        const size_t at = text.find(delimiter, pos);
        if (at == std::string::npos) {
            FUZZ_CHECK(field == nullptr);
            break;
        }
        FUZZ_CHECK(field == buffer.data() + pos);
        FUZZ_CHECK(std::string(field) == text.substr(pos, at - pos));
        pos = at + delimiter.size();
    }
    char* rest = StrTok(first ? buffer.data() : nullptr, "");
    FUZZ_CHECK(rest == buffer.data() + std::min(pos, text.size()));
    FUZZ_CHECK(std::string(rest) == text.substr(std::min(pos, text.size())));
    FUZZ_CHECK(StrTok(nullptr, "") == buffer.data() + text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // Never flushed: the folder does not exist, so the store starts empty and nothing is written.
    static TMemIniFileEx ini("/nonexistent-lanterra-fuzz/ini_rect_fuzz.ini");
    const std::string stored(reinterpret_cast<const char*>(data), size);

    const TRect def{-7, 1 << 30, INT32_MIN, INT32_MAX};
    ini.SetString("General", "Size", stored);
    FUZZ_CHECK(ini.ReadRect("General", "Size", def) == ExpectedRect(stored, def));
    ini.Section = "general";
    FUZZ_CHECK(ini.ReadRect("SIZE", def) == ExpectedRect(stored, def));
    FUZZ_CHECK(ini.ReadInt("size", 12345) == Convert(stored).value_or(12345));

    const std::string text = stored.substr(0, stored.find('\0'));
    CheckStrTok(text, ",");
    const std::string sub = text.substr(text.size() / 2, size % 4);
    CheckStrTok(text, sub);
    const char* found = FindSubStr(text.c_str(), sub.c_str());
    const size_t at = sub.empty() ? std::string::npos : text.find(sub);
    FUZZ_CHECK(found == (at == std::string::npos ? nullptr : text.c_str() + at));

    if (size >= 16) {
        TRect rect;
        std::memcpy(&rect.Left, data, 4);
        std::memcpy(&rect.Top, data + 4, 4);
        std::memcpy(&rect.Right, data + 8, 4);
        std::memcpy(&rect.Bottom, data + 12, 4);
        ini.WriteRect("Size", rect);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%d,%d,%d,%d", rect.Top, rect.Left, rect.Bottom, rect.Right);
        FUZZ_CHECK(ini.ReadStr("Size", "") == expected);
        FUZZ_CHECK(ini.ReadRect("Size", def) == rect);
    }
    return 0;
}
