/*
 * Serves a Javadoc made of frame pages: a dotted package name becomes a folder, the folder a page
 * path, and that page's bytes the class entries.
 */
#include "app/index/reader/FrameReference.h"

#include "app/index/reader/ClassEntry.h"
#include "platform/Files.h"

#include <algorithm>

namespace javadoc {

FrameReference::FrameReference(std::shared_ptr<const FileStore> files, std::string root)
    : Reference(std::move(files), std::move(root)) {}

bool FrameReference::HasPackages() const {
    return Files()->Exists(Path("package-list")) || Files()->Exists(Path("package-list.gz"));
}

std::string FrameReference::PackageListBytes() const {
    // No value becomes an empty string, so callers cannot tell a missing list from an empty one.
    return ReadListFile("package-list").value_or(std::string());
}

std::string FrameReference::PackageFolder(const std::string& package) const {
    std::string folder = package;
    std::replace(folder.begin(), folder.end(), '.', '/');
    return folder;
}

Reference::Entries FrameReference::ClassEntries(bool allClasses, const std::string& package) const {
    std::string page = Path("allclasses-frame.html");
    // Without allclasses-frame.html even a request for all classes falls back to the one package's
    // page: java.util gives java/util/package-frame.html.
    if (!allClasses || !Files()->Exists(page))
        page = Path(PackageFolder(package) + "/package-frame.html");
    // A page that does not exist gives an empty list, not a null pointer.
    return std::make_shared<const std::vector<std::string>>(
        Files()->Exists(page) ? ReadClassEntries(ReadIndexFile(page)) : std::vector<std::string>());
}

} // namespace javadoc
