#include "app/index/store/ArchiveStore.h"

#include "app/index/store/ZipNameFlags.h"
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <libdeflate.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace javadoc {

struct ArchiveStore::Archive {
    std::mutex mutex;
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip)
            zip_discard(zip);
    }
};

namespace {

using Node = ArchiveStore::Node;
using Limits = ArchiveLimits;

std::string ErrorText(zip_error_t* error) {
    return zip_error_strerror(error);
}

std::string ErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// A name that stands for one path inside the archive and nothing else: relative, "/" between its
// steps, no empty, "." or ".." step, no backslash (a separator elsewhere) and no NUL. A folder
// entry's name ends with "/". And valid UTF-8: libzip gives every name as UTF-8 (it converts the
// others), so one that is not was marked UTF-8 falsely, in a way libzip lets through (an overlong
// form, a surrogate).
// The bytes of a word equal to byte, as the high bit of each (exact: no carry crosses a byte).
std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t x = word ^ (0x0101010101010101u * byte);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

bool UsableName(std::string_view name) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");
    const auto badStep = [](std::string_view step) { return step.empty() || step == "." || step == ".."; };
    if (name.empty() || name.front() == '/')
        return false;
    // Eight bytes at a time, the UTF-8 check only for a name that is not ASCII: searching each name
    // once per character and step and again for UTF-8 took 1 ms of the 9.2 ms the JDK jar's
    // opening took, a byte loop 0.5 ms, this 0.1 ms.
    std::size_t start = 0, i = 0;
    std::uint64_t bits = 0;
    for (; name.size() - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + i, sizeof word);
        bits |= word;
        if (BytesEqual(word, '\\') | BytesEqual(word, '\0'))
            return false;
        for (std::uint64_t slashes = BytesEqual(word, '/'); slashes != 0; slashes &= slashes - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(slashes) >> 3);
            if (badStep(name.substr(start, at - start)))
                return false;
            start = at + 1;
        }
    }
    for (; i < name.size(); ++i) {
        const char c = name[i];
        bits |= static_cast<unsigned char>(c);
        if (c == '\\' || c == '\0')
            return false;
        if (c == '/') {
            if (badStep(name.substr(start, i - start)))
                return false;
            start = i + 1;
        }
    }
    if (start != name.size() && badStep(name.substr(start)))
        return false;
    return (bits & 0x8080808080808080u) == 0 || ValidUtf8(name);
}

// What was left out, for the status bar: per reason, how many and a few of the names.
class LeftOut {
public:
    enum Reason { kBadName, kDuplicate, kEncrypted, kMethod, kUnreadable, kReasons };

    void Add(Reason reason, std::string_view name) {
        Kind& kind = kinds_[reason];
        if (kind.examples.size() < 2)
            kind.examples.push_back(Shown(name));
        ++kind.count;
    }

    std::string Text(const std::string& archive) const {
        static const char* const kLabels[kReasons] = {"名前が不正", "名前の重複", "暗号化",
                                                      "未対応の圧縮方式", "読めない項目"};
        std::size_t total = 0;
        std::string reasons;
        for (int r = 0; r < kReasons; ++r) {
            const Kind& kind = kinds_[r];
            if (kind.count == 0)
                continue;
            total += kind.count;
            if (!reasons.empty())
                reasons += "、";
            reasons += std::string(kLabels[r]) + " " + std::to_string(kind.count) + " 件";
            for (const std::string& example : kind.examples)
                reasons += "「" + example + "」";
            if (kind.count > kind.examples.size())
                reasons += "など";
        }
        if (total == 0)
            return {};
        const std::size_t slash = archive.find_last_of('/');
        const std::string file = slash == std::string::npos ? archive : archive.substr(slash + 1);
        return file + ": " + std::to_string(total) + " 件の項目を読みませんでした (" + reasons + ")";
    }

private:
    struct Kind {
        std::size_t count = 0;
        std::vector<std::string> examples;
    };

