/*
 * Compares two versions of a reference by identities that leave out module folders, so a class
 * that only moved to another module is not taken for a new one. ChangesBetween builds the full
 * list, grouped by package: classes first, then members, then what became deprecated, which relies
 * on the lookups of the first two. NewClassHrefs and NewMemberPlaces give just the additions, as
 * sets of places that begin with a part's number. Members are matched by MemberKey rather than by
 * raw anchor.
 */
#include "app/index/versions/VersionChanges.h"

#include "app/index/reader/ClassEntry.h"
#include "app/index/versions/VersionFamily.h"
#include "app/index/versions/VersionPage.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>
#include <unordered_map>

namespace javadoc {

namespace {

// A class's page without module folder → its href in the part.
using ClassPages = std::unordered_map<std::string, std::string>;

ClassPages ClassPagesOf(const ShelfBook& book) {
    ClassPages pages;
    pages.reserve(book.entries.size());
    for (const std::string& entry : book.entries) {
        const std::string_view href = EntryHref(entry);
        // emplace keeps the first href if two entries come down to the same page.
        pages.emplace(std::string(WithoutModuleFolder(href)), std::string(href));
    }
    return pages;
}

// "java/util/Map.html" gives "java.util"; a page without a slash gives an empty name.
std::string PackageOf(std::string_view page) {
    const std::size_t slash = page.rfind('/');
    std::string package(slash == std::string_view::npos ? std::string_view() : page.substr(0, slash));
    std::replace(package.begin(), package.end(), '/', '.');
    return package;
}

// "java/util/Map.Entry.html" gives "Map.Entry", so a nested class keeps its outer name.
std::string ClassName(std::string_view page) {
    const std::size_t slash = page.rfind('/');
    std::string_view name = slash == std::string_view::npos ? page : page.substr(slash + 1);
    if (name.size() > 5 && name.substr(name.size() - 5) == ".html")
        name.remove_suffix(5);
    return std::string(name);
}

// Member identities of one part: class page without module folder, "#", member key → row.
std::unordered_map<std::string, std::size_t> MemberKeys(const MemberTable& members) {
    std::unordered_map<std::string, std::size_t> keys;
    keys.reserve(members.Size());
    std::string key;
    for (std::size_t i = 0; i < members.Size(); ++i) {
        const std::string_view page = WithoutModuleFolder(members.Href(i));
        key.assign(page);
        key += '#';
        key += MemberKey(members.Anchor(i), page);
        // key is reused as a buffer, and emplace copies it. Of rows with the same identity the
        // first one stays.
        keys.emplace(key, i);
    }
    return keys;
}

// The place is the part's number, the book's root and the href; a class has no anchor, so the last
// field stays empty.
ChangedItem ClassItem(std::size_t part, const ShelfBook& book, const std::string& page,
                      const std::string& href) {
    return {ClassName(page), std::to_string(part) + "/" + book.root + href, {}};
}

// Expects a table whose hrefs are relative to the book's root, since number and root are put in
// front here. NewMemberPlaces reads a table whose hrefs already begin with the number.
ChangedItem MemberItem(std::size_t part, const ShelfBook& book, const MemberTable& members, std::size_t row) {
    const std::string_view href = members.Href(row);
    return {ClassName(WithoutModuleFolder(href)) + "." + std::string(members.Label(row)),
            std::to_string(part) + "/" + book.root + std::string(href), std::string(members.Anchor(row))};
}

bool ByName(const ChangedItem& a, const ChangedItem& b) {
    return a.name < b.name;
}

} // namespace

VersionChanges ChangesBetween(const Shelf& shelf, std::size_t older, std::size_t newer,
                              const MemberTable* olderMembers, const MemberTable* newerMembers,
                              const DeprecatedApi* olderDeprecated, const DeprecatedApi* newerDeprecated) {
    VersionChanges changes;
    changes.older = older;
    changes.newer = newer;
    const ShelfBook& oldBook = shelf.Part(older).book;
    const ShelfBook& newBook = shelf.Part(newer).book;
    const ClassPages oldClasses = ClassPagesOf(oldBook);
    const ClassPages newClasses = ClassPagesOf(newBook);
    // An ordered map, so the packages come out sorted by name. packageOf makes an entry at the
    // first change, which leaves unchanged packages out of the result.
    std::map<std::string, PackageChanges> packages;
    auto packageOf = [&](const std::string& page) -> PackageChanges& {
        PackageChanges& changed = packages[PackageOf(page)];
        changed.package = PackageOf(page);
        return changed;
    };
    for (const auto& [page, href] : newClasses)
        if (!oldClasses.count(page))
            packageOf(page).addedClasses.push_back(ClassItem(newer, newBook, page, href));
    for (const auto& [page, href] : oldClasses)
        if (!newClasses.count(page))
            packageOf(page).removedClasses.push_back(ClassItem(older, oldBook, page, href));

    // An empty table counts like a missing one: compared with it, every member of the other
    // version would look added or removed.
    changes.membersCompared =
        olderMembers && newerMembers && !olderMembers->Empty() && !newerMembers->Empty();
    // Declared outside the block because the deprecation pass reads them too. They stay empty when
    // members are not compared, and then no deprecated member is reported, only classes.
    std::unordered_map<std::string, std::size_t> oldKeys;
    std::unordered_map<std::string, std::size_t> newKeys;
    if (changes.membersCompared) {
        oldKeys = MemberKeys(*olderMembers);
        newKeys = MemberKeys(*newerMembers);
        // Members of a class that only one version has are told by the class.
        auto inBoth = [&](const std::string& key) {
            const std::string page = key.substr(0, key.find('#'));
            return oldClasses.count(page) && newClasses.count(page);
        };
        for (const auto& [key, row] : newKeys)
            if (!oldKeys.count(key) && inBoth(key))
                packageOf(key.substr(0, key.find('#')))
                    .addedMembers.push_back(MemberItem(newer, newBook, *newerMembers, row));
        for (const auto& [key, row] : oldKeys)
            if (!newKeys.count(key) && inBoth(key))
                packageOf(key.substr(0, key.find('#')))
                    .removedMembers.push_back(MemberItem(older, oldBook, *olderMembers, row));
    }
    if (newerDeprecated) {
        // Keeps what is deprecated in the newer version but not in the older one. Without an older
        // set nothing is skipped here, so everything deprecated in the newer version counts as
        // newly deprecated.
        for (const std::string& key : *newerDeprecated) {
            if (olderDeprecated && olderDeprecated->count(key))
                continue;
            // A class identity has no "#"; hash is then npos and substr returns the whole key as
            // the page.
            const std::size_t hash = key.find('#');
            const std::string page = key.substr(0, hash);
            const auto newClass = newClasses.find(page);
            if (newClass == newClasses.end() || !oldClasses.count(page))
                continue; // an added class is told as added
            if (hash == std::string::npos) {
                packageOf(page).deprecated.push_back(ClassItem(newer, newBook, page, newClass->second));
                continue;
            }
            // The member must exist in both versions; one that arrived already deprecated is told
            // as added only.
            const auto member = newKeys.find(key);
            if (member != newKeys.end() && oldKeys.count(key))
                packageOf(page).deprecated.push_back(
                    MemberItem(newer, newBook, *newerMembers, member->second));
        }
    }
    // The items were gathered from hash tables, whose order is arbitrary, so each list is sorted
    // before it is handed over.
    for (auto& [name, changed] : packages) {
        for (auto* items : {&changed.addedClasses, &changed.removedClasses, &changed.addedMembers,
                            &changed.removedMembers, &changed.deprecated})
            std::sort(items->begin(), items->end(), ByName);
        changes.packages.push_back(std::move(changed));
    }
    return changes;
}

// Walks the newer version's entries and keeps those whose page the older one lacks. The result is
// the part's number, "/" and the entry's href, such as "2/java/lang/Record.html" for part 2,
// without the book's root that ClassItem adds.
std::unordered_set<std::string> NewClassHrefs(const Shelf& shelf, std::size_t older, std::size_t newer) {
    const ClassPages oldClasses = ClassPagesOf(shelf.Part(older).book);
    std::unordered_set<std::string> added;
    const std::string prefix = std::to_string(newer) + "/";
    for (const std::string& entry : shelf.Part(newer).book.entries) {
        const std::string_view href = EntryHref(entry);
        if (!oldClasses.count(std::string(WithoutModuleFolder(href))))
            added.insert(prefix + std::string(href));
    }
    return added;
}

// Takes one table that covers all parts, sorts its rows by part and compares each part with the
// version before it.
std::unordered_set<std::string> NewMemberPlaces(const Shelf& shelf, const MemberTable& members) {
    // The rows of each part, and each row's href without its part's number.
    std::vector<std::vector<std::uint32_t>> rows(shelf.PartCount());
    std::vector<std::string_view> hrefs(members.Size());
    for (std::size_t i = 0; i < members.Size(); ++i) {
        const std::string_view href = members.Href(i);
        std::size_t part = 0;
        const auto [end, error] = std::from_chars(href.data(), href.data() + href.size(), part);
        // For "12/java/lang/Thread.html" from_chars reads 12 and stops at the slash. The end must
        // be tested before *end is read. A row without a usable number is left out of rows, so its
        // empty entry in hrefs is never looked at.
        if (error != std::errc() || end == href.data() + href.size() || *end != '/' || part >= rows.size())
            continue;
        rows[part].push_back(std::uint32_t(i));
        hrefs[i] = href.substr(std::size_t(end - href.data()) + 1);
    }
    std::unordered_set<std::string> added;
    std::unordered_set<std::string> olderKeys;
    std::string key;
    // Returns a reference to the shared buffer, which the next call overwrites; callers must copy
    // or use it at once, as insert and count do.
    auto keyOf = [&](std::size_t row) -> const std::string& {
        const std::string_view page = WithoutModuleFolder(hrefs[row]);
        key.assign(page);
        key += '#';
        key += MemberKey(members.Anchor(row), page);
        return key;
    };
    for (std::size_t part = 0; part < rows.size(); ++part) {
        const std::size_t older = OlderVersion(shelf, part);
        // The test for -1, meaning no older version, must come before rows[older] is indexed. If
        // the older part has no rows, the part is skipped, or all its members would pass for new.
        if (older == std::size_t(-1) || rows[older].empty() || rows[part].empty())
            continue;
        olderKeys.clear();
        for (const std::uint32_t row : rows[older])
            olderKeys.insert(keyOf(row));
        // Compared by MemberKey but stored with the full href and the raw anchor, so a place can
        // be looked up just as the table spells it.
        for (const std::uint32_t row : rows[part])
            if (!olderKeys.count(keyOf(row)))
                added.insert(std::string(members.Href(row)) + "#" + std::string(members.Anchor(row)));
    }
    return added;
}

} // namespace javadoc
