/*
 * Builds zip archives in temporary folders, opens them through OpenArchiveStore and checks what
 * the resulting FileStore lists, finds, reads and refuses. Real documentation trees and random
 * name trees are compared with a plain model made from the folder or the names, while damaged
 * archives are made by writing a good one first and then patching header fields or raw bytes in
 * place. Reads go through ReadAll, ReadRange and the reader that Open gives, and the helpers
 * Streamed, Walk, ErrorOf and OutcomeOf turn those into values that can be compared. Patching and
 * cutting mostly happen before the store is opened; the ArchiveChangedTest cases do it afterwards
 * on purpose. Entries refused at opening show up in Problems(), whereas damaged or oversized data
 * shows up as a FileError when the entry is opened or read.
 */
#include "app/index/store/ArchiveStore.h"
#include "platform/Files.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZipMaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace {

namespace fs = std::filesystem;
using javadoc::ArchiveLimits;
using javadoc::FileStore;
using javadoc::OpenArchiveStore;
using testsupport::TempDir;
using testsupport::ZipField;
using testsupport::ZipItem;

// The slash at the end lets a tree name from TreeCase be appended directly.
const std::string kFixtures = std::string(LANTERRA_FIXTURES) + "/";

// An empty part is found in every text, so a case whose expected reason is "" passes this check
// whatever the message says.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The message of the FileError that body throws, or "" (a failure) when it throws none.
template <typename Body> std::string ErrorOf(Body body) {
    // Only FileError is caught. Another exception type leaves the helper and fails the test
    // through gtest, so a wrong type is not taken for the expected error.
    try {
        body();
    } catch (const platform::FileError& e) {
        return e.what();
    }
    // ADD_FAILURE records the failure without returning, which is needed in a function that
    // returns a string. The caller then goes on with an empty message.
    ADD_FAILURE() << "no FileError";
    return {};
}

// Bytes that deflate poorly, so that a block of them is a real amount of work and of packed data.
std::string Noise(std::size_t size, unsigned seed) {
    // The standard fixes the sequence of mt19937, so the same size and seed give the same bytes
    // again. Tests rely on this when they call Noise a second time instead of keeping the first
    // result.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>('a' + random() % 16);
    // The letters run from 'a' to 'p', which is 4 bits of information in each 8-bit byte, so
    // deflate can bring the data down to about half its size but hardly further.
    return bytes;
}

// Every byte of an entry through Open, in reads of chunk bytes.
std::string Streamed(const FileStore& store, const std::string& path, std::size_t chunk) {
    // A null reader becomes a runtime_error and not a FileError, so that ErrorOf cannot mistake a
    // missing entry for the read error a test is waiting for.
    const auto reader = store.Open(path);
    if (!reader)
        throw std::runtime_error("no entry " + path);
    // chunk must be above 0: a Read of 0 bytes returns 0, which the loop below would take for the
    // end of the entry.
    std::string bytes, block(chunk, '\0');
    // Read may give fewer bytes than asked for, so only the first got bytes of the block are
    // appended; 0 ends the loop.
    while (const std::size_t got = reader->Read(block.data(), block.size()))
        bytes.append(block, 0, got);
    return bytes;
}

// Every file and folder below a folder of the store, as paths from its top, by walking List.
void Walk(const FileStore& store, const std::string& folder, std::vector<std::string>& paths) {
    // folder must be "" or end with "/". List gives bare names with "/" after folders, so "a/" and
    // "b/" join to "a/b/", which can be listed in turn. A folder is added before what lies in it.
    for (const std::string& name : store.List(folder)) {
        paths.push_back(folder + name);
        // The trailing slash is the only mark of a folder here, and back() needs a name that is
        // not empty.
        if (name.back() == '/')
            Walk(store, folder + name, paths);
    }
}

// ---- Real trees: every file and folder reads as the folder holds it

struct TreeCase {
    const char* tree;   // under testdata/
    const char* prefix; // where the tree lies in the archive
    // False leaves folders to be known only through the paths of the files below them.
    bool folderEntries;
};

// gtest finds this operator and uses it to describe the parameter in its output, in place of a
// dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const TreeCase& c) {
    return os << c.tree << " under \"" << c.prefix << "\"" << (c.folderEntries ? " with folder entries" : "");
}

class ArchiveTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ArchiveTreeTest, EveryFileAndFolderAsInTheFolder) {
    const TreeCase& c = GetParam();
    const std::string tree = kFixtures + c.tree;
    TempDir dir;
    const std::string jar = dir.file("lib-1.0-javadoc.jar");
    // The archive is made from the tree on disk, so the tree itself serves as the expected result
    // below.
    testsupport::ZipFolder(jar, tree, c.prefix, c.folderEntries);
    const auto store = OpenArchiveStore(jar);
    EXPECT_EQ(store->Problems(), "");
    EXPECT_TRUE(store->IsArchive());
    EXPECT_EQ(store->Location(), jar);

    // Filled from two sources: the folders of the prefix, then what the directory walk finds below
    // the tree.
    std::vector<std::string> expected; // as List would give them, folders ending with "/"
    std::string prefix = c.prefix;
    // The walk below starts inside the tree and so does not see the folders of the prefix. For
    // "jdk-9/docs/" this adds "jdk-9/" and then "jdk-9/docs/"; an empty prefix adds nothing.
    for (std::size_t slash = prefix.find('/'); slash != std::string::npos;
         slash = prefix.find('/', slash + 1))
        expected.push_back(prefix.substr(0, slash + 1));
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        // generic_string gives "/" between the steps, as in zip names.
        const std::string relative = c.prefix + fs::relative(entry.path(), tree).generic_string();
        if (entry.is_directory()) {
            expected.push_back(relative + "/");
            // A folder is found with or without its trailing slash, but is not a file under the
            // same name.
            EXPECT_TRUE(store->FolderExists(relative)) << relative;
            EXPECT_TRUE(store->FolderExists(relative + "/")) << relative;
            EXPECT_FALSE(store->Exists(relative)) << relative;
            continue;
        }
        expected.push_back(relative);
        // ASSERT stops the test here, because Open below would give null for a missing entry and
        // its Size() would be called through that.
        ASSERT_TRUE(store->Exists(relative)) << relative;
        EXPECT_FALSE(store->FolderExists(relative)) << relative;
        const std::string bytes = platform::ReadFileBytes(entry.path().string());
        EXPECT_EQ(store->ReadAll(relative), bytes) << relative;
        EXPECT_EQ(store->Open(relative)->Size(), bytes.size()) << relative;
    }
    // The directory iterator has no defined order, so both lists are sorted before they are
    // compared. Comparing vectors and not sets also shows a path that was listed twice.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> listed;
    Walk(*store, "", listed);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
}

// The prefix cases matter as much as the generations: with "jdk-9/docs/" and no folder entries,
// both upper folders exist only because file names pass through them.
INSTANTIATE_TEST_SUITE_P(Generations, ArchiveTreeTest,
                         ::testing::Values(
                             // A -javadoc.jar: the Javadoc root at the archive's top, no folder entries.
                             TreeCase{"javadoc-1.5-junit-4.11/api", "", false},
                             TreeCase{"javadoc-1.8-dalesbred-1.3.4/api", "", false},
                             TreeCase{"javadoc-11-csveed-0.7.1/api", "", true},
                             TreeCase{"javadoc-17-dalesbred-1.3.5/api", "", false},
                             TreeCase{"javadoc-21-csveed-0.8.3-modules/api", "", false},
                             TreeCase{"jcifs-1.3.19", "", true},
                             // The JDK's documentation zip: docs/api/.
                             TreeCase{"javadoc-17-dalesbred-1.3.5", "docs/", true},
                             TreeCase{"javadoc-9-asyncutil-0.0.2", "jdk-9/docs/", false}));