    // A name as one short line: control characters as "?", long names cut at a character's start.
    static std::string Shown(std::string_view name) {
        constexpr std::size_t kMax = 40;
        std::string shown;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            if (shown.size() >= kMax && (c & 0xC0) != 0x80) {
                shown += "…";
                break;
            }
            shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
        }
        return shown;
    }

    Kind kinds_[kReasons];
};

std::string Bytes(std::uint64_t count) {
    return std::to_string(count) + " bytes";
}

// Why an entry may not be unpacked at all, or "".
std::string RefusedEntry(const Node& node) {
    if (node.size > Limits::kMaxEntry)
        return "The entry would unpack to " + Bytes(node.size) + ", more than the " +
               Bytes(Limits::kMaxEntry) + " allowed";
    if (node.method != ZIP_CM_STORE && node.size > Limits::kRatioFloor &&
        node.size / Limits::kMaxRatio > node.packedSize)
        return "The entry would unpack to " + Bytes(node.size) + " from " + Bytes(node.packedSize) +
               ", more than " + std::to_string(Limits::kMaxRatio) + " times its packed size (a zip bomb)";
    return {};
}

// A deflated entry's packed bytes, read through libzip a block at a time under the archive's lock,
// inflated by libdeflate and checked against the entry's declared size and checksum; false, with
// bytes as they were, when anything is amiss (the stream then tells what). libdeflate inflates the
// whole at once, in 0.92 ms for the JDK's allclasses-index.html (1.9 MB) where zlib, block by block
// through libzip, takes 2.4 ms and its checksum 0.54 ms more (0.15 ms here).
bool ReadWhole(ArchiveStore::Archive& archive, const Node& node, std::string& bytes) {
    // A deflate stream is never much longer than its data: a longer one is a lie the stream tells.
    if (node.method != ZIP_CM_DEFLATE || !node.crcKnown || node.size > Limits::kMaxReadAll ||
        node.packedSize > node.size + node.size / 8 + 1024)
        return false;
    std::string packed(static_cast<std::size_t>(node.packedSize), '\0');
    {
        zip_file_t* file;
        {
            std::lock_guard<std::mutex> lock(archive.mutex);
            file = zip_fopen_index(archive.zip, node.index, ZIP_FL_COMPRESSED);
            if (!file) {
                zip_error_clear(archive.zip);
                return false;
            }
        }
        std::size_t done = 0;
        while (done < packed.size()) {
            std::lock_guard<std::mutex> lock(archive.mutex);
            const zip_int64_t got =
                zip_fread(file, packed.data() + done, std::min(packed.size() - done, ArchiveStore::kBlock));
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        std::lock_guard<std::mutex> lock(archive.mutex);
        zip_fclose(file);
        if (done < packed.size())
            return false;
    }
    const std::size_t start = bytes.size(), size = static_cast<std::size_t>(node.size);
    bytes.resize(start + size);
    char* const out = bytes.data() + start;
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    // No room for more than the declared size, and success only when it is filled.
    const bool read = inflater &&
                      libdeflate_deflate_decompress(inflater, packed.data(), packed.size(), out, size,
                                                    nullptr) == LIBDEFLATE_SUCCESS &&
                      libdeflate_crc32(0, out, size) == node.crc;
    libdeflate_free_decompressor(inflater);
    if (!read)
        bytes.resize(start);
    return read;
}

// One entry streamed through libzip, a block at a time under the archive's lock.
class ArchiveReader : public FileReader {
public:
    ArchiveReader(std::shared_ptr<ArchiveStore::Archive> archive, zip_file_t* file, std::string name,
                  const Node& node)
        : archive_(std::move(archive)), file_(file), name_(std::move(name)), node_(node), size_(node.size) {}

    ~ArchiveReader() override {
        std::lock_guard<std::mutex> lock(archive_->mutex);
        zip_fclose(file_);
    }

    std::uint64_t Size() const override { return size_; }

    std::size_t Read(char* data, std::size_t size) override {
        if (!error_.empty())
            throw platform::FileError(name_, "read", error_);
        if (ended_ || size == 0)
            return 0;
        // One byte more than is left, so that an entry longer than it declares shows itself.
        const std::uint64_t left = size_ - done_;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>({size, ArchiveStore::kBlock, left + 1}));
        zip_int64_t got;
        {
            std::lock_guard<std::mutex> lock(archive_->mutex);
            got = zip_fread(file_, data, want);
            if (got < 0)
                error_ = ErrorText(zip_file_get_error(file_));
        }
        if (got < 0)
            throw platform::FileError(name_, "read", error_);
        done_ += static_cast<std::uint64_t>(got);
        if (done_ > size_)
            Fail("The entry holds more data than the " + Bytes(size_) + " it declares");
        if (got == 0) {
            if (done_ < size_)
                Fail("The entry's data ends after " + Bytes(done_) + " of the " + Bytes(size_) +
                     " it declares");
            ended_ = true;
        }
        return static_cast<std::size_t>(got);
    }

    void ReadRest(std::string& bytes, std::size_t limit) override {
        if (!ReadWholeAtStart(bytes, limit))
            FileReader::ReadRest(bytes, limit);
    }

    // Reads the whole entry at once when nothing has been read yet and it fits in limit bytes:
    // false, having read nothing, when it does not or its data is not what the entry declares.
    bool ReadWholeAtStart(std::string& bytes, std::uint64_t limit) {
        if (done_ != 0 || ended_ || !error_.empty() || size_ >= limit || !ReadWhole(*archive_, node_, bytes))
            return false;
        done_ = size_;
        ended_ = true;
        return true;
    }

    // Moves to offset: a stored entry seeks, a packed one is unpacked up to it.
    void Skip(std::uint64_t offset, bool stored) {
        if (offset == 0)
            return;
        if (stored) {
            std::lock_guard<std::mutex> lock(archive_->mutex);
            if (zip_fseek(file_, static_cast<zip_int64_t>(offset), SEEK_SET) != 0) {
                error_ = ErrorText(zip_file_get_error(file_));
                throw platform::FileError(name_, "read", error_);
            }
            done_ = offset;
            return;
        }
        std::string scratch(ArchiveStore::kBlock, '\0');
        while (done_ < offset) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), offset - done_));
            if (Read(scratch.data(), want) == 0)
                return;
        }
    }

