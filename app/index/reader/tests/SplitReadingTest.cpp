// A member index read on two threads, the second from some byte on, against the same index read on
// one: the same table (members, order, href ids, held bytes), the same positions left open, the
// same folders asked in the same order and the same first error, wherever the second part starts,
// also inside a string, at an escaped quote or inside an object.
#include "app/index/reader/MemberIndex.h"
#include "app/index/reader/MemberTable.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = std::string(LANTERRA_FIXTURES) + "/";

// What a reading gives and does: its table, the positions it leaves open, the folders it asks for
// in order and the error it ends with ("" when none).
struct Reading {
    javadoc::MemberTable table;
    std::vector<std::size_t> open;
    std::vector<std::string> asked;
    std::string error;
};

// An index served from offsets by read functions of blocks of at most block bytes, a read that
// covers one of the bytes in failAt throwing "read error at N".
struct Source {
    const std::string& bytes;
    std::size_t block;
    std::set<std::size_t> failAt;
    std::vector<std::uint64_t> offsets; // the offsets asked for, in order

    javadoc::ReadIndexFrom From() {
        return [this](std::uint64_t offset) -> std::function<std::size_t(char*, std::size_t)> {
            offsets.push_back(offset);
            return [this, at = static_cast<std::size_t>(offset)](char* to, std::size_t room) mutable {
                const std::size_t size = std::min({room, block, bytes.size() - std::min(at, bytes.size())});
                const auto fail = failAt.lower_bound(at);
                if (fail != failAt.end() && *fail < at + size)
                    throw std::runtime_error("read error at " + std::to_string(*fail));
                bytes.copy(to, size, at);
                at += size;
                return size;
            };
        };
    }
};

std::string FolderOf(std::string_view package, std::string_view module) {
    if (package == "bad.folder")
        throw std::runtime_error("no folder for bad.folder");
    return std::string(module) + "/" + std::string(package);
}

// Reads through read(readFrom, folderOf, table, open), into a table of at most byteLimit bytes.
template <typename Read> Reading ReadWith(Source& source, std::size_t byteLimit, Read read) {
    Reading reading{javadoc::MemberTable(byteLimit), {}, {}, {}};
    const auto folderOf = [&](std::string_view package, std::string_view module) {
        reading.asked.push_back(std::string(package) + "|" + std::string(module));
        return FolderOf(package, module);
    };
    try {
        read(source.From(), folderOf, reading.table, reading.open);
    } catch (const std::exception& e) {
        reading.error = e.what();
    }
    return reading;
}

Reading OneThread(Source& source, javadoc::AnchorStyle style, std::size_t byteLimit = javadoc::MemberTable::kMaxBytes) {
    return ReadWith(source, byteLimit, [&](const javadoc::ReadIndexFrom& from, const auto& folderOf,
                                           javadoc::MemberTable& table, std::vector<std::size_t>& open) {
        javadoc::ReadSearchIndexMembers(from(0), source.bytes.size(), style, folderOf, table, &open);
    });
}

Reading SplitAt(Source& source, std::uint64_t at, javadoc::AnchorStyle style,
                std::size_t byteLimit = javadoc::MemberTable::kMaxBytes) {
    return ReadWith(source, byteLimit, [&](const javadoc::ReadIndexFrom& from, const auto& folderOf,
                                           javadoc::MemberTable& table, std::vector<std::size_t>& open) {
        javadoc::ReadSearchIndexMembersSplitAt(from, at, source.bytes.size(), style, folderOf, table, &open);
    });
}

// Every field of the two readings alike, the table's held hrefs and bytes included.
void ExpectAlike(const Reading& one, const Reading& two, const std::string& where) {
    EXPECT_EQ(two.error, one.error) << where;
    EXPECT_EQ(two.asked, one.asked) << where;
    EXPECT_EQ(two.open, one.open) << where;
    ASSERT_EQ(two.table.Size(), one.table.Size()) << where;
    ASSERT_EQ(two.table.HrefCount(), one.table.HrefCount()) << where;
    for (std::uint32_t id = 0; id < one.table.HrefCount(); ++id)
        EXPECT_EQ(two.table.HrefText(id), one.table.HrefText(id)) << where << ", href " << id;
    for (std::size_t i = 0; i < one.table.Size(); ++i) {
        EXPECT_EQ(two.table.HrefId(i), one.table.HrefId(i)) << where << ", member " << i;
        EXPECT_EQ(two.table.Anchor(i), one.table.Anchor(i)) << where << ", member " << i;
        EXPECT_EQ(two.table.Label(i), one.table.Label(i)) << where << ", member " << i;
        EXPECT_EQ(two.table.Kind(i), one.table.Kind(i)) << where << ", member " << i;
    }
    EXPECT_EQ(two.table.HeldBytes(), one.table.HeldBytes()) << where;
}

