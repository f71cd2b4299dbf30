#pragma once

#include "app/index/reader/MemberTable.h"
#include "app/index/reader/Reference.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace javadoc {

// When a folder or archive of a shelf was last changed: the archive's size and modification time,
// or for a folder those of its Javadoc root's index files. A reference whose stamp is unchanged
// need not be read again.
struct SourceStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // nanoseconds since the epoch

    bool operator==(const SourceStamp& other) const {
        return size == other.size && modifiedNs == other.modifiedNs;
    }
};

// One reference of a shelf as it was read: everything the lists need, held without its files, so
// that it can come from the cache as well as from reading. Plain bytes, no GUI class.
struct ShelfBook {
    std::string path; // the folder (ending with "/") or the archive, absolute
    SourceStamp stamp;
    std::string label;    // what the lists show: "junit 4.13.2", else the file or folder name or title
    std::string artifact; // from a Maven or Gradle layout, else ""
    std::string version;  // from a Maven or Gradle layout, else ""
    std::string root;     // the Javadoc root inside it: "", "api/", "docs/api/"
    Reference::Generation kind = Reference::Generation::UpperCaseFrames;
    bool hasPackages = false;
    std::string packageList;          // as Reference::PackageListBytes gives it
    std::vector<std::string> entries; // as Reference::ClassEntries(true, {}) gives them
};

// Books and member indexes kept between starts, keyed by path and stamp. Any failure (missing,
// corrupt, another version, locked by another process, unwritable) makes a lookup miss and a store
// do nothing: the cache never decides what is shown. Safe to use from several threads.
class ShelfBookCache {
public:
    virtual ~ShelfBookCache() = default;

    // The book kept for path, if its stamp is the one given.
    virtual std::optional<ShelfBook> FindBook(const std::string& path, const SourceStamp& stamp) = 0;
    virtual void StoreBook(const ShelfBook& book) = 0;

    // The members of the reference at path, if kept for that stamp.
    virtual std::optional<MemberTable> FindMembers(const std::string& path, const SourceStamp& stamp) = 0;
    virtual void StoreMembers(const std::string& path, const SourceStamp& stamp, const MemberTable& members) = 0;

    // Forgets the books and members kept for paths below folder (those beginning with it) other
    // than the ones named in kept: references that are no longer there.
    virtual void Forget(const std::string& folder, const std::vector<std::string>& kept) = 0;
};

} // namespace javadoc
