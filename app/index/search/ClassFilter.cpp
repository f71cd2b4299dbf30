#include "app/index/search/ClassFilter.h"

#include "app/index/search/CamelHumps.h"
#include "util/ByteSearch.h"
#include "util/StrToken.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsUpper(unsigned char byte) {
    return byte >= 'A' && byte <= 'Z';
}

// Lowers A-Z in place, eight bytes at a time: every member of a shelf is lowered at once.
void LowerAsciiInPlace(char* data, std::size_t size) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        // Per byte, with the top bit left out so that no sum carries into the next byte: the top
        // bit of fromA is set from "A" on, that of aboveZ above "Z"; bytes from 0x80 stay.
        const std::uint64_t low = word & ~kHigh;
        const std::uint64_t fromA = low + (0x80 - 'A') * kOnes;
        const std::uint64_t aboveZ = low + (0x7F - 'Z') * kOnes;
        const std::uint64_t upper = fromA & ~aboveZ & ~word & kHigh;
        word |= upper >> 2; // 0x20 on each capital
        std::memcpy(data + i, &word, 8);
    }
    for (; i < size; ++i) {
        if (IsUpper(static_cast<unsigned char>(data[i])))
            data[i] = static_cast<char>(data[i] + ('a' - 'A'));
    }
}

// Whether the n bytes at a and b are equal: the bytes between a candidate's first and last, a few
// for a typed text and mostly unequal at the first, where a library call costs more than the test.
bool SameBytes(const char* a, const char* b, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        if (a[k] != b[k])
            return false;
    }
    return true;
}

// Where the match subject starts: after the last "/" that is a character of its own, or 0.
std::size_t SubjectStart(const std::string& entry, const platform::LeadByteSet& leads) {
    if (leads.none()) {
        const void* slash = entry.empty() ? nullptr : ::memrchr(entry.data(), '/', entry.size());
        return slash ? static_cast<const char*>(slash) - entry.data() + 1 : 0;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(entry[i]);
        if (leads.test(byte))
            ++i;
        else if (byte == '/')
            start = i + 1;
    }
    return start;
}

std::uint64_t NextGeneration() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Where the text after an entry's first "|" starts, or npos.
std::size_t KindStart(const std::string& entry, const platform::LeadByteSet& leads) {
    if (leads.none()) {
        const void* bar = entry.empty() ? nullptr : std::memchr(entry.data(), '|', entry.size());
        return bar ? static_cast<std::size_t>(static_cast<const char*>(bar) - entry.data()) + 1
                   : std::string::npos;
    }
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(entry[i]);
        if (leads.test(byte))
            ++i;
        else if (byte == '|')
            return i + 1;
    }
    return std::string::npos;
}

} // namespace

void ClassFilter::Reset(const std::vector<std::string>& entries) {
    Clear();
    std::size_t total = 0;
    for (const std::string& entry : entries)
        total += entry.size();
    // Made for a shelf's every class whenever the shelf grows: each store reserved once, nothing
    // made per entry but what is kept.
    subjects_.reserve(total);
    offsets_.reserve(entries.size() + 1);
    if (leads_.any())
        doubleByte_.reserve(entries.size());
    names_.reserve(total / 2);
    nameOffsets_.reserve(entries.size() + 1);
    initials_.reserve(entries.size() * 4);
    initialOffsets_.reserve(entries.size() + 1);
    kinds_.reserve(entries.size() * 2);
    kindOffsets_.reserve(entries.size() + 1);
    for (const std::string& entry : entries) {
        const std::size_t subject = SubjectStart(entry, leads_);
        AppendSubject({std::string_view(entry).substr(subject)});
        const std::string_view name = ShownNameView(entry, leads_);
        // Not so only where a "/" follows the first "|", which no reference writes.
        namesInSubjects_ = namesInSubjects_ && (name.empty() || name.data() >= entry.data() + subject);
        names_.append(name);
        nameOffsets_.push_back(static_cast<std::uint32_t>(names_.size()));
        AppendWordInitials(name, leads_, initials_);
        initialOffsets_.push_back(static_cast<std::uint32_t>(initials_.size()));
        const std::size_t bar = KindStart(entry, leads_);
        if (bar != std::string::npos) {
            const std::size_t begin = kinds_.size();
            kinds_.append(entry, bar, std::string::npos);
            for (std::size_t i = begin; i < kinds_.size(); ++i)
                if (IsUpper(static_cast<unsigned char>(kinds_[i])))
                    kinds_[i] = static_cast<char>(kinds_[i] + ('a' - 'A'));
        }
        kindOffsets_.push_back(static_cast<std::uint32_t>(kinds_.size()));
    }
    generation_ = NextGeneration();
}

