/*
 * Keeps members as fixed-size rows that point into one shared run of text bytes, with the page
 * paths stored apart and named by number. AddHref gives a path its number, looking it up through a
 * small hash index, and Add then writes the member's label and anchor and a row with their
 * offsets. Whole tables are joined by Append, which undoes itself on failure, or by AppendPart,
 * which copies the bytes in one go where the room is already there. ShrinkToFit is meant for after
 * filling: it drops the hash index, so paths stored before it are no longer looked up there.
 */
#include "app/index/reader/MemberTable.h"

#include "app/index/reader/KeyIds.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace javadoc {

// The limit holds separately for the text bytes, the href bytes, the number of members and the
// number of hrefs. A caller can lower it but not raise it past kMaxBytes, since offsets are stored
// in 32 bits.
MemberTable::MemberTable(std::size_t byteLimit) : limit_(std::min(byteLimit, kMaxBytes)) {}

MemberTable MemberTable::FromEntries(const std::vector<MemberEntry>& members) {
    MemberTable table;
    std::size_t bytes = 0;
    for (const MemberEntry& member : members)
        bytes += member.anchor.size() + member.label.size();
    // An upper bound: an anchor equal to its label takes no bytes of its own.
    table.Reserve(members.size(), bytes);
    for (const MemberEntry& member : members)
        table.Add(member);
    return table;
}

std::vector<MemberEntry> MemberTable::Entries() const {
    std::vector<MemberEntry> members;
    members.reserve(Size());
    for (std::size_t i = 0; i < Size(); ++i)
        members.push_back(Entry(i));
    return members;
}

// Throws before anything is written. The size is tested first so that the subtraction cannot wrap:
// with a limit of 100 and 90 held, 10 more pass and 11 throw.
void MemberTable::CheckRoom(std::size_t held, std::size_t size) const {
    if (size > limit_ || held > limit_ - size)
        throw std::length_error("too many members for one table");
}

// Puts an id into the hash index, stepping to the next slot on a collision. The href's text must
// already be stored, and the caller has to rule out duplicates, which are not looked for here.
void MemberTable::IndexHref(std::uint32_t id) {
    // At most half the slots are filled, so a probe meets an empty one and ends. The first href
    // makes 64 slots, the 33rd makes 128; the size stays a power of two, which the mask needs.
    if ((hrefsIndexed_ + 1) * 2 > hrefIds_.size()) {
        // Grown to twice the room, the ids held put again.
        std::vector<std::uint32_t> ids(std::max<std::size_t>(hrefIds_.size() * 2, 64), kNoHref);
        ids.swap(hrefIds_);
        hrefsIndexed_ = 0;
        // The nested calls find enough room and do not grow again.
        for (std::uint32_t held : ids) {
            if (held != kNoHref)
                IndexHref(held);
        }
    }
    const std::size_t mask = hrefIds_.size() - 1;
    std::size_t at = QuickHash(HrefText(id)) & mask;
    while (hrefIds_[at] != kNoHref)
        at = (at + 1) & mask;
    hrefIds_[at] = id;
    ++hrefsIndexed_;
}

std::uint32_t MemberTable::AddHref(std::string_view href) {
    const std::size_t count = HrefCount();
    // Members of one type mostly come one after another.
    if (count > 0 && HrefText(static_cast<std::uint32_t>(count - 1)) == href)
        return static_cast<std::uint32_t>(count - 1);
    // Empty until the first href and again after ShrinkToFit. An href stored before that call is
    // then matched only if it is the last one; otherwise it gets a second id with the same text.
    if (!hrefIds_.empty()) {
        const std::size_t mask = hrefIds_.size() - 1;
        for (std::size_t at = QuickHash(href) & mask; hrefIds_[at] != kNoHref; at = (at + 1) & mask) {
            if (HrefText(hrefIds_[at]) == href)
                return hrefIds_[at];
        }
    }
    // Both checks come before the first change, so a full table keeps its hrefs and ids in step.
    CheckRoom(hrefs_.size(), href.size());
    CheckRoom(count, 1);
    const auto id = static_cast<std::uint32_t>(count);
    hrefs_.append(href);
    hrefOffsets_.push_back(static_cast<std::uint32_t>(hrefs_.size()));
    IndexHref(id);
    return id;
}

