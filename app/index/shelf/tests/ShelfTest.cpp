// Shelves: references found below a folder, their labels and versions, the shelf as one reference
// made of them, and the cache it reads through.
#include "app/index/shelf/Shelf.h"
#include "app/index/reader/OpenReference.h"
#include "app/index/reader/ClassEntry.h"
#include "util/ByteSearch.h"
#include "util/Lines.h"
#include "app/index/shelf/ShelfWalk.h"
#include "platform/Files.h"
#include "testsupport/ShelfMaker.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZipMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <utility>

using namespace javadoc;
using testsupport::TempDir;

namespace {

// What one walk yields. Paths stay in the order the callback received them, so a test that
// compares `found` with a list checks the order as well as the set.
struct Walked {
    std::vector<std::string> found;
    std::vector<std::string> problems;
};

// Collects through the callback and leaves the walk's further arguments at their defaults. The
// test of the bound calls FindShelfReferences itself because it has to pass its own limit.
Walked WalkShelf(const std::string& folder) {
    Walked walked;
    FindShelfReferences(
        folder, [&](const std::string& path) { walked.found.push_back(path); }, walked.problems);
    return walked;
}

// Cuts the folder off the front of each path, so that expectations do not depend on where the
// temporary folder lies. The folder has to end in a slash: "/t/" turns "/t/jars/joml.jar" into
// "jars/joml.jar". A path from elsewhere is kept whole and so shows up as a mismatch instead of
// being cut wrongly.
std::vector<std::string> Relative(const std::vector<std::string>& paths, const std::string& folder) {
    std::vector<std::string> relative;
    for (const std::string& path : paths)
        relative.push_back(path.substr(0, folder.size()) == folder ? path.substr(folder.size()) : path);
    return relative;
}

// Reads each reference as the walk reports it, then adds all parts in one batch, so part numbers
// follow the order of finding. The same cache serves the reading of the books and, later, the
// shelf itself. Problems of the walk are dropped here; tests that care about them use WalkShelf.
std::shared_ptr<const Shelf> ReadShelf(const std::string& folder,
                                       std::shared_ptr<ShelfBookCache> cache = {}) {
    std::vector<ShelfPart> parts;
    std::vector<std::string> problems;
    FindShelfReferences(
        folder, [&](const std::string& path) { parts.push_back(ReadShelfPart(path, cache.get())); },
        problems);
    return std::make_shared<Shelf>(folder, cache)->With(std::move(parts));
}

// The shown names and labels of a shelf's merged entries.
std::vector<std::pair<std::string, std::string>> NamedEntries(const Shelf& shelf) {
    std::vector<std::pair<std::string, std::string>> named;
    // A merged entry starts with the number of its part, and that is how SourceLabel can tell two
    // classes of the same name apart.
    for (const std::string& entry : *shelf.ClassEntries(true, {}))
        named.emplace_back(ShownName(entry), shelf.SourceLabel(entry));
    return named;
}

// A cache held in memory that counts what it is asked.
class FakeCache : public ShelfBookCache {
public:
    // Counts the request first, so lookups less hits gives the misses. A book under the right path
    // but with another stamp is a miss too; it stays in the map until StoreBook overwrites it.
    std::optional<ShelfBook> FindBook(const std::string& path, const SourceStamp& stamp) override {
        ++bookLookups;
        const auto found = books.find(path);
        if (found == books.end() || !(found->second.stamp == stamp))
            return std::nullopt;
        ++bookHits;
        return found->second;
    }
    void StoreBook(const ShelfBook& book) override {
        ++bookStores;
        books[book.path] = book;
    }
    // Follows the same rule as FindBook, but the stamp is compared with the one stored beside the
    // table, since StoreMembers is handed it separately. Only hits are counted.
    std::optional<MemberTable> FindMembers(const std::string& path, const SourceStamp& stamp) override {
        const auto found = members.find(path);
        if (found == members.end() || !(found->second.first == stamp))
            return std::nullopt;
        ++memberHits;
        return found->second.second;
    }
    void StoreMembers(const std::string& path, const SourceStamp& stamp, const MemberTable& kept) override {
        ++memberStores;
        members[path] = {stamp, kept};
    }
    // Drops books and member tables whose path begins with the folder and is not listed in `kept`.
    // With folder "/s/" and kept "/s/a.jar", "/s/b.jar" goes while "/t/c.jar" stays. The match is
    // on text alone, so a folder without its final slash would also take in "/shelf/x.jar" for
    // "/s".
    void Forget(const std::string& folder, const std::vector<std::string>& kept) override {
        auto gone = [&](const std::string& path) {
            return path.compare(0, folder.size(), folder) == 0 &&
                   std::find(kept.begin(), kept.end(), path) == kept.end();
        };
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns
        // and steps forward itself only when the entry stays.
        for (auto it = books.begin(); it != books.end();)
            it = gone(it->first) ? books.erase(it) : std::next(it);
        for (auto it = members.begin(); it != members.end();)
            it = gone(it->first) ? members.erase(it) : std::next(it);
    }

    // Open to the tests on purpose of the checks: one of them changes a stored book in place to
    // see whether the shelf really uses it.
    std::map<std::string, ShelfBook> books;
    std::map<std::string, std::pair<SourceStamp, MemberTable>> members;
    int bookLookups = 0;
    int bookHits = 0;
    int bookStores = 0;
    int memberHits = 0;
    int memberStores = 0;
};

} // namespace

