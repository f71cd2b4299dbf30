#include "app/index/shelf/ShelfCache.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <zlib.h>

namespace javadoc {

namespace {

// "LNTS" in the file header, so that another program's SQLite file at our place counts as foreign.
constexpr int kApplicationId = 0x4C4E5453;
// How long a statement waits for another process's lock before it gives up: a lookup then misses
// and a store is skipped.
constexpr int kBusyMs = 5;
// After a failed start (the file locked by another process), the next try waits this long, so that
// a shelf of many references does not wait on each.
constexpr auto kRetryAfter = std::chrono::milliseconds(200);
// A book of a big reference is a few hundred kilobytes and a member index tens of megabytes: big
// pages keep their overflow chains short.
constexpr int kPageSize = 65536;

// ---- The rows' encoding: lengths as LEB128 varints, a CRC-32 of key and payload in front ----

class Encoder {
public:
    void Byte(unsigned char b) { out_.push_back(char(b)); }
    void Varint(std::uint64_t value) {
        while (value >= 0x80) {
            out_.push_back(char((value & 0x7f) | 0x80));
            value >>= 7;
        }
        out_.push_back(char(value));
    }
    void Bytes(std::string_view bytes) {
        Varint(bytes.size());
        out_.append(bytes);
    }
    std::string& Out() { return out_; }

private:
    std::string out_ = std::string(4, '\0'); // room for the checksum
};

class Decoder {
public:
    explicit Decoder(std::string_view in) : p_(in.data()), end_(in.data() + in.size()) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && p_ == end_; }
    unsigned char Byte() {
        if (p_ == end_)
            return Fail();
        return static_cast<unsigned char>(*p_++);
    }
    std::uint64_t Varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ == end_)
                return Fail();
            const auto b = static_cast<unsigned char>(*p_++);
            value |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return value;
        }
        return Fail();
    }
    std::string_view Bytes() {
        const std::uint64_t size = Varint();
        if (!ok_ || size > std::uint64_t(end_ - p_))
            return Fail(), std::string_view();
        std::string_view bytes(p_, size_t(size));
        p_ += size;
        return bytes;
    }
    // A count of items that take at least minBytes each: more than the bytes left hold is a broken
    // row, and nothing is reserved for it.
    std::uint64_t Count(std::uint64_t minBytes) {
        const std::uint64_t count = Varint();
        if (count > std::uint64_t(end_ - p_) / minBytes)
            return Fail();
        return count;
    }

private:
    unsigned char Fail() {
        ok_ = false;
        p_ = end_;
        return 0;
    }
    const char* p_;
    const char* end_;
    bool ok_ = true;
};

std::uint32_t Checksum(const std::string& path, const SourceStamp& stamp, std::string_view payload) {
    unsigned char key[16];
    for (int i = 0; i < 8; ++i) {
        key[i] = static_cast<unsigned char>(std::uint64_t(stamp.size) >> (8 * i));
        key[8 + i] = static_cast<unsigned char>(std::uint64_t(stamp.modifiedNs) >> (8 * i));
    }
    uLong crc = ::crc32_z(0, reinterpret_cast<const Bytef*>(path.data()), path.size());
    crc = ::crc32_z(crc, key, sizeof key);
    return std::uint32_t(::crc32_z(crc, reinterpret_cast<const Bytef*>(payload.data()), payload.size()));
}

std::string Seal(Encoder& encoder, const std::string& path, const SourceStamp& stamp) {
    std::string& out = encoder.Out();
    const std::uint32_t crc = Checksum(path, stamp, std::string_view(out).substr(4));
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = char((crc >> (8 * i)) & 0xff);
    return std::move(out);
}

// The payload of a row whose checksum holds, or nothing.
std::optional<std::string_view> Unseal(std::string_view row, const std::string& path,
                                       const SourceStamp& stamp) {
    if (row.size() < 4)
        return std::nullopt;
    std::uint32_t crc = 0;
    for (int i = 0; i < 4; ++i)
        crc |= std::uint32_t(static_cast<unsigned char>(row[size_t(i)])) << (8 * i);
    const std::string_view payload = row.substr(4);
    if (Checksum(path, stamp, payload) != crc)
        return std::nullopt;
    return payload;
}

