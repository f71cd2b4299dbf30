/*
 * Keeps the text of Javadoc pages in a full-text table of one SQLite file and answers ranked
 * queries from it. Public calls go through Usable(), which opens the file on first need and makes
 * a broken one anew. Index() then reads pages on several threads and commits them in order through
 * the writer connection, so that a stopped run resumes where it ended. Search() uses a second,
 * read-only connection and can run while pages are written. Locks are taken in the order
 * lifecycle_, write_, read_; write_ guards the writer and its statements, read_ the reader and its
 * own.
 */
#include "app/index/text/TextIndex.h"

#include "app/index/text/PageText.h"
#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <chrono>
#include <system_error>
#include <thread>

namespace javadoc::text {

namespace {

constexpr int kApplicationId = 0x4C4E5458; // "LNTX"
// In milliseconds. A lock held elsewhere is thus reported almost at once instead of holding up the
// caller.
constexpr int kBusyMs = 5;
// A batch is committed once it holds this much text or this many pages: a stop loses at most one,
// and the memory it holds stays small.
constexpr std::size_t kBatchText = 4u << 20;

bool IsBroken(int rc) {
    // Extended result codes are on, so the kind of error sits in the low byte: SQLITE_CORRUPT_VTAB
    // is 267, and 267 & 0xff gives 11, SQLITE_CORRUPT.
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

bool IsBusy(int rc) {
    // The same cut to the low byte: SQLITE_BUSY_SNAPSHOT is 517, which gives 5, SQLITE_BUSY.
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

void MakeFolders(const std::string& file) {
    // The search starts at 1 to pass over the leading slash. "/a/b/text.sqlite" makes "/a" and
    // "/a/b"; the part after the last slash is the file and is not made. Results are ignored,
    // since the folders mostly exist; a real failure shows when the lock file is opened.
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
        ::mkdir(file.substr(0, slash).c_str(), 0700);
}

// A prepared statement, reset after each use.
class Stmt {
public:
    Stmt() = default;
    // A copy would finalize the same statement twice.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { sqlite3_finalize(s_); }
    // Replaces a statement prepared earlier. When it fails, s_ is null and the caller has only the
    // returned code to go by.
    int Prepare(sqlite3* db, const char* sql) {
        sqlite3_finalize(s_);
        s_ = nullptr;
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr);
    }
    // Lets ~Db end the statements before it closes their connections. The null left behind makes
    // the destructor's own finalize do nothing.
    void Finalize() {
        sqlite3_finalize(s_);
        s_ = nullptr;
    }
    Stmt& Text(int i, const std::string& v) {
        // SQLITE_TRANSIENT has SQLite copy the bytes, so v may be a temporary. Parameters count
        // from 1, columns from 0.
        sqlite3_bind_text64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return *this;
    }
    // Paths are bound as blobs because refs.path holds blobs: SQLite never finds a blob equal to a
    // text, so a path bound with Text() would match no row.
    Stmt& Blob(int i, const std::string& v) {
        sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Int(int i, std::int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // After a row has been read the caller must call Reset(), or the statement stays open and
    // takes no new bindings.
    int Step() { return sqlite3_step(s_); }
    // Runs a statement that returns no rows; SQLITE_OK or the error.
    int Run() {
        int rc = sqlite3_step(s_);
        // The outcome is already in rc, so what the reset reports is not needed.
        Reset();
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }
    void Reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    std::int64_t Int64(int c) const { return sqlite3_column_int64(s_, c); }
    double Double(int c) const { return sqlite3_column_double(s_, c); }
    std::string String(int c) const {
        // The pointer is fetched before the length, the order SQLite asks for. It is null for NULL
        // and for a value of no bytes; both give "". Taking the length from SQLite keeps NUL bytes
        // inside a value.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, c));
        return std::string(p ? p : "", std::size_t(sqlite3_column_bytes(s_, c)));
    }

private:
    sqlite3_stmt* s_ = nullptr;
};

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Reads the first column of the first row. With no row it returns SQLITE_DONE, not SQLITE_OK, and
// as with an error leaves value as it was.
int QueryInt(sqlite3* db, const char* sql, std::int64_t& value) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int64(s, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    return rc;
}

sqlite3* OpenDb(const std::string& file, int flags) {
    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so each connection may be used
    // by one thread at a time: hold write_ or read_. SQLITE_OPEN_NOFOLLOW refuses a path with a
    // symbolic link.
    if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        // SQLite mostly hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyMs);
    return db;
}

// A row of text has the id of its page as rowid, which is what ties the two tables together. With
// content = '' the table keeps the word index but not the body, so a body cannot be read back from
// it. refs.next counts the pages of a reference already dealt with, and refs.done is 1 once all
// are.
const char kSchema[] =
    "CREATE TABLE refs (id INTEGER PRIMARY KEY, path BLOB UNIQUE NOT NULL, archive INTEGER NOT NULL,"
    " size INTEGER NOT NULL, modified INTEGER NOT NULL, label TEXT NOT NULL,"
    " next INTEGER NOT NULL DEFAULT 0, done INTEGER NOT NULL DEFAULT 0);"
    // AUTOINCREMENT: a page's id is never used again, since the text rows of pages that are gone
    // stay in the text table until it is emptied.
    "CREATE TABLE pages (id INTEGER PRIMARY KEY AUTOINCREMENT, ref INTEGER NOT NULL, path TEXT NOT NULL,"
    " name TEXT NOT NULL, lname TEXT NOT NULL, kind INTEGER NOT NULL);"
    "CREATE INDEX pages_ref ON pages (ref);"
    "CREATE INDEX pages_lname ON pages (lname);"
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "INSERT INTO meta VALUES ('orphans', 0);"
    "CREATE VIRTUAL TABLE text USING fts5 (body, content = '', tokenize = 'unicode61 remove_diacritics 2');";

// The lower-cased last part of a class name ("Map.Entry" gives "entry"), as a query word is compared.
std::string NameKey(const std::string& name) {
    std::string key = name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1);
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// One page on its way from the thread that read it, through Pipeline::ready and the batch, into
// the tables.
struct Extracted {
    TextPage page;
    std::string body; // CJK cut, ready for the table; "" for a page with no text
};

} // namespace

// "/c/shelf.db" gives "/c/text.sqlite". Without a slash rfind gives npos, and npos + 1 is 0, so
// the name stands alone. An empty path stays empty, which Open() takes as no index at all.
std::string TextIndexFileBeside(const std::string& shelfCacheFile) {
    if (shelfCacheFile.empty())
        return {};
    return shelfCacheFile.substr(0, shelfCacheFile.rfind('/') + 1) + "text.sqlite";
}

// The two connections with the statements prepared on them. It lives on the heap and stays at one
// address, which in_scope() relies on.
struct TextIndex::Db {
    sqlite3* writer = nullptr;
    sqlite3* reader = nullptr;
    // These run on the writer, so write_ must be held to use them.
    Stmt findRef, insertRef, resetRef, setNext, setDone, countPages, deletePages, addOrphans, insertPage,
        insertText;
    // These run on the reader, under read_.
    Stmt search, byName, rankOf, refs;
    const std::unordered_set<std::int64_t>* scope = nullptr; // read by in_scope(); null for all

    ~Db() {
        // Statements go before their connections; the writer last, so that it folds the WAL in.
        for (Stmt* s : {&findRef, &insertRef, &resetRef, &setNext, &setDone, &countPages, &deletePages, &addOrphans,
                        &insertPage, &insertText, &search, &byName, &rankOf, &refs})
            s->Finalize();
        sqlite3_close_v2(reader);
        sqlite3_close_v2(writer);
    }

    // Deletes a reference's pages, counting their text rows among the orphans (a contentless table
    // keeps them). Inside the writer's transaction; rc is what went before.
    int DropPages(std::int64_t ref, int rc) {
        // Taking rc in and handing it on lets callers chain steps: after an earlier failure
        // nothing is run here, and the first error comes out again. The number of pages equals the
        // number of text rows, because a page without text gets neither.
        std::int64_t count = 0;
        if (rc == SQLITE_OK && countPages.Int(1, ref).Step() == SQLITE_ROW)
            count = countPages.Int64(0);
        // Done whatever came before, so that no open read is left on the table whose rows are
        // deleted next.
        countPages.Reset();
        if (rc == SQLITE_OK)
            rc = deletePages.Int(1, ref).Run();
        if (rc == SQLITE_OK)
            rc = addOrphans.Int(1, count).Run();
        return rc;
    }
};

namespace {

void InScope(sqlite3_context* context, int, sqlite3_value** args) {
    // The user data is the address of Db::scope, not the set, so each search can point it at
    // another set without registering the function again. The function is declared deterministic,
    // so the set must not change while a statement runs.
    const auto* scope = static_cast<const std::unordered_set<std::int64_t>*>(
        *static_cast<const std::unordered_set<std::int64_t>* const*>(sqlite3_user_data(context)));
    sqlite3_result_int(context, !scope || scope->count(sqlite3_value_int64(args[0])) ? 1 : 0);
}

} // namespace

// Touches no file; the first call that needs the index opens it.
TextIndex::TextIndex(std::string file) : file_(std::move(file)) {}

TextIndex::~TextIndex() {
    std::lock_guard life(lifecycle_);
    std::lock_guard w(write_);
    std::lock_guard r(read_);
    // The database is closed before the lock file: closing that one lets another process in, which
    // must not happen while the WAL is still being folded in.
    db_.reset();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

std::string TextIndex::Problem() const {
    // A mutex of its own, so that asking for the problem does not wait for a commit or a search.
    std::lock_guard lock(problemMutex_);
    return problem_;
}

// Turns the index off for the life of this object, as no method here sets off_ back. The first
// problem is the one kept, since later ones tend to follow from it.
void TextIndex::Off(const std::string& problem) {
    {
        std::lock_guard lock(problemMutex_);
        if (problem_.empty())
            problem_ = problem;
    }
    off_ = true;
    open_ = false;
}

// Has the index opened if it can be. True only says that it was open just now: another thread may
// find it broken before the caller has its lock, so callers look at db_ again once they hold it.
bool TextIndex::Usable() {
    if (broken_) {
        std::lock_guard life(lifecycle_);
        // Asked again under the lock, since another thread may have made the repair while this one
        // waited.
        if (broken_) {
            std::lock_guard w(write_);
            std::lock_guard r(read_);
            broken_ = false;
            // The connections are closed before their files are deleted. The side files go too: an
            // old "-wal" left beside a new database does not belong to it.
            db_.reset();
            open_ = false;
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                ::unlink((file_ + suffix).c_str());
        }
    }
    if (open_)
        return true;
    if (off_)
        return false;
    std::lock_guard life(lifecycle_);
    // Another thread may have opened the index, or turned it off, while this one waited.
    if (open_ || off_)
        return open_;
    // Both locks are held because Open() replaces db_, which writers and searchers read under one
    // of them.
    std::lock_guard w(write_);
    std::lock_guard r(read_);
    if (Open())
        open_ = true;
    return open_;
}

// Needs lifecycle_, write_ and read_ held. It returns true with db_ set, or false after Off() has
// noted why. The first pass may find a file it cannot use and delete it; the second then starts
// from an empty one.
bool TextIndex::Open() {
    if (file_.empty()) {
        Off("no cache folder");
        return false;
    }
    MakeFolders(file_);
    // One process at a time writes the index: a second window of the program searches no text.
    if (lockFd_ < 0) {
        // The lock sits on a file of its own because the database file may be deleted and made
        // anew, and a lock on it would go with the old file. It stays held across such a rebuild,
        // hence the test of lockFd_. O_CLOEXEC keeps started programs from inheriting it.
        lockFd_ = ::open((file_ + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lockFd_ < 0) {
            Off(file_ + ": " + std::strerror(errno));
            return false;
        }
        // LOCK_NB makes this fail at once when another process holds the lock, instead of waiting
        // for that process to end.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            Off(file_ + ": in use by another window of the program");
            ::close(lockFd_);
            lockFd_ = -1;
            return false;
        }
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Kept local until everything is ready: an early return closes what was opened, and db_
        // never holds a half-prepared set.
        auto db = std::make_unique<Db>();
        db->writer = OpenDb(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!db->writer) {
            Off(file_ + ": cannot be opened for writing (a link, or no permission)");
            return false;
        }
        // SQLite quietly opens a write-protected file for reading although writing was asked for,
        // so this has to be checked.
        if (sqlite3_db_readonly(db->writer, "main") == 1) {
            Off(file_ + ": read-only");
            return false;
        }
        // SQLite reads the file only when first asked for something, so a file that is no database
        // shows up in these queries and not in OpenDb().
        std::int64_t id = 0, version = 0, tables = 0;
        int rc = QueryInt(db->writer, "PRAGMA application_id", id);
        if (rc == SQLITE_OK)
            rc = QueryInt(db->writer, "PRAGMA user_version", version);
        if (rc == SQLITE_OK)
            rc = QueryInt(db->writer, "SELECT count(*) FROM sqlite_master", tables);
        if (IsBusy(rc)) {
            Off(file_ + ": locked by another program");
            return false;
        }
        const bool good = rc == SQLITE_OK && id == kApplicationId && version == kTextIndexVersion;
        // A file just created has both ids 0 and no tables. The table count keeps a database that
        // merely never set its ids from passing as new.
        const bool empty = rc == SQLITE_OK && id == 0 && version == 0 && tables == 0;
        if (!good && !empty) {
            // An error such as a failed read or lack of memory says nothing about the content, so
            // the file is kept.
            if (rc != SQLITE_OK && !IsBroken(rc)) {
                Off(file_ + ": " + sqlite3_errstr(rc));
                return false;
            }
            // Broken, another program's or another version's: made anew.
            db.reset();
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                ::unlink((file_ + suffix).c_str());
            continue;
        }
        if (empty) {
            // The page size has to be set before the first table exists and before WAL mode, which
            // fixes it.
            Exec(db->writer, "PRAGMA page_size = 8192");
            rc = Exec(db->writer, "PRAGMA journal_mode = WAL");
            if (rc == SQLITE_OK)
                rc = Exec(db->writer, "BEGIN IMMEDIATE");
            if (rc == SQLITE_OK) {
                // Tables, ids and COMMIT run as one transaction, so a crash leaves either an empty
                // file or a complete one. Execution ends at the first error, so COMMIT is not
                // reached then and the rollback below undoes the rest.
                const std::string sql = std::string(kSchema) + "PRAGMA application_id = " +
                                        std::to_string(kApplicationId) +
                                        ";PRAGMA user_version = " + std::to_string(kTextIndexVersion) + ";COMMIT";
                rc = Exec(db->writer, sql.c_str());
                if (rc != SQLITE_OK)
                    Exec(db->writer, "ROLLBACK");
            }
        } else {
            // A write lock held elsewhere, or a file that cannot be written after all.
            rc = Exec(db->writer, "BEGIN IMMEDIATE");
            if (rc == SQLITE_OK)
                rc = Exec(db->writer, "COMMIT");
            else
                Exec(db->writer, "ROLLBACK");
        }
        if (IsBusy(rc)) {
            Off(file_ + ": locked by another program");
            return false;
        }
        if (rc != SQLITE_OK) {
            Off(file_ + ": " + sqlite3_errstr(rc));
            return false;
        }
        // In WAL mode this can lose the last commits on a power cut but does not damage the file.
        // The pages lost are read again, because refs.next goes back with them.
        Exec(db->writer, "PRAGMA synchronous = NORMAL");
        // 16777216 bytes are 16 MB: a log that grew past this in a large commit is cut back to it
        // later.
        Exec(db->writer, "PRAGMA journal_size_limit = 16777216");
        db->reader = OpenDb(file_, SQLITE_OPEN_READONLY);
        if (!db->reader) {
            Off(file_ + ": cannot be opened for reading");
            return false;
        }
        // Must come before the search statement is prepared, since preparing looks the function
        // up. The address handed over stays good when db moves into db_, because only the pointer
        // to the Db moves.
        sqlite3_create_function(db->reader, "in_scope", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &db->scope, InScope,
                                nullptr, nullptr);
        sqlite3* w = db->writer;
        sqlite3* r = db->reader;
        rc = SQLITE_OK;
        // After the first failure the remaining calls do nothing, so rc holds that first error and
        // one check at the end is enough.
        auto prepare = [&](Stmt& s, sqlite3* on, const char* sql) {
            if (rc == SQLITE_OK)
                rc = s.Prepare(on, sql);
        };
        // Indexed() and Index() read these columns by number: 1 and 2 are the stamp, 3 is next, 4
        // is done.
        prepare(db->findRef, w, "SELECT id, size, modified, next, done FROM refs WHERE path = ?1");
        prepare(db->insertRef, w,
                "INSERT INTO refs (path, archive, size, modified, label) VALUES (?1, ?2, ?3, ?4, ?5)");
        // Setting next and done to 0 makes the reference start over; its old pages must be dropped
        // in the same transaction.
        prepare(db->resetRef, w,
                "UPDATE refs SET size = ?2, modified = ?3, label = ?4, archive = ?5, next = 0, done = 0 WHERE id = ?1");
        prepare(db->setNext, w, "UPDATE refs SET next = ?2 WHERE id = ?1");
        prepare(db->setDone, w, "UPDATE refs SET done = 1, label = ?2 WHERE id = ?1");
        prepare(db->countPages, w, "SELECT count(*) FROM pages WHERE ref = ?1");
        prepare(db->deletePages, w, "DELETE FROM pages WHERE ref = ?1");
        prepare(db->addOrphans, w, "UPDATE meta SET value = value + ?1 WHERE key = 'orphans'");
        prepare(db->insertPage, w, "INSERT INTO pages (ref, path, name, lname, kind) VALUES (?1, ?2, ?3, ?4, ?5)");
        prepare(db->insertText, w, "INSERT INTO text (rowid, body) VALUES (?1, ?2)");
        // The join leaves out text rows whose page is gone. in_scope() is asked before LIMIT
        // counts, so pages of other references do not use up the places. bm25() gives smaller
        // numbers to better matches, hence the ascending order.
        prepare(db->search, r,
                "SELECT p.id, p.ref, p.path, p.name, p.kind, bm25(text) AS score FROM text"
                " JOIN pages p ON p.id = text.rowid WHERE text MATCH ?1 AND in_scope(p.ref)"
                " ORDER BY score LIMIT ?2");
        prepare(db->byName, r, "SELECT id, ref, path, name FROM pages WHERE lname = ?1 AND kind = 0 LIMIT 64");
        // Tells whether one given page matches the query, and with what score; no row means it
        // does not.
        prepare(db->rankOf, r, "SELECT bm25(text) FROM text WHERE text MATCH ?1 AND rowid = ?2");
        prepare(db->refs, r, "SELECT id, path, archive, label FROM refs");
        if (rc != SQLITE_OK) {
            // Preparing reads the schema, so damage there may show only now. One fresh start is
            // allowed; failing again turns the index off.
            if (IsBroken(rc) && attempt == 0) {
                db.reset();
                for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                    ::unlink((file_ + suffix).c_str());
                continue;
            }
            Off(file_ + ": " + sqlite3_errstr(rc));
            return false;
        }
        db_ = std::move(db);
        return true;
    }
    Off(file_ + ": cannot be made anew");
    return false;
}

// Only sets a flag, because its callers hold write_ or read_: taking lifecycle_ here would turn
// the lock order round. The next Usable() does the repair.
void TextIndex::Broken() { broken_ = true; }

// True when the stored size and time both equal the stamp and every page was dealt with. A
// reference indexed halfway gives false, so that Index() is called again to finish it.
bool TextIndex::Indexed(const std::string& path, const SourceStamp& stamp) {
    if (!Usable())
        return false;
    std::lock_guard w(write_);
    if (!db_)
        return false;
    Stmt& find = db_->findRef;
    find.Blob(1, path);
    const bool done = find.Step() == SQLITE_ROW && find.Int64(1) == stamp.size && find.Int64(2) == stamp.modifiedNs &&
                      find.Int64(4) == 1;
    // Needed for a miss as well as a hit, and before the lock goes, as the statement is shared.
    find.Reset();
    return done;
}

bool TextIndex::Compact() {
    // Holding write_.
    std::int64_t orphans = 0, live = 0;
    if (QueryInt(db_->writer, "SELECT value FROM meta WHERE key = 'orphans'", orphans) != SQLITE_OK ||
        QueryInt(db_->writer, "SELECT count(*) FROM pages", live) != SQLITE_OK)
        return false;
    // Dropped pages leave text rows that cannot be removed one by one here. Once there are more of
    // them than both the fixed floor and a share of the live pages, everything is emptied; a count
    // exactly at the limit still stays.
    if (orphans <= std::max<std::int64_t>(kOrphanFloor, std::int64_t(double(live) * kOrphanShare)))
        return false;
    int rc = Exec(db_->writer, "BEGIN IMMEDIATE");
    // 'delete-all' is the FTS5 command that empties a contentless table. The rows of refs stay,
    // but with next and done at 0, so each reference is read from its first page when it is next
    // indexed.
    if (rc == SQLITE_OK)
        rc = Exec(db_->writer, "INSERT INTO text (text) VALUES ('delete-all'); DELETE FROM pages;"
                               "UPDATE refs SET next = 0, done = 0; UPDATE meta SET value = 0 WHERE key = 'orphans';"
                               "COMMIT");
    if (rc != SQLITE_OK) {
        Exec(db_->writer, "ROLLBACK");
        if (IsBroken(rc))
            Broken();
        return false;
    }
    return true;
}

// Works in three steps: settle under write_ where to begin, read and commit the pages, then finish
// or save what a stop left over. Off means the index could not be used or written, Unchanged that
// the stamp matched a finished reference. Batches committed before a stop or a failure stay.
TextIndex::Outcome TextIndex::Index(const TextSource& source, const std::atomic<bool>* stop, const Progress& progress,
                                    std::vector<std::string>* problems, unsigned threads) {
    if (!Usable())
        return Outcome::Off;
    {
        std::unique_lock<std::mutex> lock(busyMutex_);
        // One call at a time for each path: two at once would both start from the same next and
        // insert the same pages twice. Calls for different paths go on side by side.
        busyDone_.wait(lock, [&] { return !busy_.count(source.path); });
        busy_.insert(source.path);
    }
    // Frees the path on every way out. It is declared before the helper threads, so it is
    // destroyed after they have ended.
    struct Release {
        TextIndex& index;
        const std::string& path;
        ~Release() {
            {
                const std::lock_guard<std::mutex> lock(index.busyMutex_);
                index.busy_.erase(path);
            }
            // All are woken because the waiting calls may want different paths.
            index.busyDone_.notify_all();
        }
    } release{*this, source.path};
    if (stop && stop->load())
        return Outcome::Stopped;
    // refs.next is a position in this list, so resuming counts on an unchanged reference giving
    // the same pages in the same order.
    const std::vector<TextPage> pages = TextPagesOf(*source.reference);
    const bool archive = source.reference->Files()->IsArchive();
    std::int64_t ref = 0;
    std::size_t next = 0;
    {
        std::lock_guard w(write_);
        if (!db_)
            return Outcome::Off;
        // Before the row is read: emptying the tables sets next and done to 0, and values read
        // earlier would skip pages that are no longer there.
        Compact();
        Stmt& find = db_->findRef;
        find.Blob(1, source.path);
        int rc = find.Step();
        const bool found = rc == SQLITE_ROW;
        bool same = false, done = false;
        if (found) {
            ref = find.Int64(0);
            same = find.Int64(1) == source.stamp.size && find.Int64(2) == source.stamp.modifiedNs;
            next = std::size_t(std::max<std::int64_t>(0, find.Int64(3)));
            done = find.Int64(4) == 1;
        }
        find.Reset();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            if (IsBroken(rc))
                Broken();
            return Outcome::Off;
        }
        // With the same stamp but not done, neither branch below applies and next stays: at 300 of
        // 1000 pages, reading goes on with pages[300].
        if (found && same && done)
            return Outcome::Unchanged;
        rc = Exec(db_->writer, "BEGIN IMMEDIATE");
        if (found && !same) {
            // The reference changed: its rows go; their text rows become orphans.
            rc = db_->DropPages(ref, rc);
            if (rc == SQLITE_OK)
                rc = db_->resetRef.Int(1, ref)
                         .Int(2, source.stamp.size)
                         .Int(3, source.stamp.modifiedNs)
                         .Text(4, source.label)
                         .Int(5, archive)
                         .Run();
            next = 0;
        } else if (!found) {
            if (rc == SQLITE_OK)
                rc = db_->insertRef.Blob(1, source.path)
                         .Int(2, archive)
                         .Int(3, source.stamp.size)
                         .Int(4, source.stamp.modifiedNs)
                         .Text(5, source.label)
                         .Run();
            // Read while write_ is held, so no other insert can have come between. After a failed
            // insert the value is of no use, but rc then ends the call below.
            ref = sqlite3_last_insert_rowid(db_->writer);
            next = 0;
        }
        if (rc == SQLITE_OK)
            rc = Exec(db_->writer, "COMMIT");
        if (rc != SQLITE_OK) {
            Exec(db_->writer, "ROLLBACK");
            if (IsBroken(rc))
                Broken();
            return Outcome::Off;
        }
    }
    // Keeps a stored count beyond the end of the list from being used as a position.
    next = std::min(next, pages.size());
    if (progress)
        progress(next, pages.size());
    const FileStore& files = *source.reference->Files();

    // Pages are read and parsed by `threads` threads (this one among them), each taking the next page
    // not yet taken; this thread alone writes, committing the pages in their order, so that "next"
    // stays the count of the pages in the index. Pages read ahead of the last commit are bounded (by
    // count and text), which bounds the memory.
    struct Pipeline {
        // Guards every field below; readers wait on changed for room, the writing thread for
        // pages.
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t taken = 0;     // pages handed out
        std::size_t committed = 0; // pages in the index
        std::size_t aheadText = 0; // text of the pages read but not committed
        // Pages read but not yet moved to the batch, by position. They may arrive out of order.
        std::unordered_map<std::size_t, Extracted> ready;
        std::vector<std::string> problems;
        bool quit = false;
    } line;
    line.taken = line.committed = next;
    // Twice a batch, so that reading goes on during a commit. It must not be less than one batch:
    // gather() would then wait for pages that mayTake() does not allow.
    const std::size_t maxAhead = 2 * kBatchPages;
    // A loose bound: a page's text is counted once it is read, so each thread may go over by the
    // page it has in hand.
    const std::size_t maxAheadText = 2 * kBatchText;

    // A page that cannot be read gives an empty body and a line among the problems, and the run
    // goes on. Exceptions are caught here because one leaving a helper thread would end the
    // program.
    auto extract = [&](std::size_t at, std::vector<std::string>& found) {
        Extracted e{pages[at], {}};
        try {
            const std::optional<std::string> bytes = ReadPageBytes(files, pages[at].path);
            if (bytes) {
                PageText text = ExtractPageText(*bytes);
                if (text.cutOff)
                    found.push_back(files.Describe(pages[at].path) + ": cut off at its size limit");
                e.body = CutCjk(text.body);
            }
        } catch (const std::exception& error) {
            found.push_back(error.what());
        }
        return e;
    };
    // Takes a page to read when one is free and the read-ahead allows; holding the lock.
    auto mayTake = [&] {
        return !line.quit && line.taken < pages.size() && line.taken - line.committed < maxAhead &&
               line.aheadText < maxAheadText;
    };
    // Enters and leaves with the lock held but reads without it. The position is taken before
    // unlocking, so no two threads get the same page.
    auto readOne = [&](std::unique_lock<std::mutex>& lock) {
        const std::size_t at = line.taken++;
        lock.unlock();
        std::vector<std::string> found;
        Extracted e = extract(at, found);
        lock.lock();
        line.aheadText += e.body.size();
        line.ready.emplace(at, std::move(e));
        line.problems.insert(line.problems.end(), found.begin(), found.end());
        line.changed.notify_all();
    };
    auto helper = [&] {
        std::unique_lock<std::mutex> lock(line.mutex);
        for (;;) {
            // Also wakes when no pages are left to hand out, so that the helper can end; otherwise
            // it sleeps until a commit makes room.
            line.changed.wait(lock, [&] { return line.quit || line.taken >= pages.size() || mayTake(); });
            if (line.quit || line.taken >= pages.size())
                return;
            readOne(lock);
        }
    };
    // Helper threads inherit this thread's scheduling: idle priority when it runs at idle.
    std::vector<std::thread> helpers;
    // Counts from 1 because the calling thread reads too: 4 threads start 3 helpers, 0 or 1 start
    // none, 20 are held to 8 and start 7.
    for (unsigned i = 1; i < std::min(std::max(1u, threads), 8u); ++i) {
        try {
            helpers.emplace_back(helper);
        } catch (const std::system_error&) {
            break; // no thread to be had: fewer read
        }
    }
    auto joinHelpers = [&] {
        {
            const std::lock_guard<std::mutex> lock(line.mutex);
            // Set under the mutex, so that a helper between its check and its sleep cannot miss
            // it.
            line.quit = true;
        }
        line.changed.notify_all();
        for (std::thread& t : helpers)
            t.join();
        // Makes a second call find nothing to join, as this runs both after the loop and from
        // JoinAtEnd.
        helpers.clear();
    };
    // Whatever way this call ends, the helpers end first: they use its locals.
    struct JoinAtEnd {
        const std::function<void()> join;
        ~JoinAtEnd() { join(); }
    } joinAtEnd{joinHelpers};

    // Touched by the calling thread alone, so it needs no lock.
    std::vector<Extracted> batch;
    // Writes batch, the pages from line.committed on; holding no lock.
    auto commit = [&](std::size_t upTo) -> bool {
        std::lock_guard w(write_);
        if (!db_)
            return false;
        int rc = Exec(db_->writer, "BEGIN IMMEDIATE");
        for (const Extracted& e : batch) {
            // A page without text gets no row but still counts in upTo, so it is not read again.
            // After an error the rest of the batch is passed over.
            if (rc != SQLITE_OK || e.body.empty())
                continue;
            rc = db_->insertPage.Int(1, ref)
                     .Text(2, e.page.path)
                     .Text(3, e.page.name)
                     .Text(4, e.page.kind == PageKind::Class ? NameKey(e.page.name) : std::string())
                     .Int(5, int(e.page.kind))
                     .Run();
            // The id the page just got becomes the rowid of its text. Nothing may be inserted on
            // this connection between the two.
            if (rc == SQLITE_OK)
                rc = db_->insertText.Int(1, sqlite3_last_insert_rowid(db_->writer)).Text(2, e.body).Run();
        }
        // In the same transaction as the pages it counts: after a crash the rows and the count
        // agree, and no page is missed or entered twice.
        if (rc == SQLITE_OK)
            rc = db_->setNext.Int(1, ref).Int(2, std::int64_t(upTo)).Run();
        // The last batch also marks the reference done, so that it cannot be seen as done with
        // pages missing.
        if (rc == SQLITE_OK && upTo == pages.size())
            rc = db_->setDone.Int(1, ref).Text(2, source.label).Run();
        if (rc == SQLITE_OK)
            rc = Exec(db_->writer, "COMMIT");
        if (rc != SQLITE_OK) {
            Exec(db_->writer, "ROLLBACK");
            if (IsBroken(rc))
                Broken();
            return false;
        }
        batch.clear();
        return true;
    };
    // Moves the pages ready in order from line.committed into batch: all of them when `all`, else
    // only once they fill a batch. Holding the lock; the count moved.
    auto gather = [&](bool all) -> std::size_t {
        std::size_t count = 0, text = 0;
        // Stops at the first gap. With 10 pages committed and positions 10, 11 and 13 ready, count
        // is 2, and 13 waits until 12 has been read.
        for (auto it = line.ready.find(line.committed); it != line.ready.end();
             it = line.ready.find(line.committed + count)) {
            text += it->second.body.size();
            ++count;
        }
        // The tail of the list is let through although it may be smaller than a batch, as no more
        // pages will come to fill it.
        const bool last = line.committed + count == pages.size();
        if (count == 0 || (!all && !last && count < kBatchPages && text < kBatchText))
            return 0;
        for (std::size_t i = 0; i < count; ++i) {
            auto it = line.ready.find(line.committed + i);
            line.aheadText -= it->second.body.size();
            batch.push_back(std::move(it->second));
            line.ready.erase(it);
        }
        return count;
    };

    bool stopped = false;
    bool failed = false;
    // Holds for a reference with no pages, or with all of them counted but not marked done. The
    // loop below does not run then, so the mark is set after it.
    const bool nothingToRead = next == pages.size();
    {
        std::unique_lock<std::mutex> lock(line.mutex);
        while (line.committed < pages.size()) {
            if (stop && stop->load()) {
                stopped = true;
                break;
            }
            if (const std::size_t count = gather(false)) {
                const std::size_t upTo = line.committed + count;
                // Released during the commit so that helpers keep reading, and so that write_ is
                // not waited for with this mutex held.
                lock.unlock();
                const bool ok = commit(upTo);
                lock.lock();
                if (!ok) {
                    failed = true;
                    break;
                }
                // Moved only after the commit has succeeded; this is also what gives the readers
                // room again.
                line.committed = upTo;
                line.changed.notify_all();
                if (progress) {
                    // The callback runs without the lock, so a slow one does not hold up the
                    // helpers.
                    lock.unlock();
                    progress(upTo, pages.size());
                    lock.lock();
                }
                continue;
            }
            // With nothing to commit, this thread reads a page itself; with no helpers it is the
            // only reader.
            if (mayTake()) {
                readOne(lock);
                continue;
            }
            // Wait for a helper's page (or a stop, seen at the latest after its page).
            line.changed.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    // Once the helpers have ended, problems can be read without the lock, and the pages they had
    // in hand are in ready.
    joinHelpers();
    if (problems)
        problems->insert(problems->end(), line.problems.begin(), line.problems.end());
    if (failed)
        return Outcome::Off;
    if (stopped) {
        // What was read goes in, so that the next start need not read it again.
        std::size_t count = 0;
        {
            const std::lock_guard<std::mutex> lock(line.mutex);
            // Takes what follows on without a gap, however little. Pages behind a gap are dropped
            // and read again next time, since next can only count an unbroken run.
            count = gather(true);
        }
        if (count > 0) {
            if (!commit(line.committed + count))
                return Outcome::Off;
            line.committed += count;
            if (progress)
                progress(line.committed, pages.size());
        }
        // The saved pages may have been the last ones; commit() has then marked the reference done
        // and the stop changed nothing.
        return line.committed == pages.size() ? Outcome::Indexed : Outcome::Stopped;
    }
    if (nothingToRead) {
        // Nothing was left to read: the reference is done all the same.
        if (!commit(pages.size()))
            return Outcome::Off;
        if (progress)
            progress(pages.size(), pages.size());
    }
    return Outcome::Indexed;
}

// Drops the references whose path begins with folder and is not in kept. The beginning is compared
// byte by byte: "/docs/" takes in "/docs/x.jar" but not "/docs2/x.jar", and an empty folder takes
// in all.
void TextIndex::Forget(const std::string& folder, const std::vector<std::string>& kept) {
    if (!Usable())
        return;
    const std::unordered_set<std::string> keep(kept.begin(), kept.end());
    std::lock_guard w(write_);
    if (!db_)
        return;
    std::vector<std::int64_t> gone;
    {
        // The ids are collected first and the block ends this statement, so the table is not being
        // read while its rows are deleted.
        Stmt all;
        if (all.Prepare(db_->writer, "SELECT id, path FROM refs") != SQLITE_OK)
            return;
        while (all.Step() == SQLITE_ROW) {
            const std::string path = all.String(1);
            if (path.compare(0, folder.size(), folder) == 0 && !keep.count(path))
                gone.push_back(all.Int64(0));
        }
    }
    if (gone.empty())
        return;
    int rc = Exec(db_->writer, "BEGIN IMMEDIATE");
    Stmt removeRef;
    if (rc == SQLITE_OK)
        rc = removeRef.Prepare(db_->writer, "DELETE FROM refs WHERE id = ?1");
    // All in one transaction: DropPages() passes an earlier error through, so after a failure the
    // loop does nothing more and the rollback restores every reference.
    for (std::int64_t id : gone) {
        rc = db_->DropPages(id, rc);
        if (rc == SQLITE_OK)
            rc = removeRef.Int(1, id).Run();
    }
    if (rc == SQLITE_OK)
        rc = Exec(db_->writer, "COMMIT");
    if (rc != SQLITE_OK) {
        Exec(db_->writer, "ROLLBACK");
        if (IsBroken(rc))
            Broken();
    }
}

void TextIndex::ForgetMissing() {
    if (!Usable())
        return;
    std::vector<std::string> all, kept;
    {
        std::lock_guard w(write_);
        if (!db_)
            return;
        Stmt paths;
        if (paths.Prepare(db_->writer, "SELECT path FROM refs") != SQLITE_OK)
            return;
        while (paths.Step() == SQLITE_ROW)
            all.push_back(paths.String(0));
    }
    for (const std::string& path : all) {
        struct stat st {};
        // A path ending in a slash stands for a folder, any other for a file. Something of the
        // other kind in its place counts as missing.
        const bool folder = !path.empty() && path.back() == '/';
        // Asked without holding write_, as a slow disk would otherwise hold up indexing. stat()
        // follows links, and a failure of any sort counts as missing.
        if (::stat(path.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
            kept.push_back(path);
    }
    Forget({}, kept);
}

// Pages whose class name is a word of the query come first, then the others, each group with its
// best score first. An empty scope means all references. It takes read_ and not write_, so a
// running commit does not hold it up.
std::vector<TextHit> TextIndex::Search(const TextQuery& query, const std::vector<std::string>& scope,
                                       std::size_t limit) {
    std::vector<TextHit> hits;
    const std::string match = MatchExpression(query);
    if (match.empty() || limit == 0 || !Usable())
        return hits;
    std::lock_guard r(read_);
    if (!db_)
        return hits;
    struct RefInfo {
        std::string path;
        bool archive;
        std::string label;
    };
    std::unordered_map<std::int64_t, RefInfo> refs;
    std::unordered_set<std::int64_t> inScope;
    const std::unordered_set<std::string> wanted(scope.begin(), scope.end());
    int rc;
    // All references are loaded, not only the wanted ones, so that hits can be filled in without a
    // further query for each.
    while ((rc = db_->refs.Step()) == SQLITE_ROW) {
        RefInfo info{db_->refs.String(1), db_->refs.Int64(2) != 0, db_->refs.String(3)};
        if (wanted.empty() || wanted.count(info.path))
            inScope.insert(db_->refs.Int64(0));
        refs.emplace(db_->refs.Int64(0), std::move(info));
    }
    db_->refs.Reset();
    if (IsBroken(rc)) {
        Broken();
        return hits;
    }
    // Without this a scope that names no indexed reference would still run the whole search for
    // nothing.
    if (inScope.empty())
        return hits;
    db_->scope = &inScope;
    auto hitOf = [&](std::int64_t ref, std::string path, std::string name, PageKind kind, double score) {
        TextHit hit;
        // The entry is always there: hits come from references in inScope, and those were put into
        // refs as well.
        const RefInfo& info = refs[ref];
        hit.reference = info.path;
        hit.archive = info.archive;
        hit.label = info.label;
        hit.page = std::move(path);
        hit.name = std::move(name);
        hit.kind = kind;
        hit.score = score;
        return hit;
    };
    // Class pages named by a word of the query come first, if their text matches.
    std::unordered_set<std::int64_t> named;
    for (const std::string& word : NameWords(query)) {
        // Cut like NameKey() cuts the stored names, so "map.entry" looks for "entry".
        const std::string key = word.substr(word.rfind('.') == std::string::npos ? 0 : word.rfind('.') + 1);
        db_->byName.Text(1, key);
        // Copied out so that byName is reset before rankOf runs for each candidate.
        std::vector<std::tuple<std::int64_t, std::int64_t, std::string, std::string>> candidates;
        while (db_->byName.Step() == SQLITE_ROW)
            if (inScope.count(db_->byName.Int64(1)))
                candidates.emplace_back(db_->byName.Int64(0), db_->byName.Int64(1), db_->byName.String(2),
                                        db_->byName.String(3));
        db_->byName.Reset();
        for (auto& [id, ref, path, name] : candidates) {
            // Two words of the query may name the same page; it is listed once.
            if (named.count(id))
                continue;
            db_->rankOf.Text(1, match).Int(2, id);
            // No row means the name fits but the text does not match the whole query, and the page
            // is left out.
            if (db_->rankOf.Step() == SQLITE_ROW) {
                named.insert(id);
                hits.push_back(hitOf(ref, path, name, PageKind::Class, db_->rankOf.Double(0)));
                hits.back().nameMatch = true;
            }
            db_->rankOf.Reset();
        }
    }
    // Smaller is better: a score of -7.2 goes before -3.1.
    std::sort(hits.begin(), hits.end(), [](const TextHit& a, const TextHit& b) { return a.score < b.score; });
    if (hits.size() > limit)
        hits.resize(limit);
    Stmt& search = db_->search;
    // Pages already listed by name turn up here again and are skipped, so that many more rows are
    // asked for: with a limit of 20 and 3 named pages, 23.
    search.Text(1, match).Int(2, std::int64_t(limit + named.size()));
    // The size is tested first: when the named pages fill the limit, the search is not run and rc
    // keeps the value from reading refs.
    while (hits.size() < limit && (rc = search.Step()) == SQLITE_ROW) {
        if (named.count(search.Int64(0)))
            continue;
        hits.push_back(hitOf(search.Int64(1), search.String(2), search.String(3), PageKind(search.Int64(4)),
                             search.Double(5)));
    }
    search.Reset();
    // The set is local to this call, so the pointer is cleared before the set goes, with read_
    // still held.
    db_->scope = nullptr;
    if (IsBroken(rc))
        Broken();
    return hits;
}

TextIndex::Counts TextIndex::Count() {
    Counts counts;
    if (!Usable())
        return counts;
    std::lock_guard r(read_);
    if (!db_)
        return counts;
    // A query that fails leaves its count at the initial value. The three are read one after the
    // other, so a commit in between may show in the later ones only.
    QueryInt(db_->reader, "SELECT count(*) FROM refs", counts.references);
    QueryInt(db_->reader, "SELECT count(*) FROM pages", counts.pages);
    QueryInt(db_->reader, "SELECT value FROM meta WHERE key = 'orphans'", counts.orphans);
    return counts;
}

} // namespace javadoc::text
