#pragma once

// The reading of search index scripts that ReadSearchIndex and the member reader share, inlined into
// each caller: an object of a member index takes about a hundred bytes, so that a call per field or
// per object shows in the time of the whole index. Plain bytes, no GUI class.

#include "app/index/reader/IndexFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace javadoc::scan {

// The first '"' or '\' at or after at, or n.
inline std::size_t QuoteOrEscape(const char* data, std::size_t at, std::size_t n) {
#ifdef __SSE2__
    // Sixteen bytes at a time while they lie within the text.
    const __m128i quotes = _mm_set1_epi8('"');
    const __m128i escapes = _mm_set1_epi8('\\');
    for (; at + 16 <= n; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quotes), _mm_cmpeq_epi8(chunk, escapes)));
        if (hits)
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    while (at < n && data[at] != '"' && data[at] != '\\')
        ++at;
    return at;
}

// The rest of a string whose first escape is at pos, unescaped onto scratch (which holds the bytes
// before it); pos moves past the closing quote (or to the end). Gives scratch.
std::string_view UnescapeJsonString(std::string_view text, std::size_t& pos, std::string& scratch);

// A JSON string whose opening quote is at pos. Without escapes the result is a view of the bytes;
// otherwise it is unescaped into scratch. pos moves past the closing quote (or to the end).
inline std::string_view ReadJsonString(std::string_view text, std::size_t& pos, std::string& scratch) {
    const std::size_t start = ++pos;
    pos = QuoteOrEscape(text.data(), start, text.size());
    if (pos >= text.size() || text[pos] == '"') {
        const std::string_view plain = text.substr(start, pos - start);
        if (pos < text.size())
            ++pos;
        return plain;
    }
    scratch.assign(text.substr(start, pos - start));
    return UnescapeJsonString(text, pos, scratch);
}

// The field a one-byte key names: 0 p, 1 c, 2 l, 3 u, 4 m, 5 none kept.
struct KeyFields {
    unsigned char field[256];
    constexpr KeyFields() : field() {
        for (unsigned char& f : field)
            f = 5;
        field[static_cast<unsigned char>('p')] = 0;
        field[static_cast<unsigned char>('c')] = 1;
        field[static_cast<unsigned char>('l')] = 2;
        field[static_cast<unsigned char>('u')] = 3;
        field[static_cast<unsigned char>('m')] = 4;
    }
};
inline constexpr KeyFields kKeyFields;

inline int FieldOfKey(char key) {
    return kKeyFields.field[static_cast<unsigned char>(key)];
}

// The field a key names.
inline int FieldOf(std::string_view key) {
    return key.size() == 1 ? FieldOfKey(key[0]) : key == "url" ? 3 : 5;
}

inline bool IsSeparator(char c) {
    return c == ' ' || c == ',' || c == '\n' || c == '\r' || c == '\t';
}

// Where each field's value goes; the last takes what is not kept.
struct FieldSlots {
    std::string_view unkept;
    std::string_view* slot[6];
    explicit FieldSlots(SearchItem& item) : slot{&item.p, &item.c, &item.l, &item.u, &item.m, &unkept} {}
};

// The object at pos (its "{") when it is written as javadoc writes one: "key":"value" pairs with
// nothing between them but one ",", no escape in any string, "}" right after the last value. Then
// its fields are set in item (which is empty before) and pos is past its "}"; otherwise false is
// returned, pos is unchanged and item may hold some fields. Such an object reads the same by the
// general reading below, which takes every other.
inline bool ReadPlainObject(const char* data, std::size_t n, std::size_t& pos, SearchItem& item) {
    FieldSlots fields(item);
    std::size_t at = pos + 1;
    for (;;) {
        if (at + 2 >= n || data[at] != '"')
            return false;
        std::size_t keyEnd = at + 2;
        int field;
        if (data[keyEnd] == '"' && data[at + 1] != '"' && data[at + 1] != '\\') {
            field = FieldOfKey(data[at + 1]); // the one-byte keys javadoc writes
        } else {
            keyEnd = QuoteOrEscape(data, at + 1, n);
            field = FieldOf(std::string_view(data + at + 1, keyEnd - at - 1));
        }
        if (keyEnd + 2 >= n || data[keyEnd] != '"' || data[keyEnd + 1] != ':' || data[keyEnd + 2] != '"')
            return false;
        const std::size_t valueStart = keyEnd + 3;
        const std::size_t valueEnd = QuoteOrEscape(data, valueStart, n);
        if (valueEnd + 1 >= n || data[valueEnd] != '"')
            return false;
        *fields.slot[field] = std::string_view(data + valueStart, valueEnd - valueStart);
        const char next = data[valueEnd + 1];
        if (next == '}') {
            pos = valueEnd + 2;
            return true;
        }
        if (next != ',')
            return false;
        at = valueEnd + 2;
    }
}

