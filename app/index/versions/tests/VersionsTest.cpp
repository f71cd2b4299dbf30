// Versions of one library on a shelf: families, the same page in another version (module folders
// and every anchor form), and the changes between two versions checked against a model read
// straight from the fixtures' own index pages.
#include "app/index/versions/DeprecatedApi.h"
#include "app/index/versions/VersionChanges.h"
#include "app/index/versions/VersionFamily.h"
#include "app/index/versions/VersionPage.h"

#include "app/index/reader/ClassEntry.h"
#include "app/index/shelf/ShelfWalk.h"
#include "platform/Files.h"
#include "testsupport/ShelfMaker.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace javadoc;

namespace {

// A Maven shelf with dalesbred 1.3.4/1.3.5 and csveed 0.7.1/0.8.3, read once for all tests.
class VersionShelfTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The callback reads each reference as it is
    // found, and the parts are then moved into the shelf, so the list must not be used after that.
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir();
        testsupport::MakeVersionShelf(dir_->path());
        std::vector<ShelfPart> parts;
        std::vector<std::string> problems;
        FindShelfReferences(
            dir_->path(), [&](const std::string& path) { parts.push_back(ReadShelfPart(path, nullptr)); },
            problems);
        // With is called on a temporary empty shelf and its result is what is kept. The shared
        // pointer itself is on the heap so that the static member can stay a plain pointer.
        shelf_ =
            new std::shared_ptr<const Shelf>(std::make_shared<Shelf>(dir_->path())->With(std::move(parts)));
    }
    // The shelf goes first, because its parts were read from files in the folder that dir_ stands
    // for.
    static void TearDownTestSuite() {
        delete shelf_;
        delete dir_;
    }

    // One dereference reaches the shared pointer, the second the shelf. It is valid only between
    // the suite's set-up and its tear-down.
    static const Shelf& TheShelf() { return **shelf_; }
    // The part of an artifact's version.
    static std::size_t PartOf(const std::string& artifact, const std::string& version) {
        for (std::size_t i = 0; i < TheShelf().PartCount(); ++i)
            if (TheShelf().Part(i).book.artifact == artifact && TheShelf().Part(i).book.version == version)
                return i;
        // ADD_FAILURE marks the test as failed but does not leave the function, so a number must
        // still be returned. After this message, later failures in the same test may only follow
        // from part 0 being the wrong one.
        ADD_FAILURE() << "no part " << artifact << " " << version;
        return 0;
    }
    // The hrefs of this table are the part's own, with no part number in front. The table is
    // returned by value, so callers that pass its address on keep it in a local variable first.
    static MemberTable MembersOf(std::size_t part) { return TheShelf().Part(part).reference->Members(); }

    // GoogleTest builds a new fixture object for each test, so what the tests share has to be
    // static.
    static testsupport::TempDir* dir_;
    static std::shared_ptr<const Shelf>* shelf_;
};
testsupport::TempDir* VersionShelfTest::dir_ = nullptr;
std::shared_ptr<const Shelf>* VersionShelfTest::shelf_ = nullptr;

// ---- The model: the fixtures' index-all.html read with regular expressions --------------------

