/*
 * Runs the Javadoc reader over trees of several generations and checks what the reference from
 * OpenReference gives: packages, types with a kind letter after '|', folders and page paths.
 * Fixture trees are read where they lie, and a test that alters one first copies it into a
 * temporary folder. The table-driven suites compare a reading with fixed values or with that of an
 * untouched fixture. Small hand-written trees cover cut-off, unreadable and module layouts, and a
 * few tests feed strings straight to the scanners.
 */
#include "app/index/reader/OpenReference.h"
#include "app/index/reader/ClassEntry.h"
#include "util/Lines.h"
#include "app/index/reader/FrameReference.h"
#include "app/index/reader/IndexFiles.h"
#include "app/index/reader/ListedReference.h"
#include "app/index/reader/MemberTable.h"
#include "app/index/store/ZipEntry.h"
#include "platform/Files.h"
#include "testsupport/JavadocVariants.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using javadoc::Reference;
using Generation = Reference::Generation;
using Entries = std::vector<std::string>;

// Ends in a slash, so a fixture name can be appended directly; the tests add the slash after that
// name themselves.
const std::string kFixtures = std::string(LANTERRA_FIXTURES) + "/";

// An entry is an href, '|' and a kind letter, so "p/A.html|c" gives "p/A.html". Without a '|' the
// search gives npos and the whole entry comes back.
std::string HrefOf(const std::string& entry) {
    return entry.substr(0, entry.find('|'));
}

// The entry whose href ends in "/" + page, or "".
std::string EntryOfPage(const Entries& entries, const std::string& page) {
    // The first match wins, so a page name found in two packages gives the entry that is listed
    // earlier.
    for (const std::string& entry : entries) {
        const std::string href = HrefOf(entry);
        // The href must be longer than the page name, or the subtraction below would wrap around.
        // For "p/A.html" and "A.html" the comparison starts at 8 - 6 - 1 = 1, at the slash. The
        // slash keeps "BA.html" from matching, and it also means that a page in the Javadoc root,
        // whose href has no slash, is not found.
        if (href.size() > page.size() &&
            href.compare(href.size() - page.size() - 1, std::string::npos, "/" + page) == 0)
            return entry;
    }
    return {};
}

// Goes through the bytes of the package list and the list parser, so the names keep the list's
// order and a fault in either step shows up in the tests that use them.
std::vector<std::string> PackageNames(const Reference& ref) {
    std::vector<std::string> names;
    for (const javadoc::PackageElement& p : javadoc::ReadPackageElements(ref.PackageListBytes()))
        names.push_back(p.name);
    return names;
}

// ---- Every fixture, read by its own generation

struct FixtureCase {
    // Folder below kFixtures; it also gives the test its name, so it has to differ from row to
    // row.
    const char* fixture;
    Generation generation;
    // Number of names in the package list, not of packages that have types.
    std::size_t packages;
    // Entries in the list of all types. The three kind counts below add up to it in each row, as
    // in 4 + 4 + 109 = 117, so an entry with some other kind letter would make the test fail.
    std::size_t types;
    // Expected numbers of the kind letters 'i', 'e' and 'c', in this order.
    int interfaces, exceptions, classes;
    std::map<std::string, char> kinds; // page file name → kind letter
    const char* package;               // a package whose pages are all present
    // Number of entries in the package's own list.
    std::size_t packageTypes;
    // Looked up with FindClassByName; some rows write it in lower case to show that case does not
    // matter, as "rowreport" for RowReport.html.
    const char* argument; // a command-line class
    // Path from the manual's folder, so it starts with the Javadoc root "api/" and has the module
    // folder where the tree uses one.
    const char* argumentPage;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const FixtureCase& c) {
    return os << c.fixture;
}

// Holds no state: the class only ties the TEST_P body to the table of rows given by
// INSTANTIATE_TEST_SUITE_P under the same name.
class FixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, ListsPackagesTypesAndKindsAndOpensPages) {
    const FixtureCase& c = GetParam();
    const std::string manual = kFixtures + c.fixture + "/";
    const auto ref = javadoc::OpenReference(manual);
    EXPECT_EQ(ref->Kind(), c.generation);
    // The root is given relative to the opened folder and ends in a slash; PagePath puts it in
    // front of the page, which is why the file checks below join only the manual folder and the
    // path.
    EXPECT_EQ(ref->Root(), "api/");
    ASSERT_TRUE(ref->HasPackages());
    const std::vector<std::string> packages = PackageNames(*ref);
    EXPECT_EQ(packages.size(), c.packages);

    // With true the list covers the whole reference and the package argument is left empty; with
    // false it covers the one package named.
    const Entries all = *ref->ClassEntries(true, {});
    EXPECT_EQ(all.size(), c.types);
    std::map<char, int> counts;
    for (const std::string& entry : all)
        counts[entry.back()]++;
    // The map gives 0 for a letter that never occurred, so rows that expect no exceptions need no
    // special case.
    EXPECT_EQ(counts['i'], c.interfaces);
    EXPECT_EQ(counts['e'], c.exceptions);
    EXPECT_EQ(counts['c'], c.classes);
    for (const auto& [page, kind] : c.kinds) {
        const std::string entry = EntryOfPage(all, page);
        // Stops the test here, since back() on an empty string is undefined.
        ASSERT_FALSE(entry.empty()) << page;
        EXPECT_EQ(entry.back(), kind) << page;
        EXPECT_TRUE(platform::FileExists(manual + ref->PagePath(true, {}, HrefOf(entry)))) << entry;
    }

    // Every package's own list is its share of all types; one package's pages all open.
    std::size_t inPackages = 0;
    // A type missing from its package's list, or listed under one package too many, moves this sum
    // away from the total.
    for (const std::string& package : packages)
        inPackages += ref->ClassEntries(false, package)->size();
    EXPECT_EQ(inPackages, c.types);
    const Entries own = *ref->ClassEntries(false, c.package);
    EXPECT_EQ(own.size(), c.packageTypes);
    for (const std::string& entry : own) {
        // Entries of a single package are relative to the package's folder, so they hold a bare
        // page name. PagePath has to be told the package to find the page again.
        EXPECT_EQ(HrefOf(entry).find('/'), std::string::npos) << entry;
        EXPECT_TRUE(platform::FileExists(manual + ref->PagePath(false, c.package, HrefOf(entry)))) << entry;
    }

    // The command-line class: the first entry whose page name ends in the argument.
    const int row = FindClassByName(all, c.argument);
    // A negative row means that nothing was found, and it must not reach the index below.
    ASSERT_GE(row, 0);
    EXPECT_EQ(ref->PagePath(true, {}, HrefOf(all[row])), c.argumentPage);
    EXPECT_TRUE(platform::FileExists(manual + c.argumentPage));
}