void ClassFilter::Clear() {
    generation_ = NextGeneration();
    leads_ = platform::LeadBytes();
    subjects_.clear();
    offsets_.assign(1, 0);
    doubleByte_.clear();
    names_.clear();
    nameOffsets_.assign(1, 0);
    initials_.clear();
    initialOffsets_.assign(1, 0);
    kinds_.clear();
    kindOffsets_.assign(1, 0);
    namesInSubjects_ = true;
}

void ClassFilter::Reserve(std::size_t count, std::size_t bytes) {
    subjects_.reserve(subjects_.size() + bytes);
    offsets_.reserve(offsets_.size() + count);
    if (leads_.any())
        doubleByte_.reserve(doubleByte_.size() + count);
}

void ClassFilter::AddSubject(std::initializer_list<std::string_view> pieces) {
    generation_ = NextGeneration();
    AppendSubject(pieces);
}

void ClassFilter::AppendSubject(std::initializer_list<std::string_view> pieces) {
    // Appended whole, then lowered in place: made for every member of a shelf at once.
    const std::size_t begin = subjects_.size();
    for (std::string_view piece : pieces)
        subjects_.append(piece);
    char* const data = subjects_.data();
    LowerAsciiInPlace(data + begin, subjects_.size() - begin);
    offsets_.push_back(static_cast<std::uint32_t>(subjects_.size()));
    if (leads_.any()) {
        bool doubleByte = false;
        for (std::size_t i = begin; i < subjects_.size() && !doubleByte; ++i)
            doubleByte = leads_.test(static_cast<unsigned char>(data[i]));
        doubleByte_.push_back(doubleByte);
    }
}