TEST(ArchiveStoreTest, ListsSortedWithFoldersMarked) {
    TempDir dir;
    const std::string zip = dir.file("a.zip");
    // The names are out of order and chosen around "/", which is byte 0x2F: "-" (0x2D) and "."
    // (0x2E) sort before it and "0" (0x30) after it. "a" is both a file and a folder, "e/" is an
    // empty folder, and "f/" exists only through "f/g/".
    testsupport::MakeZip(zip, {{"b.html", "b"},
                               {"a/z.html", "z"},
                               {"a/b/c.html", "c"},
                               {"a/b.txt", "t"},
                               {"a/b0.html", "0"},
                               {"a-c.html", "-"},
                               {"a", "file and folder"},
                               {"e/", ""},
                               {"f/g/", ""}});
    const auto store = OpenArchiveStore(zip);
    // Folders take part in the byte order with their slash: "a", then "a-c.html", then "a/". The
    // file and the folder of the same name are both listed.
    EXPECT_EQ(store->List(""), (std::vector<std::string>{"a", "a-c.html", "a/", "b.html", "e/", "f/"}));
    EXPECT_EQ(store->List("a/"), (std::vector<std::string>{"b.txt", "b/", "b0.html", "z.html"}));
    // Without the slash the folder is still meant, even though a file "a" exists too.
    EXPECT_EQ(store->List("a"), store->List("a/"));
    EXPECT_EQ(store->List("a/b/"), std::vector<std::string>{"c.html"});
    EXPECT_EQ(store->List("e/"), std::vector<std::string>{});
    EXPECT_EQ(store->List("f/"), std::vector<std::string>{"g/"});
    // A missing folder, or a file's name, gives an empty list and no error, the same as the empty
    // folder "e/". FolderExists tells them apart.
    EXPECT_EQ(store->List("missing/"), std::vector<std::string>{});
    EXPECT_EQ(store->List("b.html"), std::vector<std::string>{});
    EXPECT_TRUE(store->FolderExists(""));
    EXPECT_TRUE(store->FolderExists("e"));
    EXPECT_TRUE(store->FolderExists("f/g/"));
    EXPECT_FALSE(store->FolderExists("b.html"));
    EXPECT_FALSE(store->FolderExists("a/b/c"));
    EXPECT_TRUE(store->Exists("a"));
    EXPECT_EQ(store->ReadAll("a"), "file and folder");
    // Exists matches the exact stored name: a leading "/" or "./" is not stripped, case counts,
    // and a folder is no file.
    for (const char* notFiles : {"", "a/", "e/", "e", "/b.html", "./b.html", "B.HTML", "a/b"})
        EXPECT_FALSE(store->Exists(notFiles)) << notFiles;
    // Open answers a missing entry with null, while ReadAll throws for one.
    EXPECT_EQ(store->Open("missing.html"), nullptr);
}

// Names made of steps that sort around "/" ("a-b", "a.b" and "a!" before it, "a0" and "ab" after),
// in name order or shuffled, some with folder entries: every file, every folder above one and every
// folder entry is listed, in order, as a plain model of the names has them.
TEST(ArchiveStoreTest, RandomTreesListAsTheirNames) {
    // The last step is "é" in UTF-8, so bytes above 0x7F take part in the ordering too.
    const char* const steps[] = {"a", "b", "a-b", "a.b", "a!", "a0", "ab", "x y", "\xc3\xa9"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Names the seed in a failure message, which is enough to build the same tree again.
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Sets, since the random names repeat and the archive is to hold each name once.
        std::set<std::string> files, folders, folderEntries;
        for (int i = 0; i < 60; ++i) {
            std::string name;
            // One to four steps, each followed by "/", such as "a/b/a0/".
            for (int depth = 1 + random() % 4; depth > 0; --depth)
                name += std::string(steps[random() % std::size(steps)]) + "/";
            // About one name in six keeps its last slash and becomes a folder entry; otherwise the
            // slash is removed and the name is a file.
            if (random() % 6 == 0) {
                folderEntries.insert(name);
            } else {
                name.pop_back();
                files.insert(name);
            }
        }
        // A name both file and folder ("a" and "a/") is kept as both; one named twice is dropped.
        std::vector<ZipItem> items;
        for (const std::string& file : files)
            items.push_back({file, "bytes of " + file});
        for (const std::string& folder : folderEntries)
            items.push_back({folder, ""});
        // Even seeds shuffle the entries and odd seeds sort them by name, so the index is built
        // from both orders.
        if (seed % 2 == 0)
            std::shuffle(items.begin(), items.end(), random);
        else
            std::sort(items.begin(), items.end(),
                      [](const ZipItem& a, const ZipItem& b) { return a.name < b.name; });
        // Collects each prefix that ends at a slash: "a/b/c" gives "a/" and "a/b/", and a folder
        // entry "a/b/" gives itself as well.
        for (const ZipItem& item : items)
            for (std::size_t slash = item.name.find('/'); slash != std::string::npos;
                 slash = item.name.find('/', slash + 1))
                folders.insert(item.name.substr(0, slash + 1));

        TempDir dir;
        const std::string zip = dir.file("tree.zip");
        testsupport::MakeZip(zip, items);
        const auto store = OpenArchiveStore(zip);
        EXPECT_EQ(store->Problems(), "");
        // Files and folders go into one list. A file "a" and a folder "a/" differ by the slash and
        // both stay.
        std::vector<std::string> expected(files.begin(), files.end());
        expected.insert(expected.end(), folders.begin(), folders.end());
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> listed;
        Walk(*store, "", listed);
        // Walk goes depth first, which is not the byte order of whole paths, so a sorted copy is
        // compared here. The order within a folder is checked separately below.
        std::vector<std::string> sorted = listed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, expected);
        for (const std::string& folder : folders) {
            EXPECT_TRUE(store->FolderExists(folder)) << folder;
            EXPECT_FALSE(store->Exists(folder)) << folder;
            // The names in a folder, in byte order.
            std::vector<std::string> inside;
            // Picks the direct children out of the full list. For the folder "a/", the path "a/b"
            // leaves "b" and "a/b/" leaves "b/", and both are taken; "a/b/c" leaves "b/c", whose
            // slash is not last, and is skipped. The size test skips the folder itself. As
            // expected is sorted and the children share a prefix, inside comes out in byte order.
            for (const std::string& path : expected)
                if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) {
                    const std::string rest = path.substr(folder.size());
                    const std::size_t slash = rest.find('/');
                    if (slash == std::string::npos || slash == rest.size() - 1)
                        inside.push_back(rest);
                }
            EXPECT_EQ(store->List(folder), inside) << folder;
        }
        for (const std::string& file : files) {
            EXPECT_EQ(store->ReadAll(file), "bytes of " + file) << file;
            // FolderExists ignores a missing slash, so a file's name answers true exactly when a
            // folder of the same name exists beside it.
            EXPECT_EQ(store->FolderExists(file), folders.count(file + "/") == 1) << file;
        }
    }
}

