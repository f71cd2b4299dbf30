#include "util/ByteSearch.h"

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// From a character start, steps over whole characters until reaching or passing target: the result is
// target when a character starts there, target + 1 when target is a trail byte.
std::size_t StepTo(std::string_view text, std::size_t pos, std::size_t target,
                   const platform::LeadByteSet& leads) {
    while (pos < target)
        pos += leads.test(static_cast<unsigned char>(text[pos])) ? 2 : 1;
    return pos;
}

bool IsUpper(unsigned char byte) {
    return byte >= 'A' && byte <= 'Z';
}
bool IsLower(unsigned char byte) {
    return byte >= 'a' && byte <= 'z';
}

} // namespace

std::size_t FindBytes(std::string_view text, std::string_view needle) {
    const std::size_t n = text.size();
    const std::size_t m = needle.size();
    if (m == 0)
        return 0;
    if (m > n)
        return std::string_view::npos;
    const char* data = text.data();
    if (m == 1) {
        const void* hit = std::memchr(data, needle[0], n);
        return hit ? static_cast<const char*>(hit) - data : std::string_view::npos;
    }
    // A start is a candidate when its byte equals the needle's first and the byte m - 1 further on
    // equals its last; only candidates are compared in full.
    const char first = needle.front();
    const char last = needle.back();
    auto matches = [&](std::size_t at) {
        return m == 2 || std::memcmp(data + at + 1, needle.data() + 1, m - 2) == 0;
    };
    std::size_t p = 0;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i lasts = _mm_set1_epi8(last);
    for (; p + (m - 1) + 16 <= n; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
        for (; mask; mask &= mask - 1) {
            const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(mask));
            if (matches(at))
                return at;
        }
    }
#endif
    for (; p + m <= n; ++p) {
        if (data[p] == first && data[p + m - 1] == last && matches(p))
            return p;
    }
    return std::string_view::npos;
}

bool StartsCharacter(std::string_view text, std::size_t pos, const platform::LeadByteSet& leads) {
    return StepTo(text, 0, pos, leads) == pos;
}

std::size_t FindAtCharacter(std::string_view text, std::string_view needle,
                            const platform::LeadByteSet& leads) {
    if (needle.empty())
        return text.empty() ? std::string_view::npos : 0;
    const bool anyLeads = leads.any();
    std::size_t from = 0;
    std::size_t character = 0; // a character start at or before from
    while (from < text.size()) {
        const std::size_t found = FindBytes(text.substr(from), needle);
        if (found == std::string_view::npos)
            break;
        const std::size_t pos = from + found;
        if (!anyLeads)
            return pos;
        character = StepTo(text, character, pos, leads);
        if (character == pos)
            return pos;
        from = pos + 1; // a trail byte; the next character starts right after it
    }
    return std::string_view::npos;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (IsUpper(static_cast<unsigned char>(c)))
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return text;
}

std::string UpperAnsi(std::string text) {
    const platform::LeadByteSet& leads = platform::LeadBytes();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (leads.test(byte))
            ++i; // the trail byte belongs to the same character and stays
        else if (IsLower(byte))
            text[i] = static_cast<char>(byte - ('a' - 'A'));
    }
    return text;
}

bool ContainsAtCharacter(const std::string& subject, const std::string& query) {
    if (subject.empty())
        return false;
    return FindAtCharacter(subject, query, platform::LeadBytes()) != std::string_view::npos;
}