// The values follow the field order of FixtureCase. The modules fixture is the row whose argument
// page has a module folder between "api/" and the package. The mixed fixture expects the
// IndexTable generation, so its newer index decides and not the older pages beneath it.
INSTANTIATE_TEST_SUITE_P(
    Generations, FixtureTest,
    testing::Values(
        FixtureCase{"javadoc-1.7-stringtemplate-4.2",
                    Generation::LowerCaseFrames,
                    5,
                    117,
                    4,
                    4,
                    109,
                    {{"AttributeRenderer.html", 'i'},
                     {"AmbiguousMatchException.html", 'e'},
                     {"Interpreter.Option.html", 'c'},
                     {"STException.html", 'e'}},
                    "org.stringtemplate.v4.debug",
                    6,
                    "evaltemplateevent",
                    "api/org/stringtemplate/v4/debug/EvalTemplateEvent.html"},
        FixtureCase{"javadoc-1.8-dalesbred-1.3.4",
                    Generation::LowerCaseFrames,
                    16,
                    78,
                    14,
                    13,
                    51,
                    {{"ResultSetProcessor.html", 'i'},
                     {"DalesbredIgnore.html", 'i'},
                     {"EmptyResultException.html", 'e'},
                     {"FetchDirection.html", 'c'}},
                    "org.dalesbred.transaction",
                    13,
                    "TransactionSettings",
                    "api/org/dalesbred/transaction/TransactionSettings.html"},
        FixtureCase{"javadoc-9-asyncutil-0.0.2",
                    Generation::LowerCaseFrames,
                    4,
                    30,
                    17,
                    0,
                    13,
                    {{"AsyncEpoch.EpochToken.html", 'i'},
                     {"AsyncIterator.End.html", 'c'},
                     {"FairAsyncLock.html", 'c'}},
                    "com.ibm.asyncutil.util",
                    4,
                    "Combinators",
                    "api/com/ibm/asyncutil/util/Combinators.html"},
        FixtureCase{"javadoc-10-joml-1.9.12",
                    Generation::LowerCaseFrames,
                    3,
                    96,
                    21,
                    0,
                    75,
                    {{"Callback2d.html", 'i'}, {"BestCandidateSampling.Disk.html", 'c'}},
                    "org.joml.sampling",
                    15,
                    "SpiralSampling",
                    "api/org/joml/sampling/SpiralSampling.html"},
        FixtureCase{"javadoc-11-csveed-0.7.1",
                    Generation::IndexTable,
                    8,
                    76,
                    20,
                    5,
                    51,
                    {{"CsvIgnore.html", 'i'},
                     {"BeanWriter.html", 'i'},
                     {"NoConverterFoundException.html", 'e'},
                     {"GeneralError.html", 'c'},
                     {"ParseState.html", 'c'}},
                    "org.csveed.report",
                    7,
                    "RowReport",
                    "api/org/csveed/report/RowReport.html"},
        FixtureCase{"javadoc-17-dalesbred-1.3.5",
                    Generation::IndexTabs,
                    16,
                    78,
                    14,
                    13,
                    51,
                    {{"DalesbredIgnore.html", 'i'},
                     {"NonUniqueUpdateException.html", 'e'},
                     {"H2Dialect.html", 'c'},
                     {"Isolation.html", 'c'}},
                    "org.dalesbred.transaction",
                    13,
                    "VoidTransactionCallback",
                    "api/org/dalesbred/transaction/VoidTransactionCallback.html"},
        FixtureCase{"javadoc-21-csveed-0.8.3-modules",
                    Generation::IndexTabs,
                    11,
                    79,
                    20,
                    5,
                    54,
                    {{"CsvHeaderName.html", 'i'},
                     {"ConversionException.html", 'e'},
                     {"EncounteredSymbol.html", 'c'},
                     {"Header.html", 'i'}},
                    "org.csveed.report",
                    7,
                    "rowreport",
                    "api/com.github.hazendaz.parent/org/csveed/report/RowReport.html"},
        FixtureCase{"mixed-11-over-1.8-stringtemplate-4.3.4",
                    Generation::IndexTable,
                    5,
                    118,
                    4,
                    4,
                    110,
                    {{"AttributeRenderer.html", 'i'}, {"STException.html", 'e'}, {"ST.RegionType.html", 'c'}},
                    "org.stringtemplate.v4.debug",
                    6,
                    "EvalExprEvent",
                    "api/org/stringtemplate/v4/debug/EvalExprEvent.html"},
        FixtureCase{"jcifs-1.3.19",
                    Generation::LowerCaseFrames,
                    4,
                    22,
                    2,
                    2,
                    18,
                    {},
                    "jcifs.util",
                    4,
                    "Base64",
                    "api/jcifs/util/Base64.html"}),
    [](const testing::TestParamInfo<FixtureCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, and no name
        // twice. "javadoc-1.7-stringtemplate-4.2" becomes "javadoc_1_7_stringtemplate_4_2". The
        // cast below is needed because isalnum is undefined for negative char values.
        std::string name = info.param.fixture;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The frame pages of javadoc 1.6 and before give exactly what the frame-page reading always gave.
TEST(UpperCaseFrames, GiveExactlyTheFramePageReading) {
    // Both sides are computed from the same tree: one through the Reference, the other by calling
    // LoadClassEntries on the frame page itself. No counts are fixed here, so the test holds for
    // whatever the fixtures contain.
    for (const char* fixture :
         {"jgoodies-looks-2003", "javadoc-1.5-junit-4.11", "javadoc-1.6-junit-4.13.2"}) {
        SCOPED_TRACE(fixture);
        const std::string api = kFixtures + fixture + "/api/";
        const auto ref = javadoc::OpenReference(kFixtures + fixture + "/");
        EXPECT_EQ(ref->Kind(), Generation::UpperCaseFrames);
        // The bytes must be the list file's own, with no clean-up of line ends or blank lines.
        EXPECT_EQ(ref->PackageListBytes(), platform::ReadFileBytes(api + "package-list"));
        EXPECT_EQ(*ref->ClassEntries(true, {}), LoadClassEntries(api + "allclasses-frame.html"));
        for (const std::string& line : SplitLines(platform::ReadFileBytes(api + "package-list"))) {
            std::string folder = line;
            // Dots become slashes throughout the line, so "a.b.c" gives "a/b/c"; these trees have
            // no module folders to put in front.
            std::replace(folder.begin(), folder.end(), '.', '/');
            EXPECT_EQ(ref->PackageFolder(line), folder);
            EXPECT_EQ(*ref->ClassEntries(false, line),
                      LoadClassEntries(api + folder + "/package-frame.html"));
            // The page name is arbitrary: only the joining of root, folder and page is compared,
            // and the test looks for no file.
            EXPECT_EQ(ref->PagePath(false, line, "X.html"), "api/" + folder + "/X.html");
        }
    }
}

// ---- Real trees as found in the wild, made from the fixtures at test time

// What a reference lists: its generation, packages with their folders and entries, and all entries.
struct Listing {
    Generation generation;
    std::vector<std::string> packages;
    // Runs parallel to packages: the element at an index belongs to the package at that index, as
    // in packageEntries below.
    std::vector<std::string> folders;
    std::vector<Entries> packageEntries;
    Entries all;

    // EXPECT_EQ on two listings uses this. The order of packages and entries counts, so the same
    // names in another order are a difference.
    bool operator==(const Listing& o) const {
        return generation == o.generation && packages == o.packages && folders == o.folders &&
               packageEntries == o.packageEntries && all == o.all;
    }
};

// Prints a summary and leaves out folders and the entries themselves, so two listings that print
// alike can still differ there.
std::ostream& operator<<(std::ostream& os, const Listing& l) {
    os << "generation " << static_cast<int>(l.generation) << ", " << l.packages.size() << " packages (";
    for (const std::string& p : l.packages)
        os << p << " ";
    return os << "), " << l.all.size() << " entries";
}

// Takes the manual's folder, the parent of "api/", with its trailing slash. The two empty lists
// are filled by the loop, one element per package.
Listing ListingOf(const std::string& manual) {
    const auto ref = javadoc::OpenReference(manual);
    Listing listing{ref->Kind(), PackageNames(*ref), {}, {}, *ref->ClassEntries(true, {})};
    for (const std::string& package : listing.packages) {
        listing.folders.push_back(ref->PackageFolder(package));
        listing.packageEntries.push_back(*ref->ClassEntries(false, package));
    }
    return listing;
}

// Returns void because ASSERT_EQ leaves the function with a plain return. A failure is recorded as
// fatal but ends only this helper, and the calling test goes on.
void Remove(const std::string& path) {
    ASSERT_EQ(std::remove(path.c_str()), 0) << path;
}

// One change to the package lists of one fixture; fixture and change together name the test, so
// the pair must not occur twice.
struct ListCase {
    const char* fixture;
    const char* change; // what is done to its package list
    // Receives the path of the copied tree's "api/" with its trailing slash and may change files
    // there; the fixture itself stays as it is.
    std::function<void(const std::string& api)> apply;
};

std::ostream& operator<<(std::ostream& os, const ListCase& c) {
    return os << c.fixture << " " << c.change;
}

class PackageListTest : public testing::TestWithParam<ListCase> {};

// Debian installs element-list.gz or package-list.gz where the list is big; other trees ship no list
// at all. Either way the reference reads as with its plain list: the same packages in the same order,
// the same folders and entries, and the kinds that come from the package pages.
TEST_P(PackageListTest, ReadsAsWithThePlainList) {
    // The untouched fixture is the expected value, so no row needs counts of its own. The change
    // has to be applied before the tree is opened.
    const ListCase& c = GetParam();
    testsupport::TempDir dir;
    testsupport::CopyTree(kFixtures + c.fixture, dir.file("ref"));
    c.apply(dir.file("ref/api/"));
    const Listing changed = ListingOf(dir.file("ref/"));
    EXPECT_EQ(changed, ListingOf(kFixtures + c.fixture + "/"));
    // Two empty listings would be equal as well; this makes sure that the packages were really
    // found.
    EXPECT_FALSE(changed.packages.empty());
}

void CompressLists(const std::string& api) {
    // A tree may have either list or both, so both names are tried and absent ones are skipped.
    for (const char* list : {"element-list", "package-list"})
        if (platform::FileExists(api + list))
            testsupport::CompressFile(api + list);
}

// With both names gone, packages and their order have to come from another page of the tree. The
// text in ListCase::change names the page meant.
void RemoveLists(const std::string& api) {
    for (const char* list : {"element-list", "package-list"})
        if (platform::FileExists(api + list))
            Remove(api + list);
}

// Since a Listing includes folders, the rows without a list for the modules fixture also require
// that each package's module is found from the remaining pages, not only its name.
INSTANTIATE_TEST_SUITE_P(
    Table, PackageListTest,
    testing::Values(ListCase{"javadoc-1.8-dalesbred-1.3.4", "gzip", CompressLists},
                    ListCase{"javadoc-1.8-dalesbred-1.3.4", "none, overview-frame.html", RemoveLists},
                    ListCase{"javadoc-9-asyncutil-0.0.2", "gzip", CompressLists},
                    ListCase{"javadoc-9-asyncutil-0.0.2", "none, package-search-index.js", RemoveLists},
                    ListCase{"javadoc-10-joml-1.9.12", "gzip", CompressLists},
                    ListCase{"javadoc-11-csveed-0.7.1", "gzip", CompressLists},
                    ListCase{"javadoc-11-csveed-0.7.1", "none, allpackages-index.html",
                             [](const std::string& api) {
                                 // Takes away the search index of packages as well as the lists,
                                 // so the names have to come from yet another page.
                                 RemoveLists(api);
                                 Remove(api + "package-search-index.js");
                             }},
                    ListCase{"javadoc-17-dalesbred-1.3.5", "gzip", CompressLists},
                    ListCase{"javadoc-17-dalesbred-1.3.5", "none, package-search-index.js", RemoveLists},
                    ListCase{"javadoc-21-csveed-0.8.3-modules", "gzip", CompressLists},
                    ListCase{"javadoc-21-csveed-0.8.3-modules", "none, package-search-index.js with modules",
                             RemoveLists},
                    ListCase{"javadoc-21-csveed-0.8.3-modules",
                             "none, allpackages-index.html with module folders",
                             [](const std::string& api) {
                                 // Without this second removal the row would do just what the row
                                 // before it does, and the page named in its label would not be
                                 // put to the test.
                                 RemoveLists(api);
                                 Remove(api + "package-search-index.js");
                             }},
                    ListCase{"mixed-11-over-1.8-stringtemplate-4.3.4", "gzip", CompressLists},
                    // Lower-case frames of javadoc 1.7 (Debian's libjcifs-java-doc ships no list).
                    ListCase{"jcifs-1.3.19", "gzip", CompressLists},
                    ListCase{"jcifs-1.3.19", "none, overview-frame.html", RemoveLists}),
    [](const testing::TestParamInfo<ListCase>& info) {
        // The fixture alone would not do as a name, since several rows share one; the change is
        // added, and its spaces, commas and dots become underscores below.
        std::string name = std::string(info.param.fixture) + "_" + info.param.change;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The upper-case frame reading takes package-list.gz where package-list is missing and is otherwise
// the specified reading, byte for byte.
TEST(PackageList, UpperCaseFramesReadTheCompressedListAsThePlainOne) {
    testsupport::TempDir dir;
    testsupport::CopyTree(kFixtures + "jgoodies-looks-2003", dir.file("ref"));
    const std::string api = dir.file("ref/api/");
    // Taken before the list is compressed, so the later comparison rests on the original text and
    // not on anything unpacked.
    const std::string plain = platform::ReadFileBytes(api + "package-list");
    testsupport::CompressFile(api + "package-list");
    const auto ref = javadoc::OpenReference(dir.file("ref/"));
    EXPECT_EQ(ref->Kind(), Generation::UpperCaseFrames);
    EXPECT_TRUE(ref->HasPackages());
    EXPECT_EQ(ref->PackageListBytes(), plain);
    EXPECT_EQ(*ref->ClassEntries(true, {}), LoadClassEntries(api + "allclasses-frame.html"));
}

TEST(PackageList, GunzipGivesWhatCanBeUnpacked) {
    // The first five characters are "java.", which is what the call with limit 5 has to give:
    // output stops at the limit and what was unpacked so far is kept.
    const std::string text = "java.awt\njava.awt.event\n";
    const std::string gz = testsupport::Gzip(text);
    EXPECT_EQ(javadoc::Gunzip(gz), text);
    // The gzip format allows several members one after the other, and their contents are joined.
    EXPECT_EQ(javadoc::Gunzip(gz + testsupport::Gzip("java.io\n")), text + "java.io\n"); // two members
    EXPECT_EQ(javadoc::Gunzip(text), "");                                                // no gzip
    EXPECT_EQ(javadoc::Gunzip(gz, 5), "java.");                                          // over the limit
    // Half of the compressed stream still unpacks to something, but how much is not fixed. The
    // checks therefore ask only for a true beginning of the text: fewer than 200000 characters,
    // all of them 'p'.
    const std::string big = testsupport::Gzip(std::string(200000, 'p') + "\nq\n");
    const std::string cut = javadoc::Gunzip(big.substr(0, big.size() / 2));
    EXPECT_LT(cut.size(), 200000u);
    EXPECT_EQ(cut, std::string(cut.size(), 'p'));
}

// javadoc 9 and 10 leave nested types out of allclasses-frame.html that their search index lists and
// whose pages exist: they join the frame's types in its order, their kind told by name.
TEST(NestedTypes, FrameTreesOfJavadoc9And10JoinTypesOnlyTheSearchIndexLists) {
    for (const char* fixture : {"javadoc-9-asyncutil-0.0.2", "javadoc-10-joml-1.9.12"}) {
        SCOPED_TRACE(fixture);
        testsupport::TempDir dir;
        testsupport::CopyTree(kFixtures + fixture, dir.file("ref"));
        const std::string frame = dir.file("ref/api/allclasses-frame.html");
        // The frame without the lines of nested types ("Outer.Inner.html").
        std::string cut;
        // Counts the lines taken out, so that the test can tell whether the frame had nested types
        // at all.
        int nested = 0;
        for (const std::string& line : SplitLines(platform::ReadFileBytes(frame))) {
            // Finds the end of the page name in the link; the search for the slash then runs
            // backwards from there, so the text between is the page name without its folders. For
            // "p/Outer.Inner.html" it is "/Outer.Inner", whose dot marks a nested type. Package
            // names add no dots, since their parts are folders.
            const std::size_t page = line.find(".html\"");
            const std::size_t name = line.rfind('/', page);
            // Both positions are checked before substr, because page - name means nothing when
            // either is npos.
            if (page != std::string::npos && name != std::string::npos &&
                line.substr(name, page - name).find('.') != std::string::npos) {
                ++nested;
                continue;
            }
            // SplitLines gives lines without their end, so it is put back.
            cut += line + "\n";
        }
        // If nothing had been removed, the frame would still be whole and the comparison below
        // would prove nothing.
        ASSERT_GT(nested, 2);
        testsupport::WriteFile(frame, cut);

        const Entries whole = *javadoc::OpenReference(kFixtures + fixture + "/")->ClassEntries(true, {});
        const auto ref = javadoc::OpenReference(dir.file("ref/"));
        EXPECT_EQ(ref->Kind(), Generation::LowerCaseFrames);
        const Entries joined = *ref->ClassEntries(true, {});
        // The loop below indexes joined by the positions of whole, so unequal sizes must end the
        // test here.
        ASSERT_EQ(joined.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(HrefOf(joined[i]), HrefOf(whole[i]));
            // One dot is that of ".html"; a second one comes from a nested name, as in
            // "p/A.B.html". This holds because the hrefs of these fixtures have no module folder,
            // whose name could contain dots too.
            const bool isNested = HrefOf(whole[i]).find('.') != HrefOf(whole[i]).rfind('.');
            // For nested types only href and position are compared. Their kind is now told by
            // name, which cannot show that AsyncEpoch.EpochToken is an interface, so the letter
            // may differ from the frame's.
            if (!isNested) {
                EXPECT_EQ(joined[i], whole[i]); // the frame's own types keep their kinds
            }
        }
        // A nested type whose page the fixture contains, chosen per fixture; it shows that a
        // joined entry leads to a real file.
        const std::string kept = std::string(fixture).find("joml") != std::string::npos
                                     ? "BestCandidateSampling.Disk.html"
                                     : "AsyncEpoch.EpochToken.html";
        const std::string entry = EntryOfPage(joined, kept);
        ASSERT_FALSE(entry.empty());
        EXPECT_TRUE(platform::FileExists(dir.file("ref/") + ref->PagePath(true, {}, HrefOf(entry))));
    }
}

// Lays some files of one fixture over a copy of another and says which generation must be read
// from the mixture.
struct MixedCase {
    const char* name;
    const char* fixture;
    const char* overlay;            // fixture whose files are laid over it
    // Names relative to "api/"; a file already there is replaced, another one is added.
    std::vector<const char*> files; // files of the overlay's api/ copied in
    Generation generation;
    const char* sameAs; // the fixture whose reading it gives
};

std::ostream& operator<<(std::ostream& os, const MixedCase& c) {
    return os << c.name;
}

class MixedFolderTest : public testing::TestWithParam<MixedCase> {};

// The generation that wrote index.html is the one read; the frame pages of javadoc 1.6 and before
// keep the specified reading wherever index.html is their frame set.
TEST_P(MixedFolderTest, TheGenerationOfIndexHtmlIsRead) {
    const MixedCase& c = GetParam();
    testsupport::TempDir dir;
    testsupport::CopyTree(kFixtures + c.fixture, dir.file("ref"));
    for (const char* file : c.files) {
        const std::string to = dir.file("ref/api/") + file;
        if (platform::FileExists(to))
            Remove(to);
        testsupport::WriteFile(to, platform::ReadFileBytes(kFixtures + c.overlay + "/api/" + file));
    }
    const auto ref = javadoc::OpenReference(dir.file("ref/"));
    EXPECT_EQ(ref->Kind(), c.generation);
    // Read from the untouched fixture, so the leftovers of the other generation must not add, drop
    // or reorder a type or package.
    const Listing same = ListingOf(kFixtures + c.sameAs + "/");
    EXPECT_EQ(*ref->ClassEntries(true, {}), same.all);
    EXPECT_EQ(PackageNames(*ref), same.packages);
    // For upper-case frames the result is compared a second time, with a direct reading of the
    // mixed tree's own files.
    if (c.generation == Generation::UpperCaseFrames) {
        const std::string api = dir.file("ref/api/");
        EXPECT_EQ(ref->PackageListBytes(), platform::ReadFileBytes(api + "package-list"));
        EXPECT_EQ(*ref->ClassEntries(true, {}), LoadClassEntries(api + "allclasses-frame.html"));
    }
}

// The first two rows differ only in index.html, which the second also takes from the older tree;
// that alone turns the expected generation from IndexTabs to UpperCaseFrames. In the third, the
// newer files sit beside an old index.html and are ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, MixedFolderTest,
    testing::Values(
        // javadoc 17 output over a stale upper-case frame page and package-list.
        MixedCase{"NewIndexOverOldFramePages",
                  "javadoc-17-dalesbred-1.3.5",
                  "jgoodies-looks-2003",
                  {"allclasses-frame.html", "package-list"},
                  Generation::IndexTabs,
                  "javadoc-17-dalesbred-1.3.5"},
        // The same without the newer index.html: nothing says which generation wrote the tree last,
        // and the newest files win.
        MixedCase{"NewIndexOverOldFramePagesWithoutIndexHtml",
                  "javadoc-17-dalesbred-1.3.5",
                  "jgoodies-looks-2003",
                  {"allclasses-frame.html", "package-list", "index.html"},
                  Generation::UpperCaseFrames,
                  "jgoodies-looks-2003"},
        // Leftovers of a newer run beside an upper-case frame set that is still the tree's index.html.
        MixedCase{"NewerLeftoversBesideAFrameSet",
                  "javadoc-1.5-junit-4.11",
                  "javadoc-17-dalesbred-1.3.5",
                  {"element-list", "type-search-index.js", "allclasses-index.html"},
                  Generation::UpperCaseFrames,
                  "javadoc-1.5-junit-4.11"}),
    [](const testing::TestParamInfo<MixedCase>& info) { return std::string(info.param.name); });

// Javadoc writes the types of the default package as "<Unnamed>" in its search index and "unnamed
// package" in element-list; their pages lie in the Javadoc root.
TEST(UnnamedPackage, TypesOpenFromTheRootAndTheItemListsThem) {
    // Runs twice: with the empty string nothing is removed and the index page is read; the second
    // run removes allclasses-index.html, and the same results have to come from the search index.
    for (const char* without : {"", "allclasses-index.html"}) {
        SCOPED_TRACE(without);
        testsupport::TempDir dir;
        testsupport::CopyTree(kFixtures + "javadoc-17-dalesbred-1.3.5", dir.file("ref"));
        const std::string api = dir.file("ref/api/");
        // Turns one type of the copied tree into a type of the default package; the rest of the
        // checks follow this type.
        testsupport::MoveToUnnamedPackage(api, "org.dalesbred.transaction", "TransactionCallback");
        if (*without)
            Remove(api + without);
        const auto ref = javadoc::OpenReference(dir.file("ref/"));
        EXPECT_EQ(ref->Kind(), *without ? Generation::SearchIndex : Generation::IndexTabs);

        const Entries all = *ref->ClassEntries(true, {});
        // Moving a type changes its place, not the number of types, so the total stays that of the
        // fixture.
        EXPECT_EQ(all.size(), 78u); // no entry twice
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                [](const std::string& e) { return HrefOf(e) == "TransactionCallback.html"; }),
                  1);
        // EntryOfPage wants a slash before the page name, so the entry in the root does not count
        // as a match here and only one left in a folder would.
        EXPECT_TRUE(EntryOfPage(all, "TransactionCallback.html").empty()); // not in its old folder
        const std::vector<std::string> packages = PackageNames(*ref);
        // The fixture's 16 packages and the unnamed one.
        ASSERT_EQ(packages.size(), 17u);
        EXPECT_EQ(packages.front(), "unnamed package");
        // An empty folder must not leave a slash of its own: the path below is
        // "api/TransactionCallback.html", with nothing between root and page.
        EXPECT_EQ(ref->PackageFolder("unnamed package"), "");
        const Entries unnamed = *ref->ClassEntries(false, "unnamed package");
        ASSERT_EQ(unnamed.size(), 1u);
        EXPECT_EQ(HrefOf(unnamed[0]), "TransactionCallback.html");
        EXPECT_EQ(ref->PagePath(false, "unnamed package", HrefOf(unnamed[0])),
                  "api/TransactionCallback.html");
        EXPECT_EQ(ref->PagePath(true, {}, "TransactionCallback.html"), "api/TransactionCallback.html");
        EXPECT_TRUE(platform::FileExists(dir.file("ref/api/TransactionCallback.html")));
        std::size_t inPackages = 0;
        // The unnamed package takes part in the sum, so its type has to be listed there and no
        // longer in its old package.
        for (const std::string& package : packages)
            inPackages += ref->ClassEntries(false, package)->size();
        EXPECT_EQ(inPackages, all.size());
    }
}

TEST(UnnamedPackage, PackagePagesLinkingTheRootNameIt) {
    // Five links give three packages. The first leads to no package page. The second lies in the
    // root and gets the name "unnamed package", whatever its text says. In the fourth the folder
    // "m.n/org/y" ends in the path of org.y, and what stands before it, "m.n", is the module. The
    // last climbs out with "../" and is skipped.
    const auto packages = javadoc::ReadPackageLinks(
        "<a href=\"allclasses-frame.html\" target=\"packageFrame\">All&nbsp;Classes</a>\n"
        "<li><a href=\"package-frame.html\" target=\"packageFrame\">&lt;unnamed&gt;</a></li>\n"
        "<li><a href=\"org/x/package-frame.html\" target=\"packageFrame\">org.x</a></li>\n"
        "<div class=\"col-first\"><a href=\"m.n/org/y/package-summary.html\">org.y</a></div>\n"
        "<a href=\"../../org/z/package-summary.html\">org.z</a>"); // a page's own heading: not in its folder
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].name, "unnamed package");
    EXPECT_EQ(packages[1].name, "org.x");
    EXPECT_EQ(packages[2].name, "org.y");
    EXPECT_EQ(packages[2].module, "m.n");
}

