// The four token routines against a slow reading of their scans, position by position, for any
// string, delimiter, escape set and lead-byte set; and the properties a caller relies on: the token,
// the delimiter and the rest make up the input again, LastToken leaves its argument alone, and the
// token may be assigned back to the string that was cut.
//
// Input: byte 0 holds flags (bit 0: Shift-JIS lead bytes; bits 1-2: number of escape bytes; bit 3:
// escape set inverted; bits 4-6: length of the delimiter string; bit 7: delimiter string taken from
// the middle of the text), byte 1 the delimiter byte, then the escape bytes, then the delimiter
// string unless bit 7 is set; the rest is the text.
#include "platform/CodePage.h"
#include "util/StrToken.h"
#include "util/fuzz/FuzzCheck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

enum Kind { Single, Lead, Trail };

// Positions below count from 1, as in the routines' description; S[p] is s[p - 1].
struct Text {
    const std::string& s;
    std::vector<Kind> kinds;

    Text(const std::string& text, const platform::LeadByteSet& leads) : s(text), kinds(text.size(), Single) {
        // Read from the first byte: a lead byte makes the next byte its trail, whatever its value.
        size_t p = 1;
        while (p <= s.size()) {
            if (leads.test(At(p))) {
                kinds[p - 1] = Lead;
                if (p + 1 <= s.size())
                    kinds[p] = Trail;
                p += 2;
            } else {
                ++p;
            }
        }
    }
    size_t n() const { return s.size(); }
    unsigned char At(size_t p) const { return static_cast<unsigned char>(s[p - 1]); }
    Kind KindAt(size_t p) const { return kinds[p - 1]; }
};

std::optional<size_t> FirstDelimiter(const Text& t, unsigned char d, const TSysCharSet& escapes) {
    const size_t n = t.n();
    size_t p = 1;
    while (p < n) {
        if (escapes.test(t.At(p)))
            p += 2;
        else if (t.KindAt(p) == Single && t.At(p) == d)
            return p;
        else
            p += 1;
    }
    if (p == n && n > 0 && t.KindAt(n) == Single && t.At(n) == d)
        return n;
    return std::nullopt;
}

std::optional<size_t> LastDelimiter(const Text& t, unsigned char d, const TSysCharSet& escapes) {
    size_t p = t.n();
    while (p > 0) {
        if (p > 1 && escapes.test(t.At(p - 1)))
            p -= 2;
        else if (t.KindAt(p) == Single && t.At(p) == d)
            return p;
        else
            p -= 1;
    }
    return std::nullopt;
}

std::optional<size_t> FirstOccurrence(const Text& t, const std::string& D, const TSysCharSet& escapes,
                                      const platform::LeadByteSet& leads) {
    const size_t n = t.n();
    const size_t m = D.size();
    const unsigned char first = static_cast<unsigned char>(D[0]);
    const Kind firstKind = leads.test(first) ? Lead : Single;
    size_t p = 1;
    while (p < n) {
        if (escapes.test(t.At(p)))
            p += 2;
        else if (t.At(p) == first && t.KindAt(p) == firstKind && p + m - 1 <= n &&
                 t.s.compare(p - 1, m, D) == 0)
            return p;
        else
            p += 1;
    }
    return std::nullopt;
}

void CheckCutToken(const std::string& s, char d, const TSysCharSet& escapes,
                   const platform::LeadByteSet& leads) {
    std::string rest = s;
    const std::string token = CutToken(rest, d, escapes);
    const std::optional<size_t> p = FirstDelimiter(Text(s, leads), static_cast<unsigned char>(d), escapes);
    if (p) {
        FUZZ_CHECK(token == s.substr(0, *p - 1));
        FUZZ_CHECK(rest == s.substr(*p));
        FUZZ_CHECK(token + d + rest == s);
    } else {
        FUZZ_CHECK(token == s);
        FUZZ_CHECK(rest.empty());
    }
    std::string same = s;
    same = CutToken(same, d, escapes);
    FUZZ_CHECK(same == token);
}

void CheckCutLastToken(const std::string& s, char d, const TSysCharSet& escapes,
                       const platform::LeadByteSet& leads) {
    std::string rest = s;
    const std::string token = CutLastToken(rest, d, escapes);
    const std::optional<size_t> p = LastDelimiter(Text(s, leads), static_cast<unsigned char>(d), escapes);
    if (p) {
        FUZZ_CHECK(token == s.substr(*p));
        FUZZ_CHECK(rest == s.substr(0, *p - 1));
        FUZZ_CHECK(rest + d + token == s);
    } else {
        FUZZ_CHECK(token == s);
        FUZZ_CHECK(rest.empty());
    }
    std::string same = s;
    same = CutLastToken(same, d, escapes);
    FUZZ_CHECK(same == token);

    const std::string before = s;
    FUZZ_CHECK(LastToken(s, d, escapes) == token);
    FUZZ_CHECK(s == before);
}

void CheckCutTokenStr(const std::string& s, const std::string& D, const TSysCharSet& escapes,
                      const platform::LeadByteSet& leads) {
    std::string rest = s;
    const std::string token = CutTokenStr(rest, D, escapes);
    if (D.empty()) {
        // No caller passes one; whatever it does, nothing may be lost or made up.
        FUZZ_CHECK(token + rest == s);
        return;
    }
    const std::optional<size_t> p = FirstOccurrence(Text(s, leads), D, escapes, leads);
    if (p) {
        FUZZ_CHECK(token == s.substr(0, *p - 1));
        FUZZ_CHECK(rest == s.substr(*p - 1 + D.size()));
        FUZZ_CHECK(token + D + rest == s);
    } else {
        FUZZ_CHECK(token == s);
        FUZZ_CHECK(rest.empty());
    }
    std::string same = s;
    same = CutTokenStr(same, D, escapes);
    FUZZ_CHECK(same == token);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const unsigned flags = data[0];
    const char d = static_cast<char>(data[1]);
    size_t used = 2;

    TSysCharSet escapes;
    const size_t escapeCount = (flags >> 1) & 3;
    for (size_t i = 0; i < escapeCount && used < size; ++i)
        escapes.set(data[used++]);
    if (flags & 8)
        escapes.flip();

    const size_t m = (flags >> 4) & 7;
    const bool delimiterFromText = flags & 0x80;
    std::string D;
    if (!delimiterFromText) {
        const size_t take = std::min(m, size - used);
        D.assign(reinterpret_cast<const char*>(data + used), take);
        used += take;
    }
    const std::string s(reinterpret_cast<const char*>(data + used), size - used);
    if (delimiterFromText)
        D = s.substr(s.size() / 2, m);

    platform::SetCodePage(flags & 1 ? "CP932" : "UTF-8");
    const platform::LeadByteSet& leads = platform::LeadBytes();

    CheckCutToken(s, d, escapes, leads);
    CheckCutLastToken(s, d, escapes, leads);
    CheckCutTokenStr(s, D, escapes, leads);
    return 0;
}