// Steps that only look like "." or ".." are names like any other.
TEST(ArchiveStoreTest, DotsAndSlashesAreJudgedByStep) {
    struct Name {
        const char* name;
        // Whether the store is to keep the entry; the others have to be counted in Problems().
        bool taken;
    };
    // A name is refused for a step that is exactly "." or "..", an empty step, a leading "/" or a
    // backslash. One slash at the end only marks a folder, so "w/" is kept, while "w2//" has an
    // empty step. In "a/.x/" the steps are "a" and ".x", and both are ordinary names.
    const Name names[] = {
        {".a", true},
        {"..a/b", true},
        {"a/.x/", true},
        {"a/b/..x", true},
        {"a../b", true},
        {"c/...", true},
        {"...", true},
        {"d.", true},
        {"x/y.", true},
        {"e/.../f", true},
        {"a/.", false},
        {"x//", false},
        {"y/./", false},
        {"z/..", false},
        {"./", false},
        {"../", false},
        {".", false},
        {"..", false},
        {"p\\q", false},
        {"/r", false},
        {"s/./t", false},
        {"u//v", false},
        {"w/", true},
        {"w2//", false},
        // Longer names, the step at and across every eighth byte.
        {"abcdefg/./x.html", false},
        {"abcdefgh/../x.html", false},
        {"abcdefghijklmno/", true},
        {"abcdefghijklmnop//", false},
        {"longer/name\\with/backslash.html", false},
        {"0123456/.", false},
        {"01234567/..", false},
        {"0123456789abcdef/.../ok.html", true},
        {"0123456./..a/.b/c..", true},
        {"0123456789abcde/./", false},
        {"0123456789/abcdef/ghijklmn/o.html", true},
    };
    TempDir dir;
    const std::string zip = dir.file("dots.zip");
    std::vector<ZipItem> items;
    for (const Name& n : names)
        items.push_back({n.name, "x"});
    testsupport::MakeZip(zip, items);
    const auto store = OpenArchiveStore(zip);
    // Counts the refused names, so that the number in Problems() follows the table when rows are
    // added.
    std::size_t left = 0;
    for (const Name& n : names) {
        const std::string name = n.name;
        // The trailing slash decides which lookup can find the entry; a name such as "a/." has
        // none and is asked for as a file.
        const bool found = name.back() == '/' ? store->FolderExists(name) : store->Exists(name);
        EXPECT_EQ(found, n.taken) << name;
        left += n.taken ? 0 : 1;
    }
    // The text gives the number of bad names. The table has 20 that are not taken, so one more or
    // one fewer refusal shows up here even if the lookups above agree.
    EXPECT_TRUE(Contains(store->Problems(), "名前が不正 " + std::to_string(left) + " 件"))
        << store->Problems();
}

// A name not marked UTF-8 whose bytes are no UTF-8 is CP437, as libzip reads it: listed and found
// as libzip gives it in UTF-8, where it meets a marked name of the same text as a duplicate.
TEST(ArchiveStoreTest, NamesNotMarkedUtf8AreTakenAsLibzipConvertsThem) {
    TempDir dir;
    const std::string zip = dir.file("cp437.zip");
    testsupport::MakeZip(zip, {{"caf#.html", "cp437"}, {"na#ve/ok.html", "folder"}, {"plain.html", "p"}});
    // A zip holds each name twice, in the local header and in the central directory, hence 2
    // places. The replacement has the same length, so the offsets in the archive stay right.
    ASSERT_EQ(testsupport::PatchBytes(zip, "caf#", "caf\x82"), 2);
    ASSERT_EQ(testsupport::PatchBytes(zip, "na#ve", "na\x8bve"), 2);
    const auto store = OpenArchiveStore(zip);
    // In CP437 the byte 0x82 is "é" and 0x8B is "ï"; the expected strings hold the same letters in
    // UTF-8.
    EXPECT_EQ(store->List(""), (std::vector<std::string>{"caf\xc3\xa9.html", "na\xc3\xafve/", "plain.html"}));
    EXPECT_EQ(store->ReadAll("caf\xc3\xa9.html"), "cp437");
    EXPECT_EQ(store->ReadAll("na\xc3\xafve/ok.html"), "folder");
    // The stored raw bytes are no name of their own: lookups take the converted form only.
    EXPECT_FALSE(store->Exists("caf\x82.html"));
    EXPECT_EQ(store->Problems(), "");
}

// ---- Names that a user's paths and addresses carry: "+", spaces, non-ASCII

TEST(ArchiveStoreTest, NamesWithPlusSpacesAndJapanese) {
    TempDir dir;
    // The folder has a space and a "+" as well, so the archive's own path is tested along with the
    // names inside it.
    const std::string folder = dir.file("my libs+1/");
    fs::create_directory(folder);
    const std::string jar = folder + "lib-1.0+build 2-javadoc.jar";
    const std::vector<ZipItem> items = {{"index.html", "top"},
                                        {"org/x+y/A B.html", "plus and space"},
                                        {"日本語/クラス.html", "japanese"},
                                        {"a%20b.html", "percent stays"}};
    testsupport::MakeZip(jar, items);
    const auto store = OpenArchiveStore(jar);
    for (const ZipItem& item : items) {
        EXPECT_TRUE(store->Exists(item.name)) << item.name;
        EXPECT_EQ(store->ReadAll(item.name), item.bytes) << item.name;
    }
    // Names are taken literally: "+" does not stand for a space and "%20" is not decoded.
    EXPECT_FALSE(store->Exists("org/x y/A B.html"));
    EXPECT_FALSE(store->Exists("a b.html"));
    EXPECT_EQ(store->List("org/x+y/"), std::vector<std::string>{"A B.html"});
    EXPECT_EQ(store->List("日本語"), std::vector<std::string>{"クラス.html"});
    // Describe joins the archive's path and the entry's name with "!/", the form that the error
    // messages are checked for as well.
    EXPECT_EQ(store->Describe("org/x+y/A B.html"), jar + "!/org/x+y/A B.html");
    EXPECT_EQ(store->Location(), jar);

    // A relative path is described by its full path.
    const std::string cwd = fs::current_path();
    // The working directory belongs to the whole process and is put back before Describe is
    // called. The full path must therefore have been worked out when the archive was opened;
    // resolving it later would give the wrong folder.
    fs::current_path(folder);
    const auto relative = OpenArchiveStore("lib-1.0+build 2-javadoc.jar");
    fs::current_path(cwd);
    // Location keeps the path as it was given, unlike Describe.
    EXPECT_EQ(relative->Location(), "lib-1.0+build 2-javadoc.jar");
    EXPECT_EQ(relative->Describe("index.html"), jar + "!/index.html");
}

TEST(ArchiveStoreTest, IsArchiveName) {
    // The ending alone decides, in upper or lower case, and no such file has to exist. The dot is
    // needed, so "azip" is no archive name, and "a.jar/" does not end in ".jar".
    for (const char* yes : {"a.jar", "a.zip", "/x/junit-4.13.2-javadoc.JAR", "docs.Zip", "a b+c.jar"})
        EXPECT_TRUE(javadoc::IsArchiveName(yes)) << yes;
    for (const char* no : {"", "jar", "a.jar/", "a.jars", "a.tar.gz", "/x/api/", "a.ja", "azip"})
        EXPECT_FALSE(javadoc::IsArchiveName(no)) << no;
}

// ---- Reading: whole, a range, streamed

class ArchiveReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        zip_ = dir_.file("read.zip");
        // The same bytes go in once deflated and once stored, so a test that loops over both
        // entries covers both ways of packing. The empty entry is the case with nothing to read.
        testsupport::MakeZip(zip_,
                             {{"packed.js", bytes_}, {"stored.js", bytes_, 0, true}, {"empty.html", ""}});
        store_ = OpenArchiveStore(zip_);
    }

    // Declared first and so destroyed last: the store is released before the folder that holds its
    // archive.
    TempDir dir_;
    std::string zip_;
    // Members are initialised before SetUp runs, so the bytes are ready when the archive is
    // written.
    const std::string bytes_ = Noise(300000, 1);
    std::shared_ptr<FileStore> store_;
};

TEST_F(ArchiveReadTest, RangesMatchTheBytes) {
    const std::size_t n = bytes_.size();
    struct Range {
        std::uint64_t offset;
        std::size_t size;
    };
    for (const char* entry : {"packed.js", "stored.js"}) {
        // The ranges cover the start, the middle, the last bytes, the end itself and beyond it.
        // Range{n - 1, SIZE_MAX} catches a plain sum of offset and size: with n = 300000 it would
        // wrap to 299998, before the offset.
        for (const Range& r :
             {Range{0, 10}, Range{5, 100}, Range{70000, 140000}, Range{n - 3, 10}, Range{n, 5},
              Range{n + 10, 1}, Range{0, SIZE_MAX}, Range{123, 0}, Range{n - 1, SIZE_MAX}}) {
            // substr throws for a position past the end, so such offsets are given "" by hand. It
            // shortens a size that is too long by itself: from n - 3, 10 bytes become 3.
            const std::string expected = r.offset < n ? bytes_.substr(r.offset, r.size) : "";
            EXPECT_EQ(store_->ReadRange(entry, r.offset, r.size), expected)
                << entry << " from " << r.offset << " size " << r.size;
        }
    }
    EXPECT_EQ(store_->ReadRange("empty.html", 0, 10), "");
}