// ---- Finding the references ----

TEST(ShelfFind, MavenGradleJarsAndFoldersFoundInNameOrderWithoutLookingInside) {
    TempDir dir;
    testsupport::MakeMavenShelf(dir.file("m2/"));
    testsupport::MakeGradleShelf(dir.file("gradle/"));
    testsupport::MakeJarFolder(dir.file("jars/"));
    // Folders that are references: one with api/, one that is the Javadoc root itself, with a jar
    // inside that must not be found (a reference is not looked into).
    std::filesystem::create_directories(dir.file("doc"));
    testsupport::CopyTree(testsupport::Fixture("javadoc-1.7-stringtemplate-4.2"),
                          dir.file("doc/stringtemplate"));
    testsupport::CopyTree(testsupport::Fixture("javadoc-9-asyncutil-0.0.2/api"),
                          dir.file("doc/asyncutil-api"));
    testsupport::ZipFolder(dir.file("doc/asyncutil-api/inner-javadoc.jar"),
                           testsupport::Fixture("javadoc-10-joml-1.9.12/api"));

    const Walked walked = WalkShelf(dir.path());
    // Folders that are references end in a slash and archives do not. Names are sorted at each
    // level, which puts "doc/" before "gradle/" and junit 4.11 before 4.13.2. The jar placed
    // inside asyncutil-api is absent.
    EXPECT_EQ(Relative(walked.found, dir.path()),
              (std::vector<std::string>{
                  "doc/asyncutil-api/", "doc/stringtemplate/",
                  "gradle/caches/modules-2/files-2.1/junit/junit/4.11/0a1b2c/junit-4.11-javadoc.jar",
                  "gradle/caches/modules-2/files-2.1/junit/junit/4.13.2/9f8e7d/"
                  "junit-4.13.2-javadoc.jar",
                  "jars/csveed-0.7.1-javadoc.jar", "jars/joml.jar",
                  "m2/org/dalesbred/dalesbred/1.3.4/dalesbred-1.3.4-javadoc.jar",
                  "m2/org/dalesbred/dalesbred/1.3.5/dalesbred-1.3.5-javadoc.jar"}));
    // The library's own (broken) jar in the Maven layout was never opened.
    EXPECT_TRUE(walked.problems.empty()) << walked.problems.front();
}

TEST(ShelfFind, LoopsBrokenArchivesAndUnreadableFoldersAreReportedAndSkipped) {
    TempDir dir;
    testsupport::MakeJarFolder(dir.path());
    testsupport::AddBrokenArchiveAndLoop(dir.path());
    testsupport::WriteFile(dir.file("broken.zip"), "no zip at all"); // opened to look: reported
    std::filesystem::create_directories(dir.file("sub"));
    // The target is relative to the link's own folder, so "sub/up" leads back to the folder being
    // walked.
    ASSERT_EQ(::symlink("..", dir.file("sub/up").c_str()), 0); // a loop one level down
    // A link to nothing is passed over silently: it appears below neither among the references nor
    // among the problems.
    ASSERT_EQ(::symlink("missing", dir.file("dangling").c_str()), 0);
    // Links to a reference found already: found once, under its first name.
    ASSERT_EQ(::symlink("joml.jar", dir.file("joml-1.9.jar").c_str()), 0);
    testsupport::CopyTree(testsupport::Fixture("javadoc-17-dalesbred-1.3.5"), dir.file("dalesbred-doc"));
    std::filesystem::create_directories(dir.file("default-doc"));
    // Makes default-doc look like a reference through its api/ folder. It sorts after
    // "dalesbred-doc", where the same files were already found, so it must not be listed.
    ASSERT_EQ(::symlink("../dalesbred-doc/api", dir.file("default-doc/api").c_str()), 0);

    const Walked walked = WalkShelf(dir.path());
    // The link "joml-1.9.jar" is listed and the real "joml.jar" is not, because '-' sorts before
    // '.' and the link is therefore met first. The broken jar is listed without being opened, as
    // its name alone marks it as Javadoc.
    EXPECT_EQ(Relative(walked.found, dir.path()),
              (std::vector<std::string>{"broken-javadoc.jar", "csveed-0.7.1-javadoc.jar", "dalesbred-doc/",
                                        "joml-1.9.jar"}));
    // Has to be an ASSERT, since the lines after it index the problems; going on with fewer of
    // them would read past the end.
    ASSERT_EQ(walked.problems.size(), 3u) << ::testing::PrintToString(walked.problems);
    EXPECT_NE(walked.problems[0].find(dir.file("broken.zip")), std::string::npos);
    // Calling rfind with position 0 can match only at the very start, so a result of 0 means that
    // the message begins with this path.
    EXPECT_EQ(walked.problems[1].rfind(dir.file("loop/"), 0), 0u);
    EXPECT_EQ(walked.problems[2].rfind(dir.file("sub/up/"), 0), 0u);

    // The broken jar named like javadoc is found, and its reading fails with its name.
    try {
        ReadShelfPart(dir.file("broken-javadoc.jar"), nullptr);
        ADD_FAILURE() << "a broken archive was read";
    } catch (const std::exception& e) {
        // The walk reported no problem for this jar, so the exception is where its name has to
        // appear.
        EXPECT_NE(std::string(e.what()).find("broken-javadoc.jar"), std::string::npos);
    }
    // A jar with no Javadoc in it, though named so, is no reference.
    testsupport::MakeZip(dir.file("empty-javadoc.jar"), {{"META-INF/MANIFEST.MF", "x"}});
    EXPECT_THROW(ReadShelfPart(dir.file("empty-javadoc.jar"), nullptr), std::exception);
}