// A small index whose strings hold what looks like the end of one object and the start of the
// next ("},{" after a quote, escaped and not), a brace in a label, escapes of every kind, an
// object that is never closed, members left open and types met again after others.
const std::string kTricky =
    R"js(memberSearchIndex = [{"p":"a","c":"A","l":"A()"},{"p":"a","c":"A","l":"x\"},{\"l\":\"y"},)js"
    R"js({"p":"b","m":"mod","c":"B","l":"f{}"},{"p":"a","c":"A","l":"A(int)"},)js"
    R"js({"p":"a","c":"A","l":"m\\"},{"c":"C","l":"C(int)"},{ "p" : "b", "m":"mod", "c":"B","l":"g(\u0041)"},)js"
    R"js({"p":"<Unnamed>","c":"D","l":"D()","u":"%3Cinit%3E()"},{"p":"a","c":"A","l":"n","k":"1"},)js"
    R"js({"p":"c","c":"E.F","l":"F(long)"},{"c":"G","l":"},{"},{"p":"a","c":"A","l":"z(int[])"},)js"
    R"js({"p":"c","c":"E.F","l":"F()","url":"F()"},{"p":"d","c":"H","l":"h(int, long)"},{"c":"I","l":"cut)js";

std::vector<std::string> FixtureIndexes() {
    std::vector<std::string> indexes;
    for (const char* fixture :
         {"javadoc-9-asyncutil-0.0.2", "javadoc-10-joml-1.9.12", "javadoc-11-csveed-0.7.1",
          "javadoc-17-dalesbred-1.3.5", "javadoc-21-csveed-0.8.3-modules",
          "mixed-11-over-1.8-stringtemplate-4.3.4"}) {
        const std::string path = kFixtures + fixture + "/api/member-search-index.js";
        if (platform::FileExists(path))
            indexes.push_back(platform::ReadFileBytes(path));
    }
    return indexes;
}

TEST(SplitReading, EveryByteOfASmallIndexAsTheSecondPartsStart) {
    for (const std::string& index : {kTricky, kTricky.substr(0, kTricky.rfind(",{\"c\":\"I\"")) + "]"}) {
        for (const javadoc::AnchorStyle style : {javadoc::AnchorStyle::Html5, javadoc::AnchorStyle::Html4}) {
            for (const std::size_t block : {std::size_t(1), std::size_t(5), index.size()}) {
                Source source{index, block, {}, {}};
                const Reading one = OneThread(source, style);
                ASSERT_GT(one.table.Size(), 10u);
                for (std::size_t at = 0; at <= index.size() + 1; ++at) {
                    ExpectAlike(one, SplitAt(source, at, style),
                                "split at " + std::to_string(at) + " in blocks of " + std::to_string(block));
                }
            }
        }
    }
}

