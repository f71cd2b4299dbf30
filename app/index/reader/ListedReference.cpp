#include "app/index/reader/ListedReference.h"

#include "app/index/reader/KeyIds.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace javadoc {

namespace {

// The shown name of a link: its page file name without the extension.
std::string_view NameOf(std::string_view href) {
    if (href.empty())
        return {};
    if (const void* slash = ::memrchr(href.data(), '/', href.size()))
        href.remove_prefix(static_cast<const char*>(slash) - href.data() + 1);
    const void* dot = ::memrchr(href.data(), '.', href.size());
    return dot ? href.substr(0, static_cast<const char*>(dot) - href.data()) : std::string_view();
}

// The order javadoc sorts its lists by: names compared with A-Z lowered.
bool SortsBefore(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

std::string_view HrefOf(const TypeLink& link) {
    return link.href;
}

// An entry is its link's href, "|" and the kind letter.
std::string_view HrefOf(const std::string& entry) {
    return std::string_view(entry).substr(0, entry.size() - std::min<std::size_t>(entry.size(), 2));
}

// The types of the search index whose hrefs none of listed has, each placed before the first listed
// one whose name sorts after it.
template <typename Listed>
void AddSearchOnly(std::vector<Listed>& listed, std::string_view searchIndex,
                   const std::vector<PackageElement>& packages) {
    if (searchIndex.empty())
        return;
    ViewIds known(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
        known.Insert(HrefOf(listed[i]), static_cast<std::uint32_t>(i));
    std::vector<TypeLink> links = ReadTypeSearchLinks(
        searchIndex, packages, [&](std::string_view href) { return known.Get(href) == ViewIds::kMissing; });
    if (links.empty())
        return;
    std::vector<Listed> extra;
    extra.reserve(links.size());
    for (TypeLink& link : links) {
        if constexpr (std::is_same_v<Listed, TypeLink>)
            extra.push_back(std::move(link));
        else
            extra.push_back(EntryOf(std::move(link)));
    }
    // Sorted by name through an order of positions: the names are views into hrefs that stay put.
    std::vector<std::string_view> names;
    names.reserve(extra.size());
    for (const Listed& link : extra)
        names.push_back(NameOf(HrefOf(link)));
    std::vector<std::size_t> order(extra.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return SortsBefore(names[a], names[b]); });
    std::vector<Listed> merged;
    merged.reserve(listed.size() + extra.size());
    std::size_t next = 0;
    for (Listed& link : listed) {
        if (next < order.size()) {
            const std::string_view name = NameOf(HrefOf(link));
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

void AddSearchOnlyTypes(std::vector<TypeLink>& listed, std::string_view searchIndex,
                        const std::vector<PackageElement>& packages) {
    AddSearchOnly(listed, searchIndex, packages);
}

void AddSearchOnlyEntries(std::vector<std::string>& listed, std::string_view searchIndex,
                          const std::vector<PackageElement>& packages) {
    AddSearchOnly(listed, searchIndex, packages);
}

std::string ListedReference::ReadIfExists(const std::string& relative) const {
    const std::string path = Path(relative);
    return Files()->Exists(path) ? ReadIndexFile(path) : std::string();
}

std::string ListedReference::ReadOptionalIfExists(const std::string& relative) const {
    const std::string path = Path(relative);
    return Files()->Exists(path) ? ReadOptionalIndexFile(path) : std::string();
}

std::vector<PackageElement> ListedReference::ReadPackages() const {
    // A list that cannot be read costs that list: the packages then come from the other files.
    const auto readList = [this](const char* name) -> std::optional<std::string> {
        try {
            return ReadListFile(name);
        } catch (const platform::FileError& e) {
            NoteProblem(std::string(e.what()) + " (このファイルを除いて読みました)");
            return std::nullopt;
        }
    };
    std::optional<std::string> list = readList("element-list");
    if (!list || list->empty()) {
        std::optional<std::string> older = readList("package-list");
        if (older)
            list = std::move(older);
    }
    if (list)
        return ReadPackageElements(*list);
    // No list at all: the packages the tree's other pages name.
    std::vector<PackageElement> packages =
        ReadPackageSearchIndex(ReadOptionalIfExists("package-search-index.js"));
    if (packages.empty())
        packages = ReadPackageLinks(ReadOptionalIfExists("allpackages-index.html"));
    if (packages.empty())
        packages = ReadPackageLinks(ReadOptionalIfExists("overview-frame.html"));
    return packages;
}

void ListedReference::Load() const {
    const std::lock_guard<std::mutex> lock(loadMutex_);
    if (loaded_)
        return;
    Read();
    loaded_ = true;
}

void ListedReference::Read() const {
    std::vector<PackageElement> packages = ReadPackages();
    std::vector<std::string> entries = ReadAllEntries(packages);

    // A package of a module lives in the module's folder where there is one (javadoc 11 on); older
    // module trees kept the plain package folders.
    std::unordered_map<std::string, bool> moduleHasFolder;
    std::unordered_map<std::string, std::string> moduleFolders;
    for (const PackageElement& package : packages) {
        if (package.module.empty())
            continue;
        auto known = moduleHasFolder.find(package.module);
        if (known == moduleHasFolder.end())
            known =
                moduleHasFolder.emplace(package.module, Files()->FolderExists(Path(package.module))).first;
        if (known->second)
            moduleFolders.emplace(package.name, PackagePath(package.name, package.module));
    }
    packages_ = std::move(packages);
    entries_ = std::make_shared<const std::vector<std::string>>(std::move(entries));
    folders_ = std::move(moduleFolders);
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

Reference::Entries ListedReference::ClassEntries(bool allClasses, const std::string& package) const {
    Load();
    if (allClasses)
        return entries_;
    // The folder "" is the Javadoc root, where the unnamed package's pages lie.
    const std::string prefix = FolderFile(PackageFolder(package), "");
    std::vector<std::string> entries;
    for (const std::string& entry : *entries_) {
        const std::string_view href = EntryHref(entry);
        if (href.size() > prefix.size() && href.compare(0, prefix.size(), prefix) == 0 &&
            href.find('/', prefix.size()) == std::string_view::npos)
            entries.push_back(entry.substr(prefix.size()));
    }
    return std::make_shared<const std::vector<std::string>>(std::move(entries));
}

std::string ListedReference::PagePath(bool allClasses, const std::string& package,
                                      const std::string& href) const {
    return Root() + (allClasses ? href : FolderFile(PackageFolder(package), href));
}

} // namespace javadoc
