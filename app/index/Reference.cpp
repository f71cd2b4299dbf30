#include "Reference.h"

#include "ByteSearch.h"
#include "FrameReference.h"
#include "IndexLimits.h"
#include "IndexPageReference.h"
#include "JavadocScan.h"
#include "LowerFrameReference.h"
#include "SearchIndexReference.h"
#include "ZipEntry.h"
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace javadoc {

namespace {

// The files any javadoc generation lists its types or packages in.
const char* const kIndexFiles[] = {"package-list",    "element-list",          "allclasses-frame.html",
                                   "allclasses.html", "allclasses-index.html", "type-search-index.js",
                                   "element-list.gz", "package-list.gz"};

} // namespace

bool IsIndexFileName(std::string_view name) {
    for (const char* file : kIndexFiles)
        if (name == file)
            return true;
    return false;
}

namespace {

bool HoldsIndex(const FileStore& files, const std::string& folder) {
    for (const char* file : kIndexFiles)
        if (files.Exists(folder + file))
            return true;
    return false;
}

// True when the file holds needle; read in blocks, so that a big file is read only up to the first
// hit. A file that cannot be read counts as holding it: the reading it leads to reports the error.
bool FileHolds(const FileStore& files, const std::string& path, std::string_view needle) {
    try {
        const std::unique_ptr<FileReader> in = files.Open(path);
        if (!in)
            return true;
        std::string block(1 << 16, '\0');
        std::string carry;
        while (const std::size_t got = in->Read(block.data(), block.size())) {
            carry.append(block.data(), got);
            if (FindBytes(carry, needle) != std::string_view::npos)
                return true;
            carry.erase(0, carry.size() - std::min(carry.size(), needle.size() - 1));
        }
        return false;
    } catch (const platform::FileError&) {
        return true;
    }
}

// The first bytes of a file, or "" when it cannot be read.
std::string FileStart(const FileStore& files, const std::string& path, std::size_t size) {
    try {
        return files.ReadRange(path, 0, size);
    } catch (const platform::FileError&) {
        return {};
    }
}

// javadoc 9 wrote HTML 4 pages whose anchors its search script spells its own way; 10 and later
// write HTML5 pages whose anchors are the signatures themselves.
AnchorStyle AnchorStyleOf(const FileStore& files, const std::string& base) {
    std::string start = FileStart(files, base + "index.html", 256);
    if (start.empty())
        return AnchorStyle::Html5;
    for (char& c : start)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    const bool html4 = FindBytes(start, "<!DOCTYPE HTML PUBLIC") != std::string_view::npos;
    return html4 ? AnchorStyle::Html4 : AnchorStyle::Html5;
}

} // namespace

Reference::Reference(std::shared_ptr<const FileStore> files, std::string root)
    : files_(std::move(files)), root_(std::move(root)) {}

std::optional<std::string> Reference::ReadListFile(const std::string& name) const {
    const std::string path = Path(name);
    if (files_->Exists(path))
        return ReadIndexFile(path);
    if (files_->Exists(path + ".gz")) {
        std::string list = Gunzip(ReadIndexFile(path + ".gz"), static_cast<std::size_t>(kMaxIndexFile));
        if (list.size() >= kMaxIndexFile)
            NoteProblem(files_->Describe(path + ".gz") + ": 展開して " + Megabytes(kMaxIndexFile) +
                        " を超えるので、そこまでを読みました");
        return list;
    }
    return std::nullopt;
}

std::string Reference::ReadIndexFile(const std::string& path) const {
    const std::unique_ptr<FileReader> reader = files_->Open(path);
    if (!reader)
        throw platform::FileError(files_->Describe(path), "open", ENOENT);
    // Grown as the data comes, never beyond the bound: the declared size may be a lie.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(reader->Size(), kMaxIndexFile)));
    char block[1 << 16];
    for (;;) {
        const std::size_t room = static_cast<std::size_t>(
            std::min<std::uint64_t>(sizeof block, kMaxIndexFile + 1 - bytes.size()));
        const std::size_t got = reader->Read(block, room);
        if (got == 0)
            break;
        bytes.append(block, got);
        if (bytes.size() > kMaxIndexFile) {
            bytes.resize(static_cast<std::size_t>(kMaxIndexFile));
            NoteProblem(files_->Describe(path) + ": " + Megabytes(std::max<std::uint64_t>(reader->Size(), kMaxIndexFile + 1)) +
                        " あり、索引ファイルに読む上限 " + Megabytes(kMaxIndexFile) + " までを読みました");
            break;
        }
    }
    return bytes;
}

std::string Reference::ReadOptionalIndexFile(const std::string& path) const {
    try {
        return ReadIndexFile(path);
    } catch (const platform::FileError& e) {
        NoteProblem(std::string(e.what()) + " (このファイルを除いて読みました)");
        return {};
    }
}

void Reference::NoteProblem(const std::string& problem) const {
    const std::lock_guard<std::mutex> lock(problemsMutex_);
    if (std::find(problems_.begin(), problems_.end(), problem) == problems_.end())
        problems_.push_back(problem);
}

std::string Reference::Problems() const {
    std::string text = files_->Problems();
    const std::lock_guard<std::mutex> lock(problemsMutex_);
    for (const std::string& problem : problems_) {
        if (!text.empty())
            text += '\n';
        text += problem;
    }
    return text;
}

std::string Reference::PagePath(bool allClasses, const std::string& package, const std::string& href) const {
    return allClasses ? root_ + href : root_ + PackageFolder(package) + "/" + href;
}

Reference::PageLocation Reference::PageAt(const std::string& pagePath) const {
    return {files_->Location(), files_->IsArchive(), pagePath};
}

std::string Reference::SourceLabel(std::string_view) const {
    return {};
}

std::vector<MemberEntry> Reference::MemberEntries() const {
    return Members().Entries();
}

MemberTable Reference::Members() const {
    MemberTable members;
    const FileStore& files = *files_;
    const std::string& base = root_;
    // javadoc 9 to 15 wrote the search index twice, as a script and zipped; the zip is read where
    // the script is missing, and the index pages where neither can be read.
    const bool script = files.Exists(base + "member-search-index.js");
    std::string bytes;
    if (script)
        bytes = ReadIndexFile(base + "member-search-index.js");
    else if (files.Exists(base + "member-search-index.zip"))
        bytes = ZipEntry(ReadIndexFile(base + "member-search-index.zip"), "member-search-index.json",
                         static_cast<std::size_t>(kMaxIndexFile));
    if (script || !bytes.empty()) {
        // Module trees keep a package's pages in the module's folder where javadoc wrote one.
        std::optional<std::string> list = ReadListFile("element-list");
        if (!list)
            list = ReadListFile("package-list");
        std::unordered_map<std::string, std::string> modules;
        for (const PackageElement& package : ReadPackageElements(list.value_or(std::string())))
            if (!package.module.empty())
                modules.emplace(package.name, package.module);
        auto folderOf = [&](std::string_view package, std::string_view module) {
            const std::string name(package);
            std::string inModule = module.empty() ? std::string() : std::string(module);
            if (inModule.empty()) {
                const auto found = modules.find(name);
                if (found != modules.end())
                    inModule = found->second;
            }
            if (!inModule.empty()) {
                std::string folder = PackagePath(name, inModule);
                if (files.Exists(base + folder + "/package-summary.html"))
                    return folder;
            }
            return PackagePath(name);
        };
        std::vector<std::size_t> open;
        ReadSearchIndexMembers(bytes, AnchorStyleOf(files, base), folderOf, members, &open);
        // Members named like their type that the index leaves open: each type's page tells by its
        // anchors whether they are constructors or methods.
        std::map<std::string, std::vector<std::size_t>> openByPage;
        for (std::size_t at : open)
            openByPage[std::string(members.Href(at))].push_back(at);
        for (const auto& [href, positions] : openByPage) {
            const std::string page = base + href;
            if (files.Exists(page))
                SettleByPage(ReadOptionalIndexFile(page), members, positions);
        }
        members.ShrinkToFit();
        return members;
    }
    if (files.Exists(base + "index-all.html")) {
        ReadIndexPageMembers(ReadIndexFile(base + "index-all.html"), false, members);
        members.ShrinkToFit();
        return members;
    }
    // A split index: index-files/index-1.html, index-2.html, … in letter order.
    for (int page = 1;; ++page) {
        const std::string path = base + "index-files/index-" + std::to_string(page) + ".html";
        if (!files.Exists(path))
            break;
        ReadIndexPageMembers(ReadIndexFile(path), true, members);
    }
    members.ShrinkToFit();
    return members;
}

namespace {

// The Javadoc root of an archive: its top (a -javadoc.jar), docs/api/ (the JDK's documentation zip),
// api/, or else the shallowest folder, first by name, that holds index files.
std::string ArchiveRoot(const FileStore& files) {
    for (const char* root : {"", "docs/api/", "api/"})
        if (HoldsIndex(files, root))
            return root;
    std::vector<std::string> level{""};
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
        std::vector<std::string> next;
        for (const std::string& folder : level)
            for (const std::string& name : files.List(folder))
                if (!name.empty() && name.back() == '/') {
                    if (HoldsIndex(files, folder + name))
                        return folder + name;
                    next.push_back(folder + name);
                }
        level = std::move(next);
    }
    return {};
}

} // namespace

