#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace javadoc {

// A file opened for reading from its start, a block at a time, so that a big file is never held
// whole. Used by one thread at a time.
class FileReader {
public:
    virtual ~FileReader() = default;
    // The file's size as the store knows it before reading.
    virtual std::uint64_t Size() const = 0;
    // Reads up to size bytes into data; 0 at the end. Throws platform::FileError (a read error, an
    // archive entry whose data is broken or whose checksum does not match at its end).
    virtual std::size_t Read(char* data, std::size_t size) = 0;
    // Reads on, appending to bytes, until the end of the file or until limit bytes more have been
    // read, as Read block by block would. Throws as Read. A store may read a file that fits whole
    // at once, faster.
    virtual void ReadRest(std::string& bytes, std::size_t limit) {
        char block[1 << 16];
        for (std::size_t done = 0; done < limit;) {
            const std::size_t got = Read(block, std::min(sizeof block, limit - done));
            if (got == 0)
                break;
            bytes.append(block, got);
            done += got;
        }
    }
    // Another reader of the same file from offset on, which reads apart from this one (on another
    // thread), or null where the file cannot be read from an offset without reading what comes
    // before (an archive's entry).
    virtual std::unique_ptr<FileReader> ReaderAt(std::uint64_t) const { return nullptr; }
};

// Where a reference's files are kept: a folder or an archive. The readers and the page server see
// only this. Paths are relative to the store's top, separated by "/", without a leading "/"; a
// folder's path ends with "/" ("" is the top). Plain bytes, no GUI class.
//
// A store may be used from several threads at once.
class FileStore {
public:
    virtual ~FileStore() = default;
    FileStore() = default;
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // A file that can be read (a regular file; for a folder, links followed).
    virtual bool Exists(const std::string& path) const = 0;
    // A folder ("a/b/" or "a/b"); the top always exists.
    virtual bool FolderExists(const std::string& path) const = 0;
    // The whole file. Throws platform::FileError naming Describe(path) and the reason.
    virtual std::string ReadAll(const std::string& path) const = 0;
    // Up to size bytes from offset (fewer at the end of the file). Throws as ReadAll.
    virtual std::string ReadRange(const std::string& path, std::uint64_t offset, std::size_t size) const = 0;
    // The file opened for reading, or null when it does not exist. For a folder only a regular
    // file whose real path lies inside the folder's real path opens, and opening never waits (a
    // FIFO is refused, not waited on). Throws as ReadAll when the file exists but cannot be opened.
    virtual std::unique_ptr<FileReader> Open(const std::string& path) const = 0;
    // The names in a folder, sorted; names of folders end with "/". Nothing for a missing folder.
    virtual std::vector<std::string> List(const std::string& folder) const = 0;

    // How a path is named to the user: the full file path ("/home/u/api/index.html") or the archive's
    // path with the entry after "!/" ("/home/u/x-javadoc.jar!/index.html").
    virtual std::string Describe(const std::string& path) const = 0;

    // The folder's or archive's own path as it was opened.
    virtual const std::string& Location() const = 0;
    virtual bool IsArchive() const = 0;
    // What could not be taken from the store when it was opened (an archive's entries with unsafe
    // or duplicate names, encrypted entries), for the user; "" when nothing.
    virtual std::string Problems() const { return {}; }
};

// The files of a folder (the path ends with "/", or is "" for none at all).
std::shared_ptr<FileStore> OpenFolderStore(const std::string& folder);

// The real path of a file or folder named by path inside folder ("" and "/…" alike), or "" when it
// does not exist or its real path lies outside the folder's real path (a ".." step or a link out).
std::string RealPathInside(const std::string& folder, const std::string& path);

// True for a path named like an archive that may hold a reference: ".jar" or ".zip", any case.
bool IsArchiveName(const std::string& path);

// The entries of a zip archive (a -javadoc.jar, a JDK documentation zip), read in place: nothing is
// unpacked to disk and the archive is not memory-mapped. Entries with unsafe names (a ".." step, an
// absolute path, a backslash, a NUL), duplicates after the first and entries that cannot be read
// (encrypted, unsupported method) are left out and named in Problems(). An entry that would inflate
// beyond a sane size (a zip bomb) is refused when read. Throws platform::FileError naming the path
// and the reason when the archive cannot be opened or is no zip archive.
std::shared_ptr<FileStore> OpenArchiveStore(const std::string& path);

// The files of a folder (location ends with "/") or an archive, opened when first used: making it
// reads nothing, and the first call that needs the files opens them while the calls of other
// threads wait for it. Location, IsArchive and Describe need no files. Until it opens, each call
// that needs them throws as OpenFolderStore or OpenArchiveStore does.
std::shared_ptr<FileStore> OpenStoreOnFirstUse(const std::string& location);

} // namespace javadoc
