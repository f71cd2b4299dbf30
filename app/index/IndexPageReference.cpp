#include "IndexPageReference.h"

#include "ByteSearch.h"
#include "ClassFilter.h"
#include "SearchIndexReference.h"

#include <algorithm>
#include <unordered_set>

namespace javadoc {

namespace {

// The shown name of a link, lowered for A-Z: the order javadoc sorts its lists by.
std::string SortName(const std::string& href) {
    return LowerAscii(ShownName(href + "|c"));
}

// Adds the types that only the search index names to the listed ones, each placed before the first
// listed type whose name sorts after it, so the list stays in the reference's alphabetical order.
void AddSearchOnlyTypes(std::vector<TypeLink>& listed, std::vector<TypeLink> searched) {
    std::unordered_set<std::string_view> known;
    for (const TypeLink& link : listed)
        known.insert(link.href);
    std::vector<std::pair<std::string, TypeLink>> extra;
    for (TypeLink& link : searched)
        if (!known.count(link.href)) {
            std::string name = SortName(link.href);
            extra.emplace_back(std::move(name), std::move(link));
        }
    if (extra.empty())
        return;
    std::stable_sort(extra.begin(), extra.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TypeLink> merged;
    merged.reserve(listed.size() + extra.size());
    std::size_t next = 0;
    for (TypeLink& link : listed) {
        const std::string name = SortName(link.href);
        while (next < extra.size() && extra[next].first < name)
            merged.push_back(std::move(extra[next++].second));
        merged.push_back(std::move(link));
    }
    while (next < extra.size())
        merged.push_back(std::move(extra[next++].second));
    listed = std::move(merged);
}

} // namespace

Reference::Generation IndexPageReference::Kind() const {
    ClassEntries(true, {}); // the kind is known once the index page has been read
    return kind_;
}

std::vector<std::string>
IndexPageReference::ReadAllEntries(const std::vector<PackageElement>& packages) const {
    const std::string index = ReadIfExists("allclasses-index.html");
    std::vector<TypeLink> links;
    if (FindBytes(index, "all-classes-table") != std::string_view::npos) {
        kind_ = Generation::IndexTabs;
        links = ReadIndexTabs(index);
    } else if (FindBytes(index, "var data") != std::string_view::npos) {
        kind_ = Generation::IndexTable;
        links = ReadIndexTable(index);
    } else {
        kind_ = Generation::AllClassesList;
        links = ReadAnchors(ReadIfExists("allclasses.html"));
    }
    AddSearchOnlyTypes(links, ReadTypeSearchLinks(ReadIfExists("type-search-index.js"), packages));

    std::vector<std::string> entries;
    entries.reserve(links.size());
    for (const TypeLink& link : links)
        entries.push_back(EntryOf(link));
    return entries;
}

} // namespace javadoc
