// One bad or huge part of a reference costs that part: an index file that lies about its size is
// left out (the reference reads its other files), and one beyond the bound is read in part; both
// are named among the reference's problems.
#include "app/index/store/IndexLimits.h"
#include "app/index/reader/OpenReference.h"
#include "platform/Files.h"
#include "testsupport/ShelfMaker.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZipMaker.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace javadoc;
using testsupport::TempDir;

namespace {

struct LieCase {
    const char* fixture;
    const char* file; // below api/, the entry that declares more than it holds
};

std::ostream& operator<<(std::ostream& os, const LieCase& c) {
    return os << c.fixture << " " << c.file;
}

class LyingIndexFileTest : public testing::TestWithParam<LieCase> {};

TEST_P(LyingIndexFileTest, CostsThatFileOnly) {
    const LieCase& c = GetParam();
    TempDir dir;
    const std::string honest = dir.file("honest.jar");
    const std::string lying = dir.file("lying.jar");
    testsupport::ZipFolder(honest, testsupport::Fixture(c.fixture) + "/api");
    testsupport::ZipFolder(lying, testsupport::Fixture(c.fixture) + "/api");
    const std::uint64_t size = platform::ReadFileBytes(testsupport::Fixture(c.fixture) + "/api/" + c.file).size();
    testsupport::SetZipField(lying, c.file, testsupport::ZipField::kSize, static_cast<std::uint32_t>(size + 5000));

    const auto expected = OpenReference(honest);
    const auto ref = OpenReference(lying);
    EXPECT_EQ(ref->PackageListBytes(), expected->PackageListBytes());
    EXPECT_EQ(*ref->ClassEntries(true, {}), *expected->ClassEntries(true, {}));
    EXPECT_FALSE(ref->ClassEntries(true, {})->empty());
    const std::string problems = ref->Problems();
    EXPECT_NE(problems.find(lying + "!/" + c.file), std::string::npos) << problems;
    EXPECT_TRUE(expected->Problems().empty()) << expected->Problems();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LyingIndexFileTest,
    testing::Values(LieCase{"javadoc-11-csveed-0.7.1", "element-list"},
                    LieCase{"javadoc-17-dalesbred-1.3.5", "element-list"},
                    LieCase{"javadoc-11-csveed-0.7.1", "type-search-index.js"},
                    LieCase{"javadoc-1.8-dalesbred-1.3.4", "package-list"}),
    [](const testing::TestParamInfo<LieCase>& info) {
        std::string name = std::string(info.param.fixture) + "_" + info.param.file;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Writes head, then filler repeated until the file passes the bound by a little, then tail.
void WriteBeyondBound(const std::string& path, const std::string& head, const std::string& filler,
                      const std::string& tail) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    std::string block;
    while (block.size() < (1 << 20))
        block += filler;
    for (std::uint64_t written = head.size(); written < kMaxIndexFile + (4 << 20); written += block.size())
        out << block;
    out << tail;
}

// A search index beyond the bound: its first part is read, its end is not, and that is said.
TEST(IndexFileBound, ASearchIndexBeyondItIsReadInPart) {
    TempDir dir;
    ::mkdir(dir.file("api").c_str(), 0755);
    WriteBeyondBound(dir.file("api/type-search-index.js"),
                     "typeSearchIndex = [{\"p\":\"a\",\"l\":\"First\"},", "{\"p\":\"a\",\"l\":\"Filler\"},",
                     "{\"p\":\"a\",\"l\":\"Last\"}]");
    const auto ref = OpenReference(dir.path());
    ASSERT_EQ(ref->Kind(), Reference::Generation::SearchIndex);
    const auto entries = ref->ClassEntries(true, {});
    ASSERT_FALSE(entries->empty());
    EXPECT_EQ(entries->front(), "a/First.html|c");
    EXPECT_EQ(std::count(entries->begin(), entries->end(), "a/Last.html|c"), 0);
    const std::string problems = ref->Problems();
    EXPECT_NE(problems.find(dir.file("api/type-search-index.js")), std::string::npos) << problems;
    EXPECT_NE(problems.find(Megabytes(kMaxIndexFile)), std::string::npos) << problems;
}

// A package list beyond the bound, in an archive: the packages of its first part, said so.
TEST(IndexFileBound, APackageListBeyondItIsReadInPart) {
    TempDir dir;
    ::mkdir(dir.file("tree").c_str(), 0755);
    testsupport::CopyTree(testsupport::Fixture("javadoc-11-csveed-0.7.1") + "/api", dir.file("tree/api"));
    const std::string list = platform::ReadFileBytes(dir.file("tree/api/element-list"));
    WriteBeyondBound(dir.file("tree/api/element-list"), list, "filler.package.name\n", "last.package\n");
    testsupport::ZipFolder(dir.file("big-list.jar"), dir.file("tree/api"));
    const auto ref = OpenReference(dir.file("big-list.jar"));
    const std::string packages = ref->PackageListBytes();
    EXPECT_EQ(packages.compare(0, list.size(), list), 0);
    EXPECT_EQ(packages.find("last.package"), std::string::npos);
    EXPECT_LE(packages.size(), kMaxIndexFile);
    EXPECT_FALSE(ref->ClassEntries(true, {})->empty());
    EXPECT_NE(ref->Problems().find("big-list.jar!/element-list"), std::string::npos) << ref->Problems();
}

// An entry whose name is marked UTF-8 but is not: that entry is left out and counted, the others
// are read (libzip alone refuses the whole archive).
TEST(FalseUtf8Name, CostsThatEntryOnly) {
    for (const std::string& bad : {std::string("bad\xff.html"), std::string("overlong\xc0\xaf.html"),
                                  std::string("surrogate\xed\xa0\x80.html"), std::string("cut\xe3\x81")}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        TempDir dir;
        const std::string zip = dir.file("names.jar");
        // The zip writer takes valid names only: the bad one is written over a stand-in.
        std::string standIn = bad;
        for (char& c : standIn)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '#';
        testsupport::MakeZip(zip, {{"index.html", "<p>top</p>"},
                                   {standIn, "x"},
                                   {"caf\xc3\xa9.html", "<p>cafe</p>"},
                                   {"element-list", "a\n"}});
        ASSERT_EQ(testsupport::PatchBytes(zip, standIn, bad), 2);
        testsupport::SetZipField(zip, bad, testsupport::ZipField::kFlags, 0x0800);
        testsupport::SetZipField(zip, "caf\xc3\xa9.html", testsupport::ZipField::kFlags, 0x0800);
        const std::shared_ptr<FileStore> store = OpenArchiveStore(zip);
        EXPECT_EQ(store->List(""), (std::vector<std::string>{"caf\xc3\xa9.html", "element-list", "index.html"}));
        EXPECT_EQ(store->ReadAll("index.html"), "<p>top</p>");
        EXPECT_EQ(store->ReadAll("caf\xc3\xa9.html"), "<p>cafe</p>");
        EXPECT_NE(store->Problems().find("名前が不正 1 件"), std::string::npos) << store->Problems();
    }
}

} // namespace