bool IsArchiveManual(const std::string& manualPath) {
    return !manualPath.empty() && manualPath.back() != '/' && IsArchiveName(manualPath) &&
           platform::FileExists(manualPath);
}

std::unique_ptr<Reference> OpenReference(const std::string& manualPath) {
    if (IsArchiveManual(manualPath))
        return OpenReference(OpenArchiveStore(manualPath));
    return OpenReference(OpenFolderStore(manualPath));
}

std::optional<std::string> FolderRoot(const std::string& folder) {
    const std::shared_ptr<FileStore> store = OpenFolderStore(folder);
    for (const char* root : {"api/", ""})
        if (HoldsIndex(*store, root))
            return std::string(root);
    return std::nullopt;
}

std::unique_ptr<Reference> MakeReference(Reference::Generation kind, std::shared_ptr<const FileStore> files,
                                         std::string root) {
    switch (kind) {
    case Reference::Generation::UpperCaseFrames:
        return std::make_unique<FrameReference>(std::move(files), std::move(root));
    case Reference::Generation::LowerCaseFrames:
        return std::make_unique<LowerFrameReference>(std::move(files), std::move(root));
    case Reference::Generation::SearchIndex:
        return std::make_unique<SearchIndexReference>(std::move(files), std::move(root));
    default:
        return std::make_unique<IndexPageReference>(std::move(files), std::move(root));
    }
}

