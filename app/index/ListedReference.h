#pragma once

#include "JavadocScan.h"
#include "Reference.h"

#include <unordered_map>

namespace javadoc {

// What the newer generations share: the packages of element-list (or package-list), the entries of
// all classes read once from the generation's own index page, and a package's entries taken from
// them by folder. Files are read on first use; a file that exists but cannot be read raises
// platform::FileError, a missing one gives nothing.
class ListedReference : public Reference {
public:
    using Reference::Reference;
    bool HasPackages() const override { return true; }
    std::string PackageListBytes() const override;
    std::string PackageFolder(const std::string& package) const override;
    std::vector<std::string> ClassEntries(bool allClasses, const std::string& package) const override;

protected:
    // The entries of all classes, hrefs relative to the Javadoc root, in the reference's own order.
    virtual std::vector<std::string> ReadAllEntries(const std::vector<PackageElement>& packages) const = 0;

    // The bytes of a file of the Javadoc root, or "" when it does not exist.
    std::string ReadIfExists(const std::string& relative) const;

private:
    void Load() const;

    mutable bool loaded_ = false;
    mutable std::vector<PackageElement> packages_;
    mutable std::vector<std::string> entries_;
    mutable std::unordered_map<std::string, std::string> folders_; // package → folder, where it has a module
};

// The entry of a link: href, "|", kind letter.
std::string EntryOf(const TypeLink& link);

// The href of an entry: its text before the first "|".
std::string_view EntryHref(const std::string& entry);

} // namespace javadoc
