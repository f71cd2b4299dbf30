#include "util/StrToken.h"

#include "platform/CodePage.h"

#include <cstring>
#include <vector>

namespace {

enum ByteKind : unsigned char { Single, Lead, Trail };

// The kind of every byte, reading the string from its start: a lead byte makes the next byte
// its trail byte whatever its value. A lead byte in the last position is still a lead byte.
std::vector<ByteKind> ByteKinds(const std::string& s, const platform::LeadByteSet& leads) {
    std::vector<ByteKind> kinds(s.size(), Single);
    for (size_t i = 0; i < s.size(); ++i) {
        if (leads.test(static_cast<unsigned char>(s[i]))) {
            kinds[i] = Lead;
            if (i + 1 < s.size())
                kinds[++i] = Trail;
        }
    }
    return kinds;
}

bool Escaped(const TSysCharSet& escapes, char byte) {
    return escapes.test(static_cast<unsigned char>(byte));
}

// Splits s around the delimiter found at index pos (of length len); npos means none was found.
std::string Split(std::string& s, size_t pos, size_t len) {
    if (pos == std::string::npos) {
        std::string token;
        token.swap(s);
        return token;
    }
    std::string token = s.substr(0, pos);
    s.erase(0, pos + len);
    return token;
}

} // namespace

std::string CutToken(std::string& s, char delimiter, TSysCharSet escapes) {
    const auto& leads = platform::LeadBytes();
    const size_t n = s.size();
    if (leads.none() && escapes.none()) {
        const void* hit = n ? std::memchr(s.data(), delimiter, n) : nullptr;
        return Split(s, hit ? static_cast<const char*>(hit) - s.data() : std::string::npos, 1);
    }
    const std::vector<ByteKind> kinds = ByteKinds(s, leads);
    // 0-based p; the loop runs while the 1-based position is below n.
    size_t p = 0;
    while (p + 1 < n) {
        if (Escaped(escapes, s[p]))
            p += 2;
        else if (kinds[p] == Single && s[p] == delimiter)
            return Split(s, p, 1);
        else
            ++p;
    }
    // The last byte is tested on its own, without the escape set.
    if (n > 0 && p == n - 1 && kinds[p] == Single && s[p] == delimiter)
        return Split(s, p, 1);
    return Split(s, std::string::npos, 1);
}

std::string CutLastToken(std::string& s, char delimiter, TSysCharSet escapes) {
    const auto& leads = platform::LeadBytes();
    const size_t n = s.size();
    size_t found = std::string::npos;
    if (leads.none() && escapes.none()) {
        const void* hit = n ? ::memrchr(s.data(), delimiter, n) : nullptr;
        if (hit)
            found = static_cast<const char*>(hit) - s.data();
    } else {
        const std::vector<ByteKind> kinds = ByteKinds(s, leads);
        // 1-based p; the byte at p is s[p - 1].
        size_t p = n;
        while (p > 0) {
            if (p > 1 && Escaped(escapes, s[p - 2])) {
                p -= 2;
            } else if (kinds[p - 1] == Single && s[p - 1] == delimiter) {
                found = p - 1;
                break;
            } else {
                --p;
            }
        }
    }
    if (found == std::string::npos)
        return Split(s, std::string::npos, 1);
    std::string token = s.substr(found + 1);
    s.resize(found);
    return token;
}

std::string CutTokenStr(std::string& s, const std::string& delimiter, TSysCharSet escapes) {
    const size_t n = s.size();
    const size_t m = delimiter.size();
    if (m == 0)
        return Split(s, std::string::npos, 0);
    const auto& leads = platform::LeadBytes();
    const char first = delimiter[0];
    if (leads.none() && escapes.none()) {
        // Every byte is single, so a plain search is the same scan; the last position is never tried.
        const size_t pos = s.find(delimiter);
        return Split(s, pos != std::string::npos && pos + 1 < n ? pos : std::string::npos, m);
    }
    const ByteKind firstKind = leads.test(static_cast<unsigned char>(first)) ? Lead : Single;
    const std::vector<ByteKind> kinds = ByteKinds(s, leads);
    size_t p = 0;
    while (p + 1 < n) {
        if (Escaped(escapes, s[p])) {
            p += 2;
        } else if (s[p] == first && kinds[p] == firstKind && n - p >= m && s.compare(p, m, delimiter) == 0) {
            return Split(s, p, m);
        } else {
            ++p;
        }
    }
    return Split(s, std::string::npos, m);
}

std::string LastToken(const std::string& s, char delimiter, TSysCharSet escapes) {
    std::string copy = s;
    return CutLastToken(copy, delimiter, escapes);
}