namespace {

bool Alike(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

} // namespace

void MemberTable::Add(std::uint32_t hrefId, std::string_view anchor, std::string_view label, char kind) {
    const auto inStore = [&](std::string_view part) {
        // std::less orders pointers into unrelated buffers too, where the plain < promises
        // nothing.
        const std::less<const char*> before;
        return !part.empty() && !before(part.data(), text_.data()) &&
               before(part.data(), text_.data() + text_.size());
    };
    if (inStore(anchor) || inStore(label)) {
        // Views of this table's own bytes, which the appends below may move.
        Add(hrefId, std::string(anchor), std::string(label), kind);
        return;
    }
    const bool alike = Alike(anchor, label);
    CheckRoom(Size(), 1);
    CheckRoom(text_.size(), label.size() + (alike ? 0 : anchor.size()));
    // The label goes first, since AppendPart takes labelAt as the start of a member's bytes. With
    // 100 bytes held, "get(int, int)" lies at 100 and its anchor "get(int,int)" at 113; for
    // "size()" with the same anchor, both offsets are 100 and six bytes are stored.
    const auto labelAt = static_cast<std::uint32_t>(text_.size());
    text_.insert(text_.end(), label.begin(), label.end());
    const auto anchorAt = alike ? labelAt : static_cast<std::uint32_t>(text_.size());
    if (!alike)
        text_.insert(text_.end(), anchor.begin(), anchor.end());
    rows_.push_back({hrefId, anchorAt, labelAt, static_cast<std::uint32_t>(anchor.size()),
                     static_cast<std::uint32_t>(label.size())});
    kinds_.push_back(kind);
}

// The former anchor's bytes stay in the store unused; only the row stops pointing at them.
void MemberTable::SetAnchor(std::size_t i, std::string_view anchor) {
    Row& row = rows_[i];
    if (Alike(anchor, Label(i))) {
        row.anchorAt = row.labelAt;
        row.anchorLength = row.labelLength;
        return;
    }
    CheckRoom(text_.size(), anchor.size());
    // The anchor may be a view into the store, which the append may move.
    const std::string copy(anchor);
    row.anchorAt = static_cast<std::uint32_t>(text_.size());
    row.anchorLength = static_cast<std::uint32_t>(copy.size());
    text_.insert(text_.end(), copy.begin(), copy.end());
}

// Joins another table's members, with mapHref turning its hrefs into this table's. Ids differ
// between the tables, so they are translated through a list made first.
void MemberTable::Append(const MemberTable& other,
                         const std::function<std::string(std::string_view)>& mapHref) {
    if (&other == this) {
        // A copy, as the loops below would otherwise read the table while it grows.
        const MemberTable copy = other;
        Append(copy, mapHref);
        return;
    }
    // All or nothing: a table that cannot take every member is left as it was.
    const std::size_t size = Size();
    const std::size_t textSize = text_.size();
    const std::size_t hrefCount = HrefCount();
    const std::size_t hrefSize = hrefs_.size();
    try {
        std::vector<std::uint32_t> ids(other.HrefCount());
        for (std::uint32_t id = 0; id < ids.size(); ++id)
            ids[id] = AddHref(mapHref(other.HrefText(id)));
        Reserve(other.Size(), other.text_.size());
        for (std::size_t i = 0; i < other.Size(); ++i)
            Add(ids[other.rows_[i].href], other.Anchor(i), other.Label(i), other.Kind(i));
    } catch (...) {
        rows_.resize(size);
        kinds_.resize(size);
        text_.resize(textSize);
        // One offset more than there are hrefs: an href's end is the next one's start.
        hrefOffsets_.resize(hrefCount + 1);
        hrefs_.resize(hrefSize);
        // The index again of the hrefs it held before.
        std::vector<std::uint32_t>().swap(hrefIds_);
        hrefsIndexed_ = 0;
        // Rebuilt because slots may hold ids of hrefs just dropped, whose text can no longer be
        // read.
        for (std::uint32_t id = hrefsIndexedFrom_; id < hrefCount; ++id)
            IndexHref(id);
        throw;
    }
}

// Adds the first count members of a part, where hrefIds gives this table's id for the part's href
// ids. Unlike Append it undoes nothing: when the limit is hit, the members added before it stay.
void MemberTable::AppendPart(const MemberTable& part, const std::vector<std::uint32_t>& hrefIds,
                             std::size_t count) {
    // The part's bytes up to its member count: each member's label, then its anchor unless alike.
    const std::size_t bytes = count < part.Size() ? part.rows_[count].labelAt : part.text_.size();
    // The sizes are compared with the limit before being subtracted from it, so nothing wraps.
    // With all capacity at hand, the copy below moves no store.
    const bool fits = count <= limit_ && Size() <= limit_ - count && bytes <= limit_ &&
                      text_.size() <= limit_ - bytes && rows_.size() + count <= rows_.capacity() &&
                      kinds_.size() + count <= kinds_.capacity() && text_.size() + bytes <= text_.capacity();
    if (!fits) {
        // A store grows, or the limit is reached at some member: as adding each does it.
        for (std::size_t i = 0; i < count; ++i)
            Add(hrefIds[part.rows_[i].href], part.Anchor(i), part.Label(i), part.Kind(i));
        return;
    }
    const auto base = static_cast<std::uint32_t>(text_.size());
    text_.insert(text_.end(), part.text_.begin(), part.text_.begin() + static_cast<std::ptrdiff_t>(bytes));
    for (std::size_t i = 0; i < count; ++i) {
        Row row = part.rows_[i];
        row.href = hrefIds[row.href];
        // With 500 bytes held before, a label at 20 in the part is now at 520. Both offsets shift
        // alike, so a shared anchor stays shared.
        row.anchorAt += base;
        row.labelAt += base;
        rows_.push_back(row);
    }
    kinds_.append(part.kinds_, 0, count);
}

void MemberTable::Append(const MemberTable& other, std::string_view hrefPrefix) {
    Append(other, [&](std::string_view href) {
        std::string mapped(hrefPrefix);
        mapped += href;
        return mapped;
    });
}

namespace {

// Room for size more, grown at least by half: tables appended one after another (a shelf's parts)
// would otherwise be moved whole on every append.
template <typename Store> void Grow(Store& store, std::size_t wanted) {
    // With a capacity of 1000, a wish for 1010 gives 1500 and one for 2000 gives 2000.
    if (wanted > store.capacity())
        store.reserve(std::max(wanted, store.capacity() + store.capacity() / 2));
}

} // namespace

void MemberTable::Reserve(std::size_t count, std::size_t bytes) {
    Grow(rows_, rows_.size() + count);
    Grow(kinds_, kinds_.size() + count);
    // Capped, so that too high an estimate does not fail here; Add throws if the bytes really go
    // over.
    const std::size_t text = std::min(text_.size() + bytes, limit_);
    if (text > text_.capacity())
        text_.reserve(std::min(std::max(text, text_.capacity() + text_.capacity() / 2), limit_));
}

void MemberTable::ReserveHrefs(std::size_t count) {
    // Matches the growth test in IndexHref, so count new hrefs cause no rebuild: 100 for an empty
    // table want 202 slots and get 256.
    const std::size_t wanted = (HrefCount() - hrefsIndexedFrom_ + count + 1) * 2;
    if (wanted <= hrefIds_.size())
        return;
    std::size_t size = std::max<std::size_t>(hrefIds_.size(), 64);
    while (size < wanted)
        size *= 2;
    std::vector<std::uint32_t>(size, kNoHref).swap(hrefIds_);
    hrefsIndexed_ = 0;
    for (std::uint32_t id = hrefsIndexedFrom_; id < HrefCount(); ++id)
        IndexHref(id);
}

namespace {

// Gives back a store's room when more than a quarter of it is unused: copying it costs more than
// the little that is left.
template <typename Store> void Shrink(Store& store) {
    // At a capacity of 100, 75 used bytes keep the room and 74 give it back.
    if (store.size() < store.capacity() - store.capacity() / 4)
        store.shrink_to_fit();
}

} // namespace

void MemberTable::ShrinkToFit() {
    Shrink(text_);
    Shrink(rows_);
    Shrink(kinds_);
    Shrink(hrefs_);
    Shrink(hrefOffsets_);
    std::vector<std::uint32_t>().swap(hrefIds_);
    hrefsIndexed_ = 0;
    // Later rebuilds start from here, leaving out the hrefs stored so far.
    hrefsIndexedFrom_ = static_cast<std::uint32_t>(HrefCount());
}

// Counts capacity rather than size, so reserved but unused room is included.
std::size_t MemberTable::HeldBytes() const {
    return text_.capacity() + rows_.capacity() * sizeof(Row) + kinds_.capacity() + hrefs_.capacity() +
           (hrefOffsets_.capacity() + hrefIds_.capacity()) * sizeof(std::uint32_t);
}

// Compares texts, not ids or offsets, so tables filled in different ways are equal when they list
// the same members in the same order.
bool MemberTable::operator==(const MemberTable& other) const {
    if (Size() != other.Size())
        return false;
    for (std::size_t i = 0; i < Size(); ++i) {
        if (Kind(i) != other.Kind(i) || Href(i) != other.Href(i) || Anchor(i) != other.Anchor(i) ||
            Label(i) != other.Label(i))
            return false;
    }
    return true;
}

} // namespace javadoc