// A shelf holding links to the machine's root, to the shelf's parent and into /proc (where every
// process's root shows the machine again): the walk enters none of them, names each kind once, and
// finds the shelf's own references once.
TEST(ShelfFind, LinksToFoldersHoldingTheShelfAndToPseudoFileSystemsAreNotWalked) {
    TempDir dir;
    // The shelf lies one level below the temporary folder, so that the link to ".." leads to a
    // folder that holds the shelf.
    testsupport::MakeJarFolder(dir.file("shelf/"));
    const std::string shelf = dir.file("shelf/");
    for (const auto& [link, target] : std::vector<std::pair<std::string, std::string>>{
             {"root", "/"}, {"parent", ".."}, {"proc", "/proc"}, {"self", "/proc/self/root"},
             {"sys", "/sys"}, {"sub/deeper-root", "/"}}) {
        // Needed for "sub/deeper-root", whose parent does not exist yet. For the other links the
        // parent is the shelf itself and the call changes nothing.
        std::filesystem::create_directories(std::filesystem::path(shelf + link).parent_path());
        ASSERT_EQ(::symlink(target.c_str(), (shelf + link).c_str()), 0) << link;
    }

    const Walked walked = WalkShelf(shelf);
    EXPECT_EQ(Relative(walked.found, shelf),
              (std::vector<std::string>{"csveed-0.7.1-javadoc.jar", "joml.jar"}));
    // "parent", "root", "self" (which opens "/") and "sub/deeper-root" as one line; "proc" and "sys"
    // as another.
    ASSERT_EQ(walked.problems.size(), 2u) << ::testing::PrintToString(walked.problems);
    // The line names the first link of its kind in name order and counts the others: "parent" plus
    // three more makes the four links that lead to a folder holding the shelf.
    EXPECT_EQ(walked.problems[0].rfind(shelf + "parent/ ほか 3 件: ", 0), 0u) << walked.problems[0];
    // Here "proc" is named and "sys" is the one more.
    EXPECT_EQ(walked.problems[1].rfind(shelf + "proc/ ほか 1 件: ", 0), 0u) << walked.problems[1];
}

// The walk looks at a bounded number of names: what it found before the bound is kept, and the
// stop is named once.
TEST(ShelfFind, TheWalkStopsAtItsBoundKeepingWhatItFound) {
    TempDir dir;
    testsupport::MakeJarFolder(dir.file("shelf/a/"));
    std::filesystem::create_directories(dir.file("shelf/b"));
    // A hundred names in b/ are by themselves more than the bound of 50, so the walk has to stop
    // there at the latest. The jars in c/ come later in name order and would be found only if the
    // bound did not hold.
    for (int i = 0; i < 100; ++i)
        testsupport::WriteFile(dir.file("shelf/b/file" + std::to_string(i)), "");
    testsupport::MakeJarFolder(dir.file("shelf/c/"));
    Walked walked;
    FindShelfReferences(
        dir.file("shelf/"), [&](const std::string& path) { walked.found.push_back(path); }, walked.problems,
        nullptr, 50);
    // The two jars of a/ were handed to the callback before the stop and are not taken back;
    // nothing from c/ follows.
    EXPECT_EQ(Relative(walked.found, dir.file("shelf/")),
              (std::vector<std::string>{"a/csveed-0.7.1-javadoc.jar", "a/joml.jar"}));
    ASSERT_EQ(walked.problems.size(), 1u) << ::testing::PrintToString(walked.problems);
    // The message starts with the folder in which the walk stopped, followed by the bound itself.
    EXPECT_EQ(walked.problems[0].rfind(dir.file("shelf/b/") + ": 50 ", 0), 0u) << walked.problems[0];
}

TEST(ShelfFind, UnreadableFolderIsReportedOnce) {
    TempDir dir;
    testsupport::MakeJarFolder(dir.file("a/"));
    std::filesystem::create_directories(dir.file("closed/inner"));
    ::chmod(dir.file("closed").c_str(), 0);
    testsupport::OpenPathForOthers(dir.path());
    const std::string folder = dir.path();
    // Root can list a folder whatever its mode, so the walk has to run without that privilege for
    // the closed folder to matter. The outcome comes back as one number: 0 is right, 1 means wrong
    // references, 2 wrong problems, and 3 both.
    const int result = testsupport::RunUnprivileged([&] {
        const Walked walked = WalkShelf(folder);
        // Two are the jars in a/, which the closed folder beside it must not keep from being
        // found.
        const bool found = walked.found.size() == 2;
        const bool reported =
            walked.problems.size() == 1 && walked.problems[0].rfind(folder + "closed/", 0) == 0;
        return (found ? 0 : 1) | (reported ? 0 : 2);
    });
    ::chmod(dir.file("closed").c_str(), 0755);
    EXPECT_EQ(result, 0);
}

