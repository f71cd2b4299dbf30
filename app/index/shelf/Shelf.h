#pragma once

#include "app/index/reader/Reference.h"
#include "app/index/shelf/ShelfWalk.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace javadoc {

// A folder of many references, opened as one reference made of them: the window asks it as it asks
// any reference. A shelf does not change once made; With gives a shelf that holds more parts, so
// that a thread still reading an older one (its members) reads what it was given.
//
// Each part is known by its number (the order it was added in). The shelf's hrefs of all classes and
// of its members are the part's number, "/" and the part's own href ("3/java/util/Map.html"); its
// package list has a line for each part (all its classes) with the part's packages under it, each
// line "number<TAB>label<TAB>package", the package empty on the part's own line (see SplitShelfLine).
// Page paths are the part's number, "/" and the page's path in the part's folder or archive.
class Shelf : public Reference {
public:
    // An empty shelf of the folder. The cache (may be null) keeps the parts' members between starts.
    explicit Shelf(const std::string& folder, std::shared_ptr<ShelfBookCache> cache = nullptr);

    // This shelf with the parts added after its own.
    std::shared_ptr<const Shelf> With(std::vector<ShelfPart> parts) const;

    std::size_t PartCount() const { return parts_.size(); }
    const ShelfPart& Part(std::size_t number) const { return *parts_[number]; }

    Generation Kind() const override { return Generation::IndexTabs; }
    bool HasPackages() const override { return !parts_.empty(); }
    std::string PackageListBytes() const override;
    std::string PackageFolder(const std::string& line) const override;
    Entries ClassEntries(bool allClasses, const std::string& line) const override;
    std::string PagePath(bool allClasses, const std::string& line, const std::string& href) const override;
    PageLocation PageAt(const std::string& pagePath) const override;
    // The members of every part in turn (by name, the newest version first), each href under its
    // part's number (AppendShelfMembers).
    MemberTable Members() const override;
    // The members of one part, its own hrefs, through the cache; nothing where its member index
    // cannot be read.
    std::optional<MemberTable> PartMembers(std::size_t number) const;
    std::string SourceLabel(std::string_view href) const override;
    std::string OwnHref(const std::string& href) const override;
    std::string PackageName(const std::string& line) const override;

private:
    // The parts' numbers by name, the newest version first: the order of the package list and of
    // the members.
    std::vector<std::size_t> PartOrder() const;
    // The part an href or page path of the shelf names, its number and the rest of it; null for none.
    const ShelfPart* PartOf(std::string_view path, std::string_view* rest,
                            std::size_t* number = nullptr) const;

    // Where an entry of merged_ came from and where its shown name lies in it.
    struct MergedKey {
        std::uint32_t part;
        std::uint32_t at;
        std::uint32_t length;
    };

    std::shared_ptr<ShelfBookCache> cache_;
    // Shared with the shelves this one grew from and into: a part is never copied once read.
    std::vector<std::shared_ptr<const ShelfPart>> parts_;
    Entries merged_;                    // every part's classes by name, ties newest version first
    std::vector<MergedKey> mergedKeys_; // one for each of merged_
};

// A line of a shelf's package list taken apart; shelf is false for any other line.
struct ShelfLine {
    bool shelf = false;
    std::size_t part = 0;
    std::string_view label;
    std::string_view package; // "" on a part's own line
};
ShelfLine SplitShelfLine(std::string_view line);

// Appends the members of one part to a shelf's members, each href under the part's number.
void AppendShelfMembers(std::size_t part, const MemberTable& members, MemberTable& out);

// True when part a comes before part b among entries of the same name: by artifact (or label), then
// the newest version first.
bool PartSortsBefore(const ShelfBook& a, const ShelfBook& b);

} // namespace javadoc
