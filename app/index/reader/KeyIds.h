#pragma once

// Short byte keys to ids in one open-addressed array: the readers look one up per member or per type
// of an index, mostly for a key they hold, where std::unordered_map's hashing and nodes showed in
// the reading time. Plain bytes, no GUI class.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace javadoc {

// A quick hash of a short key, eight bytes at a time; the last eight bytes of a key of eight or more
// are read as one word (overlapping the words before), so that no copy of a variable length is made.
inline std::uint64_t QuickHash(std::string_view key) {
    const std::size_t size = key.size();
    std::uint64_t hash = size * 0x9E3779B97F4A7C15ULL;
    std::uint64_t tail = 0;
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, key.data() + at, 8);
            hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
            hash ^= hash >> 32;
        }
        std::memcpy(&tail, key.data() + size - 8, 8);
    } else {
        for (std::size_t at = 0; at < size; ++at)
            tail |= std::uint64_t(static_cast<unsigned char>(key[at])) << (8 * at);
    }
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    return hash ^ (hash >> 29);
}

// Keys to ids. With KeepKeys the table copies each key into a store of its own; without, a key is
// a view that its owner keeps in place for the table's life.
template <bool KeepKeys> class BasicKeyIds {
public:
    // Room for expected keys: the array grows only past them (it is kept at most half full).
    explicit BasicKeyIds(std::size_t expected = 512) {
        std::size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        slots_.resize(size);
    }

    // The id of the key, or what make() gives, then kept for it.
    template <typename Make> std::uint32_t Find(std::string_view key, Make make) {
        const std::uint64_t hash = QuickHash(key);
        std::size_t at = hash & (slots_.size() - 1);
        for (;; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (slot.keyLength == kEmpty)
                break;
            if (slot.hash == hash && KeyOf(slot) == key)
                return slot.id;
        }
        const std::uint32_t id = make();
        Slot& slot = slots_[at];
        slot.hash = hash;
        slot.id = id;
        slot.keyLength = static_cast<std::uint32_t>(key.size());
        if constexpr (KeepKeys) {
            slot.keyAt = keys_.size();
            keys_ += key;
        } else {
            slot.key = key.data();
        }
        if (++count_ * 2 > slots_.size())
            Grow();
        return id;
    }

    // The id kept for the key, or kMissing.
    static constexpr std::uint32_t kMissing = ~std::uint32_t(0);
    std::uint32_t Get(std::string_view key) const {
        const std::uint64_t hash = QuickHash(key);
        for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (slot.keyLength == kEmpty)
                return kMissing;
            if (slot.hash == hash && KeyOf(slot) == key)
                return slot.id;
        }
    }

    // Keeps id for a key not held yet; a held key keeps its first id.
    void Insert(std::string_view key, std::uint32_t id) {
        Find(key, [id] { return id; });
    }

private:
    // Keys are shorter than 4 GiB; that length marks an empty slot.
    static constexpr std::uint32_t kEmpty = ~std::uint32_t(0);
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t id = 0;
        std::uint32_t keyLength = kEmpty;
        union {
            std::size_t keyAt; // with KeepKeys: where the key starts in keys_
            const char* key;   // without: the key's bytes
        };
        Slot() : keyAt(0) {}
    };
    std::string_view KeyOf(const Slot& slot) const {
        if constexpr (KeepKeys)
            return std::string_view(keys_.data() + slot.keyAt, slot.keyLength);
        else
            return std::string_view(slot.key, slot.keyLength);
    }
    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.keyLength == kEmpty)
                continue;
            std::size_t at = slot.hash & (slots_.size() - 1);
            while (slots_[at].keyLength != kEmpty)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
        }
    }
    std::vector<Slot> slots_;
    std::string keys_;
    std::size_t count_ = 0;
};

using KeyIds = BasicKeyIds<true>;
using ViewIds = BasicKeyIds<false>;

} // namespace javadoc