std::string EncodeBook(const ShelfBook& book) {
    Encoder e;
    e.Varint(std::uint64_t(book.kind));
    e.Byte(book.hasPackages ? 1 : 0);
    e.Bytes(book.label);
    e.Bytes(book.artifact);
    e.Bytes(book.version);
    e.Bytes(book.root);
    e.Bytes(book.packageList);
    e.Varint(book.entries.size());
    for (const std::string& entry : book.entries)
        e.Bytes(entry);
    return Seal(e, book.path, book.stamp);
}

std::optional<ShelfBook> DecodeBook(const std::string& path, const SourceStamp& stamp, std::string_view row) {
    const std::optional<std::string_view> payload = Unseal(row, path, stamp);
    if (!payload)
        return std::nullopt;
    Decoder d(*payload);
    ShelfBook book;
    book.path = path;
    book.stamp = stamp;
    const std::uint64_t kind = d.Varint();
    if (kind > std::uint64_t(Reference::Generation::SearchIndex))
        return std::nullopt;
    book.kind = Reference::Generation(kind);
    const unsigned char hasPackages = d.Byte();
    if (hasPackages > 1)
        return std::nullopt;
    book.hasPackages = hasPackages == 1;
    book.label = d.Bytes();
    book.artifact = d.Bytes();
    book.version = d.Bytes();
    book.root = d.Bytes();
    book.packageList = d.Bytes();
    const std::uint64_t count = d.Count(1);
    book.entries.reserve(size_t(count));
    for (std::uint64_t i = 0; i < count && d.Ok(); ++i)
        book.entries.emplace_back(d.Bytes());
    if (!d.AtEnd())
        return std::nullopt;
    return book;
}

// The hrefs first, each once as the table holds them (an index sorted by name names a type's page once for each of its
// members: half the bytes), then each member: its kind, flags, the number of its href, the label,
// and the anchor unless it is the label (fields and constants).
constexpr unsigned char kAnchorIsLabel = 1;

std::string EncodeMembers(const std::string& path, const SourceStamp& stamp, const MemberTable& members) {
    Encoder e;
    e.Varint(members.HrefCount());
    for (std::uint32_t id = 0; id < members.HrefCount(); ++id)
        e.Bytes(members.HrefText(id));
    e.Varint(members.Size());
    for (std::size_t i = 0; i < members.Size(); ++i) {
        const std::string_view anchor = members.Anchor(i);
        const std::string_view label = members.Label(i);
        const bool anchorIsLabel = anchor == label;
        e.Byte(static_cast<unsigned char>(members.Kind(i)));
        e.Byte(anchorIsLabel ? kAnchorIsLabel : 0);
        e.Varint(members.HrefId(i));
        e.Bytes(label);
        if (!anchorIsLabel)
            e.Bytes(anchor);
    }
    return Seal(e, path, stamp);
}

std::optional<MemberTable> DecodeMembers(const std::string& path, const SourceStamp& stamp, std::string_view row) {
    const std::optional<std::string_view> payload = Unseal(row, path, stamp);
    if (!payload)
        return std::nullopt;
    Decoder d(*payload);
    MemberTable members;
    std::vector<std::uint32_t> ids(size_t(d.Count(1)));
    for (std::uint32_t& id : ids)
        id = members.AddHref(d.Bytes());
    const std::uint64_t count = d.Count(4); // kind, flags, href number and the label's length at least
    // About the row's bytes: anchors held apart from their labels make up for the counts and lengths.
    members.Reserve(size_t(count), payload->size());
    for (std::uint64_t i = 0; i < count && d.Ok(); ++i) {
        const char kind = char(d.Byte());
        const unsigned char flags = d.Byte();
        const std::uint64_t href = d.Varint();
        if ((flags & ~kAnchorIsLabel) || href >= ids.size())
            return std::nullopt;
        const std::string_view label = d.Bytes();
        const std::string_view anchor = flags & kAnchorIsLabel ? label : d.Bytes();
        members.Add(ids[size_t(href)], anchor, label, kind);
    }
    if (!d.AtEnd())
        return std::nullopt;
    return members;
}