// ---- Module folders

// Javadoc 11 on keeps a module's packages in the module's folder; a tree whose element-list names the
// module but whose packages lie in the root (as older module trees did) opens its members there.
// Either is told once for all of the module's packages.
TEST(ModuleFolders, MembersOpenInTheModulesFolderWhereItHasOne) {
    const std::string module = "com.github.hazendaz.parent";
    testsupport::TempDir dir;
    testsupport::CopyTree(kFixtures + "javadoc-21-csveed-0.8.3-modules", dir.file("modules"));
    testsupport::CopyTree(kFixtures + "javadoc-21-csveed-0.8.3-modules", dir.file("flat"));
    const std::string flatApi = dir.file("flat/api/");
    // Moves the contents of the module's folder one level up while element-list still names the
    // module. The remove below works only on an empty folder, so it fails if something was left
    // behind.
    for (const auto& entry : std::filesystem::directory_iterator(flatApi + module))
        std::filesystem::rename(entry.path(), flatApi + entry.path().filename().string());
    std::filesystem::remove(flatApi + module);

    const javadoc::MemberTable inModule = javadoc::OpenReference(dir.file("modules/"))->Members();
    const javadoc::MemberTable flat = javadoc::OpenReference(dir.file("flat/"))->Members();
    // Fixes the size of one table, and the next line ties the other to it; the loop uses one index
    // for both.
    ASSERT_EQ(inModule.Size(), 604u);
    ASSERT_EQ(flat.Size(), inModule.Size());
    for (std::size_t i = 0; i < flat.Size(); ++i) {
        const std::string href(inModule.Href(i));
        // The prefix is the module's name and a slash; what follows it must be the flat tree's
        // href exactly, so the two readings differ in the folder and in nothing else.
        EXPECT_EQ(href.substr(0, module.size() + 1), module + "/") << href;
        EXPECT_EQ(flat.Href(i), href.substr(module.size() + 1));
        // The fixture keeps some pages only: the package's page stands for the type's.
        const auto packagePage = [](const std::string& page) {
            // "org/x/A.html" gives "org/x/package-summary.html". For a page without a slash rfind
            // gives npos, npos + 1 is 0, and the result is the page name alone.
            return page.substr(0, page.rfind('/') + 1) + "package-summary.html";
        };
        EXPECT_TRUE(platform::FileExists(dir.file("modules/api/") + packagePage(href))) << href;
        EXPECT_TRUE(platform::FileExists(flatApi + packagePage(std::string(flat.Href(i))))) << flat.Href(i);
        // Label and anchor do not depend on where the pages lie.
        EXPECT_EQ(flat.Label(i), inModule.Label(i));
        EXPECT_EQ(flat.Anchor(i), inModule.Anchor(i));
    }
}