void ClassFilter::Filter(const std::string& text, std::vector<std::uint32_t>& out) const {
    out.clear();
    const std::size_t count = offsets_.size() - 1;
    if (text.empty()) {
        out.resize(count);
        std::iota(out.begin(), out.end(), 0u);
        return;
    }
    // Room for every row at once: growing step by step would copy the rows of a short query often.
    out.reserve(count);
    const std::string query = LowerAscii(text);
    const std::size_t m = query.size();
    const char* data = subjects_.data();
    const std::size_t total = subjects_.size();
    const bool anyLeads = leads_.any();

    // One pass over all subjects. A candidate is a position whose byte equals the query's first and
    // whose byte m - 1 further on equals its last; candidates are found across subject borders and
    // then placed in their subject. A subject is done at its first accepted hit, or once the query
    // no longer fits in what is left of it: next is where the first undone subject starts.
    std::size_t i = 0;
    std::size_t next = 0;
    auto consider = [&](std::size_t at) {
        if (at < next)
            return;
        while (offsets_[i + 1] <= at)
            ++i;
        const std::size_t end = offsets_[i + 1];
        if (at + m > end) {
            next = end;
            return;
        }
        if (m > 2 && !SameBytes(data + at + 1, query.data() + 1, m - 2))
            return;
        if (anyLeads && doubleByte_[i] &&
            !StartsCharacter(std::string_view(data + offsets_[i], end - offsets_[i]), at - offsets_[i],
                             leads_))
            return;
        out.push_back(static_cast<std::uint32_t>(i));
        next = end;
    };
    const char first = query.front();
    const char last = query.back();
    std::size_t p = 0;
#if defined(__SSE2__)
    // Sixteen starts at a time: first and last byte of the query compared at once.
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i lasts = _mm_set1_epi8(last);
    while (p + (m - 1) + 16 <= total) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
        while (mask) {
            consider(p + static_cast<std::size_t>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
        p = std::max(p + 16, next);
    }
#endif
    for (; p + m <= total; p = std::max(p + 1, next)) {
        const void* hit = std::memchr(data + p, first, total - m + 1 - p);
        if (!hit)
            break;
        p = static_cast<const char*>(hit) - data;
        if (data[p + m - 1] == last)
            consider(p);
    }
}

bool ClassFilter::Holds(std::size_t i, std::string_view query) const {
    const std::size_t begin = offsets_[i];
    const std::size_t end = offsets_[i + 1];
    const std::size_t m = query.size();
    if (end - begin < m)
        return false;
    const char* data = subjects_.data();
    const std::size_t lastStart = end - m;
    const bool checkCharacters = leads_.any() && doubleByte_[i];
    auto accept = [&](std::size_t at) {
        if (m > 2 && !SameBytes(data + at + 1, query.data() + 1, m - 2))
            return false;
        return !checkCharacters ||
               StartsCharacter(std::string_view(data + begin, end - begin), at - begin, leads_);
    };
    const char first = query.front();
    const char last = query.back();
    std::size_t p = begin;
#if defined(__SSE2__)
    // As Filter does, sixteen starts at a time; the loads may run on into the next subjects (never
    // past the buffer), and starts past this subject's last are masked off.
    const std::size_t total = subjects_.size();
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i lasts = _mm_set1_epi8(last);
    for (; p <= lastStart && p + (m - 1) + 16 <= total; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
        const std::size_t starts = lastStart - p + 1;
        if (starts < 16)
            mask &= (1u << starts) - 1;
        for (; mask; mask &= mask - 1) {
            if (accept(p + static_cast<std::size_t>(__builtin_ctz(mask))))
                return true;
        }
    }
#endif
    for (; p <= lastStart; ++p) {
        if (data[p] == first && data[p + m - 1] == last && accept(p))
            return true;
    }
    return false;
}

void ClassFilter::FilterAmong(const std::string& text, const std::vector<std::uint32_t>& among,
                              std::vector<std::uint32_t>& out) const {
    out.clear();
    if (text.empty()) {
        out = among;
        return;
    }
    out.reserve(among.size());
    const std::string query = LowerAscii(text);
    for (const std::uint32_t i : among) {
        if (Holds(i, query))
            out.push_back(i);
    }
}

void ClassFilter::FilterWithHumps(const std::string& text, std::vector<std::uint32_t>& out) const {
    FilterWithHumpsAmong(text, nullptr, out);
}

void ClassFilter::FilterWithHumps(const std::string& text, std::vector<std::uint32_t>& out,
                                  FilterMemo& memo) const {
    // A hit of a text is a hit of every text it begins with: its substring holds theirs, and its
    // humps begin as theirs do (the last one cut shorter), or spell the same name before a "|".
    const bool narrows = memo.generation == generation_ && !memo.text.empty() &&
                         text.size() >= memo.text.size() && text.compare(0, memo.text.size(), memo.text) == 0;
    FilterWithHumpsAmong(text, narrows ? &memo.rows : nullptr, out);
    // The rows in entry order: the substring hits, then those found by humps, each in entry order.
    std::vector<std::uint32_t> rows(out.size());
    auto humps = std::is_sorted_until(out.begin(), out.end());
    std::merge(out.begin(), humps, humps, out.end(), rows.begin());
    memo.rows = std::move(rows);
    memo.text = text;
    memo.generation = generation_;
}

void ClassFilter::FilterWithHumpsAmong(const std::string& text, const std::vector<std::uint32_t>* among,
                                       std::vector<std::uint32_t>& out) const {
    if (among)
        FilterAmong(text, *among, out);
    else
        Filter(text, out);
    const std::size_t count = nameOffsets_.size() - 1;
    if (text.empty() || count == 0)
        return;
    // "|" is never the trail byte of a double-byte character in the text: a text with lead bytes
    // has no humps anyway.
    const std::size_t bar = text.rfind('|');
    const std::string_view spelled = std::string_view(text).substr(0, bar);
    const std::string kind = bar == std::string::npos ? std::string() : LowerAscii(text.substr(bar + 1));
    const std::size_t humps = HumpCount(spelled, leads_);
    // One hump matches only where the text stands in the name, and so in the subject.
    if (humps == 0 || (humps == 1 && bar == std::string::npos && namesInSubjects_))
        return;
    const std::string initials = HumpInitials(spelled, leads_);
    const std::size_t found = out.size();
    std::size_t next = 0; // the next of the rows the substring gave, which are in entry order
    auto consider = [&](std::uint32_t i) {
        if (next < found && out[next] == i) {
            ++next;
            return;
        }
        if (i >= count)
            return; // added with AddSubject: no shown name
        const std::string_view words(initials_.data() + initialOffsets_[i],
                                     initialOffsets_[i + 1] - initialOffsets_[i]);
        if (!IsSubsequence(initials, words))
            return;
        const std::string_view entryKind(kinds_.data() + kindOffsets_[i],
                                         kindOffsets_[i + 1] - kindOffsets_[i]);
        if (entryKind.substr(0, kind.size()) != kind)
            return;
        const std::string_view name(names_.data() + nameOffsets_[i], nameOffsets_[i + 1] - nameOffsets_[i]);
        if (MatchesHumps(spelled, name, leads_))
            out.push_back(i);
    };
    if (among) {
        for (const std::uint32_t i : *among)
            consider(i);
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            consider(i);
    }
}
