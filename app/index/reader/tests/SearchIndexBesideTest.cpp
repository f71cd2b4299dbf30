// A big type search index is read on a second thread while the index page is read: the reference
// gives the same packages, entries, folders and problems as when the same index is read after the
// page, and an error of either file comes out as it does then.
#include "app/index/reader/OpenReference.h"
#include "platform/Files.h"
#include "testsupport/ShelfMaker.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZipMaker.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

using namespace javadoc;
using testsupport::TempDir;

namespace {

// Bytes that change nothing a search index gives: spaces after its script, enough to pass the
// size from which it is read on a thread of its own.
constexpr std::size_t kPadding = 256 * 1024;

void Pad(const std::string& path) {
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(kPadding, ' ');
}

// All that the reference tells of its classes, one line each.
std::string Dump(const Reference& ref) {
    std::ostringstream out;
    const std::string packages = ref.PackageListBytes();
    out << "kind " << static_cast<int>(ref.Kind()) << "\n" << packages;
    const Reference::Entries all = ref.ClassEntries(true, {});
    for (const std::string& entry : *all)
        out << entry << "\n";
    std::istringstream lines(packages);
    for (std::string package; std::getline(lines, package);) {
        out << "folder " << package << " " << ref.PackageFolder(package) << "\n";
        const Reference::Entries entries = ref.ClassEntries(false, package);
        for (const std::string& entry : *entries)
            out << "  " << entry << "\n";
    }
    return out.str();
}

struct BesideCase {
    const char* fixture;
    bool archive; // read from a -javadoc.jar of the tree instead of the folder
};

std::ostream& operator<<(std::ostream& os, const BesideCase& c) {
    return os << c.fixture << (c.archive ? " archive" : " folder");
}

class SearchIndexBesideTest : public testing::TestWithParam<BesideCase> {};

TEST_P(SearchIndexBesideTest, GivesWhatTheReadingAfterThePageGives) {
    const BesideCase& c = GetParam();
    TempDir dir;
    testsupport::CopyTree(testsupport::Fixture(c.fixture), dir.file("small"));
    testsupport::CopyTree(testsupport::Fixture(c.fixture), dir.file("big"));
    Pad(dir.file("big/api/type-search-index.js"));
    std::string small = dir.file("small/");
    std::string big = dir.file("big/");
    if (c.archive) {
        testsupport::ZipFolder(dir.file("small.jar"), dir.file("small/api"));
        testsupport::ZipFolder(dir.file("big.jar"), dir.file("big/api"));
        small = dir.file("small.jar");
        big = dir.file("big.jar");
    }
    const auto expected = OpenReference(small);
    const auto ref = OpenReference(big);
    const std::string dump = Dump(*ref);
    EXPECT_EQ(dump, Dump(*expected));
    EXPECT_FALSE(ref->ClassEntries(true, {})->empty());
    EXPECT_EQ(ref->Problems(), expected->Problems());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SearchIndexBesideTest,
    testing::Values(BesideCase{"javadoc-11-csveed-0.7.1", false}, BesideCase{"javadoc-11-csveed-0.7.1", true},
                    BesideCase{"javadoc-17-dalesbred-1.3.5", false},
                    BesideCase{"javadoc-17-dalesbred-1.3.5", true},
                    BesideCase{"javadoc-21-csveed-0.8.3-modules", false},
                    BesideCase{"javadoc-21-csveed-0.8.3-modules", true},
                    BesideCase{"mixed-11-over-1.8-stringtemplate-4.3.4", false},
                    BesideCase{"mixed-11-over-1.8-stringtemplate-4.3.4", true}, BesideCase{"hostile", false}),
    [](const testing::TestParamInfo<BesideCase>& info) {
        std::string name = std::string(info.param.fixture) + (info.param.archive ? "_archive" : "_folder");
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

struct LieCase {
    const char* file;  // below api/, the entry of the archive that declares more than it holds
    std::uint32_t lie; // how many bytes more
};

std::ostream& operator<<(std::ostream& os, const LieCase& c) {
    return os << c.file << " +" << c.lie;
}

class BrokenBesideTest : public testing::TestWithParam<LieCase> {};

// The same archive with a small and with a big search index, one of its files broken: the
// reference throws what it throws, or leaves out what it leaves out, and notes the same problems
// (a broken search index is noted after the page's problems, nothing of it where the page throws).
TEST_P(BrokenBesideTest, ErrsAsTheReadingAfterThePage) {
    const LieCase& c = GetParam();
    TempDir dir;
    const char* const fixture = "javadoc-17-dalesbred-1.3.5";
    ::mkdir(dir.file("tree").c_str(), 0755);
    testsupport::CopyTree(testsupport::Fixture(fixture) + "/api", dir.file("tree/api"));
    ::mkdir(dir.file("small").c_str(), 0755);
    ::mkdir(dir.file("big").c_str(), 0755);
    const std::string file = c.file;
    const auto zipWithLie = [&](const std::string& jar) {
        testsupport::ZipFolder(dir.file(jar), dir.file("tree/api"));
        const std::uint64_t size = platform::ReadFileBytes(dir.file("tree/api/" + file)).size();
        testsupport::SetZipField(dir.file(jar), file, testsupport::ZipField::kSize,
                                 static_cast<std::uint32_t>(size + c.lie));
    };
    zipWithLie("small/x-javadoc.jar");
    Pad(dir.file("tree/api/type-search-index.js"));
    zipWithLie("big/x-javadoc.jar");
    // What each reading gives, with the folder's name and the sizes (which the padding changes)
    // taken out of its messages.
    const auto reading = [&](const std::string& folder) {
        const auto ref = OpenReference(dir.file(folder + "/x-javadoc.jar"));
        std::string got;
        try {
            got = Dump(*ref);
        } catch (const platform::FileError& e) {
            got = std::string("threw ") + e.what();
        }
        const auto named = [&](std::string text) {
            for (std::size_t at; (at = text.find(dir.file(folder))) != std::string::npos;)
                text.replace(at, dir.file(folder).size(), "<tree>");
            return text;
        };
        return named(got) + "\nproblems " +
               std::regex_replace(named(ref->Problems()), std::regex("[0-9]+"), "N");
    };
    const std::string expected = reading("small");
    EXPECT_EQ(reading("big"), expected);
    EXPECT_NE(expected.find("<tree>/x-javadoc.jar!/" + file), std::string::npos) << expected;
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenBesideTest,
                         testing::Values(LieCase{"type-search-index.js", 5000},
                                         LieCase{"allclasses-index.html", 5000},
                                         LieCase{"element-list", 5000}),
                         [](const testing::TestParamInfo<LieCase>& info) {
                             std::string name =
                                 std::string(info.param.file) + "_" + std::to_string(info.param.lie);
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