TEST(SplitReading, FixturesSplitAtTheirObjectsAndBetween) {
    const std::vector<std::string> indexes = FixtureIndexes();
    ASSERT_FALSE(indexes.empty());
    for (const std::string& index : indexes) {
        Source source{index, 4096, {}, {}};
        const Reading one = OneThread(source, javadoc::AnchorStyle::Html5);
        ASSERT_GT(one.table.Size(), 0u);
        // Every object's start in the first few, then every object's start and the bytes beside a
        // sample of them over the rest.
        std::size_t objects = 0;
        for (std::size_t at = index.find('{'); at != std::string::npos; at = index.find('{', at + 1), ++objects) {
            if (objects > 40 && objects % 53 != 0)
                continue;
            for (const std::size_t split : {at, at + 1, at - 1, at + 7})
                ExpectAlike(one, SplitAt(source, split, javadoc::AnchorStyle::Html5),
                            index.substr(0, 40) + " split at " + std::to_string(split));
        }
        // The second part found as the reading finds it, the index taken for a big one.
        source.offsets.clear();
        Reading found = ReadWith(source, javadoc::MemberTable::kMaxBytes,
                                 [&](const javadoc::ReadIndexFrom& from, const auto& folderOf,
                                     javadoc::MemberTable& table, std::vector<std::size_t>& open) {
                                     javadoc::ReadSearchIndexMembers(from, index.size(), javadoc::AnchorStyle::Html5,
                                                                     folderOf, table, &open, 0);
                                 });
        ExpectAlike(one, found, index.substr(0, 40) + " split where found");
        // The start and where the second part was looked for.
        ASSERT_EQ(source.offsets.size(), 2u);
        EXPECT_GT(source.offsets[1], 0u);
        EXPECT_LT(source.offsets[1], index.size());
    }
}

TEST(SplitReading, ASmallIndexIsReadOnOneThread) {
    Source source{kTricky, 64, {}, {}};
    const Reading one = OneThread(source, javadoc::AnchorStyle::Html5);
    source.offsets.clear();
    const Reading read = ReadWith(source, javadoc::MemberTable::kMaxBytes,
                                  [&](const javadoc::ReadIndexFrom& from, const auto& folderOf,
                                      javadoc::MemberTable& table, std::vector<std::size_t>& open) {
                                      javadoc::ReadSearchIndexMembers(from, kTricky.size(),
                                                                      javadoc::AnchorStyle::Html5, folderOf, table,
                                                                      &open);
                                  });
    ExpectAlike(one, read, "small");
    EXPECT_EQ(source.offsets, std::vector<std::uint64_t>{0});
}

// An index of count members, each of a type of its own, the 42nd in a package whose folder cannot
// be given where badFolder.
std::string ErrorIndex(bool badFolder, int count = 60) {
    std::string index = "memberSearchIndex = [";
    for (int i = 0; i < count; ++i) {
        const std::string package = badFolder && i == 41 ? "bad.folder" : "p" + std::to_string(i % 7);
        index += R"({"p":")" + package + R"(","c":"T)" + std::to_string(i) + R"(","l":"m)" + std::to_string(i) +
                 R"x((int)"},)x";
    }
    index.back() = ']';
    return index;
}

