#include "app/index/reader/MemberTable.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace javadoc {

MemberTable::MemberTable(std::size_t byteLimit) : limit_(std::min(byteLimit, kMaxBytes)) {}

MemberTable MemberTable::FromEntries(const std::vector<MemberEntry>& members) {
    MemberTable table;
    std::size_t bytes = 0;
    for (const MemberEntry& member : members)
        bytes += member.anchor.size() + member.label.size();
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

void MemberTable::CheckRoom(std::size_t held, std::size_t size) const {
    if (size > limit_ || held > limit_ - size)
        throw std::length_error("too many members for one table");
}

std::uint32_t MemberTable::AddHref(std::string_view href) {
    const std::size_t count = HrefCount();
    // Members of one type mostly come one after another.
    if (count > 0 && HrefText(static_cast<std::uint32_t>(count - 1)) == href)
        return static_cast<std::uint32_t>(count - 1);
    const std::uint64_t hash = std::hash<std::string_view>()(href);
    const auto found = hrefIds_.find(hash);
    if (found != hrefIds_.end() && HrefText(found->second) == href)
        return found->second;
    CheckRoom(hrefs_.size(), href.size());
    CheckRoom(count, 1);
    const auto id = static_cast<std::uint32_t>(count);
    if (found == hrefIds_.end())
        hrefIds_.emplace(hash, id);
    hrefs_.append(href);
    hrefOffsets_.push_back(static_cast<std::uint32_t>(hrefs_.size()));
    return id;
}

namespace {

bool Alike(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

} // namespace

void MemberTable::Add(std::uint32_t hrefId, std::string_view anchor, std::string_view label, char kind) {
    const auto inStore = [&](std::string_view part) {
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
    CheckRoom(text_.size(), label.size());
    if (!alike)
        CheckRoom(text_.size() + label.size(), anchor.size());
    const auto labelAt = static_cast<std::uint32_t>(text_.size());
    text_.append(label);
    const auto anchorAt = alike ? labelAt : static_cast<std::uint32_t>(text_.size());
    if (!alike)
        text_.append(anchor);
    rows_.push_back({hrefId, anchorAt, labelAt, static_cast<std::uint32_t>(anchor.size()),
                     static_cast<std::uint32_t>(label.size())});
    kinds_.push_back(kind);
}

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
    text_.append(copy);
}

void MemberTable::Append(const MemberTable& other,
                         const std::function<std::string(std::string_view)>& mapHref) {
    if (&other == this) {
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
        for (std::size_t id = hrefCount; id < HrefCount(); ++id) {
            const auto found =
                hrefIds_.find(std::hash<std::string_view>()(HrefText(static_cast<std::uint32_t>(id))));
            if (found != hrefIds_.end() && found->second >= hrefCount)
                hrefIds_.erase(found);
        }
        hrefOffsets_.resize(hrefCount + 1);
        hrefs_.resize(hrefSize);
        throw;
    }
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
    if (wanted > store.capacity())
        store.reserve(std::max(wanted, store.capacity() + store.capacity() / 2));
}

} // namespace

void MemberTable::Reserve(std::size_t count, std::size_t bytes) {
    Grow(rows_, rows_.size() + count);
    Grow(kinds_, kinds_.size() + count);
    const std::size_t text = std::min(text_.size() + bytes, limit_);
    if (text > text_.capacity())
        text_.reserve(std::min(std::max(text, text_.capacity() + text_.capacity() / 2), limit_));
}

namespace {

// Gives back a store's room when more than a quarter of it is unused: copying it costs more than
// the little that is left.
template <typename Store> void Shrink(Store& store) {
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
    std::unordered_map<std::uint64_t, std::uint32_t>().swap(hrefIds_);
}

std::size_t MemberTable::HeldBytes() const {
    // A node of the href index holds its key, value and next pointer (and the cached hash).
    constexpr std::size_t kNode = sizeof(void*) + sizeof(std::uint64_t) * 2 + sizeof(std::size_t);
    return text_.capacity() + rows_.capacity() * sizeof(Row) + kinds_.capacity() + hrefs_.capacity() +
           hrefOffsets_.capacity() * sizeof(std::uint32_t) + hrefIds_.size() * kNode +
           hrefIds_.bucket_count() * sizeof(void*);
}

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