TEST(ShelfFind, ShelfFolderIsAFolderThatIsNoReference) {
    TempDir dir;
    testsupport::MakeJarFolder(dir.file("jars/"));
    testsupport::CopyTree(testsupport::Fixture("javadoc-17-dalesbred-1.3.5"), dir.file("ref"));
    EXPECT_TRUE(IsShelfFolder(dir.file("jars/")));
    EXPECT_FALSE(IsShelfFolder(dir.file("ref/")));     // api/ holds the Javadoc root
    EXPECT_FALSE(IsShelfFolder(dir.file("ref/api/"))); // the Javadoc root itself
    // An archive, an empty path and a missing folder all give a plain false, so a caller can ask
    // about a path without checking it first.
    EXPECT_FALSE(IsShelfFolder(dir.file("jars/joml.jar")));
    EXPECT_FALSE(IsShelfFolder(""));
    EXPECT_FALSE(IsShelfFolder(dir.file("missing/")));
}

// ---- Labels and versions ----

TEST(ShelfLabels, FromLayoutsNamesAndTitles) {
    // One path with what is expected of it. An empty artifact and version mean that LayoutOf saw
    // no repository layout, in which case the label comes from the file or folder name, or from
    // the page title.
    struct Case {
        std::string path;
        std::string artifact;
        std::string version;
        std::string label;
    };
    // The paths are only text; the test creates no such files. A layout counts when the folders
    // agree with the file: "core" and "2.0-rc1" together give "core-2.0-rc1-javadoc.jar", so a
    // hyphen inside the version does no harm. The junit path has one more folder between the
    // version and the file.
    const Case cases[] = {
        {"/r/org/dalesbred/dalesbred/1.3.5/dalesbred-1.3.5-javadoc.jar", "dalesbred", "1.3.5",
         "dalesbred 1.3.5"},
        {"/g/files-2.1/junit/junit/4.13.2/9f8e7d/junit-4.13.2-javadoc.jar", "junit", "4.13.2",
         "junit 4.13.2"},
        {"/r/com/x/core/2.0-rc1/core-2.0-rc1-javadoc.jar", "core", "2.0-rc1", "core 2.0-rc1"},
        // Not the layout: the version folder does not match the file.
        {"/r/com/x/core/2.0/core-1.0-javadoc.jar", "", "", "core-1.0-javadoc"},
        {"/jars/csveed-0.7.1-javadoc.jar", "", "", "csveed-0.7.1-javadoc"},
        {"/docs/JOML.ZIP", "", "", "JOML"},
        {"/usr/share/doc/libfoo-java-doc/", "", "", "libfoo-java-doc"},
        // A plain folder name gives way to the top page's title.
        {"/usr/share/doc/foo/api/", "", "", "Overview (foo 1.0 API)"},
        {"/opt/apidocs/", "", "", "Overview (foo 1.0 API)"},
    };
    for (const Case& c : cases) {
        const ArtifactVersion layout = LayoutOf(c.path);
        EXPECT_EQ(layout.artifact, c.artifact) << c.path;
        EXPECT_EQ(layout.version, c.version) << c.path;
        // Every case is offered the same page title, so a title that wins over a good file or
        // folder name shows up as a wrong label. The expected text also lacks the blanks and line
        // breaks around the title.
        EXPECT_EQ(
            LabelOf(c.path,
                    [] { return std::string("<html><head>\n<title>\n Overview (foo 1.0 API)\n</title>"); }),
            c.label)
            << c.path;
    }
    // No title: the name stays.
    EXPECT_EQ(LabelOf("/opt/api/", [] { return std::string("<html>"); }), "api");
    // The title as the page shows it: references resolved, blanks as one space.
    EXPECT_EQ(LabelOf("/usr/lib/jvm/docs/api/",
                      [] { return std::string("<title>Overview (Java SE 17 &amp; JDK&#160;17)\n</title>"); }),
              "Overview (Java SE 17 & JDK\u00a017)");
}

TEST(ShelfLabels, VersionsCompareAsMavenOrdersThem) {
    // Each is older than the next.
    const std::vector<std::string> ascending = {"1.0-alpha1",   "1.0-alpha2", "1.0-beta", "1.0-M1", "1.0-rc1",
                                                "1.0-SNAPSHOT", "1.0",        "1.0-sp1",  "1.0.1",  "1.2",
                                                "1.9",          "1.10",       "1.10.0.1", "2",      "10.0"};
    // Compares every pair in both directions, and each version with itself, 225 comparisons for
    // the 15 versions. This also catches an order that holds between neighbours but not further
    // apart, or that changes when the arguments are swapped.
    for (std::size_t i = 0; i < ascending.size(); ++i)
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            // Only the sign counts. For "1.9" and "1.10" it has to be negative, although as text
            // "1.10" would come first; the same goes for "2" and "10.0".
            const int order = CompareVersions(ascending[i], ascending[j]);
            EXPECT_EQ(order < 0, i < j) << ascending[i] << " vs " << ascending[j];
            EXPECT_EQ(order == 0, i == j) << ascending[i] << " vs " << ascending[j];
        }
    // Different spellings of one version have to give exactly 0: zeros at the end, zeros in front
    // of a number, and the words "final" and "GA" in either case carry no weight.
    const std::pair<std::string, std::string> same[] = {
        {"1.0", "1"}, {"1.0.0", "1-final"}, {"1.01", "1.1"}, {"1-GA", "1"}};
    for (const auto& [a, b] : same)
        EXPECT_EQ(CompareVersions(a, b), 0) << a << " vs " << b;
}

