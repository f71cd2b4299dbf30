/*
 * Loads a reference's packages and class entries once, on the first call that needs them, and
 * answers later calls from memory. Load reads the package list, hands it to the derived class's
 * ReadAllEntries, then works out which packages live under a module's folder. A single package's
 * entries are picked from the full list by folder prefix.
 */
#include "ListedReference.h"

#include "platform/Files.h"

namespace javadoc {

std::string EntryOf(TypeLink&& link) {
    // Read before the href is moved out of the link.
    const char kind = KindLetter(link);
    std::string entry = std::move(link.href);
    entry += '|';
    entry += kind;
    return entry;
}

std::string_view EntryHref(const std::string& entry) {
    // The view points into entry, which must outlive it; without a "|" it covers the whole entry.
    return std::string_view(entry).substr(0, entry.find('|'));
}

std::string ListedReference::ReadIfExists(const std::string& relative) const {
    const std::string path = Path(relative);
    return Files()->Exists(path) ? Files()->ReadAll(path) : std::string();
}

void ListedReference::Load() const {
    if (loaded_)
        return;
    std::string list = ReadIfExists("element-list");
    // An empty element-list counts as a missing one.
    if (list.empty())
        list = ReadIfExists("package-list");
    std::vector<PackageElement> packages = ReadPackageElements(list);
    std::vector<std::string> entries = ReadAllEntries(packages);

    // A package of a module lives in the module's folder where there is one (javadoc 11 on); older
    // module trees kept the plain package folders.
    std::unordered_map<std::string, bool> moduleHasFolder;
    std::unordered_map<std::string, std::string> moduleFolders;
    for (const PackageElement& package : packages) {
        if (package.module.empty())
            continue;
        // The disk is asked once per module, not once per package.
        auto known = moduleHasFolder.find(package.module);
        if (known == moduleHasFolder.end())
            known =
                moduleHasFolder.emplace(package.module, Files()->FolderExists(Path(package.module))).first;
        if (known->second)
            moduleFolders.emplace(package.name, PackagePath(package.name, package.module));
    }
    // The members are set only after all reading is done, so a read that throws leaves loaded_
    // false and the next call tries again.
    packages_ = std::move(packages);
    entries_ = std::make_shared<const std::vector<std::string>>(std::move(entries));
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
    // Packages without a module folder are not in the map and get their plain path.
    return found != folders_.end() ? found->second : PackagePath(package);
}

Reference::Entries ListedReference::ClassEntries(bool allClasses, const std::string& package) const {
    Load();
    if (allClasses)
        return entries_;
    const std::string prefix = PackageFolder(package) + "/";
    std::vector<std::string> entries;
    for (const std::string& entry : *entries_) {
        const std::string_view href = EntryHref(entry);
        // For the prefix "java/util/", "java/util/Map.html|c" is kept as "Map.html|c", while
        // "java/util/function/Function.html|i" has a further "/" and belongs to a subpackage.
        if (href.size() > prefix.size() && href.compare(0, prefix.size(), prefix) == 0 &&
            href.find('/', prefix.size()) == std::string_view::npos)
            entries.push_back(entry.substr(prefix.size()));
    }
    return std::make_shared<const std::vector<std::string>>(std::move(entries));
}

} // namespace javadoc
