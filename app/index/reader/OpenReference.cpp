#include "app/index/reader/OpenReference.h"

#include "app/index/reader/FrameReference.h"
#include "app/index/reader/IndexPageReference.h"
#include "app/index/reader/LowerFrameReference.h"
#include "app/index/reader/SearchIndexReference.h"
#include "app/index/store/ZipEntry.h"
#include "platform/Files.h"
#include "util/ByteSearch.h"

#include <algorithm>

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

} // namespace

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
    // before are read by the frame-page reader where index.html is their frame set or nothing newer
    // is there; a tree with upper-case frame pages, or with none of the newer files, is read that
    // way too when its package-list is broken, since their frame pages still list the classes.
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
