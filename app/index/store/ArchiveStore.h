#pragma once

#include "app/index/store/FileStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace javadoc {

// Limits against zip bombs. A Javadoc tree's biggest files are its index pages and search indexes
// (the JDK 17 API's largest is 6 MB), so each limit leaves wide room above any real reference.
struct ArchiveLimits {
    // ReadAll and ReadRange hold the bytes in memory: an entry declaring more is refused.
    static constexpr std::uint64_t kMaxReadAll = std::uint64_t(256) << 20;
    // A streamed entry is never held whole, but inflating it ties up a thread: an entry declaring
    // more is refused when it is opened.
    static constexpr std::uint64_t kMaxEntry = std::uint64_t(1) << 30;
    // Real pages pack 5 to 30 to 1 (the JDK 17 API's best is 27); an entry over kRatioFloor that
    // declares more than kMaxRatio times its packed size is a run of one byte (a bomb) or a lie,
    // and is refused when it is opened.
    static constexpr std::uint64_t kMaxRatio = 100;
    static constexpr std::uint64_t kRatioFloor = std::uint64_t(16) << 20;
};

// The entries of a zip archive, read in place through libzip; see OpenArchiveStore.
//
// The archive's names are indexed once, when it is opened; lookups then need no lock. libzip's
// archive handle is not thread-safe, so every call into it holds the archive's mutex, one block
// (kBlock bytes of output) at a time: readers on several threads take turns block by block, and
// one big stream never holds the others up for longer than a block takes to inflate. An entry read
// whole is taken packed, kBlock bytes at a time, and inflated outside the lock.
//
// Opening costs libzip's reading of the central directory, where it turns each entry's DOS time into
// a time_t with mktime(): while TZ is unset, glibc looks at /etc/localtime again on every call, which
// triples the time for the 10,283 entries of the JDK API. A program that opens archives sets TZ
// (":/etc/localtime" when unset) once at start, before any thread runs.
class ArchiveStore : public FileStore {
public:
    // Output bytes inflated under one hold of the lock.
    static constexpr std::size_t kBlock = 64 * 1024;

    explicit ArchiveStore(const std::string& path);
    ~ArchiveStore() override;

    bool Exists(const std::string& path) const override;
    bool FolderExists(const std::string& path) const override;
    std::string ReadAll(const std::string& path) const override;
    std::string ReadRange(const std::string& path, std::uint64_t offset, std::size_t size) const override;
    std::unique_ptr<FileReader> Open(const std::string& path) const override;
    std::vector<std::string> List(const std::string& folder) const override;
    std::string Describe(const std::string& path) const override;
    const std::string& Location() const override { return location_; }
    bool IsArchive() const override { return true; }
    std::string Problems() const override { return problems_; }

    // The number of files (folders not counted) that can be read.
    std::size_t FileCount() const { return fileCount_; }

    struct Archive;
    // A file (index into the archive, sizes, method) or a folder ("a/b/"). Its path is pathSize
    // bytes of a name libzip holds (a folder's is the start of a name below it, or its own entry's),
    // valid while the archive is open: no string of its own for each of the 10,283 entries of the
    // JDK's API.
    struct Node {
        const char* path = nullptr;
        std::size_t pathSize = 0;
        std::uint64_t index = 0;
        std::uint64_t size = 0;
        std::uint64_t packedSize = 0;
        std::int32_t method = 0;
        // The checksum the central directory gives, when it gives one.
        std::uint32_t crc = 0;
        bool crcKnown = false;
        bool folder = false;
    };

private:
    static std::string_view PathOf(const Node& node) { return {node.path, node.pathSize}; }
    // The first node whose path is not before path.
    std::vector<Node>::const_iterator LowerBound(std::string_view path) const;
    const Node* FindFile(const std::string& path) const;
    std::unique_ptr<FileReader> OpenNode(const Node& node, const std::string& path) const;

    std::string location_;
    std::string fullPath_;
    std::string problems_;
    std::shared_ptr<Archive> archive_;
    // Files and folders ("a/b/") sorted by path.
    std::vector<Node> nodes_;
    std::size_t fileCount_ = 0;
};

} // namespace javadoc
