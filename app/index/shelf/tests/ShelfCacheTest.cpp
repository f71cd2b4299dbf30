/*
 * Checks the shelf cache against real SQLite files in temporary folders: what is stored under a
 * path and stamp must come back whole from a cache opened anew, and a lookup that cannot be
 * answered must miss instead of failing. MakeBook and MakeMembers build predictable contents, and
 * ExpectSameBook compares a found book with the stored one field by field. The Sql class opens a
 * second connection to the same file, to count rows, spoil data or hold locks behind the cache's
 * back. The parameterized suites run one test body over a table of cases for round trips, damaged
 * files, locks and permissions. The last test shares one cache object among threads.
 */
#include "app/index/shelf/ShelfCache.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using javadoc::MemberEntry;
using javadoc::MemberTable;
using javadoc::OpenShelfCache;
using javadoc::Reference;
using javadoc::ShelfBook;
using javadoc::SourceStamp;
using testsupport::TempDir;

// The length is given because the constructor taking only a C string would stop at the NUL,
// leaving "bin". The 13 counts the NUL and the escaped bytes as one each.
const std::string kBinary("bin\0ary\xff\xfe\x80 \xc3(", 13); // NUL, bytes that are not UTF-8

// Contents depend only on the arguments, so a test can build the same book again to compare with.
// Entry 0 is "org/junit/Class0.html|i" and entry 1 "org/junit/Class1.html|c": the ending is "i" at
// multiples of 3. Books made without a stamp share the default one, so only their paths tell them
// apart.
ShelfBook MakeBook(const std::string& path, std::size_t entries, SourceStamp stamp = {1234, 5678}) {
    ShelfBook book;
    book.path = path;
    book.stamp = stamp;
    book.label = "junit 4.13.2";
    book.artifact = "junit";
    book.version = "4.13.2";
    book.root = "api/";
    book.kind = Reference::Generation::IndexTabs;
    book.hasPackages = true;
    book.packageList = "org.junit\norg.junit.rules\n";
    for (std::size_t i = 0; i < entries; ++i)
        book.entries.push_back("org/junit/Class" + std::to_string(i) + ".html|" + (i % 3 ? "c" : "i"));
    return book;
}

// Seven members in a row share a type, and those at multiples of 3 are fields. So 6 gives FIELD_6
// in Type0, its two middle strings equal, while 7 gives get7(int) in Type1, where the third string
// has an "x" more than the second. Both the equal and the differing pair are thus covered.
MemberTable MakeMembers(std::size_t count) {
    std::vector<MemberEntry> members;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string type = "java/util/Type" + std::to_string(i / 7) + ".html";
        if (i % 3 == 0)
            members.push_back({type, "FIELD_" + std::to_string(i), "FIELD_" + std::to_string(i), 'f'});
        else
            members.push_back(
                {type, "get" + std::to_string(i) + "(int)", "get" + std::to_string(i) + "(int)x", 'm'});
    }
    return MemberTable::FromEntries(members);
}

// Fields are compared one by one so that a failure shows which one differs. The ASSERT guards the
// dereferences below it, but it returns only from this helper: the calling test goes on.
void ExpectSameBook(const std::optional<ShelfBook>& found, const ShelfBook& book) {
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, book.path);
    EXPECT_EQ(found->stamp, book.stamp);
    EXPECT_EQ(found->label, book.label);
    EXPECT_EQ(found->artifact, book.artifact);
    EXPECT_EQ(found->version, book.version);
    EXPECT_EQ(found->root, book.root);
    EXPECT_EQ(found->kind, book.kind);
    EXPECT_EQ(found->hasPackages, book.hasPackages);
    EXPECT_EQ(found->packageList, book.packageList);
    EXPECT_EQ(found->entries, book.entries);
}