TEST_F(ArchiveReadTest, StreamedInAnyChunkGivesTheBytes) {
    for (const char* entry : {"packed.js", "stored.js"}) {
        EXPECT_EQ(store_->ReadAll(entry), bytes_) << entry;
        // One block holds the whole entry, one takes several reads, and 4093 does not divide the
        // size: 300000 bytes are 73 full blocks and 1211 bytes more.
        for (std::size_t chunk : {std::size_t(1) << 20, std::size_t(65536), std::size_t(4093)})
            EXPECT_EQ(Streamed(*store_, entry, chunk), bytes_) << entry << " in " << chunk;
        const auto reader = store_->Open(entry);
        EXPECT_EQ(reader->Size(), bytes_.size());
        char byte = 0;
        ASSERT_EQ(reader->Read(&byte, 1), 1u);
        EXPECT_EQ(byte, bytes_[0]);
        // A read of no bytes returns 0 in the middle of the entry as well, so 0 means the end only
        // when bytes were asked for.
        EXPECT_EQ(reader->Read(&byte, 0), 0u);
    }
    EXPECT_EQ(store_->ReadAll("empty.html"), "");
    EXPECT_EQ(Streamed(*store_, "empty.html", 10), "");
}

// The rest of a file read on after what the string holds, up to the limit, and on from there.
TEST_F(ArchiveReadTest, ReadRestStopsAtItsLimitAndGoesOnFromThere) {
    const std::size_t n = bytes_.size();
    for (const char* entry : {"packed.js", "stored.js"}) {
        // The limits lie at nothing, at a small part, and just below, at and above the end of the
        // entry, where being off by one would show.
        for (std::size_t limit :
             {std::size_t(0), std::size_t(1), std::size_t(1000), n - 1, n, n + 1, std::size_t(1) << 30}) {
            const auto reader = store_->Open(entry);
            // Text already in the string shows that ReadRest appends, and that the limit counts
            // the new bytes and not the string's length: with a limit of 1 the result is 5 bytes
            // long.
            std::string read = "kept";
            reader->ReadRest(read, limit);
            EXPECT_EQ(read, "kept" + bytes_.substr(0, limit)) << entry << " up to " << limit;
            // A limit of 1 GiB is far above the 300000 bytes, so this takes whatever the first
            // call left, without repeating or losing a byte.
            reader->ReadRest(read, std::size_t(1) << 30);
            EXPECT_EQ(read, "kept" + bytes_) << entry << " after " << limit;
            char byte;
            // After the end, Read gives 0 and does not throw.
            EXPECT_EQ(reader->Read(&byte, 1), 0u) << entry << " after " << limit;
        }
        // After a first block streamed.
        const auto reader = store_->Open(entry);
        std::string read(100, '\0');
        ASSERT_EQ(reader->Read(read.data(), read.size()), 100u);
        // Goes on from the reader's own position, byte 100, so what was read by Read and by
        // ReadRest fits together.
        reader->ReadRest(read, std::size_t(1) << 30);
        EXPECT_EQ(read, bytes_) << entry;
    }
}

TEST_F(ArchiveReadTest, MissingEntryNamesArchiveAndEntry) {
    // ReadAll throws for a missing entry, and the message has to carry the archive, the entry and
    // the system's text for ENOENT.
    const std::string message = ErrorOf([&] { store_->ReadAll("api/missing.html"); });
    EXPECT_TRUE(Contains(message, zip_ + "!/api/missing.html")) << message;
    EXPECT_TRUE(Contains(message, std::strerror(ENOENT))) << message;
    EXPECT_TRUE(Contains(ErrorOf([&] { store_->ReadRange("missing", 0, 1); }), zip_ + "!/missing"));
}

// A reader keeps the archive open after the store goes (the engine may still be streaming a page).
TEST_F(ArchiveReadTest, ReaderOutlivesTheStore) {
    auto reader = store_->Open("packed.js");
    // Drops the fixture's only reference to the store. The reader has to hold by itself what it
    // still needs for the remaining bytes.
    store_.reset();
    std::string bytes, block(5000, '\0');
    while (const std::size_t got = reader->Read(block.data(), block.size()))
        bytes.append(block, 0, got);
    EXPECT_EQ(bytes, bytes_);
}

// ---- What cannot be opened as an archive

