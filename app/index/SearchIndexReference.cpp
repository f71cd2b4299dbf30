#include "SearchIndexReference.h"

#include "ByteSearch.h"

#include <unordered_map>

namespace javadoc {

std::vector<TypeLink> ReadTypeSearchLinks(std::string_view bytes,
                                          const std::vector<PackageElement>& packages) {
    std::unordered_map<std::string_view, std::string_view> modules;
    for (const PackageElement& package : packages)
        if (!package.module.empty())
            modules.emplace(package.name, package.module);
    std::vector<TypeLink> links;
    ReadSearchIndex(bytes, [&](const SearchItem& item) {
        if (item.p.empty() || item.l.empty()) // the link to the all-classes page, or a broken object
            return;
        TypeLink link;
        if (!item.u.empty()) {
            link.href.assign(item.u);
        } else {
            std::string_view module = item.m;
            if (module.empty()) {
                const auto found = modules.find(item.p);
                if (found != modules.end())
                    module = found->second;
            }
            link.href = PackagePath(std::string(item.p), std::string(module)) + "/";
            link.href += item.l;
            link.href += ".html";
        }
        link.exceptionName = FindBytes(item.l, "Exception") != std::string_view::npos;
        links.push_back(std::move(link));
    });
    return links;
}

std::vector<std::string>
SearchIndexReference::ReadAllEntries(const std::vector<PackageElement>& packages) const {
    std::vector<std::string> entries;
    for (const TypeLink& link : ReadTypeSearchLinks(ReadIfExists("type-search-index.js"), packages))
        entries.push_back(EntryOf(link));
    return entries;
}

} // namespace javadoc
