#pragma once

#include "app/index/store/FileStore.h"
#include "app/index/reader/MemberIndex.h"
#include "app/index/reader/MemberTable.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace javadoc {

// A Javadoc reference in a manual folder or an archive, read through the index files of the javadoc
// generation that wrote it, from its file store. The window asks it for packages, class entries and pages and
// never asks which generation it is. Plain bytes, no GUI class.
//
// Class entries are "href|kind" as everywhere: the hrefs of all classes are relative to the
// Javadoc root, those of one package relative to that package's folder.
class Reference {
public:
    enum class Generation {
        UpperCaseFrames, // javadoc up to 1.6, and any folder that holds no newer index: the frame pages
        LowerCaseFrames, // 1.7 to 10: lower-case frame pages, kinds from the package frames
        IndexTable,      // 11 to 15: allclasses-index.html with its kind table
        IndexTabs,       // 16 and later: allclasses-index.html with its tabs
        AllClassesList,  // allclasses.html alone
        SearchIndex,     // type-search-index.js alone
    };

    virtual ~Reference() = default;
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    virtual Generation Kind() const = 0;

    // The Javadoc root relative to the manual folder (or the archive's top): "api/", "docs/api/", or ""
    // when the manual folder is the root.
    const std::string& Root() const { return root_; }
    // Where the reference's files are read from.
    const std::shared_ptr<const FileStore>& Files() const { return files_; }

    // False when the reference has no package list: the package list then stays empty.
    virtual bool HasPackages() const = 0;
    // The package names, one per line, in the reference's own order. Throws platform::FileError.
    virtual std::string PackageListBytes() const = 0;
    // The folder of a package relative to the Javadoc root ("java/util", "java.base/java/util").
    virtual std::string PackageFolder(const std::string& package) const = 0;
    // The entries of all classes, or of the named package. Throws platform::FileError. Shared: the
    // entries of all classes are kept by the reference and handed out without a copy.
    using Entries = std::shared_ptr<const std::vector<std::string>>;
    virtual Entries ClassEntries(bool allClasses, const std::string& package) const = 0;

    // The page of an entry's href, relative to the manual folder.
    virtual std::string PagePath(bool allClasses, const std::string& package, const std::string& href) const;

    // The members of every type in the reference's own index order, hrefs relative to the Javadoc
    // root: from member-search-index.js (or its .zip) where it exists (javadoc 9 on), else from
    // index-all.html or the pages of index-files/ (up to 8); none where the reference has no
    // member index. Reads the files anew on each call and touches no state of the reference, so it
    // may run on another thread than the one using the reference. Throws platform::FileError.
    virtual std::vector<MemberEntry> MemberEntries() const;
    // The same members held compactly, as the window keeps them.
    virtual MemberTable Members() const;

    // Where a page that PagePath gave lives: the folder (ending with "/") or archive it is read
    // from, and its path there. A reference's pages lie in its own files; a shelf's in the reference
    // each came from.
    struct PageLocation {
        std::string location;
        bool archive = false;
        std::string path;
    };
    virtual PageLocation PageAt(const std::string& pagePath) const;

    // The label of the reference that an href of all classes or of MemberEntries comes from, where
    // this reference is made of several; "" where it is not.
    virtual std::string SourceLabel(std::string_view href) const;
    // An href of all classes or of MemberEntries as the reference it comes from has it.
    virtual std::string OwnHref(const std::string& href) const { return href; }
    // The package a line of the package list names; "" for a line that stands for all the classes of
    // one of the references this one is made of.
    virtual std::string PackageName(const std::string& line) const { return line; }

    Reference(std::shared_ptr<const FileStore> files, std::string root);

    // What could not be read in full, for the user, one line each: the store's left-out entries,
    // index files read only up to the bound or skipped because they could not be read. Grows as
    // the reference reads its files; "" when nothing.
    virtual std::string Problems() const;

protected:
    // An index file (path from the store's top) read up to kMaxIndexFile bytes; a bigger one is cut
    // there and noted in Problems(). Throws platform::FileError as the store does.
    std::string ReadIndexFile(const std::string& path) const;
    // The same from a reader that the store opened for path; the cut is noted in held where it is
    // given (a reading on another thread, whose notes are to follow those of the reading before it).
    std::string ReadIndexFile(FileReader& reader, const std::string& path,
                              std::vector<std::string>* held = nullptr) const;
    // As ReadIndexFile, for a file the reference can do without: one that cannot be read is noted in
    // Problems() and gives "".
    std::string ReadOptionalIndexFile(const std::string& path) const;
    void NoteProblem(const std::string& problem) const;

    // A file of the Javadoc root, as the store names it.
    std::string Path(const std::string& relative) const { return root_ + relative; }

    // A list file of the Javadoc root (element-list, package-list), or where only that exists its
    // gzip-compressed copy (name + ".gz": Debian compresses them); nothing when neither exists.
    // Each bounded as ReadIndexFile. Throws platform::FileError.
    std::optional<std::string> ReadListFile(const std::string& name) const;

private:
    std::shared_ptr<const FileStore> files_;
    std::string root_;
    mutable std::mutex problemsMutex_;
    mutable std::vector<std::string> problems_;
};

} // namespace javadoc
