/*
 * Finds Javadoc references below a folder and turns each path into a book with its entries, label,
 * version and stamp. FindShelfReferences drives one Walk, which recurses through folders, knows
 * folders and files by device and inode so that links cannot make it repeat itself, and gives
 * paths to a callback while problems gather in a list. ReadShelfPart takes one such path, stamps
 * it, asks the cache first and opens the source only when no book was kept. Paths carry their kind
 * throughout: a trailing "/" means a folder, anything else an archive. LayoutOf and
 * CompareVersions work on text alone and touch no file.
 */
#include "app/index/shelf/ShelfWalk.h"
#include "app/index/reader/MemberIndex.h"
#include "app/index/reader/OpenReference.h"

#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <linux/magic.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <utility>

namespace javadoc {

namespace {

// Changes ASCII letters only, byte for byte, so UTF-8 text survives and an offset in the result is
// the same offset in the input. TitleOf relies on that.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The size test has to come first: without it the subtraction would wrap for a text shorter than
// the ending.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Reason(int error) {
    return std::strerror(error);
}

// The walk below a shelf's folder. Folders are told by the type readdir gives, so that a big Maven
// repository costs one listing per folder and a stat only for links and unknown types.
// File systems that hold no files of anyone's, only the kernel's views: /proc alone shows every
// process's root again (/proc/<pid>/root), so a walk into it finds the whole machine over and over.
bool IsPseudoFileSystem(long type) {
    // Compared as unsigned, since some of these magics have the top bit of 32 set and would be
    // negative where long has 32 bits.
    switch (static_cast<unsigned long>(type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case NSFS_MAGIC:
    case BINFMTFS_MAGIC:
    case HUGETLBFS_MAGIC:
    case 0x19800202: // mqueue
    case 0x62656570: // configfs
    case 0x65735543: // fusectl
        return true;
    default:
        return false;
    }
}

// What the walk left out on purpose, named once each at its end: the first path and how many more.
class Skipped {
public:
    // Only the first path is kept, so thousands of skipped links cost one string and a counter.
    void Add(const std::string& path) {
        if (count_++ == 0)
            first_ = path;
    }
    void Report(std::vector<std::string>& problems, const std::string& reason) const {
        if (count_ == 0)
            return;
        // Three paths added, the first being "/s/x/", give "/s/x/ ほか 2 件: " and the reason; a
        // single path is named without a count.
        problems.push_back(first_ + (count_ > 1 ? " ほか " + std::to_string(count_ - 1) + " 件" : "") + ": " +
                           reason);
    }

private:
    std::size_t count_ = 0;
    std::string first_;
};

// One walk over one shelf: construct, call Folder on the top, then Finish once. The callback and
// the problem list are held by reference and must outlive it. The sets of folders met and the
// entry budget are shared by the whole recursion, so an object cannot be used for a second shelf.
class Walk {
public:
    Walk(const std::string& shelf, const std::function<void(const std::string&)>& found,
         std::vector<std::string>& problems, const std::atomic<bool>* stop, std::size_t maxEntries)
        : found_(found), problems_(problems), stop_(stop), entriesLeft_(maxEntries) {
        // The folders that hold the shelf: a link to one of them (to "/", to the shelf's parent)
        // would walk the shelf again inside itself and everything beside it.
        const std::string real = platform::FullPath(shelf);
        // Links in the shelf's own path are resolved first, so that the parents collected below
        // are the real ones. If that fails, the unresolved full path serves instead.
        char* resolved = ::realpath(real.c_str(), nullptr);
        std::string path = resolved ? resolved : real;
        std::free(resolved);
        // Goes up one folder at a time: "/home/u/shelf", "/home/u", "/home", then the empty
        // string, which stands for "/" and ends the loop after it has been recorded.
        for (;;) {
            struct stat info {};
            if (::stat(path.empty() ? "/" : path.c_str(), &info) == 0)
                holdingShelf_.insert({info.st_dev, info.st_ino});
            const std::size_t slash = path.find_last_of('/');
            if (path.empty() || slash == std::string::npos)
                break;
            path.erase(slash);
        }
        // devtmpfs tells itself as tmpfs; its device is known by /dev, where it is mounted.
        struct statfs devFs {};
        struct stat dev {};
        if (::statfs("/dev", &devFs) == 0 && static_cast<unsigned long>(devFs.f_type) == TMPFS_MAGIC &&
            ::stat("/dev", &dev) == 0)
            devDevice_ = dev.st_dev;
    }

    // Adds the summary lines once the recursion is over. The limit is passed in again because
    // entriesLeft_ has been counted down and no longer tells it.
    void Finish(const std::size_t maxEntries) {
        linksToShelf_.Report(problems_, "シェルフを含むフォルダへのリンクは辿りません");
        pseudo_.Report(problems_, "カーネルの擬似ファイルシステムには入りません");
        if (bounded_)
            problems_.push_back(boundAt_ + ": " + std::to_string(maxEntries) +
                                " 項目を見たところで探すのをやめました (それまでに見つけたリファレンスは開けます)");
    }

    // Walks one folder, whose path must end in "/" because names are appended to it directly. The
    // folder is either reported whole as a reference or searched entry by entry, calling itself
    // for subfolders. The tests before the listing run in a fixed order: file system, loop, folder
    // holding the shelf, folder already seen.
    void Folder(const std::string& folder) {
        if ((stop_ && stop_->load(std::memory_order_relaxed)) || bounded_)
            return;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            problems_.push_back(folder + ": " + Reason(errno));
            return;
        }
        // Both are asked of the open descriptor, not the path, so the answers belong to the very
        // folder that is listed below even if the path is changed meanwhile.
        struct stat own {};
        struct statfs fs {};
        if (::fstat(::dirfd(dir), &own) != 0 || ::fstatfs(::dirfd(dir), &fs) != 0) {
            ::closedir(dir);
            return;
        }
        const std::pair<dev_t, ino_t> id{own.st_dev, own.st_ino};
        if (IsPseudoFileSystem(fs.f_type) || (devDevice_ && own.st_dev == *devDevice_)) {
            ::closedir(dir);
            pseudo_.Add(folder);
            return;
        }
        // A folder reached twice by links is walked once; one reached from inside itself is a loop.
        if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) {
            ::closedir(dir);
            // This test must precede the one on seen_: every ancestor is in seen_ too, and a loop
            // would otherwise be dropped without a word.
            problems_.push_back(folder + ": リンクが上のフォルダを指しています");
            return;
        }
        // Reached by a link: the shelf itself is walked at the top only.
        if (!ancestors_.empty() && holdingShelf_.count(id)) {
            ::closedir(dir);
            // The shelf is its own ancestor during the walk and is caught above, so what arrives
            // here is a folder over the shelf, such as its parent or "/".
            linksToShelf_.Add(folder);
            return;
        }
        if (!seen_.insert(id).second) {
            ::closedir(dir);
            return;
        }
        struct Item {
            std::string name;
            unsigned char type;
        };
        std::vector<Item> items;
        bool holdsIndex = false;
        bool hasApi = false;
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // is cleared here and saved before closedir can change it.
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // The bound on what is looked at holds the walk's memory too: the names of a folder are
            // kept while its subfolders are walked.
            if (entriesLeft_ == 0) {
                // The names already listed are still handled: this folder can still count as a
                // reference, and archives among them are looked into, but calls to Folder return
                // at once because bounded_ is set.
                bounded_ = true;
                boundAt_ = folder;
                break;
            }
            // The budget spans the whole walk, not one folder: with a limit of 100, a top folder
            // of 60 names leaves 40 for everything below it.
            --entriesLeft_;
            if (IsIndexFileName(name))
                holdsIndex = true;
            if (name == "api")
                hasApi = true;
            items.push_back({std::string(name), entry->d_type});
        }
        const int listError = errno;
        ::closedir(dir);
        if (listError != 0) {
            // A listing that broke off is given up whole, including the names read before the
            // failure.
            problems_.push_back(folder + ": " + Reason(listError));
            return;
        }
        // A folder with an index file is one reference, and nothing below it is searched, so its
        // many class pages cost only this one listing.
        if (holdsIndex) {
            found_(folder);
            return;
        }
        // The folder above "api" is what gets reported, while the identity of "api" itself is what
        // FirstTime records. If /s/a/api and /s/b/api are the same folder by a link, only /s/a/ is
        // found.
        if (hasApi && FolderRoot(folder) == std::string("api/")) {
            // Debian's default-jdk-doc links its api/ to openjdk's: one reference, found once.
            if (FirstTime(folder + "api"))
                found_(folder);
            return;
        }
        // readdir gives no fixed order. Sorting makes the finds come in order of name and settles
        // which of two linked names is met first and so reported.
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
        // Pushed only after the early returns above, so that it pairs with the pop at the end; the
        // loop between must leave by break, not return, to keep that pair.
        ancestors_.push_back(id);
        for (const Item& item : items) {
            if (stop_ && stop_->load(std::memory_order_relaxed))
                break;
            const std::string path = folder + item.name;
            bool isFolder = item.type == DT_DIR;
            bool isFile = item.type == DT_REG;
            // The listed type of a link is that of the link, and some file systems give none, so
            // these two need a stat, which follows the link to its target.
            if (item.type == DT_LNK || item.type == DT_UNKNOWN) {
                struct stat target {};
                if (::stat(path.c_str(), &target) != 0) {
                    // A dangling link is nothing to report; a link that cannot be followed is.
                    if (errno == ELOOP)
                        problems_.push_back(path + ": " + Reason(errno));
                    continue;
                }
                isFolder = S_ISDIR(target.st_mode);
                isFile = S_ISREG(target.st_mode);
            }
            if (isFolder)
                Folder(path + "/");
            else if (isFile && IsArchiveName(item.name))
                Archive(path, item.name);
        }
        ancestors_.pop_back();
    }

