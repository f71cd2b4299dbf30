#pragma once

#include "app/index/reader/ListedReference.h"

namespace javadoc {

// Javadoc 11 and later: no frames. allclasses-index.html lists the types with their kinds (a table
// with a kind bit mask up to 15, tabs from 16), or allclasses.html lists them plainly; types that
// only the search index names (some nested types) join them from type-search-index.js.
class IndexPageReference : public ListedReference {
public:
    using ListedReference::ListedReference;
    Generation Kind() const override;

protected:
    std::vector<std::string> ReadAllEntries(const std::vector<PackageElement>& packages,
                                            const std::function<void()>& beside) const override;

private:
    mutable Generation kind_ = Generation::AllClassesList;
};

} // namespace javadoc