std::string ReadAll(const std::string& path) {
    // Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives
    // an empty string, not an error, so a model read from it would be empty.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The model needs its own way of dropping the module folder. If it called WithoutModuleFolder, a
// mistake there would be on both sides of the comparison and go unnoticed.
std::string StripModule(const std::string& href) {
    // The first folder must hold a dot: "com.github.hazendaz.parent/org/csveed/X.html" loses it,
    // while "org/csveed/X.html" does not match, because no slash may come before the dot.
    static const std::regex module(R"(^[A-Za-z0-9_]+\.[A-Za-z0-9_.]+/)");
    return std::regex_replace(href, module, "");
}

// A member anchor as a reader would say it: "name(type,type)", "<init>" for constructors.
std::string ModelKey(std::string anchor, const std::string& page) {
    // Each escape is replaced until none is left. This ends because no replacement contains a "%".
    // Only the upper-case hex spellings listed here are known to the model.
    for (const auto& [escaped, plain] : std::map<std::string, std::string>{{"%3C", "<"},
                                                                           {"%3E", ">"},
                                                                           {"%28", "("},
                                                                           {"%29", ")"},
                                                                           {"%5B", "["},
                                                                           {"%5D", "]"},
                                                                           {"%2C", ","}})
        for (std::size_t at; (at = anchor.find(escaped)) != std::string::npos;)
            anchor.replace(at, escaped.size(), plain);
    std::smatch match;
    std::string name;
    std::string parameters;
    // The name cannot hold a dash, so the match splits at the first one and the last dash is
    // dropped: "size--" gives the name "size" and an empty parameter text.
    static const std::regex dashes(R"(^([A-Za-z0-9_$]+)-(.*)-$)");
    static const std::regex parens(R"(^([^(]+)\((.*)\)$)");
    if (std::regex_match(anchor, match, dashes)) {
        name = match[1];
        // The dashes between parameters become commas and ":A" becomes "[]", so
        // "int:A-java.lang.String" reads "int[],java.lang.String".
        parameters = std::regex_replace(std::regex_replace(std::string(match[2]), std::regex("-"), ","),
                                        std::regex(":A"), "[]");
    } else if (std::regex_match(anchor, match, parens)) {
        name = match[1];
        parameters = std::regex_replace(std::string(match[2]), std::regex(" "), "");
    } else {
        // Neither form matched, so this is a field or another plain name, which is its own key.
        return anchor;
    }
    // Both alternatives are removed in one pass, the folders in front and the ending:
    // "java/util/Map.Entry.html" gives "Map.Entry", and the next line takes "Entry" from it.
    const std::string type = std::regex_replace(page, std::regex(R"(^.*/|\.html$)"), "");
    const std::string simple = type.substr(type.rfind('.') == std::string::npos ? 0 : type.rfind('.') + 1);
    // Newer anchors already say "<init>" and pass unchanged; only those that carry the type's name
    // need this.
    if (name == simple)
        name = "<init>";
    return name + "(" + parameters + ")";
}

// Being sets, the two lists can be compared whole with what the code under test returns, whatever
// order the index page has.
struct Model {
    std::set<std::string> classes; // pages without module folder
    std::set<std::string> members; // page "#" key
};

Model ReadModel(const std::string& fixture) {
    const std::string page = ReadAll(testsupport::Fixture(fixture) + "/api/index-all.html");
    Model model;
    // Takes only a link that follows the opening dt tag, directly or inside one span, so links in
    // the descriptions are left out. Group 1 is the page and group 2 the anchor, which is
    // unmatched for a class.
    static const std::regex item(R"re(<dt>\s*(?:<span[^>]*>\s*)?<a href="([^"#]+\.html)(?:#([^"]+))?")re");
    // The iterator and its matches point into page, which therefore has to stay alive and
    // unchanged through the loop.
    for (auto it = std::sregex_iterator(page.begin(), page.end(), item); it != std::sregex_iterator(); ++it) {
        const std::string href = StripModule((*it)[1]);
        // The index lists packages and modules in the same markup; they are neither classes nor
        // members, so they are skipped before the sorting below.
        if (href.find("package-summary.html") != std::string::npos ||
            href.find("module-summary") != std::string::npos)
            continue;
        if ((*it)[2].matched)
            model.members.insert(href + "#" + ModelKey((*it)[2], href));
        else
            model.classes.insert(href);
    }
    return model;
}

// A change as the model names it: the page (and "#" key for a member).
std::string Named(const Shelf& shelf, const ChangedItem& item) {
    // The number before the first slash chooses the book, whose root is then cut off. With root
    // "api/", "0/api/m.x/a/A.html" is cut at 1 + 1 + 4 = 6, which leaves "m.x/a/A.html", and
    // without the module folder "a/A.html".
    const std::size_t slash = item.pagePath.find('/');
    const ShelfBook& book = shelf.Part(std::stoul(item.pagePath.substr(0, slash))).book;
    const std::string page = StripModule(item.pagePath.substr(slash + 1 + book.root.size()));
    return item.anchor.empty() ? page : page + "#" + ModelKey(item.anchor, page);
}

// ---- Families ---------------------------------------------------------------------------------

TEST(VersionFamily, NameAndVersionFromLayoutOrLabel) {
    struct Case {
        const char* label;
        const char* artifact;
        const char* version;
        const char* family;
        const char* familyVersion;
    };
    // The first row takes both values from the layout fields; the others leave the artifact empty,
    // so the label is split. In "JUnit 5.9.2 API" the version stands in the middle and the name
    // closes up around it; "api" has no version at all.
    const Case cases[] = {
        {"dalesbred 1.3.4", "dalesbred", "1.3.4", "dalesbred", "1.3.4"},
        {"Java SE 17 & JDK 17", "", "", "Java SE & JDK", "17"},
        {"Java SE 21 & JDK 21", "", "", "Java SE & JDK", "21"},
        {"commons-lang3-3.12.0", "", "", "commons-lang3", "3.12.0"},
        {"JUnit 5.9.2 API", "", "", "JUnit API", "5.9.2"},
        {"api", "", "", "api", ""},
    };
    for (const Case& c : cases) {
        ShelfBook book;
        book.label = c.label;
        book.artifact = c.artifact;
        book.version = c.version;
        EXPECT_EQ(FamilyName(book), c.family) << c.label;
        EXPECT_EQ(FamilyVersion(book), c.familyVersion) << c.label;
    }
}

// A shelf of books alone (no files): enough for families and page mapping.
std::shared_ptr<const Shelf> BookShelf(const std::vector<ShelfBook>& books) {
    // The parts have a null reference, so tests on such a shelf must hand in their own member
    // tables or none.
    std::vector<ShelfPart> parts;
    for (const ShelfBook& book : books)
        parts.push_back(ShelfPart{book, nullptr, false, {}});
    return std::make_shared<Shelf>("/shelf/")->With(std::move(parts));
}

