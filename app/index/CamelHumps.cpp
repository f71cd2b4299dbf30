#include "CamelHumps.h"

namespace {

bool IsUpper(unsigned char byte) {
    return byte >= 'A' && byte <= 'Z';
}
bool IsDigit(unsigned char byte) {
    return byte >= '0' && byte <= '9';
}
bool IsAlnum(unsigned char byte) {
    return IsUpper(byte) || IsDigit(byte) || (byte >= 'a' && byte <= 'z');
}
char Lower(unsigned char byte) {
    return static_cast<char>(IsUpper(byte) ? byte + ('a' - 'A') : byte);
}

// Whether a character beginning with byte begins a word (or a hump) after one beginning with before;
// a double-byte character counts as a lower-case letter.
bool BeginsWord(unsigned char before, bool beforeWide, unsigned char byte) {
    if (IsUpper(byte))
        return true;
    if (IsDigit(byte))
        return beforeWide || !IsDigit(before);
    if (!IsAlnum(byte))
        return false;
    return !beforeWide && !IsAlnum(before);
}

bool HasLead(std::string_view text, const platform::LeadByteSet& leads) {
    if (leads.none())
        return false;
    for (const char c : text)
        if (leads.test(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// Calls hump(start) for each hump start of a text without lead bytes.
template <typename F> void ForEachHump(std::string_view text, F hump) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 0 ||
            BeginsWord(static_cast<unsigned char>(text[i - 1]), false, static_cast<unsigned char>(text[i])))
            hump(i);
    }
}

} // namespace

bool IsSubsequence(std::string_view needle, std::string_view text) {
    std::size_t at = 0;
    for (const char c : needle) {
        const std::size_t found = text.find(c, at);
        if (found == std::string_view::npos)
            return false;
        at = found + 1;
    }
    return true;
}

std::size_t HumpCount(std::string_view text, const platform::LeadByteSet& leads) {
    if (HasLead(text, leads))
        return 0;
    std::size_t count = 0;
    ForEachHump(text, [&](std::size_t) { ++count; });
    return count;
}

std::string HumpInitials(std::string_view text, const platform::LeadByteSet& leads) {
    std::string initials;
    if (HasLead(text, leads))
        return initials;
    ForEachHump(text, [&](std::size_t i) { initials += Lower(static_cast<unsigned char>(text[i])); });
    return initials;
}

std::string WordInitials(std::string_view name, const platform::LeadByteSet& leads) {
    std::string initials;
    unsigned char before = 0;
    bool beforeWide = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        const bool wide = leads.test(byte);
        if (i == 0 || (!wide && BeginsWord(before, beforeWide, byte)))
            initials += Lower(byte);
        before = byte;
        beforeWide = wide;
        if (wide)
            ++i;
    }
    return initials;
}

bool MatchesHumps(std::string_view text, std::string_view name, const platform::LeadByteSet& leads) {
    if (text.empty() || HasLead(text, leads))
        return false;
    // Each hump at the first word start from where the last one ended: a hump's length is fixed, so
    // the earliest place leaves the most room for the rest and no other choice needs trying.
    std::size_t at = 0;       // where the next hump may begin in name
    unsigned char before = 0; // the character before name[at]
    bool beforeWide = false;
    std::size_t hump = 0;
    while (hump < text.size()) {
        std::size_t end = hump + 1;
        while (end < text.size() && !BeginsWord(static_cast<unsigned char>(text[end - 1]), false,
                                                static_cast<unsigned char>(text[end])))
            ++end;
        const std::string_view piece = text.substr(hump, end - hump);
        bool found = false;
        while (at < name.size()) {
            const unsigned char byte = static_cast<unsigned char>(name[at]);
            const bool wide = leads.test(byte);
            if ((at == 0 || (!wide && BeginsWord(before, beforeWide, byte))) &&
                name.size() - at >= piece.size()) {
                std::size_t k = 0;
                while (k < piece.size() && Lower(static_cast<unsigned char>(name[at + k])) ==
                                               Lower(static_cast<unsigned char>(piece[k])))
                    ++k;
                if (k == piece.size()) {
                    found = true;
                    // The piece holds no lead byte, so it ended on single-byte characters.
                    at += piece.size();
                    before = static_cast<unsigned char>(name[at - 1]);
                    beforeWide = false;
                    break;
                }
            }
            before = byte;
            beforeWide = wide;
            at += wide ? 2 : 1;
        }
        if (!found)
            return false;
        hump = end;
    }
    return true;
}
