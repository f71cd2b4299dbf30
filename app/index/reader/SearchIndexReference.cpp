/*
 * Turns the type links of type-search-index.js into class entries in the order they are read, then
 * runs beside once, on the calling thread, before returning.
 */
#include "app/index/reader/SearchIndexReference.h"

namespace javadoc {

std::vector<std::string> SearchIndexReference::ReadAllEntries(const std::vector<PackageElement>& packages,
                                                              const std::function<void()>& beside) const {
    std::vector<std::string> entries;
    for (TypeLink& link : ReadTypeSearchLinks(ReadIfExists("type-search-index.js"), packages))
        entries.push_back(EntryOf(std::move(link)));
    beside();
    return entries;
}

} // namespace javadoc