// ---- Reading the parts ----

TEST(ShelfRead, PartHoldsWhatTheReferenceGivesAndItsLabel) {
    TempDir dir;
    testsupport::MakeMavenShelf(dir.path());
    const std::string jar = dir.file("org/dalesbred/dalesbred/1.3.5/dalesbred-1.3.5-javadoc.jar");
    const ShelfPart part = ReadShelfPart(jar, nullptr);
    // Opened directly, without the shelf, as the measure for what the part has to hold.
    const std::unique_ptr<Reference> own = OpenReference(jar);
    EXPECT_EQ(part.book.path, jar);
    EXPECT_EQ(part.book.label, "dalesbred 1.3.5");
    EXPECT_EQ(part.book.artifact, "dalesbred");
    EXPECT_EQ(part.book.version, "1.3.5");
    EXPECT_EQ(part.book.kind, own->Kind());
    EXPECT_EQ(part.book.packageList, own->PackageListBytes());
    EXPECT_EQ(part.book.entries, *own->ClassEntries(true, {}));
    struct stat info {};
    ASSERT_EQ(::stat(jar.c_str(), &info), 0);
    EXPECT_EQ(part.book.stamp.size, info.st_size);
    // Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005. The LL
    // keeps the product in 64 bits whatever the width of the seconds.
    EXPECT_EQ(part.book.stamp.modifiedNs, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec);

    // A folder's stamp follows its index files.
    testsupport::CopyTree(testsupport::Fixture("javadoc-17-dalesbred-1.3.5"), dir.file("ref"));
    // The stamp cannot rest on the folder's own modification time, since rewriting a file inside
    // api/ leaves that of ref/ as it was. The write below must change the stamp all the same, or a
    // cached book would outlive its contents.
    const SourceStamp before = StampOf(dir.file("ref/"));
    EXPECT_GT(before.size, 0);
    testsupport::WriteFile(dir.file("ref/api/element-list"), "org.dalesbred\n");
    EXPECT_FALSE(StampOf(dir.file("ref/")) == before);
    // The root is the path from the reference to its Javadoc pages, here one folder down.
    EXPECT_EQ(ReadShelfPart(dir.file("ref/"), nullptr).book.root, "api/");
}

// ---- The shelf as one reference ----

TEST(ShelfReference, AllClassesMergedByNameNewestVersionFirstEachWithItsLabel) {
    TempDir dir;
    testsupport::MakeMavenShelf(dir.path());
    const std::shared_ptr<const Shelf> shelf = ReadShelf(dir.path());
    ASSERT_EQ(shelf->PartCount(), 2u);
    const auto named = NamedEntries(*shelf);
    // Merging removes nothing: a class present in both versions appears twice, so the total is the
    // sum of both parts.
    EXPECT_EQ(named.size(), shelf->Part(0).book.entries.size() + shelf->Part(1).book.entries.size());
    // By name, A-Z without case; a name in both versions: 1.3.5 first.
    for (std::size_t i = 1; i < named.size(); ++i) {
        // Lowered before comparing because the list is sorted without regard to case; comparing
        // the names as written would fail where only the case differs.
        const std::string a = LowerAscii(named[i - 1].first);
        const std::string b = LowerAscii(named[i].first);
        ASSERT_LE(a, b) << i;
        // Equal names next to each other must be one from each version, the newer first. This
        // relies on no version of the test library having two classes with the same shown name.
        if (named[i - 1].first == named[i].first) {
            EXPECT_EQ(std::make_pair(named[i - 1].second, named[i].second),
                      std::make_pair(std::string("dalesbred 1.3.5"), std::string("dalesbred 1.3.4")));
        }
    }
    const auto database =
        std::find_if(named.begin(), named.end(), [](const auto& n) { return n.first == "Database"; });
    ASSERT_NE(database, named.end());
    EXPECT_EQ(database->second, "dalesbred 1.3.5");
    EXPECT_EQ((database + 1)->first, "Database");
    EXPECT_EQ((database + 1)->second, "dalesbred 1.3.4");

    // The same whichever part was read first, and however the parts came in.
    std::vector<ShelfPart> reversed = {ReadShelfPart(shelf->Part(1).book.path, nullptr)};
    // Adds the parts one at a time in the opposite order, so their numbers are swapped. Names and
    // labels are compared, not raw entries, because those begin with the part number and would
    // differ.
    auto later = std::make_shared<Shelf>(dir.path())->With(std::move(reversed));
    later = later->With({ReadShelfPart(shelf->Part(0).book.path, nullptr)});
    EXPECT_EQ(NamedEntries(*later), named);

    // The class the command line names is found in the newest version.
    const int row = FindClassByName(*shelf->ClassEntries(true, {}), "database");
    // A negative row would turn into a huge index in the cast below, so the test stops here when
    // the class is not found.
    ASSERT_GE(row, 0);
    EXPECT_EQ(shelf->SourceLabel((*shelf->ClassEntries(true, {}))[static_cast<std::size_t>(row)]),
              "dalesbred 1.3.5");
}

