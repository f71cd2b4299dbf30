#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace javadoc {

// Reading the index files of the newer javadoc generations: plain bytes, no GUI class. Every reader
// takes whatever it can read from broken or cut-off markup and never reads outside the bytes.

// One line of element-list or package-list: a package and the module named by the last "module:"
// line before it ("" when there is none).
struct PackageElement {
    std::string name;
    std::string module;
};

// The packages of an element-list or package-list in file order; module lines and empty lines are
// not packages.
std::vector<PackageElement> ReadPackageElements(std::string_view bytes);

// The line javadoc writes into element-list for the types of the default package.
bool IsUnnamedPackage(std::string_view name);

// A package's folder below the Javadoc root: the name with "." turned into "/", after the module's
// folder when module is not empty; "" (the root itself) for the unnamed package.
std::string PackagePath(const std::string& name, const std::string& module = {});

// A file in a folder below the Javadoc root; the folder "" is the root.
inline std::string FolderFile(const std::string& folder, const std::string& file) {
    return folder.empty() ? file : folder + "/" + file;
}

// The packages that a page links the summary or frame page of (allpackages-index.html,
// overview-frame.html), in page order: the link's text is the name where the page lies in the name's
// folder, and a folder before that is its module; a link to the root's own package page stands for
// the unnamed package. For trees that have no package list.
std::vector<PackageElement> ReadPackageLinks(std::string_view bytes);

// The packages of a package-search-index.js, with their modules where it names them.
std::vector<PackageElement> ReadPackageSearchIndex(std::string_view bytes);

// One type link of an index page.
struct TypeLink {
    std::string href;
    bool interface = false; // the title says interface or annotation, or the link text is marked so
    bool exceptionName =
        false;              // the text after the href holds "Exception": the kind where nothing else tells
    char structureKind = 0; // 'i', 'e' or 'c' where the page's structure tells the kind, else 0
};

// The kind letter of a link: its structure's word where there is one, else interface by title or
// markup, else exception by name, else class.
char KindLetter(const TypeLink& link);

// Every anchor with an href, in order (lower-case frame pages, allclasses.html).
std::vector<TypeLink> ReadAnchors(std::string_view bytes);

// The hrefs listed under the "Exceptions" and "Errors" headings of a lower-case package frame.
std::vector<std::string> ReadExceptionSections(std::string_view bytes);

// allclasses-index.html of javadoc 11 to 15: the rows of the table, kinds from its "var data" table.
std::vector<TypeLink> ReadIndexTable(std::string_view bytes);

// allclasses-index.html of javadoc 16 and later: the first cells of the table, kinds from the label of
// the tab each row belongs to.
std::vector<TypeLink> ReadIndexTabs(std::string_view bytes);

// The class entries of ReadIndexTabs's links (EntryOf each, in order), made without reading the rest
// of a link where its tab tells its kind: the way to read a big index page.
std::vector<std::string> ReadIndexTabEntries(std::string_view bytes);

// Appends the UTF-8 bytes of a code point (JSON and HTML escapes); nothing for 0 or past U+10FFFF.
void AppendUtf8(std::string& out, std::uint32_t code);

// One object of a search index script (type-, member-, package-search-index.js): the string fields
// that javadoc writes. "url" and "u" both land in u.
struct SearchItem {
    std::string_view p, c, l, u, m;
};

// Calls visit for every object of the first array in a search index script, in order. Escaped
// strings are unescaped into scratch storage that lives until visit returns.
void ReadSearchIndex(std::string_view bytes, const std::function<void(const SearchItem&)>& visit);

// The links of a type search index, in its order: href from "u"/"url" or from module, package and
// name; nothing about the kind but the name. Only links whose href wanted accepts are kept.
std::vector<TypeLink> ReadTypeSearchLinks(std::string_view bytes, const std::vector<PackageElement>& packages,
                                          const std::function<bool(std::string_view href)>& wanted = {});

} // namespace javadoc
