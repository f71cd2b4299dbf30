#pragma once

#include "app/index/reader/ListedReference.h"

namespace javadoc {

// A reference whose only type list is type-search-index.js. Nothing there tells interfaces apart;
// exceptions are told by name.
class SearchIndexReference : public ListedReference {
public:
    using ListedReference::ListedReference;
    Generation Kind() const override { return Generation::SearchIndex; }

protected:
    std::vector<std::string> ReadAllEntries(const std::vector<PackageElement>& packages,
                                            const std::function<void()>& beside) const override;
};

} // namespace javadoc