private:
    // False for a file or folder met before under another name (a link to it).
    bool FirstTime(const std::string& path) {
        // Folders and files share seen_, which works because a device and inode pair names one
        // object of either kind. A path that cannot be read counts as new, leaving it to the later
        // steps to deal with.
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return true;
        return seen_.insert({info.st_dev, info.st_ino}).second;
    }

    // Decides from the cheapest evidence to the dearest: identity, then name, then repository
    // layout, and only then opening the archive to look for an index.
    void Archive(const std::string& path, const std::string& name) {
        if (!FirstTime(path))
            return;
        if (IsJavadocArchiveName(name)) {
            found_(path);
            return;
        }
        // A library's own jar or its sources beside its javadoc.
        if (!LayoutOf(path).artifact.empty())
            return;
        try {
            const std::shared_ptr<FileStore> files = OpenArchiveStore(path);
            // One index under one of the three roots is enough, and the return keeps an archive
            // with several from being reported more than once.
            for (const char* root : {"", "docs/api/", "api/"})
                for (const char* index : {"element-list", "package-list", "allclasses-frame.html",
                                          "allclasses-index.html", "allclasses.html", "type-search-index.js"})
                    if (files->Exists(std::string(root) + index)) {
                        found_(path);
                        return;
                    }
        } catch (const std::exception& e) {
            // An archive that cannot be opened becomes a line in the problems and the walk goes on
            // with the next entry.
            problems_.push_back(e.what());
        }
    }

    const std::function<void(const std::string&)>& found_;
    std::vector<std::string>& problems_;
    const std::atomic<bool>* stop_;
    // The chain from the shelf down to the folder whose entries are being walked; pushed and
    // popped by Folder.
    std::vector<std::pair<dev_t, ino_t>> ancestors_;
    // Grows through the whole walk and is never reduced, unlike ancestors_.
    std::set<std::pair<dev_t, ino_t>> seen_;
    std::set<std::pair<dev_t, ino_t>> holdingShelf_;
    // Empty when /dev does not report itself as tmpfs; then no folder is refused by its device.
    std::optional<dev_t> devDevice_;
    Skipped linksToShelf_;
    Skipped pseudo_;
    std::size_t entriesLeft_;
    bool bounded_ = false;
    std::string boundAt_;
};

