#include "app/index/reader/LowerFrameReference.h"

#include "platform/Files.h"

#include <unordered_set>

namespace javadoc {

std::vector<std::string> LowerFrameReference::ReadAllEntries(const std::vector<PackageElement>& packages,
                                                             const std::function<void()>& beside) const {
    std::vector<TypeLink> links = ReadAnchors(ReadIfExists("allclasses-frame.html"));

    // Packages whose frame was read, and the exceptions and errors they list (hrefs from the root).
    std::unordered_set<std::string> framed;
    std::unordered_set<std::string> exceptions;
    for (const PackageElement& package : packages) {
        for (const std::string& folder :
             {PackagePath(package.name, package.module), PackagePath(package.name)}) {
            const std::string path = Path(FolderFile(folder, "package-frame.html"));
            if (!Files()->Exists(path))
                continue;
            for (const std::string& href : ReadExceptionSections(ReadOptionalIndexFile(path)))
                exceptions.insert(FolderFile(folder, href));
            framed.insert(folder);
            break;
        }
    }
    for (TypeLink& link : links) {
        const std::size_t slash = link.href.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : link.href.substr(0, slash);
        if (framed.count(folder))
            link.structureKind = exceptions.count(link.href) ? 'e' : link.interface ? 'i' : 'c';
    }
    // javadoc 9 and 10 leave some nested types out of the frame that their search index lists; the
    // package frames do not list them either, so their kind goes by name.
    AddSearchOnlyTypes(links, ReadOptionalIfExists("type-search-index.js"), packages);

    std::vector<std::string> entries;
    entries.reserve(links.size());
    for (TypeLink& link : links)
        entries.push_back(EntryOf(std::move(link)));
    beside();
    return entries;
}

} // namespace javadoc
