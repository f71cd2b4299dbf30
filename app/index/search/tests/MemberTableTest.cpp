#include "app/index/reader/MemberTable.h"
#include "app/index/reader/OpenReference.h"
#include "app/index/search/MemberFilter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using javadoc::MemberEntry;
using javadoc::MemberTable;

const std::string kFixtures = LANTERRA_FIXTURES;

// Every member of the table, read one field at a time.
void ExpectHolds(const MemberTable& table, const std::vector<MemberEntry>& members,
                 const std::string& where) {
    ASSERT_EQ(table.Size(), members.size()) << where;
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(table.Href(i), members[i].href) << where << " #" << i;
        EXPECT_EQ(table.Anchor(i), members[i].anchor) << where << " #" << i;
        EXPECT_EQ(table.Label(i), members[i].label) << where << " #" << i;
        EXPECT_EQ(table.Kind(i), members[i].kind) << where << " #" << i;
        EXPECT_EQ(table.HrefText(table.HrefId(i)), members[i].href) << where << " #" << i;
    }
    EXPECT_EQ(table.Entries(), members) << where;
}

TEST(MemberTable, HoldsEveryFixturesMembersAsTheEntriesGiveThem) {
    int read = 0;
    for (const auto& fixture : std::filesystem::directory_iterator(kFixtures)) {
        if (!fixture.is_directory())
            continue;
        const auto reference = javadoc::OpenReference(fixture.path().string() + "/");
        const std::vector<MemberEntry> members = reference->MemberEntries();
        const MemberTable table = reference->Members();
        const std::string where = fixture.path().filename().string();
        ExpectHolds(table, members, where);
        ExpectHolds(MemberTable::FromEntries(members), members, where + " (from entries)");
        EXPECT_TRUE(MemberTable::FromEntries(members) == table) << where;
        // Each type page once.
        const std::set<std::string> hrefs = [&] {
            std::set<std::string> distinct;
            for (const MemberEntry& member : members)
                distinct.insert(member.href);
            return distinct;
        }();
        EXPECT_EQ(table.HrefCount(), hrefs.size()) << where;
        read += members.empty() ? 0 : 1;
    }
    EXPECT_GE(read, 8); // the fixtures with a member index were read, not skipped
}

TEST(MemberTable, SetAnchorAndKindChangeOneMemberOnly) {
    MemberTable table;
    const std::uint32_t a = table.AddHref("p/A.html");
    table.Add(a, "A()", "A()", 'k');
    table.Add(a, "b(int)", "b(int)", 'm');
    table.SetAnchor(0, "a()");
    table.SetKind(0, 'm');
    ExpectHolds(table, {{"p/A.html", "a()", "A()", 'm'}, {"p/A.html", "b(int)", "b(int)", 'm'}}, "set");
}

TEST(MemberTable, AppendMapsTheOtherTablesHrefs) {
    const std::vector<MemberEntry> first{{"p/A.html", "a()", "a()", 'm'}, {"p/B.html", "F", "F", 'f'}};
    const std::vector<MemberEntry> second{{"q/C.html", "<init>()", "C()", 'k'},
                                          {"p/A.html", "z(java.lang.String)", "z(String)", 'm'},
                                          {"q/C.html", "c", "c", 'f'}};
    struct Case {
        const char* name;
        bool prefixed; // by a prefix, else by a mapping
    };
    for (const Case& c : {Case{"prefix", true}, Case{"mapping", false}}) {
        MemberTable shelf;
        const auto map = [](std::string_view href) { return "second.jar!/" + std::string(href); };
        shelf.Append(MemberTable::FromEntries(first), "first/");
        if (c.prefixed)
            shelf.Append(MemberTable::FromEntries(second), "second.jar!/");
        else
            shelf.Append(MemberTable::FromEntries(second), map);
        ExpectHolds(shelf,
                    {{"first/p/A.html", "a()", "a()", 'm'},
                     {"first/p/B.html", "F", "F", 'f'},
                     {"second.jar!/q/C.html", "<init>()", "C()", 'k'},
                     {"second.jar!/p/A.html", "z(java.lang.String)", "z(String)", 'm'},
                     {"second.jar!/q/C.html", "c", "c", 'f'}},
                    c.name);
        EXPECT_EQ(shelf.HrefCount(), 4u) << c.name;
    }
    // A mapping that gives one href for two keeps it once; a table appended to itself doubles.
    MemberTable merged = MemberTable::FromEntries(first);
    merged.Append(MemberTable::FromEntries(second), [](std::string_view) { return std::string("one.html"); });
    EXPECT_EQ(merged.HrefCount(), 3u);
    EXPECT_EQ(merged.Href(4), "one.html");
    MemberTable twice = MemberTable::FromEntries(first);
    twice.Append(twice, "");
    std::vector<MemberEntry> doubled = first;
    doubled.insert(doubled.end(), first.begin(), first.end());
    ExpectHolds(twice, doubled, "self");
}

