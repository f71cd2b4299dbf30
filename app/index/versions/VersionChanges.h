#pragma once

#include "app/index/reader/MemberTable.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/versions/DeprecatedApi.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

// What changed between two versions of a library on a shelf: classes and members added and removed,
// by package. Plain bytes, no GUI class.
namespace javadoc {

struct ChangedItem {
    std::string name;     // "Database", or "Database.findAll(Class, SqlQuery)" for a member
    std::string pagePath; // its page in the version that has it, as the shelf names pages
    std::string anchor;   // the member's anchor there; "" for a class
};

struct PackageChanges {
    std::string package;
    std::vector<ChangedItem> addedClasses;
    std::vector<ChangedItem> removedClasses;
    std::vector<ChangedItem> addedMembers;   // of classes in both versions
    std::vector<ChangedItem> removedMembers; // of classes in both versions
    std::vector<ChangedItem> deprecated;     // classes and members of both, deprecated in the newer only
};

struct VersionChanges {
    std::size_t older = 0;
    std::size_t newer = 0;
    // Members were compared: both versions have a member index. Otherwise classes only.
    bool membersCompared = false;
    std::vector<PackageChanges> packages; // by package name, only those with a change
};

// The changes from part older to part newer of the shelf. Members are each part's own (hrefs
// relative to its Javadoc root); null, or an empty table, where the part has no member index.
// Classes and members are compared whatever generation wrote them: module folders and anchor forms
// do not count. The deprecated API of each (null where not known) gives what the newer deprecated.
VersionChanges ChangesBetween(const Shelf& shelf, std::size_t older, std::size_t newer,
                              const MemberTable* olderMembers, const MemberTable* newerMembers,
                              const DeprecatedApi* olderDeprecated = nullptr,
                              const DeprecatedApi* newerDeprecated = nullptr);

// The classes of newer that older does not have, as the shelf's hrefs of all classes ("3/org/x/Y.html"):
// the entries a list marks as new.
std::unordered_set<std::string> NewClassHrefs(const Shelf& shelf, std::size_t older, std::size_t newer);

// The members of a shelf's members table (hrefs under their part's number) that are new in their
// version, as "3/org/x/Y.html#anchor": those the version before it lacks, where that version's
// members are in the table too.
std::unordered_set<std::string> NewMemberPlaces(const Shelf& shelf, const MemberTable& members);

} // namespace javadoc
