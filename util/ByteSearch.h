#pragma once

#include "platform/CodePage.h"

#include <cstddef>
#include <string>
#include <string_view>

// Searches on bytes that respect double-byte characters: kinds are read from the text's start.

// The first occurrence of needle in text, or npos; an empty needle is found at 0. Without setup
// cost, so it suits short texts searched many times as well as long ones.
std::size_t FindBytes(std::string_view text, std::string_view needle);

// True when the byte at pos starts a character: it is not the trail byte of a double-byte character.
bool StartsCharacter(std::string_view text, std::size_t pos, const platform::LeadByteSet& leads);

// The first occurrence of needle in text whose first byte starts a character, or npos.
// A hit on a trail byte is passed over and the search goes on after it.
std::size_t FindAtCharacter(std::string_view text, std::string_view needle,
                            const platform::LeadByteSet& leads);

// Every byte from A to Z lowered; all other bytes unchanged.
std::string LowerAscii(std::string text);

// Every byte from a to z raised; all other bytes unchanged (single-byte characters only: the
// bytes of a double-byte character in the code page in force stay as they are).
std::string UpperAnsi(std::string text);

// True when query occurs in subject at a position whose first byte is not the trail byte of a
// double-byte character (code page in force). An empty subject contains nothing.
bool ContainsAtCharacter(const std::string& subject, const std::string& query);
