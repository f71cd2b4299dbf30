#pragma once

#include "app/index/reader/ListedReference.h"

namespace javadoc {

// Javadoc 1.7 to 10: lower-case frame pages. The all-classes frame gives the types and marks the
// interfaces; each package's frame tells its exceptions and errors by its section headings.
class LowerFrameReference : public ListedReference {
public:
    using ListedReference::ListedReference;
    Generation Kind() const override { return Generation::LowerCaseFrames; }

protected:
    std::vector<std::string> ReadAllEntries(const std::vector<PackageElement>& packages,
                                            const std::function<void()>& beside) const override;
};

} // namespace javadoc
