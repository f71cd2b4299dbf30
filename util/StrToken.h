#pragma once

#include <bitset>
#include <string>

// Cutting tokens off byte strings in the code page in force (platform/CodePage.h).
// A delimiter byte counts only where it is a single-byte character of its own, never as the
// trail byte of a double-byte character. A member of the escape set protects the byte after it.

using TSysCharSet = std::bitset<256>;

// The bytes before the first delimiter; s keeps the bytes after it (empty when there is none).
std::string CutToken(std::string& s, char delimiter, TSysCharSet escapes);

// The bytes after the last delimiter; s keeps the bytes before it (empty when there is none).
std::string CutLastToken(std::string& s, char delimiter, TSysCharSet escapes);

// The bytes before the first occurrence of a delimiter string; s keeps the bytes after it.
// Position n is never tried, so a one-byte delimiter in the last position is not found.
std::string CutTokenStr(std::string& s, const std::string& delimiter, TSysCharSet escapes);

// As CutLastToken, leaving s unchanged.
std::string LastToken(const std::string& s, char delimiter, TSysCharSet escapes);
