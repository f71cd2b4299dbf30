#pragma once

#include "app/index/reader/ClassEntry.h"
#include "app/index/reader/IndexFiles.h"
#include "app/index/reader/KeyIds.h"
#include "app/index/reader/Reference.h"

#include <functional>
#include <mutex>

namespace javadoc {

// What the newer generations share: the packages of element-list (or package-list), the entries of
// all classes read once from the generation's own index page, and a package's entries taken from
// them by folder. Files are read on first use, by the first thread that asks (others wait for it);
// a file that exists but cannot be read raises platform::FileError (the next use tries again), a
// missing one gives nothing.
class ListedReference : public Reference {
public:
    using Reference::Reference;
    bool HasPackages() const override { return true; }
    std::string PackageListBytes() const override;
    std::string PackageFolder(const std::string& package) const override;
    Entries ClassEntries(bool allClasses, const std::string& package) const override;
    std::string PagePath(bool allClasses, const std::string& package, const std::string& href) const override;

protected:
    // The entries of all classes, hrefs relative to the Javadoc root, in the reference's own order.
    // beside is work of the reading's own that needs none of the entries: it is run once, after
    // them or on a second thread while they are read, and what it throws is thrown after them.
    virtual std::vector<std::string> ReadAllEntries(const std::vector<PackageElement>& packages,
                                                    const std::function<void()>& beside) const = 0;

    // The entries that readListed gives, with the types of type-search-index.js that they lack
    // joined as AddSearchOnlyEntries joins them, then beside run (as ReadAllEntries runs it). A big
    // search index is read, and beside run, on a thread of its own while readListed runs, which
    // ends before this returns; its problems are noted after readListed's, and not at all where
    // readListed throws, as when it is read after it.
    std::vector<std::string>
    WithSearchOnlyEntries(const std::vector<PackageElement>& packages,
                          const std::function<std::vector<std::string>()>& readListed,
                          const std::function<void()>& beside) const;

    // The bytes of a file of the Javadoc root (up to the bound of ReadIndexFile), or "" when it does
    // not exist.
    std::string ReadIfExists(const std::string& relative) const;
    // The same for a file the reference can do without: one that cannot be read gives "" and is
    // noted in Problems().
    std::string ReadOptionalIfExists(const std::string& relative) const;

private:
    // element-list, else package-list, plain or compressed; where the tree has neither, the packages
    // its package search index or its package pages name.
    std::vector<PackageElement> ReadPackages() const;
    // Reads the packages and entries once (Read does it).
    void Load() const;
    void Read() const;

    mutable std::mutex loadMutex_; // held while Read runs; the members below are set once, under it
    mutable bool loaded_ = false;
    mutable std::vector<PackageElement> packages_;
    mutable Entries entries_;
    // Package → the element of packages_ whose module's folder it lives in, where it has one.
    mutable ViewIds folders_{0};
};

// Adds the types that only the search index names (some nested types) to the listed ones, each
// placed before the first listed type whose name sorts after it, so that the list stays in the
// reference's alphabetical order.
void AddSearchOnlyTypes(std::vector<TypeLink>& listed, std::string_view searchIndex,
                        const std::vector<PackageElement>& packages);
// The same for class entries: as AddSearchOnlyTypes on their links, then EntryOf each.
void AddSearchOnlyEntries(std::vector<std::string>& listed, std::string_view searchIndex,
                          const std::vector<PackageElement>& packages);

} // namespace javadoc