// ---- Which folder holds the Javadoc root

TEST(JavadocRoot, TheChosenFolderMayBeTheRootItself) {
    testsupport::TempDir dir;
    for (const char* fixture :
         {"javadoc-1.5-junit-4.11", "javadoc-1.8-dalesbred-1.3.4", "javadoc-21-csveed-0.8.3-modules"}) {
        SCOPED_TRACE(fixture);
        // Copies the contents of "api/" without that folder, so the index pages lie directly in
        // the folder that is opened.
        const std::string apidocs = dir.file(std::string(fixture) + "-apidocs");
        testsupport::CopyTree(kFixtures + fixture + "/api", apidocs);
        const auto inApi = javadoc::OpenReference(kFixtures + fixture + "/");
        const auto asRoot = javadoc::OpenReference(apidocs + "/");
        // An empty root means that page paths start at the opened folder itself.
        EXPECT_EQ(asRoot->Root(), "");
        EXPECT_EQ(asRoot->Kind(), inApi->Kind());
        const Entries all = *asRoot->ClassEntries(true, {});
        EXPECT_EQ(all, *inApi->ClassEntries(true, {}));
        // The fixtures do not hold the page of each listed type, so the test does not ask that the
        // file exists, only that both ways of opening agree on it.
        for (const std::string& entry : all)
            EXPECT_EQ(
                platform::FileExists(apidocs + "/" + asRoot->PagePath(true, {}, HrefOf(entry))),
                platform::FileExists(kFixtures + fixture + "/" + inApi->PagePath(true, {}, HrefOf(entry))))
                << entry;
    }
}

