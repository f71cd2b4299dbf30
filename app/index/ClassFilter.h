#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The quick search over class entries: plain bytes, no GUI class.

// Every byte from A to Z lowered; all other bytes unchanged.
std::string LowerAscii(std::string text);

// Every byte from a to z raised; all other bytes unchanged (single-byte characters only: the
// bytes of a double-byte character in the code page in force stay as they are).
std::string UpperAnsi(std::string text);

// True when query occurs in subject at a position whose first byte is not the trail byte of a
// double-byte character (code page in force). An empty subject contains nothing.
bool ContainsAtCharacter(const std::string& subject, const std::string& query);

// The match subject of an entry: the text after its last "/".
std::string MatchSubject(const std::string& entry);

// Keeps the lowered match subjects of a list of entries so that each keystroke is one pass.
class ClassFilter {
public:
    void Reset(const std::vector<std::string>& entries);

    // Positions of the entries whose subject contains the text, lowered for A-Z; an empty text
    // gives every position. Order kept. out is replaced.
    void Filter(const std::string& text, std::vector<std::uint32_t>& out) const;

private:
    std::string subjects_;                 // lowered subjects, one after another
    std::vector<std::uint32_t> offsets_;   // offsets_[i]..offsets_[i+1] is subject i
};

// The position of the first entry whose match subject contains Name + ".html" without regard to
// case (both upper-cased as UpperAnsi does), or -1.
int FindClassByName(const std::vector<std::string>& entries, const std::string& Name);