// ---- The file ----

// The folders on the way to the file, made with mode 0700 where missing; failures show later, when
// the file cannot be opened.
void MakeFolders(const std::string& file) {
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
        ::mkdir(file.substr(0, slash).c_str(), 0700);
}

// A file: URI naming the path, for opening a file that is read without locks.
std::string FileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::strchr("/-._~", c))
            uri += c;
        else
            uri += {'%', hex[u >> 4], hex[u & 15]};
    }
    return uri + "?immutable=1";
}

bool IsBroken(int rc) {
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

bool IsBusy(int rc) {
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

enum Table { kBooks, kMembers };

// The row's data is read with sqlite3_blob_read straight into the string that is decoded, while the
// statement keeps the read transaction open: one copy less of a member index of tens of megabytes.
const char* const kTableName[] = {"book", "members"};
const char* const kFindSql[] = {"SELECT size, modified, rowid, length(data) FROM book WHERE path = ?1",
                                "SELECT size, modified, rowid, length(data) FROM members WHERE path = ?1"};
const char* const kPathsSql[] = {"SELECT path FROM book", "SELECT path FROM members"};
const char* const kDeleteSql[] = {"DELETE FROM book WHERE path = ?1", "DELETE FROM members WHERE path = ?1"};
const char* const kStoreSql[] = {
    "INSERT OR REPLACE INTO book (path, size, modified, data) VALUES (?1, ?2, ?3, ?4)",
    "INSERT OR REPLACE INTO members (path, size, modified, data) VALUES (?1, ?2, ?3, ?4)"};

// One connection with its statements, prepared once.
class Connection {
public:
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        for (sqlite3_stmt* s : find_)
            sqlite3_finalize(s);
        for (sqlite3_stmt* s : store_)
            sqlite3_finalize(s);
        sqlite3_close_v2(db_);
    }

    // nullptr when the file cannot be opened so.
    static std::unique_ptr<Connection> Open(const std::string& name, int flags) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return nullptr;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyMs);
        return std::unique_ptr<Connection>(new Connection(db));
    }

    sqlite3* Db() const { return db_; }
    bool ReadOnly() const { return sqlite3_db_readonly(db_, "main") != 0; }

    int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    // The integer of a one-row query, or the error.
    int QueryInt(const char* sql, std::int64_t& value) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                value = sqlite3_column_int64(stmt, 0);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(stmt);
        return rc;
    }

    int Prepare(bool forWriting) {
        for (int t : {kBooks, kMembers}) {
            int rc = sqlite3_prepare_v3(db_, kFindSql[t], -1, SQLITE_PREPARE_PERSISTENT, &find_[t], nullptr);
            if (rc == SQLITE_OK && forWriting)
                rc =
                    sqlite3_prepare_v3(db_, kStoreSql[t], -1, SQLITE_PREPARE_PERSISTENT, &store_[t], nullptr);
            if (rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }

    // The row's data when its stamp is the one given; rc gets the error, if any.
    std::optional<std::string> Find(Table t, const std::string& path, const SourceStamp& stamp, int& rc) {
        sqlite3_stmt* stmt = find_[t];
        std::optional<std::string> data;
        sqlite3_bind_blob64(stmt, 1, path.data(), path.size(), SQLITE_STATIC);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            rc = SQLITE_OK;
            if (sqlite3_column_int64(stmt, 0) == stamp.size &&
                sqlite3_column_int64(stmt, 1) == stamp.modifiedNs) {
                sqlite3_blob* blob = nullptr;
                rc = sqlite3_blob_open(db_, "main", kTableName[t], "data", sqlite3_column_int64(stmt, 2), 0,
                                       &blob);
                if (rc == SQLITE_OK) {
                    std::string bytes(size_t(sqlite3_column_int64(stmt, 3)), '\0');
                    rc = sqlite3_blob_read(blob, bytes.data(), int(bytes.size()), 0);
                    if (rc == SQLITE_OK)
                        data = std::move(bytes);
                }
                sqlite3_blob_close(blob);
            }
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return data;
    }

    int Store(Table t, const std::string& path, const SourceStamp& stamp, const std::string& data) {
        sqlite3_stmt* stmt = store_[t];
        int rc = sqlite3_bind_blob64(stmt, 1, path.data(), path.size(), SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(stmt, 2, stamp.size);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(stmt, 3, stamp.modifiedNs);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_blob64(stmt, 4, data.data(), data.size(), SQLITE_STATIC);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc;
    }

    // Deletes the rows of paths below folder that are not in kept, in one transaction.
    int Forget(const std::string& folder, const std::unordered_set<std::string>& kept) {
        int rc = Exec("BEGIN IMMEDIATE");
        for (int t : {kBooks, kMembers}) {
            std::vector<std::string> gone;
            sqlite3_stmt* paths = nullptr;
            if (rc == SQLITE_OK)
                rc = sqlite3_prepare_v2(db_, kPathsSql[t], -1, &paths, nullptr);
            while (rc == SQLITE_OK && (rc = sqlite3_step(paths)) == SQLITE_ROW) {
                rc = SQLITE_OK;
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(paths, 0));
                const std::string path(bytes ? bytes : "", size_t(sqlite3_column_bytes(paths, 0)));
                if (path.compare(0, folder.size(), folder) == 0 && !kept.count(path))
                    gone.push_back(path);
            }
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
            sqlite3_finalize(paths);
            sqlite3_stmt* remove = nullptr;
            if (rc == SQLITE_OK && !gone.empty())
                rc = sqlite3_prepare_v2(db_, kDeleteSql[t], -1, &remove, nullptr);
            for (size_t i = 0; rc == SQLITE_OK && i < gone.size(); ++i) {
                sqlite3_bind_blob64(remove, 1, gone[i].data(), gone[i].size(), SQLITE_STATIC);
                rc = sqlite3_step(remove);
                if (rc == SQLITE_DONE)
                    rc = SQLITE_OK;
                sqlite3_reset(remove);
            }
            sqlite3_finalize(remove);
        }
        if (rc == SQLITE_OK)
            rc = Exec("COMMIT");
        if (rc != SQLITE_OK)
            Exec("ROLLBACK");
        return rc;
    }

private:
    explicit Connection(sqlite3* db) : db_(db) {}

    sqlite3* db_;
    sqlite3_stmt* find_[2] = {nullptr, nullptr};
    sqlite3_stmt* store_[2] = {nullptr, nullptr};
};

// What a first look at the file finds.
enum class FileState { Good, Empty, Foreign, Busy, Unusable };

FileState Inspect(Connection& c) {
    std::int64_t id = 0, version = 0, tables = 0;
    int rc = c.QueryInt("PRAGMA application_id", id);
    if (rc == SQLITE_OK)
        rc = c.QueryInt("PRAGMA user_version", version);
    if (rc == SQLITE_OK)
        rc = c.QueryInt("SELECT count(*) FROM sqlite_master", tables);
    if (IsBroken(rc))
        return FileState::Foreign;
    if (IsBusy(rc))
        return FileState::Busy;
    if (rc != SQLITE_OK)
        return FileState::Unusable;
    if (id == kApplicationId && version == kShelfCacheVersion)
        return FileState::Good;
    if (id == 0 && version == 0 && tables == 0)
        return FileState::Empty;
    return FileState::Foreign;
}

// Makes the tables in a new, empty file.
int CreateSchema(Connection& c) {
    // The page size holds only before the first table, and WAL keeps it from changing later.
    c.Exec(("PRAGMA page_size = " + std::to_string(kPageSize)).c_str());
    int rc = c.Exec("PRAGMA journal_mode = WAL");
    if (rc != SQLITE_OK)
        return rc;
    rc = c.Exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return rc;
    const std::string sql =
        "CREATE TABLE IF NOT EXISTS book (path BLOB PRIMARY KEY NOT NULL, size INTEGER NOT NULL,"
        " modified INTEGER NOT NULL, data BLOB NOT NULL);"
        "CREATE TABLE IF NOT EXISTS members (path BLOB PRIMARY KEY NOT NULL, size INTEGER NOT NULL,"
        " modified INTEGER NOT NULL, data BLOB NOT NULL);"
        "PRAGMA application_id = " +
        std::to_string(kApplicationId) + ";PRAGMA user_version = " + std::to_string(kShelfCacheVersion) +
        ";COMMIT";
    rc = c.Exec(sql.c_str());
    if (rc != SQLITE_OK)
        c.Exec("ROLLBACK");
    return rc;
}

class SqliteShelfCache final : public ShelfBookCache {
public:
    explicit SqliteShelfCache(std::string file) : file_(std::move(file)) { off_ = file_.empty(); }
    ~SqliteShelfCache() override { Close(); }

    // Each call catches what it may throw (memory for a big row): the caller only sees a miss or a
    // skipped store.
    std::optional<ShelfBook> FindBook(const std::string& path, const SourceStamp& stamp) override {
        try {
            const std::optional<std::string> row = Find(kBooks, path, stamp);
            return row ? DecodeBook(path, stamp, *row) : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    void StoreBook(const ShelfBook& book) override {
        try {
            if (Usable(true))
                Store(kBooks, book.path, book.stamp, EncodeBook(book));
        } catch (const std::exception&) {
        }
    }

    std::optional<MemberTable> FindMembers(const std::string& path, const SourceStamp& stamp) override {
        try {
            const std::optional<std::string> row = Find(kMembers, path, stamp);
            return row ? DecodeMembers(path, stamp, *row) : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    void StoreMembers(const std::string& path, const SourceStamp& stamp, const MemberTable& members) override {
        try {
            if (Usable(true))
                Store(kMembers, path, stamp, EncodeMembers(path, stamp, members));
        } catch (const std::exception&) {
        }
    }

    void Forget(const std::string& folder, const std::vector<std::string>& kept) override {
        try {
            if (!Usable(true))
                return;
            const std::unordered_set<std::string> keep(kept.begin(), kept.end());
            std::shared_lock life(lifecycle_);
            if (!ready_ || !writer_)
                return;
            std::lock_guard lock(writeMutex_);
            if (IsBroken(writer_->Forget(folder, keep)))
                broken_ = true;
        } catch (const std::exception&) {
        }
    }

private:
    std::optional<std::string> Find(Table t, const std::string& path, const SourceStamp& stamp) {
        if (!Usable(false))
            return std::nullopt;
        std::shared_lock life(lifecycle_);
        if (!ready_)
            return std::nullopt;
        std::lock_guard lock(readMutex_);
        int rc = SQLITE_OK;
        std::optional<std::string> row = reader_->Find(t, path, stamp, rc);
        if (IsBroken(rc))
            broken_ = true;
        return rc == SQLITE_OK ? std::move(row) : std::nullopt;
    }

    void Store(Table t, const std::string& path, const SourceStamp& stamp, const std::string& row) {
        std::shared_lock life(lifecycle_);
        if (!ready_ || !writer_)
            return;
        std::lock_guard lock(writeMutex_);
        if (IsBroken(writer_->Store(t, path, stamp, row)))
            broken_ = true;
    }

    // Opens the file on first use, makes it anew when found broken, and tells whether it can be read
    // (or written, when forWriting).
    bool Usable(bool forWriting) {
        if (!ready_.load() || broken_.load()) {
            std::unique_lock life(lifecycle_);
            if (broken_)
                Rebuild();
            else if (!ready_ && !off_ && std::chrono::steady_clock::now() >= nextTry_)
                Start(true);
        }
        return ready_ && (!forWriting || writable_);
    }

    // The writing connection goes last: the last one to close folds the WAL into the file and
    // removes it, which a read-only one cannot.
    void Close() {
        reader_.reset();
        writer_.reset();
        ready_ = false;
        writable_ = false;
    }

    void Rebuild() {
        broken_ = false;
        const bool canWrite = writable_;
        Close();
        if (!canWrite) {
            off_ = true; // a file this process may not replace stays as it is, unused
            return;
        }
        Remove();
        Start(false);
    }

    // Removes the file and its companions, so that the next start makes it anew.
    void Remove() {
        Close();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            ::unlink((file_ + suffix).c_str());
    }

    void Start(bool mayRebuild) {
        MakeFolders(file_);
        std::unique_ptr<Connection> writer =
            Connection::Open(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (writer && writer->ReadOnly())
            writer.reset();
        std::unique_ptr<Connection> reader = Connection::Open(file_, SQLITE_OPEN_READONLY);
        FileState state = FileState::Unusable;
        if (writer)
            state = Inspect(*writer);
        else if (reader)
            state = Inspect(*reader);
        if (writer && state == FileState::Unusable) {
            // A file this process may write in a folder it may not: WAL's companions cannot be made.
            writer.reset();
            state = reader ? Inspect(*reader) : FileState::Unusable;
        }
        if (state == FileState::Unusable) {
            // A file in a folder this process may not write: WAL's shared-memory file cannot be
            // made there, but the file itself can still be read, without locks.
            reader = Connection::Open(FileUri(file_), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            if (reader)
                state = Inspect(*reader);
        }
        if (state == FileState::Busy) {
            nextTry_ = std::chrono::steady_clock::now() + kRetryAfter;
            return;
        }
        if (state == FileState::Foreign && writer && mayRebuild) {
            writer.reset();
            reader.reset();
            Remove();
            Start(false);
            return;
        }
        if (state == FileState::Empty && writer) {
            const int rc = CreateSchema(*writer);
            if (IsBusy(rc)) {
                nextTry_ = std::chrono::steady_clock::now() + kRetryAfter;
                return;
            }
            state = rc == SQLITE_OK ? FileState::Good : FileState::Unusable;
            // The read-only connection may have been opened before the file had tables.
            if (state == FileState::Good)
                reader = Connection::Open(file_, SQLITE_OPEN_READONLY);
        }
        if (state != FileState::Good || !reader || reader->Prepare(false) != SQLITE_OK ||
            (writer && writer->Prepare(true) != SQLITE_OK)) {
            off_ = true;
            return;
        }
        if (writer) {
            // A crash may lose the last rows but never tears one; the WAL shrinks back after a big row.
            writer->Exec("PRAGMA synchronous = NORMAL");
            writer->Exec("PRAGMA journal_size_limit = 16777216");
        }
        reader_ = std::move(reader);
        writer_ = std::move(writer);
        writable_ = writer_ != nullptr;
        ready_ = true;
    }

    const std::string file_;
    // Lookups and stores hold it shared; opening, closing and rebuilding hold it alone.
    std::shared_mutex lifecycle_;
    std::mutex readMutex_;  // the reading connection, one statement at a time
    std::mutex writeMutex_; // the writing connection
    std::unique_ptr<Connection> reader_;
    std::unique_ptr<Connection> writer_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> broken_{false};
    std::atomic<bool> writable_{false};
    bool off_ = false; // nothing more to try: every lookup misses
    std::chrono::steady_clock::time_point nextTry_{};
};

} // namespace

std::unique_ptr<ShelfBookCache> OpenShelfCache(const std::string& file) {
    return std::make_unique<SqliteShelfCache>(file);
}

} // namespace javadoc