ShelfBook Book(const std::string& label, const std::string& version, std::vector<std::string> entries = {},
               std::string packages = {}) {
    // The path ends in "/", so LocatePage would treat the book as a folder. It does not contain
    // "/label/version/", so the family key is the bare label. Page paths in these books start with
    // the root "api/", as the callers write them.
    ShelfBook book;
    book.path = "/shelf/" + label + "-" + version + "/";
    book.label = label + " " + version;
    book.artifact = label;
    book.version = version;
    book.root = "api/";
    book.entries = std::move(entries);
    book.packageList = std::move(packages);
    return book;
}

TEST(VersionFamily, OrdersVersionsNewestFirstAndKeepsLibrariesApart) {
    const auto shelf = BookShelf({Book("guava", "9.0"), Book("junit", "4.13.2"), Book("guava", "31.1-jre"),
                                  Book("guava", "10.0"), Book("other", "1.0")});
    // Parts 0, 2 and 3 are guava 9.0, 31.1-jre and 10.0. Newest first that is 31.1-jre, 10.0, 9.0,
    // hence 2, 3, 0; comparing the versions as text would put 9.0 in front.
    EXPECT_EQ(FamilyOf(*shelf, 0), (std::vector<std::size_t>{2, 3, 0}));
    EXPECT_EQ(FamilyOf(*shelf, 1), (std::vector<std::size_t>{1}));
    EXPECT_EQ(OlderVersion(*shelf, 2), 3u);
    // Part 0 is the last of its family, so nothing older follows it. Part 2 is the first and has
    // nothing newer, and part 4 is alone in its family.
    EXPECT_EQ(OlderVersion(*shelf, 0), std::size_t(-1));
    EXPECT_EQ(NewerVersion(*shelf, 0), 3u);
    EXPECT_EQ(NewerVersion(*shelf, 2), std::size_t(-1));
    EXPECT_EQ(OlderVersion(*shelf, 4), std::size_t(-1));

    // Artifacts of one name in two groups are two libraries.
    ShelfBook fooCore = Book("core", "1.0"), fooCore2 = Book("core", "2.0"), barCore = Book("core", "3.0");
    // These paths contain "/core/<version>/", so the key is the folder up to the artifact:
    // "/m2/org/foo/core" for two of the books and "/m2/com/bar/core" for the third.
    fooCore.path = "/m2/org/foo/core/1.0/core-1.0-javadoc.jar";
    fooCore2.path = "/m2/org/foo/core/2.0/core-2.0-javadoc.jar";
    barCore.path = "/m2/com/bar/core/3.0/core-3.0-javadoc.jar";
    const auto groups = BookShelf({fooCore, barCore, fooCore2});
    // The shelf order is foo 1.0, bar 3.0, foo 2.0. The family of part 0 is therefore 2, 0, and
    // bar's 3.0 stays out although it is the highest version.
    EXPECT_EQ(FamilyOf(*groups, 0), (std::vector<std::size_t>{2, 0}));
    EXPECT_EQ(FamilyOf(*groups, 1), (std::vector<std::size_t>{1}));
}

TEST_F(VersionShelfTest, FixtureShelfHasTwoFamiliesOfTwo) {
    const std::size_t d4 = PartOf("dalesbred", "1.3.4"), d5 = PartOf("dalesbred", "1.3.5");
    const std::size_t c7 = PartOf("csveed", "0.7.1"), c8 = PartOf("csveed", "0.8.3");
    // The answer does not depend on which member is asked about: here the older part is given and
    // in the next line the newer one, and both lists start with the newest.
    EXPECT_EQ(FamilyOf(TheShelf(), d4), (std::vector<std::size_t>{d5, d4}));
    EXPECT_EQ(FamilyOf(TheShelf(), c8), (std::vector<std::size_t>{c8, c7}));
}

// ---- Member identities ------------------------------------------------------------------------

