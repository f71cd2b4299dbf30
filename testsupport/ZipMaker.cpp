/*
 * Builds zip archives through libzip and, where a test wants odd or damaged ones, edits the bytes
 * of the finished file. Both builders add entries to a Writer; its Close is when libzip reads the
 * sources and writes the archive, so whatever the sources refer to must last until then. An
 * exception before that discards the archive unwritten. PatchBytes and SetZipField need a closed
 * archive: they load it whole, change bytes without moving any, and store it back.
 */
#include "ZipMaker.h"

#include "TestSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <zip.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// State of one zero-filled source. done never passes size, since a read is capped by what is left.
// Once the source exists libzip decides when the object goes, through ZIP_SOURCE_FREE.
struct Counter {
    std::uint64_t size;
    std::uint64_t done;
    zip_error_t error;
};

// Zero bytes for a libzip source, a block at a time.
zip_int64_t Zeros(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* counter = static_cast<Counter*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // A source may be opened more than once, so each opening starts again from the first byte.
        counter->done = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // With size 10 and blocks of 4 the reads return 4, 4 and 2, then 0, which libzip takes as
        // the end.
        const std::uint64_t n = std::min<std::uint64_t>(length, counter->size - counter->done);
        std::memset(data, 0, static_cast<std::size_t>(n));
        counter->done += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = counter->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&counter->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&counter->error);
        delete counter;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

zip_source_t* ZerosSource(zip_t* zip, std::uint64_t size) {
    auto* counter = new Counter{size, 0, {}};
    zip_error_init(&counter->error);
    zip_source_t* source = zip_source_function(zip, Zeros, counter);
    // Without a source there will be no ZIP_SOURCE_FREE call, so the counter has to be released
    // here.
    if (!source) {
        zip_error_fini(&counter->error);
        delete counter;
    }
    return source;
}

// Holds an archive being built. zip_ is non-null from construction until a successful Close, so
// the destructor throws away what an exception left half built.
class Writer {
public:
    explicit Writer(const std::string& path) : path_(path) {
        int error = 0;
        zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip_)
            throw std::runtime_error("cannot create " + path);
    }
    ~Writer() {
        if (zip_)
            zip_discard(zip_);
    }

    zip_t* get() { return zip_; }

    void Check(bool ok, const std::string& what) {
        if (!ok)
            throw std::runtime_error(path_ + ": " + what + ": " + zip_strerror(zip_));
    }

    void Close() {
        // A failed zip_close leaves the archive open, so the message can still be read from it and
        // the destructor still discards it.
        Check(zip_close(zip_) == 0, "close");
        zip_ = nullptr;
    }

private:
    std::string path_;
    zip_t* zip_;
};

} // namespace

void MakeZip(const std::string& zipPath, const std::vector<ZipItem>& items) {
    Writer zip(zipPath);
    for (const ZipItem& item : items) {
        if (!item.name.empty() && item.name.back() == '/') {
            zip.Check(zip_dir_add(zip.get(), item.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0,
                      "folder " + item.name);
            continue;
        }
        // libzip neither copies the buffer nor, with the last argument 0, frees it: the bytes stay
        // the caller's, and items outlives the Close below.
        zip_source_t* source = item.zeros
                                   ? ZerosSource(zip.get(), item.zeros)
                                   : zip_source_buffer(zip.get(), item.bytes.data(), item.bytes.size(), 0);
        zip.Check(source != nullptr, "source " + item.name);
        const zip_int64_t index = zip_file_add(zip.get(), item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // The archive owns a source only once zip_file_add succeeds; until then it has to be freed
        // here, ahead of the Check that throws.
        if (index < 0)
            zip_source_free(source);
        zip.Check(index >= 0, "add " + item.name);
        const auto at = static_cast<zip_uint64_t>(index);
        // Zeros pack as well at the fastest level and take a fraction of the time.
        zip.Check(zip_set_file_compression(zip.get(), at, item.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                           item.zeros ? 1 : 0) == 0,
                  "method " + item.name);
        if (item.encryption)
            zip.Check(zip_file_set_encryption(zip.get(), at, static_cast<zip_uint16_t>(item.encryption),
                                              "secret") == 0,
                      "encryption " + item.name);
    }
    zip.Close();
}

void ZipFolder(const std::string& zipPath, const std::string& folder, const std::string& prefix,
               bool folderEntries) {
    // Names are gathered before the archive is created, then sorted, since a directory walk has no
    // fixed order. The slash takes part in the order: "a-b" comes before "a/", and "a/" before
    // "a/c".
    std::vector<std::pair<std::string, bool>> names; // relative path, is a folder
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::follow_directory_symlink);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), folder).generic_string();
        if (it->is_directory())
            names.emplace_back(relative + "/", true);
        else if (it->is_regular_file())
            names.emplace_back(relative, false);
    }
    std::sort(names.begin(), names.end());
    Writer zip(zipPath);
    if (folderEntries && !prefix.empty())
        zip.Check(zip_dir_add(zip.get(), prefix.c_str(), ZIP_FL_ENC_UTF_8) >= 0, "folder " + prefix);
    for (const auto& [relative, isFolder] : names) {
        const std::string name = prefix + relative;
        if (isFolder) {
            // Without folder entries, an empty folder leaves no trace in the archive.
            if (folderEntries)
                zip.Check(zip_dir_add(zip.get(), name.c_str(), ZIP_FL_ENC_UTF_8) >= 0, "folder " + name);
            continue;
        }
        // The file is read when the archive is written, never held here.
        zip_source_t* source = zip_source_file(zip.get(), (fs::path(folder) / relative).c_str(), 0, -1);
        zip.Check(source != nullptr, "source " + name);
        if (zip_file_add(zip.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip.Check(false, "add " + name);
        }
    }
    zip.Close();
}