private:
    [[noreturn]] void Fail(const std::string& reason) {
        error_ = reason;
        throw platform::FileError(name_, "read", error_);
    }

    std::shared_ptr<ArchiveStore::Archive> archive_;
    zip_file_t* file_;
    std::string name_;
    Node node_;
    std::uint64_t size_;
    std::uint64_t done_ = 0;
    bool ended_ = false;
    std::string error_;
};

// A folder path ("a/b/"), or "" for the top.
std::string FolderKey(const std::string& path) {
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

} // namespace

ArchiveStore::ArchiveStore(const std::string& path)
    : location_(path), fullPath_(platform::FullPath(path)), archive_(std::make_shared<Archive>()) {
    // Non-blocking, so that a FIFO named like an archive is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw platform::FileError(path, "open", errno);
    struct stat st {};
    const int statError = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (statError != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        ::close(fd);
        if (statError != 0)
            throw platform::FileError(path, "open", statError);
        if (S_ISDIR(st.st_mode))
            throw platform::FileError(path, "open", EISDIR);
        throw platform::FileError(path, "open",
                                  S_ISREG(st.st_mode) ? ErrorText(ZIP_ER_NOZIP) : "Not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // libzip's stdio source: plain reads, never a mapping that a truncated file would turn into a crash.
    FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        throw platform::FileError(path, "open", error);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
    if (!source) {
        std::fclose(stream);
        const std::string reason = ErrorText(&error);
        zip_error_fini(&error);
        throw platform::FileError(path, "open", reason);
    }
    archive_->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    FalseUtf8Names falseNames;
    if (!archive_->zip && zip_error_code_zip(&error) == ZIP_ER_INCONS) {
        // Perhaps only some names marked UTF-8 are not: read the archive with their marks cleared,
        // and leave those entries out.
        zip_source_free(source);
        source = nullptr;
        const int again = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (again >= 0) {
            falseNames = FindFalseUtf8Names(again, static_cast<std::uint64_t>(st.st_size));
            if (falseNames.patches.empty()) {
                ::close(again);
            } else {
                zip_error_t retryError;
                zip_error_init(&retryError);
                source = PatchedFileSource(again, static_cast<std::uint64_t>(st.st_size),
                                           falseNames.patches, &retryError);
                if (source) {
                    archive_->zip = zip_open_from_source(source, ZIP_RDONLY, &retryError);
                    if (!archive_->zip) {
                        zip_source_free(source);
                        source = nullptr;
                    }
                }
                zip_error_fini(&retryError);
            }
        }
    }
    if (!archive_->zip) {
        if (source)
            zip_source_free(source);
        const std::string reason = ErrorText(&error);
        zip_error_fini(&error);
        throw platform::FileError(path, "open", reason);
    }
    zip_error_fini(&error);

    LeftOut problems;
    for (const std::string& name : falseNames.names)
        problems.Add(LeftOut::kBadName, name);
    zip_t* zip = archive_->zip;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    nodes_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    std::vector<Node> folderEntries;
    for (zip_int64_t i = 0; i < count; ++i) {
        if (std::binary_search(falseNames.entries.begin(), falseNames.entries.end(),
                               static_cast<std::uint64_t>(i)))
            continue;
        zip_stat_t entry;
        zip_stat_init(&entry);
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &entry) != 0 ||
            !(entry.valid & ZIP_STAT_NAME)) {
            problems.Add(LeftOut::kUnreadable, "#" + std::to_string(i));
            continue;
        }
        // The name is zip_get_name's, which stays valid until the archive is closed: the nodes keep it.
        const std::string_view name = entry.name;
        if (!UsableName(name)) {
            problems.Add(LeftOut::kBadName, name);
            continue;
        }
        if (name.back() == '/') {
            Node node;
            node.path = name.data();
            node.pathSize = name.size();
            node.folder = true;
            folderEntries.push_back(node);
            continue;
        }
        if ((entry.valid & ZIP_STAT_ENCRYPTION_METHOD) && entry.encryption_method != ZIP_EM_NONE) {
            problems.Add(LeftOut::kEncrypted, name);
            continue;
        }
        if (!(entry.valid & ZIP_STAT_COMP_METHOD) ||
            !zip_compression_method_supported(entry.comp_method, 0)) {
            problems.Add(LeftOut::kMethod, name);
            continue;
        }
        if (!(entry.valid & ZIP_STAT_SIZE) || !(entry.valid & ZIP_STAT_COMP_SIZE)) {
            problems.Add(LeftOut::kUnreadable, name);
            continue;
        }
        Node node;
        node.path = name.data();
        node.pathSize = name.size();
        node.index = static_cast<std::uint64_t>(i);
        node.size = entry.size;
        node.packedSize = entry.comp_size;
        node.method = entry.comp_method;
        node.crc = entry.crc;
        node.crcKnown = (entry.valid & ZIP_STAT_CRC) != 0;
        nodes_.push_back(node);
    }

    // The first of equal names wins: sorted by name, then by place in the archive. An archive
    // written in name order (as most are) is seen to be so in one pass.
    const auto nameThenPlace = [](const Node& a, const Node& b) {
        const int order = PathOf(a).compare(PathOf(b));
        return order < 0 || (order == 0 && a.index < b.index);
    };
    if (!std::is_sorted(nodes_.begin(), nodes_.end(), nameThenPlace))
        std::sort(nodes_.begin(), nodes_.end(), nameThenPlace);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (kept > 0 && PathOf(nodes_[kept - 1]) == PathOf(nodes_[i])) {
            problems.Add(LeftOut::kDuplicate, PathOf(nodes_[i]));
            continue;
        }
        nodes_[kept++] = nodes_[i];
    }
    nodes_.resize(kept);
    fileCount_ = nodes_.size();

    // Folders: those named by entries and every one a name passes through (a jar often names none).
    // A folder's path is the start of the names below it, so it is kept as that start of the
    // first. The files being sorted, those below a folder follow one another: the folders a file
    // passes through that the file before it did not are new, and come in order.
    const auto pathLess = [](const Node& a, const Node& b) { return PathOf(a) < PathOf(b); };
    std::vector<Node> folders;
    std::string_view previous;
    std::size_t previousParent = 0;
    for (const Node& file : nodes_) {
        const std::string_view path = PathOf(file);
        const void* slash = ::memrchr(path.data(), '/', path.size());
        const std::size_t parent = slash ? static_cast<const char*>(slash) - path.data() + 1 : 0;
        // Most files lie in the folder of the file before them.
        if (parent == previousParent && previous.compare(0, parent, path.substr(0, parent)) == 0) {
            previous = path;
            continue;
        }
        std::size_t shared = 0;
        const std::size_t most = std::min(parent, previousParent);
        while (shared < most && path[shared] == previous[shared])
            ++shared;
        for (std::size_t at = path.find('/', shared); at < parent; at = path.find('/', at + 1)) {
            Node folder;
            folder.path = file.path;
            folder.pathSize = at + 1;
            folder.folder = true;
            folders.push_back(folder);
        }
        previous = path;
        previousParent = parent;
    }
    if (!folderEntries.empty()) {
        // Each folder entry and the folders above it.
        std::vector<Node> named;
        for (const Node& entry : folderEntries)
            for (std::size_t end = entry.pathSize; end > 0; end = PathOf(entry).rfind('/', end - 2) + 1) {
                Node folder = entry;
                folder.pathSize = end;
                named.push_back(folder);
                if (end < 2)
                    break;
            }
        std::sort(named.begin(), named.end(), pathLess);
        std::vector<Node> all;
        all.reserve(folders.size() + named.size());
        std::merge(folders.begin(), folders.end(), named.begin(), named.end(), std::back_inserter(all),
                   pathLess);
        all.erase(std::unique(all.begin(), all.end(),
                              [](const Node& a, const Node& b) { return PathOf(a) == PathOf(b); }),
                  all.end());
        folders = std::move(all);
    }
    const std::size_t files = nodes_.size();
    nodes_.insert(nodes_.end(), folders.begin(), folders.end());
    std::inplace_merge(nodes_.begin(), nodes_.begin() + static_cast<std::ptrdiff_t>(files), nodes_.end(),
                       pathLess);

    problems_ = problems.Text(fullPath_);
}

