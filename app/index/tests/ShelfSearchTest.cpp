// The member search over a shelf's members: the lookup and a package's filter see every part.
#include "app/index/search/MemberFilter.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/shelf/ShelfWalk.h"
#include "testsupport/ShelfMaker.h"
#include "testsupport/TestSupport.h"
#include "util/Lines.h"

#include <gtest/gtest.h>

#include <map>

using namespace javadoc;
using testsupport::TempDir;

namespace {

// Reads the parts one by one as FindShelfReferences reports their paths, then adds them to an
// empty shelf in a single With call.
std::shared_ptr<const Shelf> ReadShelf(const std::string& folder) {
    std::vector<ShelfPart> parts;
    std::vector<std::string> problems;
    FindShelfReferences(
        folder, [&](const std::string& path) { parts.push_back(ReadShelfPart(path, nullptr)); }, problems);
    return std::make_shared<Shelf>(folder)->With(std::move(parts));
}

} // namespace

TEST(ShelfMemberSearch, LookupFindsNewestVersionFirstAndAPackageFilterKeepsItsPart) {
    TempDir dir;
    testsupport::MakeMavenShelf(dir.path());
    const std::shared_ptr<const Shelf> shelf = ReadShelf(dir.path());
    const std::vector<MemberEntry> members = shelf->MemberEntries();
    // Members per source label; the count for one label is the row count expected at the end.
    std::map<std::string, int> byLabel;
    for (const MemberEntry& member : members)
        ++byLabel[shelf->SourceLabel(member.href)];
    // With a single label, the newest-first checks below would pass whatever the order.
    ASSERT_EQ(byLabel.size(), 2u);

    // "Database#findAll" finds it in the newest version first, whichever part was read first; a
    // reference's own line keeps its members only.
    const int found = FindMemberByName(members, "Database#findAll");
    // Stops the test before a negative result is cast to std::size_t and becomes a huge index.
    ASSERT_GE(found, 0);
    EXPECT_EQ(shelf->SourceLabel(members[static_cast<std::size_t>(found)].href), "dalesbred 1.3.5");
    // Adds part 1 first and part 0 in a second With call, so the answer cannot depend on the order
    // of adding.
    auto reversed =
        std::make_shared<Shelf>(dir.path())->With({ReadShelfPart(shelf->Part(1).book.path, nullptr)});
    reversed = reversed->With({ReadShelfPart(shelf->Part(0).book.path, nullptr)});
    const std::vector<MemberEntry> others = reversed->MemberEntries();
    const int other = FindMemberByName(others, "Database#findAll");
    ASSERT_GE(other, 0);
    EXPECT_EQ(reversed->SourceLabel(others[static_cast<std::size_t>(other)].href), "dalesbred 1.3.5");
    const std::string head = SplitLines(shelf->PackageListBytes())[0];
    MemberFilter filter;
    filter.Reset(members, false, shelf->PackageFolder(head));
    std::vector<std::uint32_t> rows;
    filter.Filter("", rows);
    // The loop below would pass without checking anything if there were no rows.
    ASSERT_FALSE(rows.empty());
    for (const std::uint32_t row : rows)
        EXPECT_EQ(shelf->SourceLabel(members[row].href), "dalesbred 1.3.5");
    // The loop shows that no other part's member got in; the equal count shows that none of this
    // part's is missing.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(byLabel["dalesbred 1.3.5"]));
}
