#include "app/index/reader/ListedReference.h"

#include "app/index/reader/KeyIds.h"
#include "app/index/reader/SearchIndexScan.h"
#include "platform/Files.h"
#include "util/ByteSearch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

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

// Places extra (in the search index's order) into listed, each before the first listed one whose
// name sorts after it.
template <typename Listed> void MergeByName(std::vector<Listed>& listed, std::vector<Listed>& extra) {
    if (extra.empty())
        return;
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
    // Where each goes, in that order: before the listed one at its slot (listed.size(): at the end).
    std::vector<std::size_t> slots(order.size(), listed.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < listed.size() && next < order.size(); ++i) {
        const std::string_view name = NameOf(HrefOf(listed[i]));
        while (next < order.size() && SortsBefore(names[order[next]], name))
            slots[next++] = i;
    }
    // Moved into place from the back, each listed one once, without a second vector: for the JDK 17
    // API a merge into a second vector took 0.06-0.09 ms more.
    std::size_t from = listed.size();
    listed.resize(listed.size() + extra.size());
    std::size_t to = listed.size();
    for (std::size_t k = order.size(); k-- > 0;) {
        while (from > slots[k])
            listed[--to] = std::move(listed[--from]);
        listed[--to] = std::move(extra[order[k]]);
    }
}

// The hrefs of listed entries, to tell which types of the search index the page already gives.
// A slot is the upper half of the href's hash and the entry's position + 1 (0 for none); an href
// is compared in its entry. With a table of viewed keys (16 bytes more a slot) the JDK 17 API's
// 4,672 lookups and the table took 0.04-0.05 ms more; with a table of the search index's hrefs,
// made on its own thread, and the listed ones looked up in it, 0.03 ms more (the hrefs compared are
// then in the other core's cache).
class ListedHrefs {
public:
    explicit ListedHrefs(const std::vector<std::string>& entries) : entries_(entries) {
        std::size_t size = 16;
        while (size < entries.size() * 2)
            size *= 2;
        slots_.assign(size, 0);
        mask_ = size - 1;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::uint64_t hash = QuickHash(HrefOf(entries[i]));
            std::size_t at = hash & mask_;
            while (slots_[at] != 0)
                at = (at + 1) & mask_;
            slots_[at] = (hash & kTagBits) | (i + 1);
        }
    }

    // Whether an entry has href, whose QuickHash is hash.
    bool Has(std::string_view href, std::uint64_t hash) const {
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const std::uint64_t slot = slots_[at];
            if (slot == 0)
                return false;
            if ((slot & kTagBits) == (hash & kTagBits) && HrefOf(entries_[(slot & ~kTagBits) - 1]) == href)
                return true;
        }
    }

private:
    static constexpr std::uint64_t kTagBits = 0xFFFFFFFF00000000ULL;
    const std::vector<std::string>& entries_;
    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
};

// The hrefs that ReadTypeSearchLinks gives the objects of a type search index, each package's
// folder ([module/]package path/) made once instead of for each of its types.
class TypeHrefs {
public:
    explicit TypeHrefs(const std::vector<PackageElement>& packages)
        : packages_(packages), modules_(packages.size()), folderIds_(packages.size()) {
        // Package → the position of its element that names a module (the first such of a name).
        for (std::size_t i = 0; i < packages.size(); ++i)
            if (!packages[i].module.empty())
                modules_.Insert(packages[i].name, static_cast<std::uint32_t>(i));
    }

    // The href of an object that has a package and a name; a view of the object or of a buffer
    // that the next call reuses.
    std::string_view Of(const SearchItem& item) {
        if (!item.u.empty())
            return item.u;
        if (item.p == "<Unnamed>") // the types of the unnamed package live in the Javadoc root
            return Join({}, item.l);
        if (!item.m.empty()) {
            std::string folder;
            AppendFolder(folder, item.m, item.p);
            return Join(folder, item.l);
        }
        const std::uint32_t id = folderIds_.Find(item.p, [&] {
            folderStarts_.push_back(folders_.size());
            const std::uint32_t found = modules_.Get(item.p);
            AppendFolder(folders_, found != ViewIds::kMissing ? packages_[found].module : std::string_view(),
                         item.p);
            folderStarts_.push_back(folders_.size());
            return static_cast<std::uint32_t>(folderStarts_.size() / 2 - 1);
        });
        const std::size_t start = folderStarts_[2 * id];
        return Join(std::string_view(folders_).substr(start, folderStarts_[2 * id + 1] - start), item.l);
    }

private:
    // [module/]package/ with the package's dots as slashes.
    static void AppendFolder(std::string& to, std::string_view module, std::string_view package) {
        if (!module.empty()) {
            to += module;
            to += '/';
        }
        const std::size_t at = to.size();
        to += package;
        std::replace(to.begin() + static_cast<std::ptrdiff_t>(at), to.end(), '.', '/');
        to += '/';
    }

