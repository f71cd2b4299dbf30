/*
 * Turns the items of a type search index into page links, then into the class entries of a
 * reference. An href comes from the item itself or is built from module, package and type name,
 * and the links keep the order of the index.
 */
#include "SearchIndexReference.h"

#include "ByteSearch.h"

#include <algorithm>
#include <unordered_map>

namespace javadoc {

std::vector<TypeLink> ReadTypeSearchLinks(std::string_view bytes, const std::vector<PackageElement>& packages,
                                          const std::function<bool(std::string_view href)>& wanted) {
    // Views into packages, good only during this call; for a package named twice the first module
    // stays.
    std::unordered_map<std::string_view, std::string_view> modules;
    for (const PackageElement& package : packages)
        if (!package.module.empty())
            modules.emplace(package.name, package.module);
    std::vector<TypeLink> links;
    std::string href; // reused: most hrefs are only looked at
    ReadSearchIndex(bytes, [&](const SearchItem& item) {
        if (item.p.empty() || item.l.empty()) // the link to the all-classes page, or a broken object
            return;
        // An href given by the index is taken as it stands, with no module lookup.
        if (!item.u.empty()) {
            href.assign(item.u);
        } else if (item.p == "<Unnamed>") {
            // The types of the unnamed package live in the Javadoc root.
            href.assign(item.l);
            href += ".html";
        } else {
            std::string_view module = item.m;
            if (module.empty()) {
                const auto found = modules.find(item.p);
                if (found != modules.end())
                    module = found->second;
            }
            href.clear();
            if (!module.empty()) {
                href += module;
                href += '/';
            }
            // Marks where the package starts, so that only its dots become slashes: java.base,
            // java.util and Map.Entry give java.base/java/util/Map.Entry.html.
            const std::size_t package = href.size();
            href += item.p;
            std::replace(href.begin() + static_cast<std::ptrdiff_t>(package), href.end(), '.', '/');
            href += '/';
            href += item.l;
            href += ".html";
        }
        // An empty wanted accepts every href; asking before the link is made spares the copy for
        // refused ones.
        if (wanted && !wanted(href))
            return;
        TypeLink link;
        link.href = href;
        // Case-sensitive and matched anywhere in the name, so ExceptionInInitializerError counts
        // too.
        link.exceptionName = FindBytes(item.l, "Exception") != std::string_view::npos;
        links.push_back(std::move(link));
    });
    return links;
}

std::vector<std::string>
SearchIndexReference::ReadAllEntries(const std::vector<PackageElement>& packages) const {
    std::vector<std::string> entries;
    for (TypeLink& link : ReadTypeSearchLinks(ReadIfExists("type-search-index.js"), packages))
        entries.push_back(EntryOf(std::move(link)));
    return entries;
}

} // namespace javadoc