// Parts of books alone, in batches of every size: the merged list is always that of one stable sort
// of all entries by name (A-Z lowered, then as written), then by the parts' order (by name, the
// newest version first, else the order they were added in), each part's own order kept.
TEST(ShelfReference, AllClassesOfAnyBatchingAreThoseOfOneSortOfEverything) {
    // What partOf needs to make a part: the label, the artifact and version that decide the order
    // of parts, and the entries in their own order.
    struct Book {
        const char* label;
        const char* artifact;
        const char* version;
        std::vector<std::string> entries;
    };
    // Chosen to strain the order by name: the same name in two packages, names that differ only in
    // case, a name that begins another, one with a letter outside ASCII, and one without ".html".
    const std::vector<std::string> common = {"a/Map.html|c",  "b/Map.html|i", "a/map.html|c",
                                             "a/Maps.html|c", "Zeta.html|c",  "a/\xc3\x84rger.html|c",
                                             "a/noname|c",    "a/Ma.html|e"};
    // The order here is not the sorted one. "lib 10.0" has to pass "lib 2.0" by number, not by
    // text, and "other 1.0" has to pass its own snapshot added earlier.
    const std::vector<Book> books = {
        {"lib 2.0", "lib", "2.0", common},
        {"lib 10.0", "lib", "10.0", {"a/Map.html|c", "c/Zeta.html|c", "a/MAP.html|c"}},
        {"other 1.0-SNAPSHOT", "other", "1.0-SNAPSHOT", {"x/Map.html|c", "x/Other.html|c"}},
        {"lib 2.0", "lib", "2.0", {"d/Map.html|c", "d/Maps.html|i"}}, // the same as the first: added later
        {"beta", "", "", {"Map.html|c", "y/Beta.html|c"}},
        {"Alpha", "", "", {"z/Map.html|c", "z/alpha.html|c", "z/Alpha.html|c"}},
        {"other 1.0", "other", "1.0", {"x/Map.html|c", "x/Other.html|c", "x/Map.html|c"}},
    };
    // Fills in the book only and opens no reference, so the merged list has to come from the
    // books' entries alone.
    const auto partOf = [&](std::size_t i) {
        ShelfPart part;
        part.book.path = "/shelf/" + std::to_string(i) + "-javadoc.jar";
        part.book.label = books[i].label;
        part.book.artifact = books[i].artifact;
        part.book.version = books[i].version;
        part.book.entries = books[i].entries;
        return part;
    };
    std::vector<ShelfBook> all;
    for (std::size_t i = 0; i < books.size(); ++i)
        all.push_back(partOf(i).book);
    // Lowers A to Z only and leaves other bytes alone, so the capital letter in the UTF-8 name
    // keeps its place and the result does not depend on the locale.
    const auto lowered = [](std::string_view name) {
        std::string lower(name);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower;
    };
    // Entries go in part by part, each in its own order. The stable sort relies on this to keep
    // that order among equals.
    std::vector<std::pair<std::size_t, std::string>> everything;
    for (std::size_t i = 0; i < books.size(); ++i)
        for (const std::string& entry : books[i].entries)
            everything.emplace_back(i, entry);
    std::stable_sort(everything.begin(), everything.end(), [&](const auto& a, const auto& b) {
        const std::string nameA = ShownName(a.second);
        const std::string nameB = ShownName(b.second);
        if (lowered(nameA) != lowered(nameB))
            return lowered(nameA) < lowered(nameB);
        // Names that differ only in case fall back to their bytes, where capitals come first:
        // "MAP", then "Map", then "map".
        if (nameA != nameB)
            return nameA < nameB;
        // Entries of one part with the same name count as equal, which leaves them to the stable
        // sort: "a/Map.html|c" stays before "b/Map.html|i".
        if (a.first == b.first)
            return false;
        // Where neither part sorts before the other, as with the two books of "lib 2.0", the one
        // added earlier wins. Both directions must be asked, or a part that really sorts later
        // could win by its number.
        return PartSortsBefore(all[a.first], all[b.first]) ||
               (!PartSortsBefore(all[b.first], all[a.first]) && a.first < b.first);
    });
    std::vector<std::string> expected;
    // The same form the shelf gives: entry "a/Map.html|c" of book 1 is expected as
    // "1/a/Map.html|c".
    for (const auto& [part, entry] : everything)
        expected.push_back(std::to_string(part) + "/" + entry);

    // Each row adds up to the seven books. The zeros check that an empty batch, at the start or in
    // the middle, changes neither the list nor the numbering.
    const std::vector<std::vector<std::size_t>> batchings = {
        {7}, {1, 1, 1, 1, 1, 1, 1}, {3, 4}, {1, 6}, {6, 1}, {2, 2, 3}, {0, 4, 0, 3}};
    // Parts may come in sorted or as they are, and the expected list is the same for both.
    for (const bool sorted : {false, true}) {
        for (const std::vector<std::size_t>& batching : batchings) {
            std::shared_ptr<const Shelf> shelf = std::make_shared<Shelf>("/shelf/");
            // Runs on across the batches, so a book keeps its number, and with it the prefix of
            // its entries, however the books are divided.
            std::size_t next = 0;
            for (const std::size_t size : batching) {
                std::vector<ShelfPart> batch;
                for (std::size_t i = 0; i < size; ++i) {
                    batch.push_back(partOf(next++));
                    if (sorted) // as the reading workers hand them over
                        SortShelfPart(batch.back());
                }
                // With leaves the shelf it is called on unchanged and returns another that also
                // holds the batch, so the pointer has to be replaced for the next round.
                shelf = shelf->With(std::move(batch));
            }
            ASSERT_EQ(shelf->PartCount(), books.size());
            EXPECT_EQ(*shelf->ClassEntries(true, {}), expected)
                << "batches of " << ::testing::PrintToString(batching) << (sorted ? ", sorted" : "");
        }
    }
}