    // folder + name + ".html" in href_, written by memcpy: made by the string's assign and appends,
    // the JDK 17 API's 4,672 hrefs took 0.04-0.05 ms more.
    std::string_view Join(std::string_view folder, std::string_view name) {
        const std::size_t size = folder.size() + name.size() + 5;
        if (href_.size() < size)
            href_.resize(std::max(size, 2 * href_.size()));
        char* to = href_.data();
        if (!folder.empty())
            std::memcpy(to, folder.data(), folder.size());
        if (!name.empty())
            std::memcpy(to + folder.size(), name.data(), name.size());
        std::memcpy(to + folder.size() + name.size(), ".html", 5);
        return std::string_view(to, size);
    }

    const std::vector<PackageElement>& packages_;
    ViewIds modules_;
    KeyIds folderIds_;
    std::string folders_;                   // the folders one after another
    std::vector<std::size_t> folderStarts_; // the start and end of each in folders_
    std::string href_;                      // the buffer of Join, at least as long as the last href
};

// The types of the search index whose hrefs none of listed has, each placed before the first listed
// one whose name sorts after it.
void AddSearchOnlyLinks(std::vector<TypeLink>& listed, std::string_view searchIndex,
                        const std::vector<PackageElement>& packages) {
    if (searchIndex.empty())
        return;
    ViewIds known(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
        known.Insert(listed[i].href, static_cast<std::uint32_t>(i));
    std::vector<TypeLink> extra = ReadTypeSearchLinks(
        searchIndex, packages, [&](std::string_view href) { return known.Get(href) == ViewIds::kMissing; });
    MergeByName(listed, extra);
}

// The types of a type search index as the merge with the listed entries takes them: each object's
// href (with its hash) and kind letter, in the index's order. Made apart from the listed entries, so
// that it can be read on a thread of its own while the index page is read.
struct SearchTypes {
    struct Type {
        std::uint64_t hash;
        std::size_t end; // of its href in hrefs, where the one before it ends
        char kind;
    };
    std::string hrefs; // one after another
    std::vector<Type> types;
};

SearchTypes ReadSearchTypes(std::string_view searchIndex, const std::vector<PackageElement>& packages) {
    SearchTypes read;
    if (searchIndex.empty())
        return read;
    TypeHrefs hrefs(packages);
    scan::ScanSearchIndex(searchIndex, [&](const SearchItem& item) {
        if (item.p.empty() || item.l.empty()) // the link to the all-classes page, or a broken object
            return;
        const std::string_view href = hrefs.Of(item);
        read.hrefs.append(href);
        // Nothing in a search index tells an interface: a type is an exception by its name.
        const char kind = FindBytes(item.l, "Exception") != std::string_view::npos ? 'e' : 'c';
        read.types.push_back({QuickHash(href), read.hrefs.size(), kind});
    });
    return read;
}

// The types of read whose hrefs none of listed has become entries, each placed before the first
// listed one whose name sorts after it.
void AddSearchTypes(std::vector<std::string>& listed, const SearchTypes& read) {
    if (read.types.empty())
        return;
    const ListedHrefs known(listed);
    std::vector<std::string> extra;
    std::size_t start = 0;
    for (const SearchTypes::Type& type : read.types) {
        const std::string_view href = std::string_view(read.hrefs).substr(start, type.end - start);
        start = type.end;
        if (known.Has(href, type.hash))
            continue;
        std::string entry;
        entry.reserve(href.size() + 2);
        entry.append(href);
        entry += '|';
        entry += type.kind;
        extra.push_back(std::move(entry));
    }
    MergeByName(listed, extra);
}

} // namespace

void AddSearchOnlyTypes(std::vector<TypeLink>& listed, std::string_view searchIndex,
                        const std::vector<PackageElement>& packages) {
    AddSearchOnlyLinks(listed, searchIndex, packages);
}

void AddSearchOnlyEntries(std::vector<std::string>& listed, std::string_view searchIndex,
                          const std::vector<PackageElement>& packages) {
    AddSearchTypes(listed, ReadSearchTypes(searchIndex, packages));
}