TEST(ArchiveOpenTest, NotAnArchiveNamesThePathAndTheReason) {
    TempDir dir;
    const std::string good = dir.file("good.zip");
    testsupport::MakeZip(good, {{"index.html", Noise(5000, 2)}, {"a/b.html", Noise(5000, 3)}});
    const std::string bytes = testsupport::ReadFile(good);
    struct Case {
        const char* name;
        std::string content; // written as the file
        // Where this is empty, the check for the reason passes by itself, and only the length of
        // the message shows that some reason was given.
        std::string reason;
    };
    zip_error_t error;
    // The expected text is taken from libzip itself, so the test does not depend on the wording of
    // the installed library.
    zip_error_init_with_code(&error, ZIP_ER_NOZIP);
    const std::string notZip = zip_error_strerror(&error);
    zip_error_fini(&error);
    // The cuts aim at the end record, which is 22 bytes long in a zip without a comment: one byte
    // short, half of it gone, or far more missing. "directory-cut.zip" keeps the last 22 bytes but
    // drops the 18 before them, so the end record describes a directory that is no longer whole.
    const Case cases[] = {
        {"text.jar", "<html>not a zip</html>", notZip},
        {"empty.jar", "", notZip},
        {"no-end.zip", bytes.substr(0, bytes.size() - 1), ""},
        {"half-end.zip", bytes.substr(0, bytes.size() - 11), ""},
        {"half.zip", bytes.substr(0, bytes.size() / 2), ""},
        {"head.zip", bytes.substr(0, 30), ""},
        {"directory-cut.zip", bytes.substr(0, bytes.size() - 40) + bytes.substr(bytes.size() - 22), ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        testsupport::WriteFile(path, c.content);
        const std::string message = ErrorOf([&] { OpenArchiveStore(path); });
        EXPECT_TRUE(Contains(message, "\"" + path + "\"")) << c.name << ": " << message;
        EXPECT_TRUE(Contains(message, c.reason)) << c.name << ": " << message;
        // The path is in the message anyway, so more than 20 further characters are asked for as a
        // sign that it says why.
        EXPECT_GT(message.size(), path.size() + 20) << c.name << ": no reason in " << message;
    }

    // These three are no files of bad content but no regular files at all: a missing path, a
    // folder and a FIFO. For the first two the system's own error text is expected.
    EXPECT_TRUE(Contains(ErrorOf([&] { OpenArchiveStore(dir.file("missing.jar")); }), std::strerror(ENOENT)));
    fs::create_directory(dir.file("folder.jar"));
    EXPECT_TRUE(Contains(ErrorOf([&] { OpenArchiveStore(dir.file("folder.jar")); }), std::strerror(EISDIR)));
    // A FIFO is refused at once, never waited on for a writer.
    ASSERT_EQ(::mkfifo(dir.file("fifo.jar").c_str(), 0600), 0);
    EXPECT_TRUE(Contains(ErrorOf([&] { OpenArchiveStore(dir.file("fifo.jar")); }), dir.file("fifo.jar")));
}

TEST(ArchiveOpenTest, UnreadableArchiveGivesThePermissionError) {
    TempDir dir;
    const std::string jar = dir.file("secret.jar");
    testsupport::MakeZip(jar, {{"index.html", "x"}});
    ::chmod(jar.c_str(), 0);
    // The temporary folder is opened to others, so that the refusal comes from the mode 0 of the
    // archive and not from a folder on the way to it.
    testsupport::OpenPathForOthers(dir.path());
    // Permission bits do not stop root, so the opening runs without privileges. The body reports
    // through its result: 0 for an error with the path and the EACCES text, 2 for another
    // FileError, 1 when the archive opened.
    const int result = testsupport::RunUnprivileged([&] {
        try {
            OpenArchiveStore(jar);
        } catch (const platform::FileError& e) {
            return Contains(e.what(), jar) && Contains(e.what(), std::strerror(EACCES)) ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(result, 0);
}

// ---- Hostile entries are left out and named for the status bar

TEST(ArchiveProblemsTest, UnsafeNamesAreLeftOut) {
    // Each name has a ".", ".." or empty step, a leading "/" or a backslash. Some would lead out
    // of a folder and others would stay inside it, but the same rule leaves them out.
    const char* const hostile[] = {"../evil.html", "a/../../evil.html", "/etc/passwd", "a\\..\\evil.html",
                                   "a//b.html",    "./dot.html",        "a/./b.html",  "a/..",
                                   "..",           "c:\\evil.html",     "sub/../x/"};
    TempDir dir;
    const std::string zip = dir.file("hostile-1.0-javadoc.jar");
    std::vector<ZipItem> items = {{"index.html", "safe"}, {"a/ok.html", "ok"}};
    for (const char* name : hostile)
        items.push_back({name, "evil"});
    testsupport::MakeZip(zip, items);
    // What the folder is to contain at the end: the archive and nothing else.
    const std::vector<std::string> before = {"hostile-1.0-javadoc.jar"};

    const auto store = OpenArchiveStore(zip);
    std::vector<std::string> listed;
    Walk(*store, "", listed);
    std::sort(listed.begin(), listed.end());
    // The refused names add no folders either: "a/" is here because of "a/ok.html", and there is
    // no "sub/".
    EXPECT_EQ(listed, (std::vector<std::string>{"a/", "a/ok.html", "index.html"}));
    for (const char* name : hostile)
        EXPECT_FALSE(store->Exists(name)) << name;
    // These are the names that would appear if the bad ones were tidied up and not refused, such
    // as "etc/passwd" from "/etc/passwd".
    for (const char* name : {"evil.html", "etc/passwd", "etc/", "b.html", "dot.html", "x/", "sub/"})
        EXPECT_FALSE(store->Exists(name) || store->FolderExists(name)) << name;
    const std::string problems = store->Problems();
    // The text begins with the file name and the total of entries not read, then gives a count for
    // each reason with the first names as examples. Here the total and the count of bad names are
    // both 11.
    EXPECT_TRUE(Contains(problems, "hostile-1.0-javadoc.jar: " + std::to_string(std::size(hostile)) +
                                       " 件の項目を読みませんでした"))
        << problems;
    EXPECT_TRUE(
        Contains(problems, "名前が不正 " + std::to_string(std::size(hostile)) + " 件「../evil.html」"))
        << problems;
    EXPECT_FALSE(Contains(problems, "/tmp")) << "the status bar names the file, not its folder: " << problems;

    // Reading everything wrote nothing beside the archive.
    for (const std::string& path : listed)
        if (path.back() != '/')
            store->ReadAll(path);
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        files.push_back(entry.path().filename());
    EXPECT_EQ(files, before);
}

// A NUL inside a name (patched in: no zip writer takes one) neither cuts the name short, where it
// would stand for the real page that follows it, nor gets through.
TEST(ArchiveProblemsTest, NulInANameCannotReachAPath) {
    TempDir dir;
    const std::string zip = dir.file("nul.zip");
    testsupport::MakeZip(zip, {{"index.html@../x.html", "evil"}, {"index.html", "safe"}});
    // The "@" becomes a NUL of the same width. The length 11 has to be given, because a string
    // made from the bare literal would end before the NUL.
    ASSERT_EQ(testsupport::PatchBytes(zip, "index.html@", std::string("index.html\0", 11)), 2);
    const auto store = OpenArchiveStore(zip);
    EXPECT_EQ(store->ReadAll("index.html"), "safe");
    std::vector<std::string> listed;
    Walk(*store, "", listed);
    // The test leaves open how the store treats such a name and checks only what must hold: no
    // listed path has a NUL or a ".." step. With a "/" put on both sides, one search finds that
    // step at the start, in the middle or at the end.
    for (const std::string& path : listed) {
        EXPECT_EQ(path.find('\0'), std::string::npos);
        EXPECT_EQ(("/" + path + "/").find("/../"), std::string::npos) << path;
    }
    EXPECT_FALSE(store->Exists("x.html"));
    // "重複" is the word for duplicates. If the name were cut at the NUL, it would equal
    // "index.html" and one of the two would be reported as one.
    EXPECT_FALSE(Contains(store->Problems(), "重複")) << store->Problems();
}

TEST(ArchiveProblemsTest, DuplicatesAfterTheFirstAreLeftOut) {
    TempDir dir;
    const std::string zip = dir.file("dup.zip");
    testsupport::MakeZip(zip, {{"a/page1.html", "first"},
                               {"b.html", "b"},
                               {"a/page2.html", "second"},
                               {"a/page3.html", "third"},
                               {"a/", ""}});
    // The names become equal only after the archive is written. They are equally long, so nothing
    // in the file moves, and each change hits the local header and the directory.
    ASSERT_EQ(testsupport::PatchBytes(zip, "a/page2.html", "a/page1.html"), 2);
    ASSERT_EQ(testsupport::PatchBytes(zip, "a/page3.html", "a/page1.html"), 2);
    const auto store = OpenArchiveStore(zip);
    // The first entry wins. Contents that differ show which one was read, both whole and as a
    // stream.
    EXPECT_EQ(store->ReadAll("a/page1.html"), "first");
    EXPECT_EQ(Streamed(*store, "a/page1.html", 100), "first");
    EXPECT_EQ(store->List("a/"), std::vector<std::string>{"page1.html"});
    const std::string problems = store->Problems();
    // The duplicates share one name, so the text quotes it twice, once for each entry left out.
    EXPECT_TRUE(Contains(
        problems, "dup.zip: 2 件の項目を読みませんでした (名前の重複 2 件「a/page1.html」「a/page1.html」)"))
        << problems;
}

TEST(ArchiveProblemsTest, EncryptedEntriesAreLeftOut) {
    // Keeps the encryption methods that this libzip can write (the 1 asks about encrypting), since
    // the archive has to be made with them first.
    std::vector<int> methods;
    for (int method : {ZIP_EM_TRAD_PKWARE, ZIP_EM_AES_128, ZIP_EM_AES_256})
        if (zip_encryption_method_supported(static_cast<zip_uint16_t>(method), 1))
            methods.push_back(method);
    // Without a method the checks below would pass over an archive that has no encrypted entry.
    ASSERT_FALSE(methods.empty()) << "this libzip writes no encryption";
    TempDir dir;
    const std::string zip = dir.file("locked.jar");
    std::vector<ZipItem> items = {{"index.html", "open"}};
    for (int method : methods)
        items.push_back({"locked" + std::to_string(method) + ".html", "hidden", 0, false, method});
    testsupport::MakeZip(zip, items);
    const auto store = OpenArchiveStore(zip);
    EXPECT_EQ(store->List(""), std::vector<std::string>{"index.html"});
    for (int method : methods) {
        const std::string name = "locked" + std::to_string(method) + ".html";
        EXPECT_FALSE(store->Exists(name)) << name;
        // An entry that was left out behaves like a missing one: Open gives null and no error
        // about encryption.
        EXPECT_EQ(store->Open(name), nullptr) << name;
    }
    EXPECT_TRUE(Contains(store->Problems(), "locked.jar: " + std::to_string(methods.size()) +
                                                " 件の項目を読みませんでした (暗号化 " +
                                                std::to_string(methods.size()) + " 件「locked"))
        << store->Problems();
}

TEST(ArchiveProblemsTest, UnsupportedMethodIsLeftOut) {
    TempDir dir;
    const std::string zip = dir.file("method.zip");
    std::vector<ZipItem> items = {{"index.html", "open"}};
    for (int i = 0; i < 3; ++i)
        items.push_back({"odd" + std::to_string(i) + ".html", "x", 0, true});
    testsupport::MakeZip(zip, items);
    // Only the method field is changed; the entries were written as stored data.
    for (int i = 0; i < 3; ++i)
        testsupport::SetZipField(zip, "odd" + std::to_string(i) + ".html", ZipField::kMethod, 97); // WavPack
    const auto store = OpenArchiveStore(zip);
    EXPECT_EQ(store->List(""), std::vector<std::string>{"index.html"});
    // Two names are quoted for a reason, and "など" (and others) stands for the rest, here the third
    // entry.
    EXPECT_EQ(
        store->Problems(),
        "method.zip: 3 件の項目を読みませんでした (未対応の圧縮方式 3 件「odd0.html」「odd1.html」など)");
}

TEST(ArchiveProblemsTest, LongAndControlCharacterNamesAreShortInTheText) {
    TempDir dir;
    const std::string zip = dir.file("long.zip");
    // Has 3 + 30 + 6 = 39 characters. The text keeps 36 of them (42 bytes, as each "あ" takes 3)
    // and ends with "…", so the cut falls between characters and not inside one.
    const std::string longName = "../" + std::string(30, 'x') + "ああああああ";
    testsupport::MakeZip(zip, {{longName, "x"}, {"../a\nb", "x"}});
    const std::string problems = OpenArchiveStore(zip)->Problems();
    // The line break in the second name is shown as "?", which keeps the text on one line.
    EXPECT_EQ(problems, "long.zip: 2 件の項目を読みませんでした (名前が不正 2 件「../" +
                            std::string(30, 'x') + "あああ…」「../a?b」)");
}

// ---- Broken data: an error naming the entry and the reason, never bytes that are wrong

TEST(ArchiveBrokenTest, ChecksumMismatchIsAnError) {
    TempDir dir;
    const std::string zip = dir.file("crc.zip");
    const std::string bytes = Noise(200000, 4);
    testsupport::MakeZip(zip,
                         {{"stored.html", bytes, 0, true}, {"packed.html", bytes}, {"fine.html", "fine"}});
    // Changes the recorded checksum and leaves the data alone, so only a comparison of the two can
    // find the fault.
    testsupport::SetZipField(zip, "stored.html", ZipField::kCrc, 0x12345678);
    testsupport::SetZipField(zip, "packed.html", ZipField::kCrc, 0x12345678);
    const auto store = OpenArchiveStore(zip);
    // A wrong checksum is not noticed at opening. It turns up when the entry is read to its end.
    EXPECT_EQ(store->Problems(), "");
    for (const char* entry : {"stored.html", "packed.html"}) {
        std::string message = ErrorOf([&] { store->ReadAll(entry); });
        EXPECT_TRUE(Contains(message, zip + "!/" + entry)) << message;
        EXPECT_TRUE(Contains(message, "CRC")) << message;
        // A stream may hand out blocks before the error, as the checksum is complete only after
        // the last byte. A caller must not take the bytes as good until Read has returned 0.
        message = ErrorOf([&] { Streamed(*store, entry, 7000); });
        EXPECT_TRUE(Contains(message, "CRC")) << message;
        // A range is no whole entry: its checksum cannot be known.
        EXPECT_EQ(store->ReadRange(entry, 100, 50), bytes.substr(100, 50));
    }
    EXPECT_EQ(store->ReadAll("fine.html"), "fine");
}

// The data is not what the entry declares: an error, and never more bytes than declared.
struct DeclaredCase {
    const char* name;
    // Long runs of zeros are given by their number, so the test does not have to hold them in
    // memory.
    std::uint64_t zeros;   // an entry of zeros, or 0 for 100000 bytes of noise
    std::uint32_t declare; // the size written into its headers
    bool stored;
    const char* reason; // in the error of ReadAll and of the stream
};

std::ostream& operator<<(std::ostream& os, const DeclaredCase& c) {
    return os << c.name;
}

class ArchiveDeclaredSizeTest : public ::testing::TestWithParam<DeclaredCase> {};

// The same false size is checked through ReadAll and through a reader, which have to give the same
// reason.
TEST_P(ArchiveDeclaredSizeTest, DataBeyondOrShortOfTheDeclarationIsAnError) {
    const DeclaredCase& c = GetParam();
    TempDir dir;
    const std::string zip = dir.file("lie.zip");
    testsupport::MakeZip(zip, {{"entry.html", c.zeros ? "" : Noise(100000, 5), c.zeros, c.stored}});
    // Patched after writing, so the data keeps its true length and only the declaration is false.
    testsupport::SetZipField(zip, "entry.html", ZipField::kSize, c.declare);
    const auto store = OpenArchiveStore(zip);
    std::string message = ErrorOf([&] { store->ReadAll("entry.html"); });
    EXPECT_TRUE(Contains(message, zip + "!/entry.html")) << message;
    EXPECT_TRUE(Contains(message, c.reason)) << message;

    const auto reader = store->Open("entry.html");
    ASSERT_NE(reader, nullptr);
    // Size() repeats the declaration. The caller learns that it is false only while reading.
    EXPECT_EQ(reader->Size(), c.declare);
    std::uint64_t total = 0;
    std::string block(1 << 20, '\0');
    message = ErrorOf([&] {
        while (const std::size_t got = reader->Read(block.data(), block.size()))
            total += got;
    });
    EXPECT_TRUE(Contains(message, c.reason)) << message;
    // The limit counts what was handed out before the error: of the 64 MiB of zeros that declare
    // 1000 bytes, at most 1000 may arrive.
    EXPECT_LE(total, c.declare);
    // It stays failed.
    EXPECT_TRUE(Contains(ErrorOf([&] { reader->Read(block.data(), block.size()); }), c.reason));
}

// The noise is 100000 bytes, so 99999 is one too few and 100100 is a hundred too many. In the
// stored case the packed size still says 100000, and the two sizes contradict each other, so the
// reason is "inconsistent" and not a count of bytes.
INSTANTIATE_TEST_SUITE_P(
    Lies, ArchiveDeclaredSizeTest,
    ::testing::Values(
        // 64 MB of zeros that declare 1000 bytes: cut off after the 1000.
        DeclaredCase{"BombDeclaringLittle", 64 << 20, 1000, false, "more data than the 1000 bytes"},
        DeclaredCase{"LongerThanDeclared", 0, 99999, false, "more data than the 99999 bytes"},
        DeclaredCase{"ShorterThanDeclared", 0, 100100, false, "ends after 100000 bytes of the 100100"},
        DeclaredCase{"StoredShorterThanDeclared", 0, 100100, true, "inconsistent"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Read whole at once (ReadAll, ReadRest) or streamed block by block: the same either way

// What a reading gave: the bytes, or the error's message.
struct Outcome {
    bool read;
    std::string text;
    // The message counts too, so two ways of reading have to fail with the same words.
    bool operator==(const Outcome& other) const { return read == other.read && text == other.text; }
};

// Prints the length in place of the bytes, which would flood the output when entries of many
// kilobytes differ.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << (o.read ? "bytes (" + std::to_string(o.text.size()) + ")" : "error: " + o.text);
}

// body returns the bytes as a string. As in ErrorOf, only a FileError becomes an outcome.
template <typename Body> Outcome OutcomeOf(Body body) {
    try {
        return {true, body()};
    } catch (const platform::FileError& e) {
        return {false, e.what()};
    }
}

struct DamageCase {
    const char* name;
    std::uint64_t zeros; // an entry of zeros, or 0 for 120000 bytes of noise
    bool stored;
    bool patch; // field set to value in its headers
    // Used only when patch is true; the rows without a patch fill it and value with placeholders.
    ZipField field;
    std::uint32_t value;
    bool spoil;         // some of its packed bytes changed
    const char* reason; // in the error; "" when the bytes are read, null when either may be
};

std::ostream& operator<<(std::ostream& os, const DamageCase& c) {
    return os << c.name;
}

class ArchiveWholeReadTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ArchiveWholeReadTest, WholeOrStreamedGiveTheSameBytesOrTheSameError) {
    const DamageCase& c = GetParam();
    TempDir dir;
    const std::string zip = dir.file("damaged.zip");
    const std::string bytes = c.zeros ? std::string() : Noise(120000, 12);
    testsupport::MakeZip(zip, {{"entry.html", bytes, c.zeros, c.stored}, {"after.html", Noise(50000, 13)}});
    if (c.patch)
        testsupport::SetZipField(zip, "entry.html", c.field, c.value);
    if (c.spoil) {
        std::string archive = platform::ReadFileBytes(zip);
        // The first place where the name occurs is the local header. Skipping its 10 characters
        // and 500 bytes more lands inside the packed data, clear of the headers.
        const std::size_t data = archive.find("entry.html") + 10 + 500;
        // XOR with a value other than 0 changes each of the 40 bytes for certain, which writing a
        // fixed byte would not.
        for (std::size_t i = data; i < data + 40; ++i)
            archive[i] = static_cast<char>(archive[i] ^ 0x5a);
        testsupport::WriteFile(zip, archive);
    }
    const auto store = OpenArchiveStore(zip);
    const Outcome whole = OutcomeOf([&] { return store->ReadAll("entry.html"); });
    const Outcome rest = OutcomeOf([&] {
        std::string read;
        store->Open("entry.html")->ReadRest(read, std::size_t(1) << 30);
        return read;
    });
    // Splits the reading after 1000 bytes, so that ReadRest has to go on from a reader already in
    // use.
    const Outcome inParts = OutcomeOf([&] {
        std::string read;
        const auto reader = store->Open("entry.html");
        reader->ReadRest(read, 1000);
        reader->ReadRest(read, std::size_t(1) << 30);
        return read;
    });
    // The stream of small blocks is the yardstick for the other three ways.
    const Outcome streamed = OutcomeOf([&] { return Streamed(*store, "entry.html", 4093); });
    EXPECT_EQ(whole, streamed);
    EXPECT_EQ(rest, streamed);
    EXPECT_EQ(inParts, streamed);
    // Three kinds of row: "" must give the intact bytes, a text must be in the error, and null
    // asks only that the four ways agree. The pointer is tested before it is read, as it may be
    // null.
    if (c.reason && *c.reason == '\0') {
        EXPECT_EQ(streamed, (Outcome{true, c.zeros ? std::string(c.zeros, '\0') : bytes}));
    } else if (c.reason) {
        EXPECT_FALSE(streamed.read);
        EXPECT_TRUE(Contains(streamed.text, zip + "!/entry.html")) << streamed.text;
        EXPECT_TRUE(Contains(streamed.text, c.reason)) << streamed.text;
    }
    // Damage in one entry must not keep the next one from being read.
    EXPECT_EQ(store->ReadAll("after.html"), Noise(50000, 13));
}

// The noise is 120000 bytes, so 119999 and 120002 test declarations just below and just above the
// truth. "DeclaresNothing" makes sure that a size of 0 is not simply believed and answered with an
// empty string.
INSTANTIATE_TEST_SUITE_P(
    Damage, ArchiveWholeReadTest,
    ::testing::Values(
        DamageCase{"Intact", 0, false, false, ZipField::kCrc, 0, false, ""},
        DamageCase{"IntactStored", 0, true, false, ZipField::kCrc, 0, false, ""},
        DamageCase{"IntactZeros", 1 << 20, false, false, ZipField::kCrc, 0, false, ""},
        DamageCase{"WrongChecksum", 0, false, true, ZipField::kCrc, 0x12345678, false, "CRC"},
        DamageCase{"WrongChecksumStored", 0, true, true, ZipField::kCrc, 0x12345678, false, "CRC"},
        DamageCase{"DeclaresLess", 0, false, true, ZipField::kSize, 100000, false,
                   "more data than the 100000"},
        DamageCase{"DeclaresOneLess", 0, false, true, ZipField::kSize, 119999, false,
                   "more data than the 119999"},
        DamageCase{"DeclaresMore", 0, false, true, ZipField::kSize, 120002, false, "ends after 120000 bytes"},
        DamageCase{"DeclaresNothing", 0, false, true, ZipField::kSize, 0, false,
                   "more data than the 0 bytes"},
        DamageCase{"BombDeclaringLittle", 64 << 20, false, true, ZipField::kSize, 1000, false, "more data"},
        DamageCase{"PackedSizeShort", 0, false, true, ZipField::kPackedSize, 1000, false, nullptr},
        DamageCase{"PackedSizePastTheEnd", 0, false, true, ZipField::kPackedSize, 130000, false, nullptr},
        DamageCase{"DeflatedMarkedStored", 0, false, true, ZipField::kMethod, 0, false, nullptr},
        DamageCase{"SpoiltData", 0, false, false, ZipField::kCrc, 0, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveBombTest, HonestBombIsRefusedBeforeUnpacking) {
    TempDir dir;
    const std::string zip = dir.file("bomb.zip");
    // 300 MiB, declared truthfully: here the size itself is the reason to refuse, not a mismatch.
    const std::uint64_t size = std::uint64_t(300) << 20;
    testsupport::MakeZip(zip, {{"index.html", "top"}, {"bomb.html", "", size}});
    // Shows that the archive really is a bomb: under 2 MiB holds 300 MiB, a ratio above 150.
    EXPECT_LT(fs::file_size(zip), 2u << 20);
    const auto store = OpenArchiveStore(zip);
    // The entry is not dropped at opening. It stays visible, and the error comes when someone
    // reads it.
    EXPECT_TRUE(store->Exists("bomb.html"));
    std::string message = ErrorOf([&] { store->ReadAll("bomb.html"); });
    EXPECT_TRUE(Contains(message, zip + "!/bomb.html")) << message;
    EXPECT_TRUE(Contains(message, std::to_string(size) + " bytes")) << message;
    // Open refuses as well, before a byte is read, and ReadRange does so even for 10 bytes.
    message = ErrorOf([&] { store->Open("bomb.html"); });
    EXPECT_TRUE(Contains(message, "zip bomb")) << message;
    EXPECT_TRUE(Contains(ErrorOf([&] { store->ReadRange("bomb.html", 0, 10); }), "zip bomb"));
    EXPECT_EQ(store->ReadAll("index.html"), "top");
}

// Zeros compressing at the ratio that gives a bomb away, below the ratio's floor, are read.
TEST(ArchiveBombTest, SmallRunsOfOneByteAreRead) {
    TempDir dir;
    const std::string zip = dir.file("zeros.zip");
    // The size is exactly the floor, so this fixes which side the limit itself belongs to.
    testsupport::MakeZip(zip, {{"zeros.html", "", ArchiveLimits::kRatioFloor}});
    EXPECT_EQ(OpenArchiveStore(zip)->ReadAll("zeros.html"), std::string(ArchiveLimits::kRatioFloor, '\0'));
}

// Declarations past the limits, with a packed size that makes the ratio plausible.
TEST(ArchiveBombTest, SizesPastTheLimitsAreRefused) {
    TempDir dir;
    const std::string zip = dir.file("big.zip");
    testsupport::MakeZip(zip, {{"whole.html", Noise(1000, 6)}, {"stream.html", Noise(1000, 7)}});
    // One byte over the limit for reading whole, the smallest size that has to be refused.
    const std::uint64_t whole = ArchiveLimits::kMaxReadAll + 1;
    testsupport::SetZipField(zip, "whole.html", ZipField::kSize, static_cast<std::uint32_t>(whole));
    testsupport::SetZipField(zip, "whole.html", ZipField::kPackedSize, 1 << 20);
    // Close to the largest size that a 32-bit field can state; 0xFFFFFFFF itself is kept by the
    // zip format to point to a 64-bit size. The packed size below makes the ratio about 2, so it
    // cannot be the ratio that refuses the entry.
    testsupport::SetZipField(zip, "stream.html", ZipField::kSize, 0xFFFFFFF0u);
    testsupport::SetZipField(zip, "stream.html", ZipField::kPackedSize, 0x7FFFFFF0u);
    const auto store = OpenArchiveStore(zip);
    std::string message = ErrorOf([&] { store->ReadAll("whole.html"); });
    EXPECT_TRUE(Contains(message, zip + "!/whole.html")) << message;
    EXPECT_TRUE(
        Contains(message, std::to_string(ArchiveLimits::kMaxReadAll) + " bytes that may be read at once"))
        << message;
    // A range that may cover the whole entry is held to the same limit as ReadAll.
    EXPECT_TRUE(Contains(ErrorOf([&] { store->ReadRange("whole.html", 0, SIZE_MAX); }), "read at once"));
    // A stream has its own limit, kMaxEntry, which is checked when the reader is made.
    message = ErrorOf([&] { store->Open("stream.html"); });
    EXPECT_TRUE(Contains(message, std::to_string(ArchiveLimits::kMaxEntry) + " bytes allowed")) << message;
}

// ---- The archive changes under an open store (Maven downloads it again)

TEST(ArchiveChangedTest, TruncatedWhileOpen) {
    TempDir dir;
    const std::string zip = dir.file("cut.jar");
    // Noise packs to about half its size, so first.html takes about 25000 bytes and last.html
    // about 200000 after it. That is what puts the cut at 100000 inside last.html.
    const std::string first = Noise(50000, 8), last = Noise(400000, 9);
    testsupport::MakeZip(zip, {{"first.html", first}, {"last.html", last}, {"stored.html", last, 0, true}});
    const auto store = OpenArchiveStore(zip);
    // This reader is already under way when the file is cut, a different case from one opened
    // afterwards.
    auto early = store->Open("last.html");
    std::string block(1000, '\0');
    ASSERT_EQ(early->Read(block.data(), block.size()), 1000u);

    // Within last.html's packed data, after first.html's.
    ASSERT_EQ(::truncate(zip.c_str(), 100000), 0);
    // Its data lies wholly before the cut, so it still has to be read correctly.
    EXPECT_EQ(store->ReadAll("first.html"), first);
    for (const char* entry : {"last.html", "stored.html"}) {
        const std::string message = ErrorOf([&] { store->ReadAll(entry); });
        EXPECT_TRUE(Contains(message, zip + "!/" + entry)) << message;
    }
    EXPECT_TRUE(Contains(ErrorOf([&] { Streamed(*store, "stored.html", 4096); }), zip + "!/stored.html"));
    // The reader may still give bytes it had taken in before the cut, but must then throw. Ending
    // with 0 would pass a shortened page off as a whole one.
    EXPECT_TRUE(Contains(ErrorOf([&] {
                             while (early->Read(block.data(), block.size()) != 0) {
                             }
                         }),
                         zip + "!/last.html"));
    // Nothing at all left.
    ASSERT_EQ(::truncate(zip.c_str(), 0), 0);
    EXPECT_TRUE(Contains(ErrorOf([&] { store->ReadAll("first.html"); }), zip + "!/first.html"));
    // The list was built at opening, so it answers even when nothing is left of the file.
    EXPECT_EQ(store->List(""), (std::vector<std::string>{"first.html", "last.html", "stored.html"}));
}

// Replaced by a rename: the store goes on reading the archive it opened, as its index describes it.
TEST(ArchiveChangedTest, ReplacedWhileOpen) {
    TempDir dir;
    const std::string zip = dir.file("lib-javadoc.jar");
    const std::string old = Noise(100000, 10);
    testsupport::MakeZip(zip, {{"index.html", "old"}, {"page.html", old}});
    const auto store = OpenArchiveStore(zip);
    auto reader = store->Open("page.html");
    std::string block(1000, '\0');
    ASSERT_EQ(reader->Read(block.data(), block.size()), 1000u);

    // Both archives have an "index.html" but with different contents, so reading from the wrong
    // file would show at once.
    testsupport::MakeZip(dir.file("new.jar"), {{"other.html", "new"}, {"index.html", Noise(100000, 11)}});
    // A rename gives the path to the new file, while the old one lives on for as long as it is
    // held open.
    fs::rename(dir.file("new.jar"), zip);
    EXPECT_EQ(store->ReadAll("index.html"), "old");
    EXPECT_EQ(store->ReadAll("page.html"), old);
    // Begins with a copy of the 1000 bytes already read, because the loop uses block again as its
    // buffer.
    std::string rest = block;
    while (const std::size_t got = reader->Read(block.data(), block.size()))
        rest.append(block, 0, got);
    EXPECT_EQ(rest, old);
    EXPECT_FALSE(store->Exists("other.html"));
    // Opening the same path again finds the new archive.
    EXPECT_EQ(OpenArchiveStore(zip)->ReadAll("other.html"), "new");
}

// ---- Several threads at once: the GUI thread, a worker and the engine's IO thread

TEST(ArchiveThreadTest, ConcurrentReadersGetTheirOwnBytes) {
    TempDir dir;
    const std::string zip = dir.file("threads.zip");
    std::vector<ZipItem> items;
    // Sizes run from 20000 to 427000 bytes with a different seed for each entry, so bytes taken
    // from another entry cannot match. Each third entry is stored, the others are deflated.
    for (int i = 0; i < 12; ++i)
        items.push_back(
            {"p" + std::to_string(i) + ".html", Noise(20000 + 37000 * i, 100 + i), 0, i % 3 == 0});
    testsupport::MakeZip(zip, items);
    auto store = OpenArchiveStore(zip);

    // Counted by the threads and checked after they end. Being atomic, the counters need no lock.
    std::atomic<int> wrong{0}, errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them thanks to the join below.
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            for (int round = 0; round < 15; ++round) {
                const ZipItem& item = items[random() % items.size()];
                try {
                    std::string got;
                    // Each thread goes through the three ways of reading in turn, five rounds of
                    // each in its 15, and starts at a place given by t, so different ways run side
                    // by side.
                    switch ((t + round) % 3) {
                    case 0:
                        got = store->ReadAll(item.name);
                        break;
                    case 1:
                        got = Streamed(*store, item.name, 1 + random() % 70000);
                        break;
                    default: {
                        // The offset lies inside the entry. Near the end, both ReadRange and
                        // substr give fewer than 5000 bytes.
                        const std::size_t offset = random() % item.bytes.size();
                        if (store->ReadRange(item.name, offset, 5000) != item.bytes.substr(offset, 5000))
                            ++wrong;
                        // The range was already compared, so this makes the common check below
                        // pass.
                        got = item.bytes;
                    }
                    }
                    if (got != item.bytes)
                        ++wrong;
                } catch (const std::exception&) {
                    // An exception that left a thread's function would end the whole program, so
                    // it is counted here.
                    ++errors;
                }
            }
        });
    }
    // Joining comes before the counters are read, and before store and items go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(errors, 0);
}

} // namespace