// The items of a version: numbers, or words lowered, with where each begins a new "-" part.
struct VersionItem {
    bool number = false;
    std::string text; // digits without leading zeros, or the word
};

// Splits at separators and wherever digits meet other characters: "1.0-RC2" gives 1, 0, rc, 2.
// Which separator stood there is not kept, so "1-2" and "1.2" give the same items.
std::vector<VersionItem> VersionItems(std::string_view version) {
    std::vector<VersionItem> items;
    std::size_t i = 0;
    while (i < version.size()) {
        const char c = version[i];
        if (c == '.' || c == '-' || c == '_' || c == '+') {
            ++i;
            continue;
        }
        VersionItem item;
        item.number = c >= '0' && c <= '9';
        // The character at i always matches its own kind, so end moves by at least one and the
        // outer loop cannot stall.
        std::size_t end = i;
        while (end < version.size() && version[end] != '.' && version[end] != '-' && version[end] != '_' &&
               version[end] != '+' && ((version[end] >= '0' && version[end] <= '9') == item.number))
            ++end;
        item.text = Lower(version.substr(i, end - i));
        if (item.number) {
            // "007" becomes "7" and "000" becomes "0". CompareNumbers depends on this, as it takes
            // the longer text for the larger number.
            const std::size_t first = item.text.find_first_not_of('0');
            item.text = first == std::string::npos ? "0" : item.text.substr(first);
        }
        items.push_back(std::move(item));
        i = end;
    }
    // Trailing zeros and release words say nothing: 1.0 is 1, 1-final is 1.
    while (!items.empty() &&
           ((items.back().number && items.back().text == "0") ||
            (!items.back().number &&
             (items.back().text == "final" || items.back().text == "ga" || items.back().text == "release"))))
        items.pop_back();
    return items;
}

