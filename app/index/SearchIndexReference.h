#pragma once

#include "ListedReference.h"

namespace javadoc {

// A reference whose only type list is type-search-index.js. Nothing there tells interfaces apart;
// exceptions are told by name.
class SearchIndexReference : public ListedReference {
public:
    using ListedReference::ListedReference;
    Generation Kind() const override { return Generation::SearchIndex; }

protected:
    std::vector<std::string> ReadAllEntries(const std::vector<PackageElement>& packages) const override;
};

// The links of a type search index, in its order: href from "u"/"url" or from module, package and
// name; nothing about the kind but the name.
std::vector<TypeLink> ReadTypeSearchLinks(std::string_view bytes,
                                          const std::vector<PackageElement>& packages);

} // namespace javadoc