std::unique_ptr<Reference> OpenReference(std::shared_ptr<const FileStore> files) {
    const FileStore& store = *files;
    // The Javadoc root of a folder: api/ in it, or the folder itself (an apidocs/ folder, an
    // unpacked -javadoc.jar).
    std::string root;
    if (store.IsArchive()) {
        root = ArchiveRoot(store);
    } else {
        root = "api/";
        if (!HoldsIndex(store, root) && HoldsIndex(store, ""))
            root.clear();
    }
    const std::string base = root;
    auto exists = [&](const char* file) { return store.Exists(base + file); };

    // Folders are often mixed, newer output written over older files: the generation that wrote
    // index.html wins, else the newest whose files are there. The frame pages of javadoc 1.6 and
    // before are read as they always were where index.html is their frame set or nothing newer is
    // there; a tree with upper-case frame pages, or with none of the newer files, is read that way
    // too when its package-list is broken, as it always was.
    const bool frames = exists("allclasses-frame.html");
    const bool index = exists("allclasses-index.html");
    const bool newer = index || exists("allclasses.html") || exists("element-list") ||
                       exists("element-list.gz") || exists("type-search-index.js");
    const bool upperCaseFrames = frames && FileHolds(store, base + "allclasses-frame.html", "<A");
    // Asked only where it decides, and once: reads index.html up to the name.
    std::optional<bool> frameSet;
    auto frameSetIndex = [&] {
        if (!frameSet)
            frameSet = exists("index.html") && FileHolds(store, base + "index.html", "allclasses-frame.html");
        return *frameSet;
    };
    if ((upperCaseFrames && (exists("package-list") || exists("package-list.gz")) &&
         (!newer || frameSetIndex())) ||
        (!newer && (!frames || upperCaseFrames)))
        return std::make_unique<FrameReference>(std::move(files), root);
    if (frames && (!index || frameSetIndex()))
        return std::make_unique<LowerFrameReference>(std::move(files), root);
    if (index || exists("allclasses.html"))
        return std::make_unique<IndexPageReference>(std::move(files), root);
    if (exists("type-search-index.js"))
        return std::make_unique<SearchIndexReference>(std::move(files), root);
    return std::make_unique<FrameReference>(std::move(files), root);
}

} // namespace javadoc
