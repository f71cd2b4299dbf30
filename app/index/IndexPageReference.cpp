#include "IndexPageReference.h"

#include "ByteSearch.h"
#include "SearchIndexReference.h"

#include <algorithm>
#include <unordered_set>

namespace javadoc {

namespace {

// The shown name of a link: its page file name without the extension.
std::string_view NameOf(std::string_view href) {
    const std::size_t slash = href.rfind('/');
    if (slash != std::string_view::npos)
        href.remove_prefix(slash + 1);
    const std::size_t dot = href.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : href.substr(0, dot);
}

// The order javadoc sorts its lists by: names compared with A-Z lowered.
bool SortsBefore(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

// Adds the types that only the search index names (some nested types) to the listed ones, each
// placed before the first listed type whose name sorts after it, so that the list stays in the
// reference's alphabetical order.
void AddSearchOnlyTypes(std::vector<TypeLink>& listed, std::string_view searchIndex,
                        const std::vector<PackageElement>& packages) {
    if (searchIndex.empty())
        return;
    std::unordered_set<std::string_view> known(listed.size() * 2);
    for (const TypeLink& link : listed)
        known.insert(link.href);
    std::vector<TypeLink> extra =
        ReadTypeSearchLinks(searchIndex, packages, [&](std::string_view href) { return !known.count(href); });
    if (extra.empty())
        return;
    // Sorted by name through an order of positions: the names are views into hrefs that stay put.
    std::vector<std::string_view> names;
    names.reserve(extra.size());
    for (const TypeLink& link : extra)
        names.push_back(NameOf(link.href));
    std::vector<std::size_t> order(extra.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return SortsBefore(names[a], names[b]); });
    std::vector<TypeLink> merged;
    merged.reserve(listed.size() + extra.size());
    std::size_t next = 0;
    for (TypeLink& link : listed) {
        if (next < order.size()) {
            const std::string_view name = NameOf(link.href);
            while (next < order.size() && SortsBefore(names[order[next]], name))
                merged.push_back(std::move(extra[order[next++]]));
        }
        merged.push_back(std::move(link));
    }
    while (next < order.size())
        merged.push_back(std::move(extra[order[next++]]));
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
    AddSearchOnlyTypes(links, ReadIfExists("type-search-index.js"), packages);

    std::vector<std::string> entries;
    entries.reserve(links.size());
    for (TypeLink& link : links)
        entries.push_back(EntryOf(std::move(link)));
    return entries;
}

} // namespace javadoc
