/*
 * Picks the list page a Javadoc tree has, turns its links into entries and passes them to the base
 * class to merge with the search index's types. The base's locked load calls this, which also
 * settles the kind.
 */
#include "app/index/reader/IndexPageReference.h"

#include "util/ByteSearch.h"

namespace javadoc {

Reference::Generation IndexPageReference::Kind() const {
    ClassEntries(true, {}); // the kind is known once the index page has been read
    return kind_;
}

std::vector<std::string> IndexPageReference::ReadAllEntries(const std::vector<PackageElement>& packages,
                                                            const std::function<void()>& beside) const {
    // Runs on the loading thread even when a second one reads the search index, so kind_ is
    // written under the load lock.
    const auto readListed = [this] {
        const std::string index = ReadIfExists("allclasses-index.html");
        if (FindBytes(index, "all-classes-table") != std::string_view::npos) {
            kind_ = Generation::IndexTabs;
            return ReadIndexTabEntries(index);
        }
        std::vector<TypeLink> links;
        if (FindBytes(index, "var data") != std::string_view::npos) {
            kind_ = Generation::IndexTable;
            links = ReadIndexTable(index);
        } else {
            // A missing index page reads as empty, matches neither marker and ends up here.
            kind_ = Generation::AllClassesList;
            links = ReadAnchors(ReadIfExists("allclasses.html"));
        }
        std::vector<std::string> entries;
        entries.reserve(links.size());
        for (TypeLink& link : links)
            entries.push_back(EntryOf(std::move(link)));
        return entries;
    };
    return WithSearchOnlyEntries(packages, readListed, beside);
}

} // namespace javadoc
