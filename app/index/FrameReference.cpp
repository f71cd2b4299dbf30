/*
 * Answers from the files of a frame-style reference, which are read again on each call: the
 * package names from package-list, the class entries from a frame page.
 */
#include "FrameReference.h"

#include "ClassIndex.h"
#include "platform/Files.h"

#include <algorithm>

namespace javadoc {

FrameReference::FrameReference(std::string manualPath, std::string root)
    : Reference(std::move(manualPath), std::move(root)) {}

bool FrameReference::HasPackages() const {
    return platform::FileExists(Path("package-list"));
}

std::string FrameReference::PackageListBytes() const {
    return platform::ReadFileBytes(Path("package-list"));
}

std::string FrameReference::PackageFolder(const std::string& package) const {
    std::string folder = package;
    // "java.util" becomes "java/util".
    std::replace(folder.begin(), folder.end(), '.', '/');
    return folder;
}

std::vector<std::string> FrameReference::ClassEntries(bool allClasses, const std::string& package) const {
    std::string page = Path("allclasses-frame.html");
    // Without an all-classes page, even a request for all classes gets the package's own page.
    if (!allClasses || !platform::FileExists(page))
        page = Path(PackageFolder(package) + "/package-frame.html");
    // A missing page gives an empty list; LoadClassEntries would throw platform::FileError.
    if (!platform::FileExists(page))
        return {};
    return LoadClassEntries(page);
}

} // namespace javadoc
