#include "ListedReference.h"

#include "platform/Files.h"

#include <unordered_set>

namespace javadoc {

std::string EntryOf(const TypeLink& link) {
    std::string entry;
    entry.reserve(link.href.size() + 2);
    entry += link.href;
    entry += '|';
    entry += KindLetter(link);
    return entry;
}

std::string_view EntryHref(const std::string& entry) {
    return std::string_view(entry).substr(0, entry.find('|'));
}

std::string ListedReference::ReadIfExists(const std::string& relative) const {
    const std::string path = Path(relative);
    return platform::FileExists(path) ? platform::ReadFileBytes(path) : std::string();
}

void ListedReference::Load() const {
    if (loaded_)
        return;
    std::string list = ReadIfExists("element-list");
    if (list.empty())
        list = ReadIfExists("package-list");
    std::vector<PackageElement> packages = ReadPackageElements(list);
    std::vector<std::string> entries = ReadAllEntries(packages);

    // A package of a module lives in the module's folder where the pages say so (javadoc 11 on);
    // older module trees kept the plain package folders.
    std::unordered_set<std::string_view> folders;
    for (const std::string& entry : entries) {
        const std::string_view href = EntryHref(entry);
        const std::size_t slash = href.rfind('/');
        if (slash != std::string_view::npos)
            folders.insert(href.substr(0, slash));
    }
    std::unordered_map<std::string, std::string> moduleFolders;
    for (const PackageElement& package : packages) {
        if (package.module.empty())
            continue;
        std::string folder = PackagePath(package.name, package.module);
        if (folders.count(folder))
            moduleFolders.emplace(package.name, std::move(folder));
    }
    packages_ = std::move(packages);
    entries_ = std::move(entries);
    folders_ = std::move(moduleFolders);
    loaded_ = true;
}

std::string ListedReference::PackageListBytes() const {
    Load();
    std::string bytes;
    for (const PackageElement& package : packages_) {
        bytes += package.name;
        bytes += '\n';
    }
    return bytes;
}

std::string ListedReference::PackageFolder(const std::string& package) const {
    Load();
    const auto found = folders_.find(package);
    return found != folders_.end() ? found->second : PackagePath(package);
}

std::vector<std::string> ListedReference::ClassEntries(bool allClasses, const std::string& package) const {
    Load();
    if (allClasses)
        return entries_;
    const std::string prefix = PackageFolder(package) + "/";
    std::vector<std::string> entries;
    for (const std::string& entry : entries_) {
        const std::string_view href = EntryHref(entry);
        if (href.size() > prefix.size() && href.compare(0, prefix.size(), prefix) == 0 &&
            href.find('/', prefix.size()) == std::string_view::npos)
            entries.push_back(entry.substr(prefix.size()));
    }
    return entries;
}

} // namespace javadoc