TEST(MemberKey, EveryGenerationsAnchorGivesOneKey) {
    struct Case {
        const char* anchor;
        const char* page;
        const char* key;
    };
    // The first four rows spell one method in four ways and must give one key. The page matters
    // for constructors only: "Entry-int-" is one because the page's innermost type name is
    // "Entry", while "MAX_VALUE" is its own key on whatever page.
    const Case cases[] = {
        {"put-int:A-java.lang.String-", "java/util/Map.html", "put(int[],java.lang.String)"},
        {"put(int[],java.lang.String)", "java/util/Map.html", "put(int[],java.lang.String)"},
        {"put(int[], java.lang.String)", "java/util/Map.html", "put(int[],java.lang.String)"},
        {"put%28int%5B%5D%2Cjava.lang.String%29", "java/util/Map.html", "put(int[],java.lang.String)"},
        {"size--", "java/util/Map.html", "size()"},
        {"size()", "java/util/Map.html", "size()"},
        {"of-java.lang.Object...-", "java/util/List.html", "of(java.lang.Object...)"},
        {"Database-javax.sql.DataSource-", "org/dalesbred/Database.html", "<init>(javax.sql.DataSource)"},
        {"%3Cinit%3E(javax.sql.DataSource)", "org/dalesbred/Database.html", "<init>(javax.sql.DataSource)"},
        {"<init>()", "a/B.html", "<init>()"},
        {"Entry-int-", "java/util/Map.Entry.html", "<init>(int)"},
        {"MAX_VALUE", "java/lang/Integer.html", "MAX_VALUE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemberKey(c.anchor, c.page), c.key) << c.anchor;
}

TEST(MemberKey, AnchorOfKeyIsReadBackAsTheSameKey) {
    // The keys have to be in the exact form MemberKey returns, without blanks and with "[]" for
    // arrays, or the round trip could not give back equal text.
    const char* keys[] = {"put(int[],java.lang.String)", "size()", "<init>(javax.sql.DataSource)",
                          "MAX_VALUE"};
    // IndexTable and IndexTabs both take the default branch of AnchorOfKey, so a separate case
    // added there for one of them is still covered by this loop.
    for (const auto generation :
         {Reference::Generation::UpperCaseFrames, Reference::Generation::LowerCaseFrames,
          Reference::Generation::IndexTable, Reference::Generation::IndexTabs})
        for (const char* key : keys)
            EXPECT_EQ(MemberKey(AnchorOfKey(key, "org/dalesbred/Database.html", generation),
                                "org/dalesbred/Database.html"),
                      key)
                << key << " generation " << int(generation);
    // The round trip cannot tell whether an anchor has the right generation's form, since
    // MemberKey reads them all. These literal anchors check the form itself.
    EXPECT_EQ(AnchorOfKey("<init>(int[])", "a/B.html", Reference::Generation::LowerCaseFrames), "B-int:A-");
    EXPECT_EQ(AnchorOfKey("<init>(int[])", "a/B.html", Reference::Generation::IndexTabs),
              "%3Cinit%3E(int[])");
}

TEST(WithoutModuleFolder, DropsOnlyAModuleFolder) {
    EXPECT_EQ(WithoutModuleFolder("java.base/java/util/Map.html"), "java/util/Map.html");
    EXPECT_EQ(WithoutModuleFolder("java/util/Map.html"), "java/util/Map.html");
    // This name has a dot but no folder, and in the next line the dot comes after the first slash.
    // Neither may lose anything.
    EXPECT_EQ(WithoutModuleFolder("Map.Entry.html"), "Map.Entry.html");
    EXPECT_EQ(WithoutModuleFolder("java/util/Map.Entry.html"), "java/util/Map.Entry.html");
}

// ---- The same page in another version ---------------------------------------------------------

TEST_F(VersionShelfTest, PagesAndAnchorsMapBetweenGenerationsAndModuleFolders) {
    struct Case {
        const char* artifact;
        const char* from;
        const char* to;
        const char* page; // in the from version's archive
        const char* anchor;
        const char* expectedPage; // in the to version's archive
        const char* expectedAnchor;
    };
    // The dalesbred rows change the anchor form in both directions. The csveed rows add or drop
    // the module folder, which only 0.8.3 has, for class pages and for a package page.
    const Case cases[] = {
        {"dalesbred", "1.3.5", "1.3.4", "org/dalesbred/Database.html",
         "%3Cinit%3E(javax.sql.DataSource,org.dalesbred.dialect.Dialect)", "org/dalesbred/Database.html",
         "Database-javax.sql.DataSource-org.dalesbred.dialect.Dialect-"},
        {"dalesbred", "1.3.4", "1.3.5", "org/dalesbred/Database.html",
         "Database-javax.sql.DataSource-org.dalesbred.dialect.Dialect-", "org/dalesbred/Database.html",
         "%3Cinit%3E(javax.sql.DataSource,org.dalesbred.dialect.Dialect)"},
        {"dalesbred", "1.3.4", "1.3.5", "org/dalesbred/package-summary.html", "",
         "org/dalesbred/package-summary.html", ""},
        {"dalesbred", "1.3.4", "1.3.5", "overview-summary.html", "", "overview-summary.html", ""},
        {"csveed", "0.7.1", "0.8.3", "org/csveed/bean/BeanParser.html", "",
         "com.github.hazendaz.parent/org/csveed/bean/BeanParser.html", ""},
        {"csveed", "0.8.3", "0.7.1", "com.github.hazendaz.parent/org/csveed/bean/BeanParser.html", "",
         "org/csveed/bean/BeanParser.html", ""},
        {"csveed", "0.8.3", "0.7.1", "com.github.hazendaz.parent/org/csveed/bean/package-summary.html", "",
         "org/csveed/bean/package-summary.html", ""},
    };
    for (const Case& c : cases) {
        const std::size_t from = PartOf(c.artifact, c.from), to = PartOf(c.artifact, c.to);
        const MemberTable members = MembersOf(to);
        // Each row runs twice, once with the member table and once with null, and must give the
        // same anchor both times, so the anchor derived from the generation is held to the one in
        // the table. The cast gives both list elements one type; a bare nullptr would not let it
        // be deduced.
        for (const MemberTable* known : {&members, static_cast<const MemberTable*>(nullptr)}) {
            const VersionPage page = PageInVersion(TheShelf(), {from, c.page}, c.anchor, to, known);
            EXPECT_EQ(page.found, VersionPage::Found::Same) << c.page;
            // The result carries the part number in front, while the rows hold paths inside the
            // archive.
            EXPECT_EQ(page.pagePath, std::to_string(to) + "/" + c.expectedPage) << c.page;
            EXPECT_EQ(page.anchor, c.expectedAnchor)
                << c.page << (known ? " members known" : " by generation");
            EXPECT_EQ(page.missing, "") << c.page;
        }
    }
}

// Every member of one version that the other has too is found there, at the anchor that version
// writes, and back again.
TEST_F(VersionShelfTest, EveryCommonMemberMapsThereAndBack) {
    // The literals decay to const char*, so both tuples have the same type, which the braced list
    // needs.
    for (const auto& [artifact, a, b] :
         {std::tuple{"dalesbred", "1.3.4", "1.3.5"}, std::tuple{"csveed", "0.7.1", "0.8.3"}}) {
        const std::size_t from = PartOf(artifact, a), to = PartOf(artifact, b);
        const MemberTable fromMembers = MembersOf(from), toMembers = MembersOf(to);
        std::map<std::string, std::string> toAnchors; // page#key → anchor
        for (std::size_t i = 0; i < toMembers.Size(); ++i) {
            // The expected anchors are filed under the model's key and not under MemberKey's, so
            // the lookup below does not rest on the code it checks.
            const std::string page = StripModule(std::string(toMembers.Href(i)));
            toAnchors[page + "#" + ModelKey(std::string(toMembers.Anchor(i)), page)] =
                std::string(toMembers.Anchor(i));
        }
        int common = 0;
        for (std::size_t i = 0; i < fromMembers.Size(); ++i) {
            const std::string href(fromMembers.Href(i));
            const std::string anchor(fromMembers.Anchor(i));
            const std::string page = StripModule(href);
            const auto there = toAnchors.find(page + "#" + ModelKey(anchor, page));
            const VersionPage forth = PageInVersion(TheShelf(), {from, href}, anchor, to, &toMembers);
            // The other version lacks this member, or its whole class. Which fallback was taken is
            // not checked here, only that the result names something as missing.
            if (there == toAnchors.end()) {
                EXPECT_NE(forth.missing, "") << href << "#" << anchor;
                continue;
            }
            ++common;
            EXPECT_EQ(forth.anchor, there->second) << href << "#" << anchor;
            // PageInVersion takes a path inside the part, so the part number and its slash are
            // removed before the way back.
            const std::string toPage = forth.pagePath.substr(forth.pagePath.find('/') + 1);
            const VersionPage back =
                PageInVersion(TheShelf(), {to, toPage}, forth.anchor, from, &fromMembers);
            // The way back must restore the href letter for letter, module folder included, and
            // the anchor in the first version's own spelling, not merely an equal key.
            EXPECT_EQ(back.pagePath, std::to_string(from) + "/" + href);
            EXPECT_EQ(back.anchor, anchor) << href;
        }
        // With empty tables, or with keys that never match, the equality checks above would not
        // run at all; this keeps the test from passing without having compared anything.
        EXPECT_GT(common, 100) << artifact; // the fixtures share most of their members
    }
}

TEST_F(VersionShelfTest, ClassOrMemberNotInTheOtherVersionFallsBack) {
    const std::size_t c7 = PartOf("csveed", "0.7.1"), c8 = PartOf("csveed", "0.8.3");
    const MemberTable old = MembersOf(c7);
    // A package the older version does not have: its top page.
    const VersionPage top = PageInVersion(
        TheShelf(), {c8, "com.github.hazendaz.parent/org/csveed/test/annotations/Placeholder.html"}, "", c7,
        &old);
    // Neither the entries nor the package list of the older version may know the package for this
    // result. The missing class is named with dots and without its module folder, as a reader
    // would write it.
    EXPECT_EQ(top.found, VersionPage::Found::Top);
    EXPECT_EQ(top.pagePath, std::to_string(c7) + "/index.html");
    EXPECT_EQ(top.missing, "org.csveed.test.annotations.Placeholder");
    // A member the older version's class does not have: the class's page.
    const VersionPage member = PageInVersion(
        TheShelf(), {c8, "com.github.hazendaz.parent/org/csveed/bean/conversion/CustomBooleanConverter.html"},
        "VALUE_SHORT_NO", c7, &old);
    // The outcome is Same because it speaks of the page, and the class is there. That the member
    // is gone shows only in the empty anchor and in missing.
    EXPECT_EQ(member.found, VersionPage::Found::Same);
    EXPECT_EQ(member.pagePath,
              std::to_string(c7) + "/org/csveed/bean/conversion/CustomBooleanConverter.html");
    EXPECT_EQ(member.anchor, "");
    EXPECT_NE(member.missing.find("CustomBooleanConverter"), std::string::npos);

    // A class missing where its package is there: the package's page, module folder kept.
    const auto shelf = BookShelf({Book("lib", "2.0", {"m.x/a/b/Old.html|c", "m.x/a/b/New.html|c"}, "a.b\n"),
                                  Book("lib", "1.0", {"a/b/Old.html|c"}, "a.b\n")});
    // Version 1.0 has no "New", but its entry "a/b/Old.html" shows that the package is there and
    // has no module folder. Hence Package, with a path that drops "m.x/".
    const VersionPage package = PageInVersion(*shelf, {0, "api/m.x/a/b/New.html"}, "", 1, nullptr);
    EXPECT_EQ(package.found, VersionPage::Found::Package);
    EXPECT_EQ(package.pagePath, "1/api/a/b/package-summary.html");
    EXPECT_EQ(package.missing, "a.b.New");
    // The opposite direction: the module folder "m.x/" is not in the page asked for, so it has to
    // come from the other book's own entries.
    const VersionPage back = PageInVersion(*shelf, {1, "api/a/b/Old.html"}, "", 0, nullptr);
    EXPECT_EQ(back.pagePath, "0/api/m.x/a/b/Old.html");
}

TEST_F(VersionShelfTest, LocatesAPageShownFromAnArchive) {
    const std::size_t d5 = PartOf("dalesbred", "1.3.5");
    // An archive's path does not end in "/", so it is compared as a whole and the page comes in as
    // a separate entry.
    const std::string& archive = TheShelf().Part(d5).book.path;
    const auto page = LocatePage(TheShelf(), archive, "org/dalesbred/Database.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->part, d5);
    EXPECT_EQ(page->path, "org/dalesbred/Database.html");
    // One more character is enough for no match, since archives are not matched by prefix.
    EXPECT_FALSE(LocatePage(TheShelf(), archive + "x", "org/dalesbred/Database.html"));
    // An empty entry stands for a page from a folder, which the archives on this shelf can never
    // match.
    EXPECT_FALSE(LocatePage(TheShelf(), dir_->path() + "elsewhere.html", ""));
}

// ---- What changed -----------------------------------------------------------------------------

TEST_F(VersionShelfTest, ChangesAreThoseOfTheModel) {
    struct Pair {
        const char* artifact;
        const char* older;
        const char* newer;
        const char* olderFixture;
        const char* newerFixture;
    };
    // Each row ties a version on the shelf to the fixture its model is read from; the two must
    // belong together, or the model describes another library.
    const Pair pairs[] = {
        {"dalesbred", "1.3.4", "1.3.5", "javadoc-1.8-dalesbred-1.3.4", "javadoc-17-dalesbred-1.3.5"},
        {"csveed", "0.7.1", "0.8.3", "javadoc-11-csveed-0.7.1", "javadoc-21-csveed-0.8.3-modules"},
    };
    for (const Pair& pair : pairs) {
        const std::size_t older = PartOf(pair.artifact, pair.older),
                          newer = PartOf(pair.artifact, pair.newer);
        const Model a = ReadModel(pair.olderFixture), b = ReadModel(pair.newerFixture);
        std::set<std::string> addedClasses, removedClasses, addedMembers, removedMembers;
        for (const std::string& page : b.classes)
            if (!a.classes.count(page))
                addedClasses.insert(page);
        for (const std::string& page : a.classes)
            if (!b.classes.count(page))
                removedClasses.insert(page);
        // A member counts as a change only if its class is in both versions; for an added or
        // removed class the class entry alone tells it. The page is the part of the key before
        // "#".
        auto inBoth = [&](const std::string& key) {
            const std::string page = key.substr(0, key.find('#'));
            return a.classes.count(page) && b.classes.count(page);
        };
        for (const std::string& key : b.members)
            if (!a.members.count(key) && inBoth(key))
                addedMembers.insert(key);
        for (const std::string& key : a.members)
            if (!b.members.count(key) && inBoth(key))
                removedMembers.insert(key);

        // The tables are held in locals because their addresses are passed on.
        const MemberTable olderMembers = MembersOf(older), newerMembers = MembersOf(newer);
        const VersionChanges changes = ChangesBetween(TheShelf(), older, newer, &olderMembers, &newerMembers);
        EXPECT_TRUE(changes.membersCompared);
        std::set<std::string> gotAddedClasses, gotRemovedClasses, gotAddedMembers, gotRemovedMembers;
        std::string lastPackage;
        for (const PackageChanges& package : changes.packages) {
            // Strictly less checks the order and also that no package comes twice. As lastPackage
            // starts empty, a package with an empty name would fail too.
            EXPECT_LT(lastPackage, package.package) << "packages in order, each once";
            lastPackage = package.package;
            // The part is passed in because added items have to point into the newer version and
            // removed ones into the older.
            auto collect = [&](const std::vector<ChangedItem>& items, std::set<std::string>& into,
                               std::size_t part) {
                for (const ChangedItem& item : items) {
                    EXPECT_EQ(item.pagePath.substr(0, item.pagePath.find('/')), std::to_string(part))
                        << item.name;
                    const std::string named = Named(TheShelf(), item);
                    // The folder of each item's page, with slashes, must be the package it is
                    // listed under, so an item filed under the wrong package fails even if the
                    // sets below are right.
                    EXPECT_EQ(StripModule(named.substr(0, named.rfind('/'))),
                              std::regex_replace(package.package, std::regex("\\."), "/"));
                    into.insert(named);
                }
            };
            collect(package.addedClasses, gotAddedClasses, newer);
            collect(package.removedClasses, gotRemovedClasses, older);
            collect(package.addedMembers, gotAddedMembers, newer);
            collect(package.removedMembers, gotRemovedMembers, older);
        }
        // Comparing whole sets catches both a change that was not reported and one that was
        // reported without cause.
        EXPECT_EQ(gotAddedClasses, addedClasses) << pair.artifact;
        EXPECT_EQ(gotRemovedClasses, removedClasses) << pair.artifact;
        EXPECT_EQ(gotAddedMembers, addedMembers) << pair.artifact;
        EXPECT_EQ(gotRemovedMembers, removedMembers) << pair.artifact;

        // The classes a list marks as new are the added ones, as the shelf names them.
        std::set<std::string> marked;
        // These hrefs start with the part number, "3/org/x/Y.html", so the text up to the first
        // slash goes before the module folder can be recognised.
        for (const std::string& href : NewClassHrefs(TheShelf(), older, newer))
            marked.insert(StripModule(href.substr(href.find('/') + 1)));
        EXPECT_EQ(marked, addedClasses) << pair.artifact;
    }
}

// The member list's marker: every member of a version that the one before it lacks, classes new
// or not, and none in the oldest version.
TEST_F(VersionShelfTest, NewMembersAreThoseTheVersionBeforeLacks) {
    std::map<std::string, std::set<std::string>> expected; // part → page#key
    for (const auto& [artifact, older, newer, olderFixture, newerFixture] :
         {std::tuple{"dalesbred", "1.3.4", "1.3.5", "javadoc-1.8-dalesbred-1.3.4",
                     "javadoc-17-dalesbred-1.3.5"},
          std::tuple{"csveed", "0.7.1", "0.8.3", "javadoc-11-csveed-0.7.1",
                     "javadoc-21-csveed-0.8.3-modules"}}) {
        const Model a = ReadModel(olderFixture), b = ReadModel(newerFixture);
        // Indexing creates the entry even when nothing is added to it, so a version without new
        // members is expected as an empty set.
        std::set<std::string>& added = expected[std::to_string(PartOf(artifact, newer))];
        // There is no test for the class being in both versions here, unlike in the comparison of
        // changes: members of a new class are new as well.
        for (const std::string& key : b.members)
            if (!a.members.count(key))
                added.insert(key);
    }
    std::map<std::string, std::set<std::string>> got;
    // This is the whole shelf's table, whose hrefs carry the part number; the text before the
    // first slash sorts the places by part.
    for (const std::string& place : NewMemberPlaces(TheShelf(), TheShelf().Members())) {
        const std::string part = place.substr(0, place.find('/'));
        const std::string rest = place.substr(place.find('/') + 1);
        const std::string page = StripModule(rest.substr(0, rest.find('#')));
        got[part].insert(page + "#" + ModelKey(rest.substr(rest.find('#') + 1), page));
    }
    // An empty expected set gets its counterpart so that the maps can be equal. emplace changes
    // nothing if the part already has places, so members reported there by mistake still fail the
    // comparison.
    for (auto& [part, places] : expected)
        if (places.empty())
            got.emplace(part, std::set<std::string>()); // nothing new: no entry either way
    // Only the newer versions have entries in expected, so a place reported for an older one would
    // appear as an extra part and fail here.
    EXPECT_EQ(got, expected);
    // Makes sure that at least one version has new members, or the comparison could hold between
    // sets that are all empty.
    EXPECT_FALSE(expected[std::to_string(PartOf("csveed", "0.8.3"))].empty());
}

TEST_F(VersionShelfTest, WithoutMemberIndexOnlyClassesAreCompared) {
    const std::size_t c7 = PartOf("csveed", "0.7.1"), c8 = PartOf("csveed", "0.8.3");
    const MemberTable none, newer = MembersOf(c8);
    // An empty table for one side is enough to turn the member comparison off, even though the
    // other side has its members.
    const VersionChanges changes = ChangesBetween(TheShelf(), c7, c8, &none, &newer);
    EXPECT_FALSE(changes.membersCompared);
    bool addedClass = false;
    for (const PackageChanges& package : changes.packages) {
        // Without this check, the members of 0.8.3 could all be listed as added, since the older
        // side has none to set against them.
        EXPECT_TRUE(package.addedMembers.empty() && package.removedMembers.empty()) << package.package;
        addedClass = addedClass || !package.addedClasses.empty();
    }
    // The classes still have to be compared, and 0.8.3 is known to have some that 0.7.1 lacks.
    EXPECT_TRUE(addedClass);
}

// ---- Deprecated API ---------------------------------------------------------------------------

TEST(DeprecatedList, ItemsNotTheLinksOfTheirComments) {
    // The fixtures' own pages, javadoc 8 and 17: one annotation, its comment without links.
    for (const char* fixture : {"javadoc-1.8-dalesbred-1.3.4", "javadoc-17-dalesbred-1.3.5"})
        EXPECT_EQ(ReadDeprecatedList(ReadAll(testsupport::Fixture(fixture) + "/api/deprecated-list.html")),
                  (DeprecatedApi{"org/dalesbred/annotation/SQL.html"}))
            << fixture;
    // Members, whose comments link to what replaces them, in the markup of javadoc 8 and of 17.
    const std::string javadoc8 = R"html(<ul class="blockList"><li class="blockList"><table><tbody>
<tr class="altColor"><td class="colOne"><a href="java/lang/Thread.html#stop--">java.lang.Thread.stop()</a>
<div class="block"><span class="deprecationComment">Use <a href="java/lang/Thread.html#interrupt--"><code>java.lang.Thread.interrupt()</code></a></span></div></td></tr>
<tr class="rowColor"><td class="colOne"><a href="java/lang/Runtime.html#traceMethodCalls-boolean-">java.lang.Runtime.traceMethodCalls(boolean)</a></td></tr>
</tbody></table></li></ul>)html";
    // Has the same two methods as the older markup, but with a module folder and anchors in
    // parentheses, a comment with two links, one of them to a class page, and a deprecated class
    // of its own.
    const std::string javadoc17 =
        R"html(<ul class="block-list"><li><div class="summary-table two-column-summary">
<div class="col-summary-item-name even-row-color method"><a href="java.base/java/lang/Thread.html#stop()">java.lang.Thread.stop()</a></div>
<div class="col-last even-row-color method"><div class="deprecation-comment">Use <a href="java.base/java/lang/Thread.html#interrupt()"><code>java.lang.Thread.interrupt()</code></a>, see <a href="java.base/java/lang/ThreadDeath.html">ThreadDeath</a></div></div>
<div class="col-summary-item-name odd-row-color method"><a href="java.base/java/lang/Runtime.html#traceMethodCalls(boolean)">java.lang.Runtime.traceMethodCalls(boolean)</a></div>
<div class="col-summary-item-name even-row-color class"><a href="java.base/java/lang/Compiler.html" title="class in java.lang">java.lang.Compiler</a></div>
</div></li></ul>)html";
    // The expected form has no module folder and writes the member as its key, so one set serves
    // for both markups.
    const DeprecatedApi both{"java/lang/Thread.html#stop()",
                             "java/lang/Runtime.html#traceMethodCalls(boolean)"};
    EXPECT_EQ(ReadDeprecatedList(javadoc8), both);
    DeprecatedApi withClass = both;
    withClass.insert("java/lang/Compiler.html");
    // Neither interrupt() nor ThreadDeath may appear: they are linked only from the comment on
    // stop().
    EXPECT_EQ(ReadDeprecatedList(javadoc17), withClass);
    // The page breaks off inside the link's text. An item whose link is not closed is left out
    // rather than returned half read.
    EXPECT_EQ(ReadDeprecatedList("<a href=\"java/lang/Thread.html#stop()\">java.lang.Thr"), DeprecatedApi{});
}

TEST(VersionChanges, NewlyDeprecatedAreThoseOfBothVersionsDeprecatedInTheNewerOnly) {
    const auto shelf =
        BookShelf({Book("lib", "2.0", {"m.x/a/A.html|c", "m.x/a/B.html|c", "m.x/a/C.html|c"}, "a\n"),
                   Book("lib", "1.0", {"a/A.html|c", "a/C.html|c"}, "a\n")});
    // Each table writes the anchors of its own version, "n(int[])" here and "n-int:A-" in the
    // older one, so the two are only seen as one member through their keys.
    const MemberTable newer = MemberTable::FromEntries({{"m.x/a/A.html", "m()", "m()", 'm'},
                                                        {"m.x/a/A.html", "n(int[])", "n(int[])", 'm'},
                                                        {"m.x/a/A.html", "fresh()", "fresh()", 'm'}});
    const MemberTable older = MemberTable::FromEntries(
        {{"a/A.html", "m--", "m()", 'm'}, {"a/A.html", "n-int:A-", "n(int[])", 'm'}});
    // The deprecated sets use the page without its module folder and the member key, not the
    // anchors of either table.
    const DeprecatedApi olderDeprecated{"a/A.html#n(int[])"};
    const DeprecatedApi newerDeprecated{"a/A.html#m()", "a/A.html#n(int[])", "a/A.html#fresh()", "a/B.html",
                                        "a/C.html"};
    // Version 1.0 is part 1 and 2.0 is part 0, so the older part has the higher number: the order
    // of the arguments decides, not the place on the shelf.
    const VersionChanges changes =
        ChangesBetween(*shelf, 1, 0, &older, &newer, &olderDeprecated, &newerDeprecated);
    // An assertion that stops the test, because the loop below reads the first package and must
    // not do so when there is none.
    ASSERT_EQ(changes.packages.size(), 1u);
    std::vector<std::string> deprecated;
    for (const ChangedItem& item : changes.packages[0].deprecated)
        deprecated.push_back(item.name + " " + item.pagePath + "#" + item.anchor);
    // Not n (deprecated before), not fresh nor B (added: told as added).
    EXPECT_EQ(deprecated,
              (std::vector<std::string>{"A.m() 0/api/m.x/a/A.html#m()", "C 0/api/m.x/a/C.html#"}));
}

} // namespace
