#include "Reference.h"

#include "ByteSearch.h"
#include "FrameReference.h"
#include "IndexPageReference.h"
#include "LowerFrameReference.h"
#include "SearchIndexReference.h"
#include "platform/Files.h"

#include <cstdio>
#include <fstream>

namespace javadoc {

namespace {

// The files any javadoc generation lists its types or packages in.
const char* const kIndexFiles[] = {"package-list",    "element-list",          "allclasses-frame.html",
                                   "allclasses.html", "allclasses-index.html", "type-search-index.js"};

bool HoldsIndex(const std::string& folder) {
    for (const char* file : kIndexFiles)
        if (platform::FileExists(folder + file))
            return true;
    return false;
}

// True when the file holds needle; read in blocks, so that a big file is read only up to the first
// hit. A file that cannot be read counts as holding it: the reading it leads to reports the error.
bool FileHolds(const std::string& path, std::string_view needle) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;
    std::string block(1 << 16, '\0');
    std::string carry;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0)
            break;
        carry.append(block.data(), got);
        if (FindBytes(carry, needle) != std::string_view::npos)
            return true;
        carry.erase(0, carry.size() - std::min(carry.size(), needle.size() - 1));
    }
    return in.eof() ? false : true;
}

} // namespace

Reference::Reference(std::string manualPath, std::string root)
    : manual_(std::move(manualPath)), root_(std::move(root)) {}

std::string Reference::PagePath(bool allClasses, const std::string& package, const std::string& href) const {
    return allClasses ? root_ + href : root_ + PackageFolder(package) + "/" + href;
}

std::unique_ptr<Reference> OpenReference(const std::string& manualPath) {
    // The Javadoc root: api/ in the manual folder, or the manual folder itself (an apidocs/ folder,
    // an unpacked -javadoc.jar).
    std::string root = "api/";
    if (!HoldsIndex(manualPath + root) && HoldsIndex(manualPath))
        root.clear();
    const std::string base = manualPath + root;
    auto exists = [&](const char* file) { return platform::FileExists(base + file); };

    // Folders are often mixed, newer output written over older files: the newest generation whose
    // files are there wins. The frame pages of javadoc 1.6 and before are read as they always were.
    // A tree with upper-case frame pages, or with none of the newer files, is read that way too when
    // its package-list is broken, as it always was.
    const bool frames = exists("allclasses-frame.html");
    const bool index = exists("allclasses-index.html");
    const bool newer =
        index || exists("allclasses.html") || exists("element-list") || exists("type-search-index.js");
    const bool upperCaseFrames = frames && FileHolds(base + "allclasses-frame.html", "<A");
    if ((exists("package-list") && upperCaseFrames) || (!newer && (!frames || upperCaseFrames)))
        return std::make_unique<FrameReference>(manualPath, root);
    if (frames &&
        (!index || (exists("index.html") && FileHolds(base + "index.html", "allclasses-frame.html"))))
        return std::make_unique<LowerFrameReference>(manualPath, root);
    if (index || exists("allclasses.html"))
        return std::make_unique<IndexPageReference>(manualPath, root);
    if (exists("type-search-index.js"))
        return std::make_unique<SearchIndexReference>(manualPath, root);
    return std::make_unique<FrameReference>(manualPath, root);
}

} // namespace javadoc
