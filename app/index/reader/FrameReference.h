#pragma once

#include "app/index/reader/Reference.h"

namespace javadoc {

// Javadoc up to 1.6: package-list, allclasses-frame.html and one package-frame.html per package,
// each anchor line cut into a class entry. Where only package-list.gz is there (Debian compresses
// it), it stands in for package-list.
class FrameReference : public Reference {
public:
    FrameReference(std::shared_ptr<const FileStore> files, std::string root);

    Generation Kind() const override { return Generation::UpperCaseFrames; }
    bool HasPackages() const override;
    std::string PackageListBytes() const override;
    std::string PackageFolder(const std::string& package) const override;
    Entries ClassEntries(bool allClasses, const std::string& package) const override;
};

} // namespace javadoc