TEST(JavadocRoot, AFolderThatIsNoReferenceListsNothing) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("index.html"), "<html></html>");
    // Opening such a folder still gives a usable reference: its generation is UpperCaseFrames, and
    // the class list is an empty list that can be dereferenced.
    const auto ref = javadoc::OpenReference(dir.path());
    EXPECT_EQ(ref->Kind(), Generation::UpperCaseFrames);
    EXPECT_FALSE(ref->HasPackages());
    EXPECT_TRUE(ref->ClassEntries(true, {})->empty());
}

// ---- Broken and partial references

struct File {
    // A file to be written for a test, with its path below "api/" and its exact content.
    std::string path;
    std::string bytes;
};

struct BrokenCase {
    const char* name;
    std::vector<File> files; // below the Javadoc root api/
    Generation generation;
    // The exact bytes of the cleaned list, with one name and a newline for each package.
    // "module:m\r\n\r\np\r\nmodule:n\r\nq" gives "p\nq\n": module lines, blank lines and carriage
    // returns are gone and the last name gets its newline. It is empty in the rows without a list.
    std::string packages;
    // In the order of the source page. A link cut off inside its href still counts, as "a/Z" gives
    // "a/Z|c", while a search item cut off inside its string, as "Cu", is dropped.
    Entries entries;
};

