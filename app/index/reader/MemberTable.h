#pragma once

#include "app/index/reader/MemberIndex.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace javadoc {

// One member of a MemberTable, viewed in place: valid until the table changes.
struct MemberView {
    std::string_view href;
    std::string_view anchor;
    std::string_view label;
    char kind = 'm';

    MemberEntry Entry() const { return {std::string(href), std::string(anchor), std::string(label), kind}; }
};

// The members of one or more references held compactly: each member's anchor and label in one byte
// store (an anchor that is the label, as most of a member index's are, held once for both), each
// type page's href once (members of one type share it), and 21 bytes of offsets, lengths and kind
// per member. A reference's half million members would otherwise cost three strings and their heap
// blocks each. Plain bytes, no GUI class.
//
// Offsets are 32 bits: adding a member or an href that would take a store past the table's byte
// limit (4 GiB less one byte unless given) throws std::length_error and leaves the table as it was.
class MemberTable {
public:
    static constexpr std::size_t kMaxBytes = std::numeric_limits<std::uint32_t>::max();

    MemberTable() = default;
    // A table whose stores hold at most byteLimit bytes each (at most kMaxBytes).
    explicit MemberTable(std::size_t byteLimit);

    static MemberTable FromEntries(const std::vector<MemberEntry>& members);
    std::vector<MemberEntry> Entries() const;

    std::size_t Size() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }

    std::string_view Href(std::size_t i) const { return HrefText(rows_[i].href); }
    std::string_view Anchor(std::size_t i) const {
        return std::string_view(text_.data() + rows_[i].anchorAt, rows_[i].anchorLength);
    }
    std::string_view Label(std::size_t i) const {
        return std::string_view(text_.data() + rows_[i].labelAt, rows_[i].labelLength);
    }
    char Kind(std::size_t i) const { return kinds_[i]; }
    MemberView View(std::size_t i) const { return {Href(i), Anchor(i), Label(i), Kind(i)}; }
    MemberEntry Entry(std::size_t i) const { return View(i).Entry(); }

    // The type pages: member i's is HrefText(HrefId(i)); ids count from 0 up to HrefCount().
    std::uint32_t HrefId(std::size_t i) const { return rows_[i].href; }
    std::size_t HrefCount() const { return hrefOffsets_.size() - 1; }
    std::string_view HrefText(std::uint32_t id) const {
        return std::string_view(hrefs_.data() + hrefOffsets_[id], hrefOffsets_[id + 1] - hrefOffsets_[id]);
    }

    // The id of an href, added unless it is held already.
    std::uint32_t AddHref(std::string_view href);
    void Add(std::uint32_t hrefId, std::string_view anchor, std::string_view label, char kind);
    void Add(const MemberEntry& member) {
        Add(AddHref(member.href), member.anchor, member.label, member.kind);
    }

    void SetKind(std::size_t i, char kind) { kinds_[i] = kind; }
    // Gives member i another anchor; its old bytes stay unused in the store (unless the label holds
    // them).
    void SetAnchor(std::size_t i, std::string_view anchor);

    // Appends every member of other, its hrefs as mapHref gives them (called once per href of other).
    // For a shelf: one table of the members of all its references, hrefs relative to the shelf.
    void Append(const MemberTable& other, const std::function<std::string(std::string_view)>& mapHref);
    // The same with hrefPrefix before every href of other.
    void Append(const MemberTable& other, std::string_view hrefPrefix);

    // Appends the first count members of part, member i's href id being hrefIds[part.HrefId(i)] (an
    // id this table holds): what adding each in turn does, the same bytes held and the same error
    // at the same member, with the part's stores copied whole where they fit in this table's room.
    // The part's members must all have been added by Add, none given another anchor.
    void AppendPart(const MemberTable& part, const std::vector<std::uint32_t>& hrefIds, std::size_t count);

    // Room for count more members with bytes more bytes of anchors and labels.
    void Reserve(std::size_t count, std::size_t bytes);
    // Room in the index that finds an href's id for count more hrefs, so that it is not grown (and
    // its ids put again) while they are added.
    void ReserveHrefs(std::size_t count);
    // Gives back unused room (where more than a quarter is unused) and forgets what finds an href's id
    // quickly (AddHref stays correct).
    void ShrinkToFit();

    // The heap bytes the table holds: its stores' capacities and the href index's nodes and buckets.
    std::size_t HeldBytes() const;

    // Equal when they hold the same members in the same order (however their stores are laid out).
    bool operator==(const MemberTable& other) const;
    bool operator!=(const MemberTable& other) const { return !(*this == other); }

private:
    struct Row {
        std::uint32_t href;
        std::uint32_t anchorAt; // the anchor's first byte in text_
        std::uint32_t labelAt;  // the label's: the anchor's where they are alike
        std::uint32_t anchorLength;
        std::uint32_t labelLength;
    };
    // Throws unless size more bytes fit in a store that holds held bytes now.
    void CheckRoom(std::size_t held, std::size_t size) const;

    std::size_t limit_ = kMaxBytes;
    // A vector, not a string: its appends are inlined, where the string's call showed in reading a
    // member index (about a tenth of the table's part).
    std::vector<char> text_;
    std::vector<Row> rows_;
    std::string kinds_;
    std::string hrefs_;
    std::vector<std::uint32_t> hrefOffsets_ = std::vector<std::uint32_t>(1, 0);
    // The ids of the hrefs from hrefsIndexedFrom_ on, open-addressed by the hash of their bytes
    // (kNoHref where empty, at most half full), to find a held href quickly; an href held before that
    // (forgotten by ShrinkToFit) is held again when added (still correct, only larger).
    static constexpr std::uint32_t kNoHref = ~std::uint32_t(0);
    std::vector<std::uint32_t> hrefIds_;
    std::size_t hrefsIndexed_ = 0;
    std::uint32_t hrefsIndexedFrom_ = 0;
    void IndexHref(std::uint32_t id);
};

} // namespace javadoc