// Errors: read errors before, at and after where the second part starts, a folder that cannot be
// given, a table's limit reached in either part (the second part's only once the parts are
// joined). The first in the index's order is the one raised, and the table is left as one thread
// leaves it.
TEST(SplitReading, TheFirstErrorInTheIndexsOrderWins) {
    const std::string plain = ErrorIndex(false);
    const std::string bad = ErrorIndex(true);
    const std::size_t badFolder = bad.find("bad.folder");
    const std::size_t middle = plain.find('{', plain.size() / 2);
    const std::size_t quarter = plain.find('{', plain.size() / 4);
    // One whose second part's error lies past what the first thread reads beyond the middle.
    const std::string big = ErrorIndex(false, 40000);
    ASSERT_GT(big.size(), std::size_t(1) << 20);
    ASSERT_LT(middle, badFolder);
    // The hrefs' bytes, which reach a limit before the labels' do.
    Source whole{plain, plain.size(), {}, {}};
    const Reading unbounded = OneThread(whole, javadoc::AnchorStyle::Html5);
    ASSERT_EQ(unbounded.table.HrefCount(), 60u);
    std::size_t hrefBytes = 0;
    for (std::uint32_t id = 0; id < unbounded.table.HrefCount(); ++id)
        hrefBytes += unbounded.table.HrefText(id).size();
    constexpr std::size_t kNone = javadoc::MemberTable::kMaxBytes;
    struct Case {
        const char* what;
        const std::string& index;
        std::set<std::size_t> failAt;
        std::size_t byteLimit;
    };
    const Case cases[] = {
        {"a read error in the first part and one in the second", plain, {quarter + 3, middle + 20}, kNone},
        {"a read error in the second part only", plain, {middle + 20}, kNone},
        {"a read error at the second part's first byte", plain, {middle}, kNone},
        {"a read error on the last byte", plain, {plain.size() - 1}, kNone},
        {"a read error far into the second part", big, {big.size() - 1000}, kNone},
        {"a folder that cannot be given", bad, {}, kNone},
        {"a folder that cannot be given before a read error", bad, {badFolder + 60}, kNone},
        {"a read error before a folder that cannot be given", bad, {middle + 20}, kNone},
        {"the limit reached in the first part", plain, {}, hrefBytes / 4},
        {"the limit reached in the second part", plain, {}, hrefBytes * 3 / 4},
        {"the limit reached on the last member", plain, {}, hrefBytes - 1},
        {"the limit reached before a folder that cannot be given", bad, {}, hrefBytes / 2},
    };
    for (const Case& c : cases) {
        for (const std::size_t block : {std::size_t(3), std::size_t(64), c.index.size()}) {
            Source source{c.index, block, c.failAt, {}};
            const Reading one = OneThread(source, javadoc::AnchorStyle::Html5, c.byteLimit);
            EXPECT_FALSE(one.error.empty()) << c.what;
            const std::size_t half = c.index.find('{', c.index.size() / 2);
            for (const std::size_t split : {quarter, middle, middle + 1, half, badFolder, c.index.size() - 30}) {
                const Reading two = SplitAt(source, split, javadoc::AnchorStyle::Html5, c.byteLimit);
                const std::string where = std::string(c.what) + ", split at " + std::to_string(split) +
                                          ", blocks of " + std::to_string(block);
                EXPECT_EQ(two.error, one.error) << where;
                EXPECT_EQ(two.asked, one.asked) << where;
                // Where a read fails, the members made before depend on how the reading's blocks
                // fall; otherwise they are those of one thread.
                if (c.failAt.empty())
                    ExpectAlike(one, two, where);
            }
        }
    }
}

// The part read on the second thread is joined by copying its stores where this table has room,
// and member by member where it has not or where its limit is reached: either way the table is
// what adding each member gives.
TEST(MemberTableParts, AJoinedPartIsWhatAddingEachMemberGives) {
    javadoc::MemberTable part;
    const std::uint32_t x = part.AddHref("key x");
    const std::uint32_t y = part.AddHref("key y");
    for (int i = 0; i < 40; ++i) {
        const std::string label = "m" + std::to_string(i) + "(int)";
        part.Add(i % 3 ? x : y, i % 2 ? label : "m" + std::to_string(i) + "-int-", label, i % 5 ? 'm' : 'k');
    }
    for (const bool reserved : {true, false}) {
        for (const std::size_t limit : {javadoc::MemberTable::kMaxBytes, std::size_t(500)}) {
            for (const std::size_t count : {std::size_t(0), std::size_t(17), part.Size()}) {
                javadoc::MemberTable joined(limit), added(limit);
                for (javadoc::MemberTable* table : {&joined, &added}) {
                    if (reserved)
                        table->Reserve(100, 2000);
                    table->Add(table->AddHref("A.html"), "a", "a", 'f');
                    table->AddHref("B.html");
                }
                const std::vector<std::uint32_t> ids = {1, 0};
                std::string joinedError, addedError;
                try {
                    joined.AppendPart(part, ids, count);
                } catch (const std::length_error& e) {
                    joinedError = e.what();
                }
                try {
                    for (std::size_t i = 0; i < count; ++i)
                        added.Add(ids[part.HrefId(i)], part.Anchor(i), part.Label(i), part.Kind(i));
                } catch (const std::length_error& e) {
                    addedError = e.what();
                }
                const std::string where = std::string(reserved ? "reserved" : "unreserved") + ", limit " +
                                          std::to_string(limit) + ", " + std::to_string(count) + " members";
                EXPECT_EQ(joinedError, addedError) << where;
                EXPECT_TRUE(joined == added) << where;
                ASSERT_EQ(joined.Size(), added.Size()) << where;
                for (std::size_t i = 0; i < joined.Size(); ++i)
                    EXPECT_EQ(joined.HrefId(i), added.HrefId(i)) << where << ", member " << i;
                EXPECT_EQ(joined.HeldBytes(), added.HeldBytes()) << where;
            }
        }
    }
}

} // namespace