ArchiveStore::~ArchiveStore() = default;

std::vector<ArchiveStore::Node>::const_iterator ArchiveStore::LowerBound(std::string_view path) const {
    return std::lower_bound(nodes_.begin(), nodes_.end(), path,
                            [](const Node& node, std::string_view key) { return PathOf(node) < key; });
}

const ArchiveStore::Node* ArchiveStore::FindFile(const std::string& path) const {
    const auto found = LowerBound(path);
    if (found == nodes_.end() || PathOf(*found) != path || found->folder)
        return nullptr;
    return &*found;
}

bool ArchiveStore::Exists(const std::string& path) const {
    return FindFile(path) != nullptr;
}

bool ArchiveStore::FolderExists(const std::string& path) const {
    if (path.empty())
        return true;
    const std::string key = FolderKey(path);
    const auto found = LowerBound(key);
    return found != nodes_.end() && PathOf(*found) == key;
}

std::unique_ptr<FileReader> ArchiveStore::OpenNode(const Node& node, const std::string& path) const {
    const std::string refused = RefusedEntry(node);
    if (!refused.empty())
        throw platform::FileError(Describe(path), "open", refused);
    zip_file_t* file;
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(archive_->mutex);
        file = zip_fopen_index(archive_->zip, node.index, 0);
        if (!file) {
            reason = ErrorText(zip_get_error(archive_->zip));
            zip_error_clear(archive_->zip);
        }
    }
    if (!file)
        throw platform::FileError(Describe(path), "open", reason);
    return std::make_unique<ArchiveReader>(archive_, file, Describe(path), node);
}

