#pragma once

#include "app/index/reader/ClassEntry.h"
#include "platform/CodePage.h"
#include "util/ByteSearch.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The quick search over class entries: plain bytes, no GUI class.

// What a filter last answered, kept by its caller: a text that extends the last one is looked for
// among the last rows only. Every hit of the longer text is a hit of the shorter one, so this gives
// the rows a search of every entry gives, in the same order.
struct FilterMemo {
    std::uint64_t generation = 0; // of the filter that answered; 0: nothing kept
    std::string text;
    std::vector<std::uint32_t> rows; // the rows found, in the order the filter keeps them in
    void Forget() {
        generation = 0;
        text.clear();
        rows.clear();
    }
};

// Keeps the lowered match subjects of a list of entries so that each keystroke is one pass.
// The lead bytes are those in force at Reset.
class ClassFilter {
public:
    void Reset(const std::vector<std::string>& entries);

    // Starts over with no subjects; AddSubject then appends one subject, taken whole (not cut at
    // "/"), given in pieces. For lists whose subjects are not an entry's tail.
    void Clear();
    void AddSubject(std::initializer_list<std::string_view> pieces);
    // Room for count subjects of bytes bytes in all, before they are added.
    void Reserve(std::size_t count, std::size_t bytes);
    // Subject i as kept: lowered for A-Z.
    std::string_view Subject(std::size_t i) const {
        return std::string_view(subjects_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
    }

    // Positions of the entries whose subject contains the text, lowered for A-Z; an empty text
    // gives every position. Order kept. out is replaced.
    void Filter(const std::string& text, std::vector<std::uint32_t>& out) const;

    // What the class list shows for a text: the positions Filter gives, in its order, then those of
    // the other entries whose shown name the text spells in camel humps (CamelHumps.h), in entry
    // order. A text with "|" is cut at its last one: the part before it spells the name, the rest
    // must begin the entry's text after its first "|" ("CHM|c"). Entries added with AddSubject have
    // no shown name and are matched by Filter only.
    void FilterWithHumps(const std::string& text, std::vector<std::uint32_t>& out) const;
    // The same, looking among memo's rows only where the text extends memo's text; memo then holds
    // this text's rows.
    void FilterWithHumps(const std::string& text, std::vector<std::uint32_t>& out, FilterMemo& memo) const;

    // Filter over the entries at the positions given only, in their order.
    void FilterAmong(const std::string& text, const std::vector<std::uint32_t>& among,
                     std::vector<std::uint32_t>& out) const;

    // Changes whenever the subjects change: a memo of another generation is not used.
    std::uint64_t Generation() const { return generation_; }

private:
    // AddSubject without a new generation: Reset makes one for all its subjects.
    void AppendSubject(std::initializer_list<std::string_view> pieces);
    // FilterWithHumps over all entries, or over among's only.
    void FilterWithHumpsAmong(const std::string& text, const std::vector<std::uint32_t>* among,
                              std::vector<std::uint32_t>& out) const;
    // Whether subject i holds the lowered query at a character's start.
    bool Holds(std::size_t i, std::string_view query) const;

    std::uint64_t generation_ = 0;
    std::string subjects_; // lowered subjects, one after another
    std::vector<std::uint32_t> offsets_ = std::vector<std::uint32_t>(1, 0); // subject i: [i]..[i+1]
    std::vector<std::uint8_t> doubleByte_; // subject i holds a lead byte: a hit needs the trail check
    platform::LeadByteSet leads_;
    // Of the entries given to Reset: their shown names, the lowered first bytes of the names' words,
    // and their text after the first "|", lowered.
    std::string names_;
    std::vector<std::uint32_t> nameOffsets_ = std::vector<std::uint32_t>(1, 0);
    std::string initials_;
    std::vector<std::uint32_t> initialOffsets_ = std::vector<std::uint32_t>(1, 0);
    std::string kinds_;
    std::vector<std::uint32_t> kindOffsets_ = std::vector<std::uint32_t>(1, 0);
    bool namesInSubjects_ = true; // every shown name lies within its entry's subject
};
