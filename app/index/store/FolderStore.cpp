/*
 * Serves the files of one folder on disk by joining each relative path onto the folder's path and
 * asking the operating system. Open goes further: it resolves the path, refuses one whose real
 * path leaves the folder, and hands the descriptor to a reader that owns it and keeps its own
 * offset. The store holds nothing but the folder's path, which no method changes, so calls on
 * several threads need no lock.
 */
#include "app/index/store/FileStore.h"

#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace javadoc {

namespace {

// The real path of an existing path, or "" when it cannot be resolved.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string result(real);
    std::free(real);
    return result;
}

// The byte after the folder's path must be a slash: for the folder "/a/doc", "/a/doc/x" passes and
// "/a/docs/x" does not, though both start with the same bytes. The folder itself is not inside;
// RealPathInside allows it separately. "/" needs its own case because it already ends with the
// slash.
bool Inside(const std::string& realPath, const std::string& realFolder) {
    if (realFolder == "/")
        return true;
    return realPath.size() > realFolder.size() && realPath.compare(0, realFolder.size(), realFolder) == 0 &&
           realPath[realFolder.size()] == '/';
}

} // namespace

std::string RealPathInside(const std::string& folder, const std::string& path) {
    // realpath fails on an empty string, so an empty folder is resolved as the current directory.
    const std::string realFolder = RealPath(folder.empty() ? "." : folder);
    std::string full = folder;
    if (!full.empty() && full.back() != '/')
        full += '/';
    full += !path.empty() && path[0] == '/' ? path.substr(1) : path;
    const std::string realPath = RealPath(full.empty() ? "." : full);
    // Both sides are resolved before they are compared, so ".." steps and links no longer appear
    // in either and comparing the leading bytes is enough.
    if (realFolder.empty() || realPath.empty() || (realPath != realFolder && !Inside(realPath, realFolder)))
        return {};
    return realPath;
}

namespace {

class FolderReader : public FileReader {
public:
    // Takes over fd: the destructor closes it, which is why copying is forbidden.
    FolderReader(int fd, std::uint64_t size, std::string path, std::uint64_t offset = 0)
        : fd_(fd), size_(size), path_(std::move(path)), offset_(offset) {}
    ~FolderReader() override { ::close(fd_); }
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    std::uint64_t Size() const override { return size_; }
    std::size_t Read(char* data, std::size_t size) override {
        for (;;) {
            // At its own offset: a reader made by ReaderAt shares the open file.
            const ssize_t n = ::pread(fd_, data, size, static_cast<off_t>(offset_));
            if (n >= 0) {
                // Moves on by what was really read, so after a short read the next call goes on at
                // the right byte; at the end n is 0 and the offset stays.
                offset_ += static_cast<std::uint64_t>(n);
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR)
                throw platform::FileError(path_, "read", errno);
        }
    }
    std::unique_ptr<FileReader> ReaderAt(std::uint64_t offset) const override {
        // A duplicate gives the new reader a descriptor of its own to close, so either reader may
        // be destroyed first. The file position the two share does not matter, since pread neither
        // uses nor moves it.
        const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            throw platform::FileError(path_, "open", errno);
        return std::make_unique<FolderReader>(fd, size_, path_, offset);
    }

private:
    int fd_;
    // The size when the file was opened. Read does not stop at it: a file that has grown since is
    // read to its real end.
    std::uint64_t size_;
    std::string path_;
    std::uint64_t offset_;
};

class FolderStore : public FileStore {
public:
    explicit FolderStore(std::string folder) : folder_(std::move(folder)) {}

    bool Exists(const std::string& path) const override { return platform::FileExists(folder_ + path); }
    bool FolderExists(const std::string& path) const override {
        return platform::FolderExists(folder_.empty() && path.empty() ? "." : folder_ + path);
    }
    std::string ReadAll(const std::string& path) const override {
        return platform::ReadFileBytes(folder_ + path);
    }
    std::string ReadRange(const std::string& path, std::uint64_t offset, std::size_t size) const override {
        const std::string full = folder_ + path;
        // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
        const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            throw platform::FileError(full, "open", errno);
        const FolderReader owner(fd, 0, full); // closes the descriptor on every way out
        // The whole size asked for is allocated before anything is read, and cut down afterwards.
        std::string bytes(size, '\0');
        std::size_t got = 0;
        // pread may give less than asked, so it is repeated until the range is full or the file
        // ends. For 20 bytes from offset 90 of a 100-byte file, the first call gives 10, the
        // second 0, and 10 bytes are returned.
        while (got < size) {
            const ssize_t n = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw platform::FileError(full, "read", errno);
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

    std::unique_ptr<FileReader> Open(const std::string& path) const override {
        // Judged by real paths: a link inside the folder that points out of it opens nothing.
        const std::string full = folder_ + path;
        const std::string realPath = RealPathInside(folder_, path);
        if (realPath.empty())
            return nullptr;
        // Without blocking: opening a FIFO would wait for a writer. The descriptor is judged, not
        // the name, so nothing can be swapped in between.
        const int fd = ::open(realPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            // The file can vanish between resolving its path and opening it; that counts as
            // missing, not as an error.
            if (errno == ENOENT || errno == ENOTDIR)
                return nullptr;
            throw platform::FileError(full, "open", errno);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            // A folder gives null, like a missing file; anything else that is not a regular file,
            // such as a FIFO, throws.
            if (S_ISDIR(st.st_mode))
                return nullptr;
            throw platform::FileError(full, "open", "not a regular file");
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // The reader gets the joined path, not the real one, so its errors name the file as the
        // caller asked for it.
        return std::make_unique<FolderReader>(fd, static_cast<std::uint64_t>(st.st_size), full);
    }

    std::vector<std::string> List(const std::string& folder) const override {
        std::vector<std::string> names;
        const std::string full = folder_ + folder;
        DIR* dir = ::opendir(full.empty() ? "." : full.c_str());
        // A folder that cannot be opened for whatever reason lists as empty.
        if (!dir)
            return names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // The entry's type where the system gives it (a link is followed, as by FolderExists):
            // a call per name took most of the listing of a folder of many.
            const bool folder =
                entry->d_type == DT_DIR ||
                ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
                 platform::FolderExists(full + (full.empty() || full.back() == '/' ? "" : "/") + name));
            names.push_back(folder ? name + "/" : name);
        }
        ::closedir(dir);
        // The slash of a folder's name takes part in the order: "a.html" comes before "a/",
        // because "." sorts before "/".
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Describe(const std::string& path) const override {
        return platform::FullPath(folder_ + path);
    }
    const std::string& Location() const override { return folder_; }
    bool IsArchive() const override { return false; }

private:
    std::string folder_;
};

} // namespace

std::shared_ptr<FileStore> OpenFolderStore(const std::string& folder) {
    return std::make_shared<FolderStore>(folder);
}

} // namespace javadoc
