#pragma once

#include <bitset>
#include <string>
#include <string_view>

namespace platform {

// Byte values that begin a double-byte character in the code page in force.
using LeadByteSet = std::bitset<256>;

// The lead bytes of a character set named as nl_langinfo(CODESET) names it.
// Shift_JIS and its relatives have 0x81-0x9F and 0xE0-0xFC; everything else, UTF-8 included, none.
LeadByteSet LeadBytesForCodeset(std::string_view codeset);

// Sets the code page from the user's locale. Called once at start-up, before any text is cut.
void InitCodePageFromLocale();

// The code page in force. Tests set it explicitly.
const std::string& CodesetName();
void SetCodePage(std::string codeset);
const LeadByteSet& LeadBytes();

inline bool IsLeadByte(unsigned char byte) {
    return LeadBytes().test(byte);
}

// Conversion at the GUI boundary between the code page in force and UTF-8.
// Bytes that do not convert are replaced rather than dropped.
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

} // namespace platform