std::ostream& operator<<(std::ostream& os, const BrokenCase& c) {
    return os << c.name;
}

class BrokenReferenceTest : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenReferenceTest, GivesWhatCanBeRead) {
    const BrokenCase& c = GetParam();
    testsupport::TempDir dir;
    ::mkdir(dir.file("api").c_str(), 0755);
    for (const File& file : c.files) {
        const std::string path = dir.file("api/" + file.path);
        // Makes the folders on the way to the file one after the other, so "p/package-frame.html"
        // gets its folder p first. For a folder that exists mkdir fails, and the result is left
        // unread on purpose, since files may share folders.
        for (std::size_t slash = path.find('/', dir.path().size()); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            ::mkdir(path.substr(0, slash).c_str(), 0755);
        testsupport::WriteFile(path, file.bytes);
    }
    const auto ref = javadoc::OpenReference(dir.path());
    EXPECT_EQ(ref->Kind(), c.generation);
    EXPECT_EQ(ref->PackageListBytes(), c.packages);
    EXPECT_EQ(*ref->ClassEntries(true, {}), c.entries);
}

// Together with kPackageFrame this shows where a kind comes from. A title says "class" or
// "interface" but cannot tell errors apart, so Oops is a class here and becomes 'e' only through
// its package page.
const std::string kLowerFrame =
    "<li><a href=\"p/A.html\" title=\"class in p\" target=\"classFrame\">A</a></li>\n"
    "<li><a href=\"p/B.html\" title=\"interface in p\" target=\"classFrame\"><i>B</i></a></li>\n"
    "<li><a href=\"p/Oops.html\" title=\"class in p\" target=\"classFrame\">Oops</a></li>\n"
    "<li><a href=\"q/QException.html\" title=\"class in q\" target=\"classFrame\">QException</a></li>\n";
// The heading above each list gives the kind. B is left out, so its 'i' must come from the frame
// of all classes.
const std::string kPackageFrame =
    "<h2 title=\"Classes\">Classes</h2>\n<ul title=\"Classes\">\n"
    "<li><a href=\"A.html\" title=\"class in p\" target=\"classFrame\">A</a></li>\n</ul>\n"
    "<h2 title=\"Errors\">Errors</h2>\n<ul title=\"Errors\">\n"
    "<li><a href=\"Oops.html\" title=\"class in p\" target=\"classFrame\">Oops</a></li>\n</ul>\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenReferenceTest,
    testing::Values(
        // Package q has no frame page: its kinds fall back to the name.
        BrokenCase{"MissingPackageFolder",
                   {{"package-list", "p\nq\n"},
                    {"allclasses-frame.html", kLowerFrame},
                    {"p/package-frame.html", kPackageFrame}},
                   Generation::LowerCaseFrames,
                   "p\nq\n",
                   {"p/A.html|c", "p/B.html|i", "p/Oops.html|e", "q/QException.html|e"}},
        BrokenCase{
            "ElementListWithModulesAndBlankLines",
            {{"element-list", "module:m\r\n\r\np\r\nmodule:n\r\nq"},
             {"allclasses-index.html",
              "<button id=\"all-classes-table-tab1\">Interfaces</button>"
              "<div class=\"col-first all-classes-table-tab1\"><a href=\"m/p/I.html\" title=\"x\">I</a></div>"
              "<div class=\"col-first all-classes-table-tab9\"><a href=\"q/Q.html\">Q</a></div>"}},
            Generation::IndexTabs,
            "p\nq\n",
            {"m/p/I.html|i", "q/Q.html|c"}},
        BrokenCase{
            "TableCutOffInARow",
            {{"allclasses-index.html",
              "var data = {\"i0\":8,\"i1\":1,\"i2\"\n<tr id=\"i0\"><td><a href=\"a/E.html\">E</a></td>\n"
              "<tr id=\"i1\"><td><a href=\"a/I.html\">I</a></td>\n<tr id=\"i2\"><td><a href=\"a/C"}},
            Generation::IndexTable,
            "",
            {"a/E.html|e", "a/I.html|i", "a/C|c"}},
        BrokenCase{
            "SearchIndexOnlyCutOff",
            {{"type-search-index.js",
              "typeSearchIndex = [{\"p\":\"a.b\",\"l\":\"Map.Entry\"},{\"l\":\"All Classes\",\"url\":"
              "\"allclasses-index.html\"},{\"p\":\"a\",\"l\":\"BadException\"},{\"p\":\"a\",\"l\":\"Cu"}},
            Generation::SearchIndex,
            "",
            {"a/b/Map.Entry.html|c", "a/BadException.html|e"}},
        BrokenCase{"AllClassesListWithoutKinds",
                   {{"allclasses.html", "<link rel=\"stylesheet\" href=\"s.css\">\n<li><a href=\"a/X.html\" "
                                        "title=\"interface in a\">X</a></li>\n"
                                        "<li><a href=\"a/YException.html\" title=\"class in "
                                        "a\">YException</a></li>\n<li><a href=\"a/Z"}},
                   Generation::AllClassesList,
                   "",
                   {"a/X.html|i", "a/YException.html|e", "a/Z|c"}}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST(BrokenReference, AnUnreadableIndexPageIsReportedNotSkipped) {
    testsupport::TempDir dir;
    ::mkdir(dir.file("api").c_str(), 0755);
    testsupport::WriteFile(dir.file("api/element-list"), "a\n");
    // This page would be chosen for the types, so the tree is whole except that the page cannot be
    // opened once its mode is 0.
    testsupport::WriteFile(dir.file("api/allclasses-index.html"), "var data = {}");
    ::chmod(dir.file("api/allclasses-index.html").c_str(), 0);
    testsupport::OpenPathForOthers(dir.path());
    // Root may read a file of mode 0, so the check has to run without privileges;
    // OpenPathForOthers lets that user reach the folder. The outcome comes back as a number: 0 for
    // the expected error, 1 for no error, 2 for an error about another file.
    const int result = testsupport::RunUnprivileged([&] {
        // Stands outside the try block: the error belongs to the asking for entries, not to the
        // opening.
        const auto ref = javadoc::OpenReference(dir.path());
        try {
            ref->ClassEntries(true, {});
        } catch (const platform::FileError& e) {
            return e.path() == dir.file("api/allclasses-index.html") ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(result, 0);
}

// ---- Module folders

// A tree whose element-list names modules of every sort: a folder, none, a file of the module's name,
// a link to a folder, and a name that is no single folder.
void WriteModuleTree(const testsupport::TempDir& dir) {
    ::mkdir(dir.file("api").c_str(), 0755);
    // Module m1 comes twice, with p2 to p5 between its packages, so p6 checks that a module named
    // again keeps its folder. The name "odd/mod" has a slash and cannot be found among the direct
    // entries of the root.
    testsupport::WriteFile(dir.file("api/element-list"),
                           "module:m1\np1\nmodule:m2\np2\nmodule:m3\np3\n"
                           "module:m4\np4\nmodule:odd/mod\np5\nmodule:m1\np6\n");
    // The only list of types in the tree; the folder tests do not look at its content.
    testsupport::WriteFile(dir.file("api/type-search-index.js"),
                           "typeSearchIndex = [{\"p\":\"p1\",\"l\":\"A\"}]");
    ::mkdir(dir.file("api/m1").c_str(), 0755);
    // The name exists but is a file, so p3 must be taken as lying in the root.
    testsupport::WriteFile(dir.file("api/m3"), "not a folder");
    ::mkdir(dir.file("elsewhere").c_str(), 0755);
    // The target is relative to the link's own folder, so "../elsewhere" leads from "api/" to the
    // folder made above.
    ASSERT_EQ(::symlink("../elsewhere", dir.file("api/m4").c_str()), 0);
    ::mkdir(dir.file("api/odd").c_str(), 0755);
    ::mkdir(dir.file("api/odd/mod").c_str(), 0755);
}

// Each package's folder, as PackageFolder gives them, one per line.
std::string PackageFolders(const javadoc::Reference& ref) {
    // Asks in a fixed order, which kModuleFolders repeats.
    std::string folders;
    for (const char* package : {"p1", "p2", "p3", "p4", "p5", "p6"})
        folders += ref.PackageFolder(package) + "\n";
    return folders;
}

// m1, m4 and odd/mod are folders or a link to one and stand before their packages; m2 is missing
// and m3 is a file, so p2 and p3 stay without a prefix.
const std::string kModuleFolders = "m1/p1\np2\np3\nm4/p4\nodd/mod/p5\nm1/p6\n";

TEST(ModuleFolders, AreThoseTheRootHolds) {
    testsupport::TempDir dir;
    WriteModuleTree(dir);
    const auto ref = javadoc::OpenReference(dir.path());
    EXPECT_EQ(PackageFolders(*ref), kModuleFolders);
}

TEST(ModuleFolders, AreFoundWhereTheRootCannotBeListed) {
    // The root may be passed through but not read: each module's folder is then asked for by name.
    testsupport::TempDir dir;
    WriteModuleTree(dir);
    // The modes are set outright so that the result does not depend on the umask. That of "api/"
    // comes last and must stay so: 0711 lets others pass through the folder by name but not list
    // it, and an earlier step opening the path could undo it.
    testsupport::OpenPathForOthers(dir.file("api/odd/mod"));
    ::chmod(dir.file("elsewhere").c_str(), 0755);
    ::chmod(dir.file("api/element-list").c_str(), 0644);
    ::chmod(dir.file("api/type-search-index.js").c_str(), 0644);
    ::chmod(dir.file("api").c_str(), 0711);
    std::string folders;
    // Runs without privileges, since root could list the folder whatever its mode. 0 means the
    // expected folders, 1 others, and 2 that the listing worked and the case was not tested.
    const int result = testsupport::RunUnprivileged([&] {
        // A folder that cannot be listed gives an empty list here, not an error, which is what the
        // check below relies on.
        const std::shared_ptr<javadoc::FileStore> store = javadoc::OpenFolderStore(dir.path());
        if (!store->List("api/").empty())
            return 2; // the folder could be listed after all: the case is not the one meant
        const auto ref = javadoc::OpenReference(dir.path());
        return PackageFolders(*ref) == kModuleFolders ? 0 : 1;
    });
    ::chmod(dir.file("api").c_str(), 0755);
    EXPECT_EQ(result, 0);
}

TEST(FolderListing, MarksFoldersAndLinksToFolders) {
    testsupport::TempDir dir;
    ::mkdir(dir.file("d").c_str(), 0755);
    testsupport::WriteFile(dir.file("f.html"), "x");
    ASSERT_EQ(::symlink("d", dir.file("link-to-d").c_str()), 0);
    ASSERT_EQ(::symlink("f.html", dir.file("link-to-f").c_str()), 0);
    ASSERT_EQ(::symlink("missing", dir.file("dangling").c_str()), 0);
    const std::shared_ptr<javadoc::FileStore> store = javadoc::OpenFolderStore(dir.path());
    // Names come sorted, and a slash at the end marks a folder or a link that leads to one. A link
    // to a file and one that leads nowhere are listed under their plain names, so a dangling link
    // is not an error.
    EXPECT_EQ(store->List(""),
              (std::vector<std::string>{"d/", "dangling", "f.html", "link-to-d/", "link-to-f"}));
    // An empty folder gives an empty list, with no "." or ".." in it.
    EXPECT_EQ(store->List("d/"), std::vector<std::string>{});
}

// ---- The scanners on their own

TEST(SearchIndex, UnescapesStringsAndSkipsBareValues) {
    // The raw strings need the delimiter js because "m()" contains a parenthesis followed by a
    // quote, which would end a plain raw string. The number after "k", the stray comma and the
    // code after the list must all be passed over.
    const std::string script =
        R"js(x = [{"p":"a","l":"Say\"Hi\"\\\u00e9\ud83d\ude00","k":9,"url":"u\/v"} ,)js"
        R"js( {"m":"mod","p":"b","c":"C","l":"m()"}];f();)js";
    std::vector<std::string> seen;
    javadoc::ReadSearchIndex(script, [&](const javadoc::SearchItem& item) {
        // Joins the fields in a fixed order, so a field that an item lacks shows as an empty place
        // between the bars.
        seen.push_back(std::string(item.p) + "|" + std::string(item.l) + "|" + std::string(item.u) + "|" +
                       std::string(item.m) + "|" + std::string(item.c));
    });
    EXPECT_EQ(seen,
              (std::vector<std::string>{"a|Say\"Hi\"\\\xC3\xA9\xF0\x9F\x98\x80|u/v||", "b|m()||mod|C"}));
}

TEST(Anchors, LinkTagsAreNotTypes) {
    // Upper-case tags and a line break between "a" and "href" must be read as well. The link tag
    // has an href and a title too, so only the tag name keeps it out.
    auto links = javadoc::ReadAnchors("<link rel=\"stylesheet\" href=\"a.css\" title=\"Style\">\n"
                                      "<LI><A HREF=\"p/I.html\" title=\"interface in p\"><I>I</I></A>\n"
                                      "<a\nhref=\"p/K.html\" title=\"annotation interface in p\">K</a>");
    ASSERT_EQ(links.size(), 2u);
    // "annotation interface" in a title counts as an interface, like the plain word. Each link is
    // moved into EntryOf and not used again.
    EXPECT_EQ(javadoc::EntryOf(std::move(links[0])), "p/I.html|i");
    EXPECT_EQ(javadoc::EntryOf(std::move(links[1])), "p/K.html|i");
}

} // namespace
