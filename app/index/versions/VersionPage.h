#pragma once

#include "app/index/reader/MemberTable.h"
#include "app/index/shelf/Shelf.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The same page in another version of a library: pages and member anchors compared across the
// Javadoc generations that wrote them. Plain bytes, no GUI class.
namespace javadoc {

// An href without the module folder in front of its package folders ("java.base/java/util/Map.html"
// gives "java/util/Map.html"). A package folder never holds a ".", a module's name mostly does.
std::string_view WithoutModuleFolder(std::string_view href);

// A member's identity whatever generation wrote its anchor: "name(type,type)" with arrays as "[]",
// "<init>(…)" for a constructor, the bare name for a field. typePage is the href of the type's page
// (a constructor's older anchors carry the type's name). "m-int:A-", "m(int[])", "m(int [])" and
// "m%28int%5B%5D%29" all give "m(int[])".
std::string MemberKey(std::string_view anchor, std::string_view typePage);

// The anchor a generation writes for a member key, where no member index of that reference says.
std::string AnchorOfKey(const std::string& key, std::string_view typePage, Reference::Generation generation);

// A page of one part of a shelf: the part and the page's path in its folder or archive.
struct PartPage {
    std::size_t part = 0;
    std::string path;
};
// The part a page shown from a folder or an archive belongs to: file is the page's full path (an
// archive's pages: the archive's path, and entry the page's path in it).
std::optional<PartPage> LocatePage(const Shelf& shelf, std::string_view file, std::string_view entry);

// Where a page of one version is in another.
struct VersionPage {
    enum class Found {
        Same,    // the same page (and member where one was asked for)
        Package, // the class is not there: its package's page
        Top,     // neither the class nor its package: the top page
    };
    Found found = Found::Same;
    std::string pagePath; // the shelf's page path ("3/api/org/x/Y.html")
    std::string anchor;   // as the other version writes it; "" for none
    std::string missing;  // the class (or package) that is not there, as a user names it
};

// The page of the other version (to) for a page of part from (its path in the part's files) and
// anchor. toMembers, where given, are the members of part to (hrefs its own) and say how it writes
// the anchor; otherwise its generation does.
VersionPage PageInVersion(const Shelf& shelf, const PartPage& from, std::string_view anchor, std::size_t to,
                          const MemberTable* toMembers);

} // namespace javadoc