// A plain SQLite connection of the test's own, beside the cache's.
class Sql {
public:
    // sqlite3_open creates a database where no file exists, which the AnotherProgramsFile case
    // relies on after removing the cache's file.
    explicit Sql(const std::string& file) { sqlite3_open(file.c_str(), &db_); }
    ~Sql() { sqlite3_close(db_); }
    // The first column of the last row, or "error: …".
    std::string Run(const std::string& sql) {
        // Stays empty when the statements give no row, as with DELETE or COMMIT, so an empty
        // result means success for those. LockHolder relies on this to tell whether its COMMIT
        // worked.
        std::string result;
        char* error = nullptr;
        // Runs the statements in the string one after another and stops at the first that fails.
        // The callback is called once for a row and overwrites the result, which is why the last
        // row wins.
        const int rc = sqlite3_exec(
            db_, sql.c_str(),
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "NULL";
                // Anything but 0 would make sqlite3_exec abort the statement.
                return 0;
            },
            &result, &error);
        // The error text replaces a row that an earlier statement of the same string may have
        // given.
        if (rc != SQLITE_OK)
            result = std::string("error: ") + (error ? error : "?");
        // SQLite allocates the message, so its own function must free it; null is accepted.
        sqlite3_free(error);
        return result;
    }

private:
    sqlite3* db_ = nullptr;
};

// The temporary connection closes once the result is copied out. An intact database gives the
// single row "ok"; a damaged one gives rows naming its problems, of which the last is returned.
std::string IntegrityOf(const std::string& file) {
    return Sql(file).Run("PRAGMA integrity_check");
}

// ---- Round trip ----

struct BookCase {
    // Also becomes the end of the test's name, where GoogleTest allows only letters, digits and
    // underscores, and no name twice in a table.
    const char* name;
    // Alters the book from MakeBook before it is stored, so it may change the path and stamp as
    // well: the lookup takes both from the altered book.
    std::function<void(ShelfBook&)> change;
};

// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// BookCase. Without it, failures would show the case as raw bytes.
void PrintTo(const BookCase& c, std::ostream* out) {
    *out << c.name;
}

class BookRoundTripTest : public testing::TestWithParam<BookCase> {};

// Store and lookup use two caches, the first destroyed at the end of its statement. The book can
// therefore only come from the file, not from the memory of the cache that stored it.
TEST_P(BookRoundTripTest, ComesBackAsStoredAfterReopening) {
    TempDir dir;
    ShelfBook book = MakeBook("/m2/junit/junit/4.13.2/junit-4.13.2-javadoc.jar", 300);
    GetParam().change(book);
    OpenShelfCache(dir.file("shelf.sqlite"))->StoreBook(book);

    ExpectSameBook(OpenShelfCache(dir.file("shelf.sqlite"))->FindBook(book.path, book.stamp), book);
    EXPECT_EQ(IntegrityOf(dir.file("shelf.sqlite")), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Table, BookRoundTripTest,
    testing::Values(BookCase{"Plain", [](ShelfBook&) {}},
                    BookCase{"EmptyEverything",
                             [](ShelfBook& b) {
                                 // The path stays as MakeBook was given it: it is the key to find
                                 // the book by.
                                 b.label = b.artifact = b.version = b.root = b.packageList = "";
                                 b.entries.clear();
                                 b.hasPackages = false;
                                 b.kind = Reference::Generation::UpperCaseFrames;
                                 b.stamp = {0, 0};
                             }},
                    BookCase{"BinaryInEveryField",
                             [](ShelfBook& b) {
                                 b.path = "/shelf/" + kBinary + "/";
                                 b.label = b.artifact = b.version = b.root = b.packageList = kBinary;
                                 // Empty entries and ones made of or containing NUL show that the
                                 // entry borders are kept. If the list were simply joined with
                                 // NUL, splitting it again would give other entries.
                                 b.entries = {kBinary, "", std::string(1, '\0'), kBinary + "|c"};
                                 b.kind = Reference::Generation::SearchIndex;
                             }},
                    BookCase{"NegativeAndHugeStamp",
                             [](ShelfBook& b) {
                                 // The ends of the 64-bit range, the largest as size and the
                                 // smallest as modification time: both must survive without being
                                 // narrowed or losing their sign.
                                 b.stamp = {INT64_MAX, INT64_MIN};
                             }},
                    BookCase{"LongEntry",
                             [](ShelfBook& b) { b.entries.push_back(std::string(300000, 'x')); }}),
    [](const testing::TestParamInfo<BookCase>& info) { return std::string(info.param.name); });

// The members are given as a plain list, and the table is built from it in the test. What comes
// back is compared with this list, so order and repeated entries have to be kept too.
struct MembersCase {
    const char* name;
    std::vector<MemberEntry> members;
};

void PrintTo(const MembersCase& c, std::ostream* out) {
    *out << c.name;
}

class MembersRoundTripTest : public testing::TestWithParam<MembersCase> {};

TEST_P(MembersRoundTripTest, ComeBackAsStoredAfterReopening) {
    TempDir dir;
    // A time in nanoseconds is far beyond 2^53, up to which a double holds all whole numbers. This
    // odd value would come back rounded if it passed through one, and the lookup would then miss.
    const SourceStamp stamp{99, 1700000000123456789};
    OpenShelfCache(dir.file("shelf.sqlite"))
        ->StoreMembers("/doc/api/", stamp, MemberTable::FromEntries(GetParam().members));

    const auto found = OpenShelfCache(dir.file("shelf.sqlite"))->FindMembers("/doc/api/", stamp);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Entries(), GetParam().members);
}