// The object whose "{" is at pos: its fields in item (views into bytes or into stores, which hold
// unescaped values until the next object is read) and whether it was closed; pos moves past what
// was read of it.
inline bool ReadObject(std::string_view bytes, std::size_t& pos, SearchItem& item, std::string (&stores)[6]) {
    const char* const data = bytes.data();
    const std::size_t n = bytes.size();
    if (ReadPlainObject(data, n, pos, item))
        return true;
    item = SearchItem();
    FieldSlots fields(item);
    ++pos;
    // "key":"value" pairs up to the closing brace; anything else ends the object.
    while (pos < n) {
        while (pos < n && IsSeparator(data[pos]))
            ++pos;
        if (pos >= n)
            break;
        if (data[pos] == '}') {
            ++pos;
            return true;
        }
        if (data[pos] != '"')
            break;
        int field;
        if (pos + 2 < n && data[pos + 2] == '"' && data[pos + 1] != '"' && data[pos + 1] != '\\') {
            field = FieldOfKey(data[pos + 1]);
            pos += 3;
        } else {
            field = FieldOf(ReadJsonString(bytes, pos, stores[5]));
        }
        if (pos >= n || data[pos] != ':')
            break;
        ++pos;
        if (pos < n && data[pos] == '"') {
            *fields.slot[field] = ReadJsonString(bytes, pos, stores[field]);
        } else {
            // Numbers and other bare values: read past, not kept.
            while (pos < n && data[pos] != ',' && data[pos] != '}' && data[pos] != '{' && data[pos] != '"')
                ++pos;
        }
    }
    return false;
}

// Calls visit(const SearchItem&) for every object of the first array in a search index script, in
// order: what ReadSearchIndex does, with the visitor inlined.
template <typename Visit> void ScanSearchIndex(std::string_view bytes, Visit&& visit) {
    const char* const data = bytes.data();
    const std::size_t n = bytes.size();
    const void* bracket = n ? std::memchr(data, '[', n) : nullptr;
    if (!bracket)
        return;
    std::size_t pos = static_cast<std::size_t>(static_cast<const char*>(bracket) - data);
    // Unescaped values, one store per kept field, so that no view points into a reused store.
    std::string stores[6];
    for (;;) {
        // The next object, mostly right after the "," that follows the previous one.
        if (pos + 1 < n && data[pos] == ',' && data[pos + 1] == '{') {
            ++pos;
        } else if (pos >= n || data[pos] != '{') {
            const void* open = pos < n ? std::memchr(data + pos, '{', n - pos) : nullptr;
            if (!open)
                break;
            pos = static_cast<std::size_t>(static_cast<const char*>(open) - data);
        }
        SearchItem item;
        if (ReadObject(bytes, pos, item, stores))
            visit(static_cast<const SearchItem&>(item));
    }
}

// The same over a script that read(buffer, room) gives a block at a time (how many bytes it wrote,
// 0 at the end), of which only a window is held: the text before the object being read is dropped.
// An object whose reading comes near the window's end is read again once more of the script is
// there, so that what each object gives depends on its own bytes only, as over the whole text.
//
// For a part of a script read on its own: inArray when the bytes read start inside the array (no
// "[" looked for), and the reading stops before an object whose "{" is stopAt(offset) bytes into
// what was read. Gives where it stopped, or -1 at the end.
template <typename Read, typename Visit, typename StopAt>
std::uint64_t ScanSearchIndexBlocks(Read&& read, Visit&& visit, bool inArray, StopAt&& stopAt) {
    constexpr std::size_t kBlock = std::size_t(1) << 18;
    // The reading of an object looks at most a few bytes past where it stops.
    constexpr std::size_t kMargin = 16;
    std::string window(kBlock, '\0'); // its first held bytes are the script's from some point on
    std::size_t held = 0;
    std::uint64_t dropped = 0; // bytes read before the window's first
    bool end = false;
    // Drops the bytes before keep and fills the window after the rest, grown where little room is
    // left: an object read again as the window grows is read over twice the bytes each time, so
    // that even one as long as the script costs a few readings of it.
    const auto more = [&](std::size_t keep) {
        std::memmove(window.data(), window.data() + keep, held - keep);
        held -= keep;
        dropped += keep;
        if (window.size() - held < kBlock / 4)
            window.resize(window.size() * 2);
        std::size_t got;
        do {
            got = read(window.data() + held, window.size() - held);
            held += got;
        } while (got != 0 && held < window.size());
        end = got == 0;
    };
    const auto text = [&] { return std::string_view(window.data(), held); };
    std::size_t pos = 0;
    for (; !inArray;) { // the array's "["
        const void* bracket = std::memchr(window.data(), '[', held);
        if (bracket) {
            pos = static_cast<std::size_t>(static_cast<const char*>(bracket) - window.data());
            break;
        }
        if (end)
            return std::uint64_t(-1);
        more(held);
    }
    std::string stores[6];
    for (;;) {
        std::size_t open;
        for (;;) { // the next "{"
            const void* brace = pos < held ? std::memchr(window.data() + pos, '{', held - pos) : nullptr;
            if (brace) {
                open = static_cast<std::size_t>(static_cast<const char*>(brace) - window.data());
                break;
            }
            if (end)
                return std::uint64_t(-1);
            more(held);
            pos = 0;
        }
        if (stopAt(dropped + open))
            return dropped + open;
        for (;;) {
            std::size_t at = open;
            SearchItem item;
            const bool closed = ReadObject(text(), at, item, stores);
            if (end || at + kMargin <= held) {
                if (closed)
                    visit(static_cast<const SearchItem&>(item));
                pos = at;
                break;
            }
            more(open);
            open = 0;
        }
    }
}

template <typename Read, typename Visit> void ScanSearchIndexBlocks(Read&& read, Visit&& visit) {
    ScanSearchIndexBlocks(read, visit, false, [](std::uint64_t) { return false; });
}

} // namespace javadoc::scan