TEST(MemberTable, EmptyTablesAndEmptyFields) {
    MemberTable empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_TRUE(empty.Entries().empty());
    EXPECT_EQ(empty.HrefCount(), 0u);
    EXPECT_TRUE(empty == MemberTable::FromEntries({}));
    MemberTable table = MemberTable::FromEntries({{"", "", "", 'm'}, {"A.html", "", "x", 'f'}});
    table.Append(empty, "ignored/");
    ExpectHolds(table, {{"", "", "", 'm'}, {"A.html", "", "x", 'f'}}, "empty fields");
    empty.Append(table, "");
    EXPECT_TRUE(empty == table);
    EXPECT_FALSE(empty != table);
    EXPECT_FALSE(MemberTable::FromEntries({{"A.html", "a", "b", 'm'}}) ==
                 MemberTable::FromEntries({{"A.html", "ab", "", 'm'}})); // the bytes alike, the fields not

    MemberFilter filter;
    std::vector<std::uint32_t> rows{7};
    filter.Reset(MemberTable(), true, {});
    filter.Filter("#", rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(FindMemberByName(MemberTable(), "String#format"), -1);
}

// The hrefs held are found again by their bytes, however many there are and in whatever order
// they come back; ids count up in the order they were first added.
TEST(MemberTable, AnHrefAddedAgainGetsItsFirstId) {
    MemberTable table;
    std::vector<std::string> hrefs;
    for (int i = 0; i < 1000; ++i)
        hrefs.push_back("p" + std::to_string(i % 7) + "/T" + std::to_string(i) + ".html");
    for (std::size_t i = 0; i < hrefs.size(); ++i)
        EXPECT_EQ(table.AddHref(hrefs[i]), i);
    for (std::size_t i = hrefs.size(); i-- > 0;) {
        EXPECT_EQ(table.AddHref(hrefs[i]), i);
        EXPECT_EQ(table.HrefText(static_cast<std::uint32_t>(i)), hrefs[i]);
    }
    EXPECT_EQ(table.HrefCount(), hrefs.size());
    EXPECT_EQ(table.AddHref("p0/T0.htm"), hrefs.size()); // a prefix of a held one is another
}

// The 32-bit offsets: a table given a small byte limit stands for one near 4 GiB, which the test
// cannot fill. Whatever does not fit throws and leaves the table as it was.
TEST(MemberTable, WhatWouldPassTheByteLimitThrowsAndChangesNothing) {
    MemberTable table(16);
    const std::uint32_t a = table.AddHref("A.html");
    table.Add(a, "abcd", "efgh", 'm'); // 8 of 16 text bytes
    table.Add(a, "ij", "klmnop", 'f'); // exactly 16
    const std::vector<MemberEntry> held = table.Entries();
    EXPECT_THROW(table.Add(a, "", "q", 'm'), std::length_error);
    EXPECT_THROW(table.Add(a, "q", "", 'm'), std::length_error);
    EXPECT_THROW(table.SetAnchor(0, "x"), std::length_error);
    EXPECT_THROW(table.AddHref("B-very-long-name.html"), std::length_error); // 6 + 21 > 16
    EXPECT_EQ(table.Entries(), held);
    EXPECT_EQ(table.HrefCount(), 1u);

    // An append that runs out part way takes nothing. (An anchor that is its label is held once.)
    MemberTable small(24);
    small.Add(small.AddHref("A.html"), "a", "a", 'm');
    const MemberTable other = MemberTable::FromEntries(
        {{"B.html", "bbbb", "BBBB", 'm'}, {"C.html", "cccc", "CCCC", 'm'}, {"D.html", "dddd", "DDDD", 'm'}});
    EXPECT_THROW(small.Append(other, ""), std::length_error);
    ExpectHolds(small, {{"A.html", "a", "a", 'm'}}, "after a failed append");
    EXPECT_EQ(small.HrefCount(), 1u);
    // What fits still goes in, and hrefs the failed append had added are found again, not doubled.
    small.Add(small.AddHref("B.html"), "b", "b", 'm');
    small.Add(small.AddHref("A.html"), "c", "c", 'm');
    ExpectHolds(small, {{"A.html", "a", "a", 'm'}, {"B.html", "b", "b", 'm'}, {"A.html", "c", "c", 'm'}},
                "after adding again");
    EXPECT_EQ(small.HrefCount(), 2u);

    // The limit counts members too, and never goes past what 32 bits hold.
    MemberTable two(2);
    const std::uint32_t e = two.AddHref("");
    two.Add(e, "", "", 'm');
    two.Add(e, "", "", 'm');
    EXPECT_THROW(two.Add(e, "", "", 'm'), std::length_error);
    EXPECT_THROW(
        MemberTable(std::size_t(1) << 40).Add(0, std::string_view(nullptr, std::size_t(1) << 33), "", 'm'),
        std::length_error);
}

// A type page held under two ids (an href added again once the href index was dropped) is still
// one type: its overloads stand together.
TEST(MemberTable, FilterTakesOneHrefUnderTwoIdsAsOneType) {
    MemberTable table;
    table.Add(table.AddHref("p/A.html"), "foo(int)", "foo(int)", 'm');
    table.Add(table.AddHref("p/B.html"), "foo()", "foo()", 'm');
    table.ShrinkToFit();
    table.Add(table.AddHref("p/A.html"), "foo(java.lang.String)", "foo(String)", 'm');
    MemberFilter filter;
    filter.Reset(table, true, {});
    std::vector<std::uint32_t> rows;
    filter.Filter("#foo", rows);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{0, 2, 1}));
    // One package's members: the folder is the href's, whichever id it has.
    filter.Reset(table, false, "p");
    filter.Filter("A.html#", rows);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(FindMemberByName(table, "A#foo(String"), 2);
}

} // namespace