std::unique_ptr<FileReader> ArchiveStore::Open(const std::string& path) const {
    const Node* node = FindFile(path);
    return node ? OpenNode(*node, path) : nullptr;
}

std::string ArchiveStore::ReadAll(const std::string& path) const {
    const Node* node = FindFile(path);
    if (!node)
        throw platform::FileError(Describe(path), "open", ENOENT);
    if (node->size > Limits::kMaxReadAll)
        throw platform::FileError(Describe(path), "read",
                                  "The entry would unpack to " + Bytes(node->size) + ", more than the " +
                                      Bytes(Limits::kMaxReadAll) + " that may be read at once");
    const std::unique_ptr<FileReader> reader = OpenNode(*node, path);
    std::string whole;
    if (static_cast<ArchiveReader&>(*reader).ReadWholeAtStart(whole, node->size + 1))
        return whole;
    // Grown as the data comes rather than sized by the declaration, which may be a lie.
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(node->size, std::uint64_t(1) << 24)),
                      '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() >= node->size) {
                // The end, where the reader checks the checksum and that nothing follows.
                char tail;
                reader->Read(&tail, 1);
                break;
            }
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(node->size, bytes.size() * 2)));
        }
        const std::size_t got = reader->Read(bytes.data() + done, bytes.size() - done);
        if (got == 0)
            break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

