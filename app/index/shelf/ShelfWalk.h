#pragma once

#include "app/index/reader/Reference.h"
#include "app/index/shelf/ShelfBook.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Finding and reading the references of a shelf: a folder that is no reference itself, with
// references below it (a Maven repository, a Gradle cache, /usr/share/doc). Plain bytes, no GUI class.
namespace javadoc {

// True when the manual path is a folder that is not itself a reference: it opens as a shelf.
bool IsShelfFolder(const std::string& manualPath);

// True for an archive named like javadoc: "…-javadoc.jar", or a ".zip" with "doc" in its name.
bool IsJavadocArchiveName(std::string_view name);

// Walks the folder (ending with "/") for references, in name order: folders holding a Javadoc root
// (index files in them or in their api/), archives named like javadoc, and other archives that hold
// a Javadoc root at their top, in docs/api/ or api/ (not those of a Maven or Gradle layout, which
// keeps its javadoc in the -javadoc classifier). A reference is not looked into further. Each is
// handed to found as it is found: a folder ending with "/", or an archive. Links are followed; a
// link back into its own ancestors, an unreadable folder and an archive that cannot be opened are
// left out and named in problems ("path: reason"). Stops early once stop is set.
//
// The walk stays on real files: a link to a folder that holds the shelf (such as "/") is not followed,
// the kernel's pseudo file systems (proc, sysfs, devtmpfs and the like) are not entered, each named
// once in problems. It looks at no more than maxEntries names in all, which bounds its time and
// memory; the references found before that are kept and the stop is named in problems.
constexpr std::size_t kShelfWalkMaxEntries = 500000;
void FindShelfReferences(const std::string& folder, const std::function<void(const std::string& path)>& found,
                         std::vector<std::string>& problems, const std::atomic<bool>* stop = nullptr,
                         std::size_t maxEntries = kShelfWalkMaxEntries);

// Artifact and version of a path in a Maven layout (<group path>/<artifact>/<version>/
// <artifact>-<version>[-classifier].<ext>) or a Gradle cache's (…/<artifact>/<version>/<hash>/
// <artifact>-<version>…); both "" for any other path.
struct ArtifactVersion {
    std::string artifact;
    std::string version;
};
ArtifactVersion LayoutOf(std::string_view path);

// Compares versions the way Maven orders them: items split at "." and "-" and where digits and
// letters meet, numbers compared as numbers, alpha < beta < milestone < rc < snapshot < release <
// sp < other words; missing items count as 0 or release. Negative when a is older than b.
int CompareVersions(std::string_view a, std::string_view b);

// The label of a reference: "artifact version" from its layout, else its folder or file name
// (without ".jar"/".zip"), or for a folder named only "api", "docs", "apidocs", "javadoc" or the like,
// the title of its top page where it has one (topPage gives that page's first bytes).
std::string LabelOf(const std::string& path, const std::function<std::string()>& topPage);

// When a found reference last changed: an archive's size and modification time; for a folder, the
// summed sizes and latest modification time of its Javadoc root's index files.
SourceStamp StampOf(const std::string& path);

// One reference of a shelf, ready for the lists: the book and the reference to read its packages,
// pages and members from.
struct ShelfPart {
    ShelfBook book;
    std::shared_ptr<const Reference> reference;
    bool kept = false; // the book came from the cache: the reference opens its files when first asked
    // The book's entries in the order a shelf lists them (see SortShelfPart): made on the thread that
    // reads the part, so that adding it to a shelf only interleaves. Empty until then.
    struct Named {
        std::uint32_t entry;  // the entry's place in book.entries
        std::uint32_t at;     // where its shown name begins in it
        std::uint32_t length; // the shown name's length
    };
    std::vector<Named> byName;
};

// Reads a found reference into a part: from the cache where it keeps the book for the current stamp
// (its files then opened only when first read), else by reading it, the book then stored there.
// cache may be null. Throws platform::FileError (and std::exception) when it cannot be read, and
// when it holds no Javadoc at all.
ShelfPart ReadShelfPart(const std::string& path, ShelfBookCache* cache);

// Puts the part's entries in a shelf's order into byName: by shown name, A-Z lowered first, then as
// written; entries of one name keep the book's order.
void SortShelfPart(ShelfPart& part);

// The book of a reference read from path, as a shelf keeps it, with the package list and class
// entries already read from it (empty where it lists none).
ShelfBook BookOf(const std::string& path, const SourceStamp& stamp, const Reference& reference,
                 std::string packageList, std::vector<std::string> entries);

} // namespace javadoc