std::vector<std::string>
ListedReference::WithSearchOnlyEntries(const std::vector<PackageElement>& packages,
                                       const std::function<std::vector<std::string>()>& readListed,
                                       const std::function<void()>& beside) const {
    const std::string path = Path("type-search-index.js");
    // Problems of the search index, noted once the listed entries are read, in the order they came.
    std::vector<std::string> held;
    const auto skipped = [&](const platform::FileError& e) {
        held.push_back(std::string(e.what()) + " (このファイルを除いて読みました)");
    };
    std::unique_ptr<FileReader> reader;
    if (Files()->Exists(path)) {
        try {
            reader = Files()->Open(path);
            if (!reader)
                throw platform::FileError(Files()->Describe(path), "open", ENOENT);
        } catch (const platform::FileError& e) {
            skipped(e);
        }
    }
    SearchTypes types;
    std::exception_ptr failed; // what the search index's reading threw besides a file error
    const auto readTypes = [&] {
        if (!reader)
            return;
        try {
            std::string bytes;
            try {
                bytes = ReadIndexFile(*reader, path, &held);
            } catch (const platform::FileError& e) {
                skipped(e);
            }
            types = ReadSearchTypes(bytes, packages);
        } catch (...) {
            failed = std::current_exception();
        }
    };
    std::exception_ptr besideFailed;
    const auto runBeside = [&] {
        try {
            beside();
        } catch (...) {
            besideFailed = std::current_exception();
        }
    };
    // A second thread where the search index is big enough to pay for one: its start and join cost
    // about 0.05 ms on the build machine, the search index's reading about 2.6 µs a KB, so that
    // from 64 KB on it takes at least three times that off the page's reading. The JDK 17 API's
    // opening (a 231 KB search index) takes 0.3-0.4 ms less with it.
    constexpr std::uint64_t kThreadFrom = 64 * 1024;
    std::thread thread;
    if (reader && reader->Size() >= kThreadFrom) {
        try {
            thread = std::thread([&] {
                readTypes();
                runBeside();
            });
        } catch (const std::system_error&) {
            // no thread to be had: all of it here, in the order of a reading without one
        }
    }
    const bool threaded = thread.joinable();
    std::vector<std::string> entries;
    try {
        entries = readListed();
    } catch (...) {
        if (threaded)
            thread.join();
        throw;
    }
    if (threaded)
        thread.join();
    else
        readTypes();
    if (failed)
        std::rethrow_exception(failed);
    for (const std::string& problem : held)
        NoteProblem(problem);
    AddSearchTypes(entries, types);
    if (!threaded)
        runBeside();
    if (besideFailed)
        std::rethrow_exception(besideFailed);
    return entries;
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

    // A package of a module lives in the module's folder where there is one (javadoc 11 on); older
    // module trees kept the plain package folders.
    // A module named as one folder is looked for in one listing of the root, where it can be listed:
    // asking the store of each module, a file system call each, took 0.10-0.14 ms for the JDK 17
    // API's 43 modules, the listing 0.07-0.10 ms.
    // Module → 1 where it has a folder; package → the first of its elements whose module has one,
    // its folder made when asked for. A map of folder strings made for every package, three heap
    // blocks each (670 for the JDK 17 API), took 0.43 million more instructions of its opening of
    // 13.5 million, with the blocks still to be freed. The table views the elements of packages,
    // which stay where they are when the vector is moved into packages_.
    ViewIds moduleFolders(packages.size());
    const auto findFolders = [&] {
        std::optional<std::vector<std::string>> rootNames;
        const auto folderExists = [&](const std::string& module) {
            if (module.find('/') == std::string::npos && module != "." && module != "..") {
                if (!rootNames) {
                    rootNames = Files()->List(Root());
                    std::sort(rootNames->begin(), rootNames->end());
                }
                if (!rootNames->empty())
                    return std::binary_search(rootNames->begin(), rootNames->end(), module + "/");
            }
            return Files()->FolderExists(Path(module));
        };
        ViewIds moduleHasFolder(64);
        for (std::size_t i = 0; i < packages.size(); ++i) {
            const PackageElement& package = packages[i];
            if (package.module.empty())
                continue;
            if (moduleHasFolder.Find(package.module, [&] { return folderExists(package.module) ? 1u : 0u; }))
                moduleFolders.Insert(package.name, static_cast<std::uint32_t>(i));
        }
    };
    std::vector<std::string> entries = ReadAllEntries(packages, findFolders);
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
    const std::uint32_t found = folders_.Get(package);
    return found != ViewIds::kMissing ? PackagePath(packages_[found].name, packages_[found].module)
                                      : PackagePath(package);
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