// "Many" spreads 5000 members over 715 types, Type0 to Type714, the last holding only two. "None"
// must come back as a table without entries, which is not the same as a miss.
INSTANTIATE_TEST_SUITE_P(
    Table, MembersRoundTripTest,
    testing::Values(MembersCase{"None", {}}, MembersCase{"Many", MakeMembers(5000).Entries()},
                    MembersCase{"AllEmpty", {{"", "", "", 'm'}, {"", "", "", 'k'}}},
                    // The same href twice apart, an anchor equal to the label, another kind byte.
                    MembersCase{"Binary",
                                {{kBinary, kBinary, kBinary, 'f'},
                                 {kBinary, "", kBinary, '\0'},
                                 {"a.html", "x", "y", 'k'},
                                 {kBinary, std::string(1, '\0'), "", '\xff'}}}),
    [](const testing::TestParamInfo<MembersCase>& info) { return std::string(info.param.name); });

// ---- Keys ----

TEST(ShelfCacheKeyTest, AnotherStampOrPathMissesAndTheNextStoreReplaces) {
    // A stamp that differs from the stored one in size alone, in time alone or in both must miss.
    // Paths are compared as exact strings: "/doc/a" and "/doc/a//" are not "/doc/a/".
    TempDir dir;
    auto cache = OpenShelfCache(dir.file("shelf.sqlite"));
    const ShelfBook old = MakeBook("/doc/a/", 10, {100, 200});
    cache->StoreBook(old);
    cache->StoreMembers(old.path, old.stamp, MakeMembers(10));

    for (const SourceStamp& other : {SourceStamp{101, 200}, SourceStamp{100, 201}, SourceStamp{0, 0}}) {
        EXPECT_FALSE(cache->FindBook(old.path, other)) << other.size << " " << other.modifiedNs;
        EXPECT_FALSE(cache->FindMembers(old.path, other)) << other.size << " " << other.modifiedNs;
    }
    for (const char* path : {"/doc/a", "/doc/a//", "/doc/b/", ""}) {
        EXPECT_FALSE(cache->FindBook(path, old.stamp)) << path;
        EXPECT_FALSE(cache->FindMembers(path, old.stamp)) << path;
    }
    // Books and members are kept apart.
    const ShelfBook onlyBook = MakeBook("/doc/c/", 3);
    // Only the book is stored here, so a hit for members under the same path and stamp would mean
    // that the two kinds are mixed up.
    cache->StoreBook(onlyBook);
    EXPECT_FALSE(cache->FindMembers(onlyBook.path, onlyBook.stamp));

    // Same path, new stamp. The store has to take the place of the old row, since a reference that
    // changed on disk would otherwise leave its outdated rows behind.
    ShelfBook changed = MakeBook("/doc/a/", 4, {150, 300});
    changed.label = "changed";
    cache->StoreBook(changed);
    cache->StoreMembers(changed.path, changed.stamp, MakeMembers(2));
    EXPECT_FALSE(cache->FindBook(old.path, old.stamp));
    EXPECT_FALSE(cache->FindMembers(old.path, old.stamp));
    ExpectSameBook(cache->FindBook(changed.path, changed.stamp), changed);
    EXPECT_EQ(cache->FindMembers(changed.path, changed.stamp), MakeMembers(2));
    // The two rows are "/doc/a/" and "/doc/c/". A third would be the old "/doc/a/", hidden from
    // lookups by its stamp but still taking up the file.
    EXPECT_EQ(Sql(dir.file("shelf.sqlite")).Run("SELECT count(*) FROM book"), "2");
}