// The rank of a qualifier word: below a release (0) for pre-releases, above for the rest.
int QualifierRank(const std::string& word) {
    if (word == "alpha" || word == "a")
        return -5;
    if (word == "beta" || word == "b")
        return -4;
    if (word == "milestone" || word == "m")
        return -3;
    if (word == "rc" || word == "cr")
        return -2;
    if (word == "snapshot")
        return -1;
    if (word.empty() || word == "ga" || word == "final" || word == "release")
        return 0;
    if (word == "sp")
        return 1;
    return 2;
}

// Numbers stay text so that a long one, such as a timestamp, cannot overflow. Without leading
// zeros the length decides first: "9" is below "10", which plain text order would reverse.
int CompareNumbers(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

// Returns -1, 0 or 1. A null pointer stands for the place where the shorter version has run out.
int CompareItems(const VersionItem* a, const VersionItem* b) {
    // A missing item is a release: below a number, above a pre-release word.
    if (!a && !b)
        return 0;
    // Swapped and negated, so the rules for a missing item are written once, in the branch below.
    if (!a)
        return -CompareItems(b, a);
    // A zero equals a missing item because only trailing zeros were trimmed. In 1.0-rc1 against
    // 1.0, whose items are just 1, the inner 0 must tie so that rc decides.
    if (!b)
        return a->number ? (a->text == "0" ? 0 : 1) : (QualifierRank(a->text) < 0 ? -1 : 1);
    if (a->number && b->number)
        return CompareNumbers(a->text, b->text);
    // A number beats a word at the same place: 1.0.1 is above both 1.0-rc1 and 1.0-jre.
    if (a->number != b->number)
        return a->number ? 1 : -1;
    const int ra = QualifierRank(a->text);
    const int rb = QualifierRank(b->text);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    // Words of one rank fall back to their text, so "android" comes before "jre".
    return a->text.compare(b->text) < 0 ? -1 : a->text == b->text ? 0 : 1;
}

// Drops one trailing "/" first, so a folder "/s/guava/" gives "guava" and not an empty name.
std::string FileName(std::string_view path) {
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The page's <title>, blanks trimmed, or "".
std::string TitleOf(const std::string& page) {
    // The search runs on the lowered copy, the result is cut from the page itself; the offsets fit
    // both. Looking for "<title" without its ">" lets the tag carry attributes.
    const std::string lower = Lower(page);
    const std::size_t open = lower.find("<title");
    if (open == std::string::npos)
        return {};
    const std::size_t start = lower.find('>', open);
    const std::size_t end = lower.find("</title", start == std::string::npos ? open : start);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    // "Overview (Java SE 17 &amp; JDK 17)" is shown as the page shows it.
    return MarkupText(std::string_view(page).substr(start + 1, end - start - 1));
}

bool StatOf(const std::string& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0;
}

std::int64_t ModifiedNs(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

// A folder that is itself a reference is no shelf: FolderRoot must find no root in it. Without the
// trailing "/" the answer is false even for an existing folder.
bool IsShelfFolder(const std::string& manualPath) {
    return !manualPath.empty() && manualPath.back() == '/' && platform::FolderExists(manualPath) &&
           !FolderRoot(manualPath);
}

// Takes a whole path but judges the last part only, in either case: "guava-31.1-javadoc.jar"
// passes, "guava-31.1.jar" does not, and a zip needs "doc" somewhere in its name.
bool IsJavadocArchiveName(std::string_view name) {
    const std::string lower = Lower(FileName(name));
    return EndsWith(lower, "javadoc.jar") ||
           (EndsWith(lower, ".zip") && lower.find("doc") != std::string::npos);
}

// Runs to its end before returning and calls found on the caller's thread as references turn up. A
// set stop flag ends it early without a problem line of its own.
void FindShelfReferences(const std::string& folder, const std::function<void(const std::string& path)>& found,
                         std::vector<std::string>& problems, const std::atomic<bool>* stop,
                         std::size_t maxEntries) {
    const std::string top = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    Walk walk(top, found, problems, stop, maxEntries);
    walk.Folder(top);
    walk.Finish(maxEntries);
}

// Reads artifact and version from the folders over a file, and trusts them only if the file's name
// repeats both. Otherwise both fields come back empty, which callers test through artifact.
ArtifactVersion LayoutOf(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        // Empty parts are dropped, so doubled or trailing slashes do not shift the positions
        // counted from the end below.
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    const auto matches = [&](std::size_t artifactAt) -> ArtifactVersion {
        const std::string_view artifact = parts[artifactAt];
        const std::string_view version = parts[artifactAt + 1];
        const std::string_view file = parts.back();
        const std::string prefix = std::string(artifact) + "-" + std::string(version);
        // The character after the prefix guards against a longer version: in a folder lib/1.1,
        // "lib-1.1-javadoc.jar" matches but "lib-1.10.jar" does not.
        if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0 &&
            (file[prefix.size()] == '-' || file[prefix.size()] == '.'))
            return {std::string(artifact), std::string(version)};
        return {};
    };
    if (parts.size() >= 3) {
        // In ".../guava/31.1-jre/guava-31.1-jre-javadoc.jar" the third part from the end is the
        // artifact and the next one the version.
        ArtifactVersion maven = matches(parts.size() - 3);
        if (!maven.artifact.empty())
            return maven;
    }
    // Gradle: files-2.1/<group>/<artifact>/<version>/<hash>/<file>
    if (parts.size() >= 6 && parts[parts.size() - 6] == "files-2.1")
        return matches(parts.size() - 4);
    return {};
}

// Walks both item lists in step, padding the shorter with null, and the first difference decides.
// "1.0" and "1" give equal lists and so 0, though the texts differ.
int CompareVersions(std::string_view a, std::string_view b) {
    const std::vector<VersionItem> left = VersionItems(a);
    const std::vector<VersionItem> right = VersionItems(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int order =
            CompareItems(i < left.size() ? &left[i] : nullptr, i < right.size() ? &right[i] : nullptr);
        if (order != 0)
            return order;
    }
    return 0;
}

// Tries the repository layout, then the file or folder name, and for names that say nothing the
// page's title. topPage is called only in that last case, since it may have to read the source.
std::string LabelOf(const std::string& path, const std::function<std::string()>& topPage) {
    const ArtifactVersion layout = LayoutOf(path);
    if (!layout.artifact.empty())
        return layout.artifact + " " + layout.version;
    std::string name = FileName(path);
    const bool folder = !path.empty() && path.back() == '/';
    if (!folder) {
        const std::string lower = Lower(name);
        if (EndsWith(lower, ".jar") || EndsWith(lower, ".zip"))
            name.resize(name.size() - 4);
    }
    static const char* const kPlainNames[] = {"api", "apidocs", "docs", "doc", "javadoc", "javadocs", "html"};
    const std::string lower = Lower(name);
    const bool plain = std::any_of(std::begin(kPlainNames), std::end(kPlainNames),
                                   [&](const char* plainName) { return lower == plainName; });
    if (plain && topPage) {
        const std::string title = TitleOf(topPage());
        if (!title.empty())
            return title;
    }
    return name;
}

// An archive is stamped by its own size and time. A folder's own time does not change when a file
// inside is rewritten, so its index files are stamped instead: their sizes summed, the newest time
// kept. Sizes 10 and 20 with times 5 and 7 give 30 and 7.
SourceStamp StampOf(const std::string& path) {
    SourceStamp stamp;
    struct stat info {};
    if (path.empty() || path.back() != '/') {
        if (StatOf(path, info)) {
            stamp.size = static_cast<std::int64_t>(info.st_size);
            stamp.modifiedNs = ModifiedNs(info);
        }
        return stamp;
    }
    const std::string root = path + FolderRoot(path).value_or(std::string());
    static const char* const kFiles[] = {"package-list",
                                         "element-list",
                                         "allclasses-frame.html",
                                         "allclasses.html",
                                         "allclasses-index.html",
                                         "type-search-index.js",
                                         "element-list.gz",
                                         "package-list.gz",
                                         "member-search-index.js",
                                         "index-all.html",
                                         "index.html"};
    for (const char* file : kFiles)
        if (StatOf(root + file, info)) {
            stamp.size += static_cast<std::int64_t>(info.st_size);
            stamp.modifiedNs = std::max(stamp.modifiedNs, ModifiedNs(info));
        }
    return stamp;
}

ShelfPart ReadShelfPart(const std::string& path, ShelfBookCache* cache) {
    // Taken before anything is read: if the source changes during the reading, the stored book
    // carries the older stamp and not that of the changed source.
    const SourceStamp stamp = StampOf(path);
    ShelfPart part;
    if (cache) {
        if (std::optional<ShelfBook> kept = cache->FindBook(path, stamp)) {
            part.book = std::move(*kept);
            // The kept book supplies kind and root, so the reference is made without examining the
            // source here.
            part.reference = MakeReference(part.book.kind, OpenStoreOnFirstUse(path), part.book.root);
            part.kept = true;
            SortShelfPart(part);
            return part;
        }
    }
    const bool archive = path.empty() || path.back() != '/';
    std::shared_ptr<const Reference> reference =
        OpenReference(archive ? OpenArchiveStore(path) : OpenFolderStore(path));
    const bool listed = reference->HasPackages();
    part.book = BookOf(path, stamp, *reference, listed ? reference->PackageListBytes() : std::string(),
                       listed ? *reference->ClassEntries(true, {}) : std::vector<std::string>());
    // Checked before the store, so a source without entries throws and never reaches the cache.
    if (part.book.entries.empty())
        throw platform::FileError(path, "read", "Javadoc が見つかりません");
    part.reference = std::move(reference);
    if (cache)
        cache->StoreBook(part.book);
    SortShelfPart(part);
    return part;
}

// Builds the book from what the caller has already read; the one thing it may read itself is the
// start of index.html, for the label.
ShelfBook BookOf(const std::string& path, const SourceStamp& stamp, const Reference& reference,
                 std::string packageList, std::vector<std::string> entries) {
    ShelfBook book;
    book.path = path;
    book.stamp = stamp;
    book.packageList = std::move(packageList);
    book.entries = std::move(entries);
    book.hasPackages = true;
    book.kind = reference.Kind();
    book.root = reference.Root();
    const ArtifactVersion layout = LayoutOf(path);
    book.artifact = layout.artifact;
    book.version = layout.version;
    book.label = LabelOf(path, [&] {
        try {
            // The title stands near the top of a page, so its first 4096 bytes are asked for, not
            // the whole. A failure gives an empty page, hence no title, and LabelOf falls back to
            // the name.
            return reference.Files()->ReadRange(reference.Root() + "index.html", 0, 4096);
        } catch (const std::exception&) {
            return std::string();
        }
    });
    // Tabs and line ends would break the package list's lines, which carry the label.
    for (char& c : book.label)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return book;
}

} // namespace javadoc
