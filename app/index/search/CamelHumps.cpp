#include "app/index/search/CamelHumps.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

std::vector<std::string_view> HumpPieces(std::string_view text, const platform::LeadByteSet& leads) {
    std::vector<std::string_view> humps;
    if (HasLead(text, leads))
        return humps;
    std::size_t begin = 0;
    ForEachHump(text, [&](std::size_t i) {
        if (i > begin)
            humps.push_back(text.substr(begin, i - begin));
        begin = i;
    });
    if (begin < text.size())
        humps.push_back(text.substr(begin));
    return humps;
}

namespace {

// The places where a hump may begin in name: 1 at a word start, 2 at another capital (a hump may go
// on there straight after the last one: "IOE" in "IOException"), else 0. A word begins at the
// name's start, at a capital after anything but a capital or before a small letter ("IO",
// "Exception"), at a digit after a non-digit and at a letter after punctuation; a double-byte
// character counts as a small letter, and its trail byte begins nothing.
void HumpPlaces(std::string_view name, const platform::LeadByteSet& leads,
                std::vector<std::uint8_t>& places) {
    places.assign(name.size(), 0);
    unsigned char before = 0;
    bool beforeWide = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        const bool wide = leads.test(byte);
        if (i == 0) {
            places[i] = 1;
        } else if (wide) {
        } else if (IsUpper(byte)) {
            const bool nextSmall = i + 1 < name.size() && name[i + 1] >= 'a' && name[i + 1] <= 'z';
            places[i] = beforeWide || !IsUpper(before) || nextSmall ? 1 : 2;
        } else if (BeginsWord(before, beforeWide, byte)) {
            places[i] = 1;
        }
        before = byte;
        beforeWide = wide;
        if (wide)
            ++i;
    }
}

} // namespace

std::string WordInitials(std::string_view name, const platform::LeadByteSet& leads) {
    std::string initials;
    AppendWordInitials(name, leads, initials);
    return initials;
}

void AppendWordInitials(std::string_view name, const platform::LeadByteSet& leads, std::string& out) {
    // As HumpPlaces, without a list: made once for every member of a reference.
    unsigned char before = 0;
    bool beforeWide = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        const bool wide = leads.test(byte);
        if (i == 0 || (!wide && (IsUpper(byte) || BeginsWord(before, beforeWide, byte))))
            out += Lower(byte);
        before = byte;
        beforeWide = wide;
        if (wide)
            ++i;
    }
}

namespace {

// MatchesHumps for a name of fewer than 64 bytes: the places and the ends as bits of a word. A
// keystroke's camel humps test thousands of names, and this takes about half the time of the
// lists below (BM_AllMembersFilterExtended '#get' -> '#getC').
bool MatchesHumpsShort(std::string_view text, std::string_view name, const platform::LeadByteSet& leads) {
    std::uint64_t words = 0;    // HumpPlaces' 1
    std::uint64_t capitals = 0; // HumpPlaces' 2
    unsigned char before = 0;
    bool beforeWide = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        const bool wide = leads.test(byte);
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (i == 0) {
            words |= bit;
        } else if (wide) {
        } else if (IsUpper(byte)) {
            const bool nextSmall = i + 1 < name.size() && name[i + 1] >= 'a' && name[i + 1] <= 'z';
            if (beforeWide || !IsUpper(before) || nextSmall)
                words |= bit;
            else
                capitals |= bit;
        } else if (BeginsWord(before, beforeWide, byte)) {
            words |= bit;
        }
        before = byte;
        beforeWide = wide;
        if (wide)
            ++i;
    }
    std::uint64_t ends = 0;
    std::size_t earliest = 0;
    bool first = true;
    std::size_t hump = 0;
    while (hump < text.size()) {
        std::size_t end = hump + 1;
        while (end < text.size() && !BeginsWord(static_cast<unsigned char>(text[end - 1]), false,
                                                static_cast<unsigned char>(text[end])))
            ++end;
        const std::string_view piece = text.substr(hump, end - hump);
        if (piece.size() > name.size())
            return false;
        std::uint64_t open = words & (~std::uint64_t(0) << earliest);
        if (!first && IsUpper(static_cast<unsigned char>(piece[0])))
            open |= ends & capitals;
        open &= (std::uint64_t(2) << (name.size() - piece.size())) - 1; // where the piece fits
        std::uint64_t next = 0;
        for (; open; open &= open - 1) {
            const std::size_t at = static_cast<std::size_t>(__builtin_ctzll(open));
            std::size_t k = 0;
            while (k < piece.size() && Lower(static_cast<unsigned char>(name[at + k])) ==
                                           Lower(static_cast<unsigned char>(piece[k])))
                ++k;
            if (k == piece.size())
                next |= std::uint64_t(1) << (at + k);
        }
        if (next == 0)
            return false;
        ends = next;
        earliest = static_cast<std::size_t>(__builtin_ctzll(next));
        first = false;
        hump = end;
    }
    return true;
}

} // namespace

bool MatchesHumps(std::string_view text, std::string_view name, const platform::LeadByteSet& leads) {
    if (text.empty() || name.empty() || HasLead(text, leads))
        return false;
    if (name.size() < 64)
        return MatchesHumpsShort(text, name, leads);
    // Called for many names per keystroke: the buffers are kept, not made anew each time.
    thread_local std::vector<std::uint8_t> places;
    thread_local std::vector<std::uint8_t> ends;
    thread_local std::vector<std::uint8_t> next;
    HumpPlaces(name, leads, places);
    // ends[e]: the humps so far can end just before name[e]. A hump begins at a word start after
    // the earliest such end, or at a capital right at an end.
    ends.assign(name.size() + 1, 0);
    next.assign(name.size() + 1, 0);
    std::size_t earliest = 0;
    bool first = true;
    std::size_t hump = 0;
    while (hump < text.size()) {
        std::size_t end = hump + 1;
        while (end < text.size() && !BeginsWord(static_cast<unsigned char>(text[end - 1]), false,
                                                static_cast<unsigned char>(text[end])))
            ++end;
        const std::string_view piece = text.substr(hump, end - hump);
        const bool capital = IsUpper(static_cast<unsigned char>(piece[0]));
        std::fill(next.begin(), next.end(), 0);
        std::size_t nextEarliest = name.size() + 1;
        for (std::size_t at = first ? 0 : earliest; at + piece.size() <= name.size(); ++at) {
            const bool open = places[at] == 1 || (!first && ends[at] && capital && places[at] == 2);
            if (!open)
                continue;
            std::size_t k = 0;
            // The piece holds no lead byte, so it matches single-byte characters only.
            while (k < piece.size() && Lower(static_cast<unsigned char>(name[at + k])) ==
                                           Lower(static_cast<unsigned char>(piece[k])))
                ++k;
            if (k == piece.size()) {
                next[at + k] = 1;
                nextEarliest = std::min(nextEarliest, at + k);
            }
        }
        if (nextEarliest > name.size())
            return false;
        ends.swap(next);
        earliest = nextEarliest;
        first = false;
        hump = end;
    }
    return true;
}