// A walk of a folder that no longer finds a reference forgets its book and members; paths outside
// the folder (one that only begins with the same letters among them) and those found stay.
TEST(ShelfCacheKeyTest, ForgetDropsWhatAWalkNoLongerFindsBelowItsFolder) {
    // The folder given to Forget ends with "/", and that slash is what keeps "/shelfX/…" and
    // "/shelf" itself outside. Of the three paths below it, only "/shelf/sub/b/" is not in the
    // found list. That list also names a path never stored, which must do no harm.
    TempDir dir;
    const std::string file = dir.file("shelf.sqlite");
    const std::vector<std::string> paths = {"/shelf/a-javadoc.jar", "/shelf/sub/b/", "/shelf/sub/c-javadoc.jar",
                                            "/shelfX/d-javadoc.jar", "/other/e-javadoc.jar", "/shelf"};
    std::vector<ShelfBook> books;
    {
        auto cache = OpenShelfCache(file);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Stamps run from {1, 7} to {6, 7}, so the lookups further down have to use the stamp
            // of their own book.
            books.push_back(MakeBook(paths[i], 3, {std::int64_t(i + 1), 7}));
            cache->StoreBook(books.back());
            cache->StoreMembers(paths[i], books.back().stamp, MakeMembers(4));
        }
        cache->Forget("/shelf/", {"/shelf/a-javadoc.jar", "/shelf/sub/c-javadoc.jar", "/shelf/gone-never-kept/"});
    }
    // The lookups use a cache opened anew, so what was forgotten must be gone from the file, and
    // what was kept must still be there.
    const std::set<std::string> forgotten = {"/shelf/sub/b/"};
    auto cache = OpenShelfCache(file);
    for (const ShelfBook& book : books) {
        const bool kept = !forgotten.count(book.path);
        EXPECT_EQ(cache->FindBook(book.path, book.stamp).has_value(), kept) << book.path;
        EXPECT_EQ(cache->FindMembers(book.path, book.stamp).has_value(), kept) << book.path;
    }
    // Six books were stored and one forgotten, which leaves five rows.
    EXPECT_EQ(Sql(file).Run("SELECT count(*) FROM book"), std::to_string(paths.size() - 1));

    // Nothing found at all: everything below the folder goes.
    cache->Forget("/shelf/", {});
    // Books 0 and 2 are the ones below "/shelf/" that the first call kept. Books 3 and 5,
    // "/shelfX/d-javadoc.jar" and "/shelf", lie outside and stay even with an empty found list.
    EXPECT_FALSE(cache->FindBook(books[0].path, books[0].stamp));
    EXPECT_FALSE(cache->FindMembers(books[2].path, books[2].stamp));
    EXPECT_TRUE(cache->FindBook(books[3].path, books[3].stamp));
    EXPECT_TRUE(cache->FindBook(books[5].path, books[5].stamp));
}

TEST(ShelfCacheKeyTest, NoFileNameKeepsNothing) {
    // The returned cache is used without a null check: stores and lookups can be called as on any
    // other, and the lookups miss even right after their stores.
    auto cache = OpenShelfCache("");
    const ShelfBook book = MakeBook("/doc/a/", 3);
    cache->StoreBook(book);
    cache->StoreMembers(book.path, book.stamp, MakeMembers(3));
    EXPECT_FALSE(cache->FindBook(book.path, book.stamp));
    EXPECT_FALSE(cache->FindMembers(book.path, book.stamp));
}

TEST(ShelfCacheKeyTest, MakesItsMissingFoldersPrivate) {
    TempDir dir;
    const ShelfBook book = MakeBook("/doc/a/", 3);
    OpenShelfCache(dir.file("cache/lanterra/shelf.sqlite"))->StoreBook(book);
    ExpectSameBook(OpenShelfCache(dir.file("cache/lanterra/shelf.sqlite"))->FindBook(book.path, book.stamp),
                   book);
    for (const char* folder : {"cache", "cache/lanterra"}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(folder).c_str(), &st), 0) << folder;
        // The mask drops the file type bits and keeps the permission and special bits. Both
        // folders the cache had to create, the outer one as well, must be open to their owner
        // alone.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

// ---- Broken files: made anew ----