TEST(ShelfReference, PackageListHasEachReferenceWithItsPackagesAndPagesLiveInTheirArchives) {
    TempDir dir;
    testsupport::MakeGradleShelf(dir.path());
    const std::shared_ptr<const Shelf> shelf = ReadShelf(dir.path());
    ASSERT_EQ(shelf->PartCount(), 2u);
    const std::vector<std::string> lines = SplitLines(shelf->PackageListBytes());
    // The newest version first, each reference's own line before its packages.
    ASSERT_FALSE(lines.empty());
    ShelfLine first = SplitShelfLine(lines[0]);
    ASSERT_TRUE(first.shelf);
    EXPECT_EQ(first.label, "junit 4.13.2");
    EXPECT_TRUE(first.package.empty());
    std::vector<std::string> heads;
    std::size_t packages = 0;
    for (const std::string& line : lines) {
        const ShelfLine split = SplitShelfLine(line);
        ASSERT_TRUE(split.shelf) << line;
        // An empty package marks the line of the reference itself; the remaining lines are its
        // packages.
        if (split.package.empty())
            heads.emplace_back(split.label);
        else
            ++packages;
    }
    EXPECT_EQ(heads, (std::vector<std::string>{"junit 4.13.2", "junit 4.11"}));
    EXPECT_EQ(packages, SplitLines(shelf->Part(0).book.packageList).size() +
                            SplitLines(shelf->Part(1).book.packageList).size());

    // A reference's own line gives all its classes, and their pages open from its archive.
    const std::string head = lines[0];
    // The number has to be taken from the line, not from its position: junit 4.13.2 is listed
    // first, but 4.11 was found and read before it.
    const std::size_t number = SplitShelfLine(head).part;
    // Asked for one line and not for all classes, the shelf returns the entries without a part
    // number, exactly as the book holds them. The line must therefore be passed again when a page
    // path is made.
    const Reference::Entries own = shelf->ClassEntries(false, head);
    EXPECT_EQ(*own, shelf->Part(number).book.entries);
    EXPECT_EQ(shelf->PackageName(head), "");
    const auto assertOpens = [&](const std::string& pagePath) {
        const Reference::PageLocation page = shelf->PageAt(pagePath);
        EXPECT_EQ(page.location, shelf->Part(number).book.path);
        EXPECT_TRUE(page.archive);
        EXPECT_TRUE(OpenArchiveStore(page.location)->Exists(page.path)) << page.path;
    };
    const std::string assertEntry = *std::find_if(
        own->begin(), own->end(), [](const std::string& e) { return ShownName(e) == "ComparisonFailure"; });
    // An entry is the page's address, a '|' and a mark for the kind; only the part before the '|'
    // goes into a path.
    const std::string href = assertEntry.substr(0, assertEntry.find('|'));
    assertOpens(shelf->PagePath(false, head, href));
    EXPECT_EQ(shelf->PageAt(shelf->PagePath(false, head, href)).path, href);

    // A package line gives that package's classes, whose pages open from the same archive.
    const std::string packageLine = lines[1];
    EXPECT_EQ(shelf->PackageName(packageLine), std::string(SplitShelfLine(packageLine).package));
    const ShelfPart& part = shelf->Part(SplitShelfLine(packageLine).part);
    const std::string package(SplitShelfLine(packageLine).package);
    const Reference::Entries inPackage = shelf->ClassEntries(false, packageLine);
    ASSERT_FALSE(inPackage->empty());
    // The shelf must answer with what the part's own reference gives for the bare package name,
    // though it was asked with the whole shelf line.
    EXPECT_EQ(*inPackage, *part.reference->ClassEntries(false, package));
    for (const std::string& entry : *inPackage) {
        const std::string href = entry.substr(0, entry.find('|'));
        const Reference::PageLocation at = shelf->PageAt(shelf->PagePath(false, packageLine, href));
        EXPECT_EQ(at.location, part.book.path);
        EXPECT_EQ(at.path, part.reference->PagePath(false, package, href));
    }

    // Entries of all classes open from their own part; other paths stay the shelf folder's.
    for (const std::string& entry : *shelf->ClassEntries(true, {})) {
        const std::string href = entry.substr(0, entry.find('|'));
        const Reference::PageLocation at = shelf->PageAt(shelf->PagePath(true, {}, href));
        // In the list of all classes the number leads the address, and stoul stops at the first
        // character that is no digit: "1/junit/..." gives 1.
        const ShelfPart& from = shelf->Part(static_cast<std::size_t>(std::stoul(href)));
        EXPECT_EQ(at.location, from.book.path);
        // OwnHref takes the number off again, so the part's reference is asked with an address it
        // knows.
        EXPECT_EQ(at.path, from.reference->PagePath(true, {}, shelf->OwnHref(href)));
        EXPECT_EQ(shelf->SourceLabel(href), from.book.label);
    }
    // A path without a part number belongs to no reference and is looked up in the shelf's own
    // folder, which is not an archive.
    const Reference::PageLocation top = shelf->PageAt("index.html");
    EXPECT_EQ(top.location, dir.path());
    EXPECT_FALSE(top.archive);
    EXPECT_EQ(top.path, "index.html");
}