std::string ArchiveStore::ReadRange(const std::string& path, std::uint64_t offset, std::size_t size) const {
    const Node* node = FindFile(path);
    if (!node)
        throw platform::FileError(Describe(path), "open", ENOENT);
    if (offset >= node->size || size == 0)
        return {};
    const std::uint64_t wanted = std::min<std::uint64_t>(size, node->size - offset);
    if (wanted > Limits::kMaxReadAll)
        throw platform::FileError(Describe(path), "read",
                                  "The range holds " + Bytes(wanted) + ", more than the " +
                                      Bytes(Limits::kMaxReadAll) + " that may be read at once");
    std::unique_ptr<FileReader> reader = OpenNode(*node, path);
    static_cast<ArchiveReader&>(*reader).Skip(offset, node->method == ZIP_CM_STORE);
    std::string bytes(static_cast<std::size_t>(wanted), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t got = reader->Read(bytes.data() + done, bytes.size() - done);
        if (got == 0)
            break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

std::vector<std::string> ArchiveStore::List(const std::string& folder) const {
    const std::string prefix = FolderKey(folder);
    std::vector<std::string> names;
    if (!FolderExists(prefix))
        return names;
    auto it = std::upper_bound(nodes_.begin(), nodes_.end(), std::string_view(prefix),
                               [](std::string_view key, const Node& node) { return key < PathOf(node); });
    std::string after;
    while (it != nodes_.end() && PathOf(*it).substr(0, prefix.size()) == prefix) {
        const std::string_view path = PathOf(*it);
        names.emplace_back(path.substr(prefix.size()));
        if (!it->folder) {
            ++it;
            continue;
        }
        // A subfolder comes before everything in it; "a/b0" is the first name after them all.
        after.assign(path);
        after.back() = '/' + 1;
        it = std::lower_bound(it, nodes_.end(), std::string_view(after),
                              [](const Node& node, std::string_view key) { return PathOf(node) < key; });
    }
    return names;
}

std::string ArchiveStore::Describe(const std::string& path) const {
    return fullPath_ + "!/" + path;
}

bool IsArchiveName(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string suffix = path.substr(path.size() - 4);
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return suffix == ".jar" || suffix == ".zip";
}

std::shared_ptr<FileStore> OpenArchiveStore(const std::string& path) {
    return std::make_shared<ArchiveStore>(path);
}

} // namespace javadoc