struct DamageCase {
    const char* name;
    // Spoils the file of a cache that holds books; false when the books may still be found.
    std::function<void(const std::string& file)> spoil;
    // When false, a lookup may hit or miss, but a book it finds must still equal the stored one.
    bool booksGone;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class ShelfCacheDamageTest : public testing::TestWithParam<DamageCase> {};

// Spoiling the file must cost no more than the kept data: the lookups miss, and the same cache
// object then stores and finds a new book. The file has to end up as a sound database of the
// current version, not merely be ignored.
TEST_P(ShelfCacheDamageTest, MissesAndIsMadeAnew) {
    TempDir dir;
    const std::string file = dir.file("shelf.sqlite");
    std::vector<ShelfBook> books;
    {
        // The block closes this cache before the file is spoiled, so no open connection can write
        // over the damage. 40 books of 2000 entries and 20000 members make the file large enough
        // for a cut to go through real data.
        auto cache = OpenShelfCache(file);
        for (int i = 0; i < 40; ++i) {
            books.push_back(MakeBook("/doc/" + std::to_string(i) + "/", 2000));
            cache->StoreBook(books.back());
        }
        cache->StoreMembers("/doc/0/", {1, 2}, MakeMembers(20000));
    }
    GetParam().spoil(file);

    auto cache = OpenShelfCache(file);
    for (const ShelfBook& book : books) {
        const std::optional<ShelfBook> found = cache->FindBook(book.path, book.stamp);
        if (GetParam().booksGone)
            EXPECT_FALSE(found) << book.path;
        else if (found)
            ExpectSameBook(found, book);
    }
    // Members may be missing or intact, but never altered. Both outcomes pass because some cases,
    // such as RowsCut, change only the book table.
    const auto members = cache->FindMembers("/doc/0/", {1, 2});
    EXPECT_FALSE(members && *members != MakeMembers(20000));

    const ShelfBook fresh = MakeBook("/doc/fresh/", 5);
    cache->StoreBook(fresh);
    ExpectSameBook(cache->FindBook(fresh.path, fresh.stamp), fresh);
    // Closing first makes the next line read the new book back from the file.
    cache.reset();
    ExpectSameBook(OpenShelfCache(file)->FindBook(fresh.path, fresh.stamp), fresh);
    EXPECT_EQ(IntegrityOf(file), "ok");
    // Shows that the version number is written as well; in the AnotherVersion case it had been set
    // to 999.
    EXPECT_EQ(Sql(file).Run("PRAGMA user_version"), std::to_string(javadoc::kShelfCacheVersion));
}

// Keeps the given fraction of the file, rounded down to whole bytes. TruncatedToHeader passes
// 100/2^20, which leaves 100 bytes of a 1 MiB file and 400 of a 4 MiB one. GoogleTest's ASSERT
// macros need a function returning void, as this one is.
void Truncate(const std::string& file, double part) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    ASSERT_EQ(::truncate(file.c_str(), off_t(double(st.st_size) * part)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShelfCacheDamageTest,
    testing::Values(
        DamageCase{"Garbage",
                   [](const std::string& f) { testsupport::WriteFile(f, std::string(70000, 'G')); }, true},
        DamageCase{"Empty", [](const std::string& f) { testsupport::WriteFile(f, ""); }, true},
        DamageCase{"TruncatedToHalf", [](const std::string& f) { Truncate(f, 0.5); }, true},
        DamageCase{"TruncatedToHeader", [](const std::string& f) { Truncate(f, 100.0 / (1 << 20)); }, true},
        DamageCase{"AnotherVersion", [](const std::string& f) { Sql(f).Run("PRAGMA user_version = 999"); },
                   true},
        DamageCase{"AnotherProgramsFile",
                   [](const std::string& f) {
                       ::unlink(f.c_str());
                       // A valid SQLite file with a table of the name the cache uses, but other
                       // columns. The name alone must not make the cache take the table for its
                       // own.
                       Sql(f).Run("CREATE TABLE book (x); INSERT INTO book VALUES (1)");
                   },
                   true},
        // Bytes changed inside rows, where SQLite itself sees nothing wrong.
        DamageCase{"RowsChanged",
                   [](const std::string& f) {
                       // substr counts from 1, so byte 101 of the data in the book rows is
                       // replaced by 00 and byte 51 in the members rows by 41, with the bytes
                       // around them left in place. As the database stays well formed, the
                       // expected misses can only come from checking the data itself.
                       Sql(f).Run(
                           "UPDATE book SET data = substr(data, 1, 100) || x'00' || substr(data, 102);"
                           "UPDATE members SET data = substr(data, 1, 50) || x'41' || substr(data, 52)");
                   },
                   true},
        DamageCase{"RowsCut",
                   [](const std::string& f) { Sql(f).Run("UPDATE book SET data = substr(data, 1, 1000)"); },
                   true}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// ---- Another process holds the file ----

struct LockCase {
    const char* name;
    const char* hold; // run on the other connection, which then keeps its lock
    bool readsGoOn;   // whether a lookup still finds what was committed before
    bool openBefore;  // whether a cache can have the file open before the lock is taken
    bool inChild;     // the other connection is in another process, as a second Lanterra's is
};

// Runs sql on a connection of its own, in this process or in a child, and keeps it open (with the
// locks it took) until Release, which commits.
class LockHolder {
public:
    // When this returns, the statements have run, in the child as well, so the test can go
    // straight on to calls that meet the lock. Both variants matter because Unix file locks belong
    // to a process: between connections of one process SQLite has to keep its own account of them.
    LockHolder(const std::string& file, const std::string& sql, bool inChild) {
        if (!inChild) {
            here_ = std::make_unique<Sql>(file);
            result_ = here_->Run(sql);
            return;
        }
        // One pipe for each direction. If either cannot be made, the result keeps its initial
        // "error: no child" and the test stops at its check of it.
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            // Stays 1 unless the parent's byte arrives and the COMMIT succeeds; the parent reads
            // it as the exit status.
            int rc = 1;
            {
                // Lives in a block of its own because _exit runs no destructors: the connection
                // has to be closed before it. _exit also keeps the child from running the test
                // program's exit handlers a second time.
                Sql other(file);
                // The newline marks the end of the message. Statements that succeed without giving
                // a row send the newline alone, which the parent reads as an empty result.
                const std::string result = other.Run(sql) + "\n";
                char go = 0;
                if (::write(toParent[1], result.data(), result.size()) == ssize_t(result.size()) &&
                    ::read(toChild[0], &go, 1) == 1)
                    rc = other.Run("COMMIT").empty() ? 0 : 1;
            }
            ::_exit(rc);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        toChild_ = toChild[1];
        fromChild_ = toParent[0];
        // Drops the initial error text, since from here on the child's message is the result.
        result_.clear();
        // Blocks until the child's newline comes, which it writes only after running the
        // statements. This is what ensures that the lock is taken before the test continues.
        for (char c; ::read(fromChild_, &c, 1) == 1 && c != '\n';)
            result_ += c;
    }
    // Gives the lock back also when a failed ASSERT leaves the test early, so no child is left
    // waiting. After an explicit Release it does nothing more.
    ~LockHolder() { Release(); }

    // What the statements gave: "error: …" when the lock was not taken.
    const std::string& Result() const { return result_; }

    // True when the lock was given back and the transaction committed.
    bool Release() {
        // The connection is destroyed after the COMMIT, so a second call finds neither it nor a
        // child and returns false.
        if (here_) {
            const bool committed = here_->Run("COMMIT").empty();
            here_.reset();
            return committed;
        }
        if (pid_ <= 0)
            return false;
        // The child is blocked reading this one byte. Should it not arrive, closing the pipe ends
        // the child's read and it exits with 1, so the wait below does not hang.
        const bool told = ::write(toChild_, "g", 1) == 1;
        ::close(toChild_);
        ::close(fromChild_);
        int status = 0;
        // Exit status 0 stands for a successful COMMIT; a child killed by a signal counts as a
        // failure.
        const bool exited =
            ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // Marks the child as gone, so the destructor neither writes to the closed pipe nor waits
        // for it again.
        pid_ = 0;
        return told && exited;
    }

private:
    std::unique_ptr<Sql> here_;
    pid_t pid_ = 0;
    int toChild_ = -1;
    int fromChild_ = -1;
    // Begins with "error" so that the test's prefix check stops it when no connection could be set
    // up.
    std::string result_ = "error: no child";
};

void PrintTo(const LockCase& c, std::ostream* out) {
    *out << c.name;
}

class ShelfCacheLockTest : public testing::TestWithParam<LockCase> {};

// A held lock must cost only a miss or a skipped store. Were a call to wait for the lock, the test
// would not get on, because the holder lets go only after the calls have returned.
TEST_P(ShelfCacheLockTest, LookupsAndStoresDoNotWaitForIt) {
    TempDir dir;
    const std::string file = dir.file("shelf.sqlite");
    const ShelfBook kept = MakeBook("/doc/kept/", 50);
    OpenShelfCache(file)->StoreBook(kept);

    const ShelfBook late = MakeBook("/doc/late/", 50);
    {
        // A cache opened before the lock is taken, and one opened while it is held.
        std::vector<std::unique_ptr<javadoc::ShelfBookCache>> caches;
        if (GetParam().openBefore) {
            caches.push_back(OpenShelfCache(file));
            // The lookup makes sure that this cache has really read the file before the lock is
            // taken.
            ExpectSameBook(caches.back()->FindBook(kept.path, kept.stamp), kept);
        }
        LockHolder other(file, GetParam().hold, GetParam().inChild);
        // rfind with position 0 looks at the beginning only, so this asks whether the result
        // starts with "error". Without the lock, the checks below would prove nothing.
        ASSERT_EQ(other.Result().rfind("error", 0), std::string::npos) << other.Result();
        caches.push_back(OpenShelfCache(file));
        // Each call comes back while the other connection still holds its lock.
        for (const auto& cache : caches) {
            const auto found = cache->FindBook(kept.path, kept.stamp);
            if (GetParam().readsGoOn)
                ExpectSameBook(found, kept);
            else
                EXPECT_FALSE(found);
            cache->StoreBook(late);
            cache->StoreMembers(late.path, late.stamp, MakeMembers(10));
        }
        // True only if the holder could still commit, so the cache's calls did not break its
        // transaction. The caches are destroyed after this, when the lock is already free.
        EXPECT_TRUE(other.Release());
    }
    auto cache = OpenShelfCache(file);
    // The stores were dropped, not put off: the earlier caches closed after the lock was released
    // and still wrote nothing. The book committed before is unharmed.
    EXPECT_FALSE(cache->FindBook(late.path, late.stamp));
    EXPECT_FALSE(cache->FindMembers(late.path, late.stamp));
    ExpectSameBook(cache->FindBook(kept.path, kept.stamp), kept);
    EXPECT_EQ(IntegrityOf(file), "ok");
}

// BEGIN IMMEDIATE keeps out other writers while readers go on, so those cases still find the kept
// book. The exclusive ones shut out readers too, and their lookups miss. The DELETE empties a
// table where this test has stored nothing, so the holder's COMMIT leaves the kept book alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ShelfCacheLockTest,
    testing::Values(LockCase{"WriteTransaction", "BEGIN IMMEDIATE; DELETE FROM members", true, true, false},
                    LockCase{"WriteTransactionInAnotherProcess", "BEGIN IMMEDIATE; DELETE FROM members", true,
                             true, true},
                    LockCase{"ExclusiveLock",
                             "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM members", false,
                             false, false},
                    LockCase{"ExclusiveLockInAnotherProcess",
                             "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM members", false,
                             false, true}),
    [](const testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// ---- Permissions, checked as user nobody ----

struct AccessCase {
    const char* name;
    mode_t folderMode;
    int fileMode; // -1: no file
    bool finds;   // the book stored before is found
    bool stores;  // a book stored as nobody is found afterwards
};

void PrintTo(const AccessCase& c, std::ostream* out) {
    *out << c.name;
}

class ShelfCacheAccessTest : public testing::TestWithParam<AccessCase> {};

TEST_P(ShelfCacheAccessTest, MissesAndSkipsWithoutFailing) {
    const AccessCase& c = GetParam();
    TempDir dir;
    const std::string folder = dir.file("cache");
    const std::string file = folder + "/shelf.sqlite";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const ShelfBook kept = MakeBook("/doc/kept/", 50);
    const ShelfBook late = MakeBook("/doc/late/", 50);
    // The file is made with full rights and restricted afterwards. With -1 there is none, and the
    // lookup has to miss in an empty folder.
    if (c.fileMode >= 0) {
        OpenShelfCache(file)->StoreBook(kept);
        ASSERT_EQ(::chmod(file.c_str(), mode_t(c.fileMode)), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    testsupport::OpenPathForOthers(dir.path());
    // Set once more so that the mode of the case is in force, whatever OpenPathForOthers did to
    // the path.
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);

    // Only the returned number comes back from the unprivileged run, so it carries both answers:
    // 10, plus 1 if the kept book was found, plus 2 if the late one was stored. ReadOnlyFile
    // should give 11, WritableFileAndFolder 13 and UnreadableFile 10; anything below 10 means that
    // the run itself failed.
    const int result = testsupport::RunUnprivileged([&] {
        auto cache = OpenShelfCache(file);
        const bool found = cache->FindBook(kept.path, kept.stamp).has_value();
        cache->StoreBook(late);
        cache->StoreMembers(late.path, late.stamp, MakeMembers(10));
        // Closed before the second one opens, so that "stored" means in the file and readable by
        // another cache.
        cache.reset();
        auto again = OpenShelfCache(file);
        const bool stored = again->FindBook(late.path, late.stamp).has_value() &&
                            again->FindMembers(late.path, late.stamp).has_value();
        return 10 + (found ? 1 : 0) + (stored ? 2 : 0);
    });
    ASSERT_GE(result, 10) << "the child failed";
    EXPECT_EQ((result - 10) & 1, c.finds ? 1 : 0);
    EXPECT_EQ((result - 10) & 2, c.stores ? 2 : 0);

    ::chmod(folder.c_str(), 0700);
    // Matters most for UnreadableFile: its folder is writable, so the file could have been deleted
    // and made anew as a damaged one is. A file that merely cannot be read has to be left alone.
    if (c.fileMode >= 0) {
        ::chmod(file.c_str(), 0600);
        // The file was left as it was, or only added to.
        ExpectSameBook(OpenShelfCache(file)->FindBook(kept.path, kept.stamp), kept);
        EXPECT_EQ(IntegrityOf(file), "ok");
    }
}

// A writable file in a read-only folder still takes no stores, as SQLite needs to create its
// journal beside the database. Reading works there, so the kept book is found.
INSTANTIATE_TEST_SUITE_P(Table, ShelfCacheAccessTest,
                         testing::Values(AccessCase{"ReadOnlyFile", 0777, 0444, true, false},
                                         AccessCase{"ReadOnlyFolder", 0555, 0644, true, false},
                                         AccessCase{"WritableFileInReadOnlyFolder", 0555, 0666, true, false},
                                         AccessCase{"UnreadableFile", 0777, 0000, false, false},
                                         AccessCase{"UnreadableFolder", 0000, 0644, false, false},
                                         AccessCase{"NoFileInReadOnlyFolder", 0555, -1, false, false},
                                         AccessCase{"WritableFileAndFolder", 0777, 0666, true, true}),
                         [](const testing::TestParamInfo<AccessCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Threads ----

TEST(ShelfCacheThreadTest, SeveralThreadsStoreAndFindAtOnce) {
    // The threads share one cache object, and here no store may be lost: a thread's own book must
    // be found right after it was stored. That is stricter than with a lock held by another
    // connection, where stores are skipped.
    TempDir dir;
    auto cache = OpenShelfCache(dir.file("shelf.sqlite"));
    constexpr int kThreads = 6;
    // Atomic counters gather the failures of the threads and are checked once after the joins.
    std::atomic<int> wrong{0};
    std::atomic<int> missed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run; it keeps their
        // paths apart, as in "/doc/2/17/".
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                const ShelfBook book =
                    MakeBook("/doc/" + std::to_string(t) + "/" + std::to_string(i) + "/", 200 + i);
                cache->StoreBook(book);
                cache->StoreMembers(book.path, book.stamp, MakeMembers(size_t(100 + i)));
                const auto found = cache->FindBook(book.path, book.stamp);
                const auto members = cache->FindMembers(book.path, book.stamp);
                if (!found || !members)
                    ++missed;
                else if (found->entries != book.entries || *members != MakeMembers(size_t(100 + i)))
                    ++wrong;
                // A book another thread may be storing right now: nothing, or all of it.
                const ShelfBook shared = MakeBook("/doc/shared/", 300);
                // Only odd rounds store, 15 in a thread, so lookups of the shared book meet stores
                // by other threads. Its contents are the same in each store, so a hit with other
                // entries can only be a mix or a part.
                if (i % 2)
                    cache->StoreBook(shared);
                const auto seen = cache->FindBook(shared.path, shared.stamp);
                if (seen && seen->entries != shared.entries)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(missed, 0);
    // 6 threads with 30 books of their own make 180 rows, and the shared book, stored many times
    // under one path, adds a single one: 181.
    EXPECT_EQ(Sql(dir.file("shelf.sqlite")).Run("SELECT count(*) FROM book"),
              std::to_string(kThreads * 30 + 1));
}

} // namespace