int PatchBytes(const std::string& path, const std::string& from, const std::string& to) {
    // Equal lengths keep the offsets stored in an archive valid. An empty from would match at
    // every position and never move the search on.
    if (from.size() != to.size() || from.empty())
        throw std::runtime_error("PatchBytes needs two strings of one length");
    std::string bytes = ReadFile(path);
    int count = 0;
    // The search resumes after the replaced bytes, so matches do not overlap: "aa" in "aaaaa"
    // counts twice.
    for (std::size_t at = bytes.find(from); at != std::string::npos;
         at = bytes.find(from, at + from.size())) {
        bytes.replace(at, from.size(), to);
        ++count;
    }
    WriteFile(path, bytes);
    return count;
}

namespace {

// Reads a little-endian number, highest byte first: the bytes 50 4B give 0x4B, then 0x4B50. The
// cast to unsigned char keeps a byte from 0x80 up from spreading its sign over the upper bits.
std::uint32_t Get(const std::string& bytes, std::size_t at, int width) {
    if (at + static_cast<std::size_t>(width) > bytes.size())
        throw std::runtime_error("zip header out of range");
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The reverse of Get. Bits above the width are dropped: 0x12345 in two bytes is stored as 45 23.
void Put(std::string& bytes, std::size_t at, int width, std::uint32_t value) {
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

} // namespace

void SetZipField(const std::string& zipPath, const std::string& entryName, ZipField field,
                 std::uint32_t value) {
    std::string bytes = ReadFile(zipPath);
    // The last match is taken, since entry data earlier in the file may hold the same four bytes.
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos)
        throw std::runtime_error(zipPath + ": no end of central directory");
    const std::uint32_t entries = Get(bytes, end + 10, 2);
    std::size_t at = Get(bytes, end + 16, 4);
    // Offsets in the central and the local header, and the width.
    std::size_t central = 0, local = 0;
    int width = 4;
    switch (field) {
    case ZipField::kMethod:
        central = 10, local = 8, width = 2;
        break;
    case ZipField::kCrc:
        central = 16, local = 14;
        break;
    case ZipField::kPackedSize:
        central = 20, local = 18;
        break;
    case ZipField::kSize:
        central = 24, local = 22;
        break;
    case ZipField::kFlags: // general purpose bits: 0x0800 marks the name as UTF-8
        central = 8, local = 6, width = 2;
        break;
    }
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (Get(bytes, at, 4) != 0x02014b50)
            throw std::runtime_error(zipPath + ": broken central directory");
        const std::uint32_t nameLength = Get(bytes, at + 28, 2);
        // A record is 46 fixed bytes, then the name, extra field and comment: for "a.txt" with the
        // other two empty, the next record is at + 51.
        const std::size_t next = at + 46 + nameLength + Get(bytes, at + 30, 2) + Get(bytes, at + 32, 2);
        if (bytes.compare(at + 46, nameLength, entryName) == 0 && nameLength == entryName.size()) {
            Put(bytes, at + central, width, value);
            // The central record keeps the local header's position at offset 42. Both copies get
            // the value, so a reader sees it whichever header it uses; the entry's data stays as
            // it was.
            Put(bytes, Get(bytes, at + 42, 4) + local, width, value);
            WriteFile(zipPath, bytes);
            return;
        }
        at = next;
    }
    throw std::runtime_error(zipPath + ": no entry " + entryName);
}

} // namespace testsupport