TEST(ShelfReference, MembersOfEveryPartMapBackToTheirPages) {
    TempDir dir;
    testsupport::MakeMavenShelf(dir.path());
    const std::shared_ptr<const Shelf> shelf = ReadShelf(dir.path());
    const std::vector<MemberEntry> members = shelf->MemberEntries();
    std::size_t expected = 0;
    // Counted from each part's own reference, so members lost or doubled in merging change the
    // total.
    for (std::size_t i = 0; i < shelf->PartCount(); ++i)
        expected += shelf->Part(i).reference->MemberEntries().size();
    ASSERT_EQ(members.size(), expected);
    ASSERT_GT(expected, 0u);
    std::map<std::string, int> byLabel;
    for (const MemberEntry& member : members) {
        // Takes the same way as opening a member from the list: address to page path, page path to
        // archive and inner path. Both ends are then checked against the part named by the number.
        const Reference::PageLocation at = shelf->PageAt(shelf->PagePath(true, {}, member.href));
        const ShelfPart& from = shelf->Part(static_cast<std::size_t>(std::stoul(member.href)));
        ASSERT_EQ(at.location, from.book.path);
        ASSERT_EQ(at.path, from.reference->PagePath(true, {}, shelf->OwnHref(member.href))) << member.href;
        ++byLabel[shelf->SourceLabel(member.href)];
    }
    // The total alone would not show that both versions have members; two labels do.
    EXPECT_EQ(byLabel.size(), 2u);
    EXPECT_EQ(shelf->OwnHref("1/org/dalesbred/Database.html"), "org/dalesbred/Database.html");
}

// ---- The cache seam ----

TEST(ShelfCache, BooksAndMembersComeFromTheCacheUntilTheirStampChanges) {
    TempDir dir;
    testsupport::MakeMavenShelf(dir.path());
    auto cache = std::make_shared<FakeCache>();
    const std::shared_ptr<const Shelf> first = ReadShelf(dir.path(), cache);
    // One lookup for each of the two jars, no hits as the cache is empty, and both books stored.
    // The counters are never reset, so later values include these.
    EXPECT_EQ(cache->bookLookups, 2);
    EXPECT_EQ(cache->bookHits, 0);
    EXPECT_EQ(cache->bookStores, 2);
    // Members are read only when asked for, and that is when the two tables are stored.
    const std::vector<MemberEntry> members = first->MemberEntries();
    EXPECT_EQ(cache->memberStores, 2);

    // Kept books are not read again: a changed kept book shows that it is what the shelf uses, and
    // its reference still reads packages and members from the archive when asked.
    const std::string jar = dir.file("org/dalesbred/dalesbred/1.3.4/dalesbred-1.3.4-javadoc.jar");
    // The path must be exactly the one the walk reported, because the map would otherwise add an
    // empty book under a new key. The stamp is left alone, so the changed book still counts as
    // current.
    cache->books[jar].label = "kept 1.3.4";
    const std::shared_ptr<const Shelf> second = ReadShelf(dir.path(), cache);
    EXPECT_EQ(cache->bookHits, 2);
    EXPECT_EQ(cache->bookStores, 2);
    // Part 0 is version 1.3.4, since parts are numbered in the order found; only the merged lists
    // put the newer version first.
    EXPECT_EQ(second->Part(0).book.label, "kept 1.3.4");
    // Sizes are compared and not the lists, as the changed label makes those differ.
    EXPECT_EQ(NamedEntries(*second).size(), NamedEntries(*first).size());
    const std::vector<std::string> lines = SplitLines(second->PackageListBytes());
    const auto packageLine = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return SplitShelfLine(line).label == "kept 1.3.4" && !SplitShelfLine(line).package.empty();
    });
    ASSERT_NE(packageLine, lines.end());
    EXPECT_FALSE(second->ClassEntries(false, *packageLine)->empty());
    EXPECT_EQ(second->MemberEntries(), members);
    // The second shelf took both tables from the cache and stored none, so the number of stores
    // below is still 2.
    EXPECT_EQ(cache->memberHits, 2);
    EXPECT_EQ(cache->memberStores, 2);

    // A changed archive misses and is read and kept anew.
    testsupport::ZipFolder(jar, testsupport::Fixture("javadoc-1.8-dalesbred-1.3.4/api"), "", true);
    const std::shared_ptr<const Shelf> third = ReadShelf(dir.path(), cache);
    // Two hits from the second reading and one now for the untouched 1.3.5 jar. The rewritten jar
    // missed and was stored again, which makes the third store.
    EXPECT_EQ(cache->bookHits, 3);
    EXPECT_EQ(cache->bookStores, 3);
    // The changed label is gone, so the book was made from the archive again and not taken from
    // the old entry.
    EXPECT_EQ(third->Part(0).book.label, "dalesbred 1.3.4");
}
