#include "ReplaceFile.h"

#include "Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Link chains longer than this are taken for loops, as the kernel does.
constexpr int MaxLinkHops = 40;

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    // Closes now and reports the system's error number, or 0; a late write error shows up here.
    int Close() {
        int result = 0;
        if (fd_ >= 0 && ::close(fd_) != 0)
            result = errno;
        fd_ = -1;
        return result;
    }

private:
    int fd_ = -1;
};

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Follows a chain of symbolic links to the path it ends at, which need not exist yet. A path that
// cannot be examined is returned as it is: opening it later gives the system's reason.
std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (hops == MaxLinkHops)
            throw FileError(path, "write", ELOOP);
        std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1);
        ssize_t n;
        while ((n = ::readlink(current.c_str(), buffer.data(), buffer.size())) ==
               static_cast<ssize_t>(buffer.size()))
            buffer.resize(buffer.size() * 2);
        if (n < 0)
            throw FileError(path, "write", errno);
        std::string target(buffer.data(), static_cast<size_t>(n));
        current = !target.empty() && target[0] == '/' ? target : Join(DirectoryOf(current), target);
    }
}

// Writes every byte from offset 0 on; the system's error number, or 0.
int WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The whole content from offset 0 on, or false when it cannot be read.
bool ReadAll(int fd, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// A temporary file beside the target, removed again unless it was renamed over the target.
class TemporaryFile {
public:
    // Returns 0 or the system's error number of the last attempt to create one.
    int Create(const std::string& target, mode_t mode) {
        // Leave room for the suffix within the length limit of a file name.
        const std::string stem = Join(DirectoryOf(target), "." + NameOf(target).substr(0, 200) + ".");
        static unsigned counter = 0;
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            path_ = stem + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0) {
                fd_.Reset(fd);
                return 0;
            }
            error = errno;
        }
        path_.clear();
        return error;
    }
    ~TemporaryFile() {
        fd_.Close();
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    int Close() { return fd_.Close(); }
    void Committed() { path_.clear(); }

private:
    std::string path_;
    Descriptor fd_;
};

bool FolderRefusesNewFile(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

void SyncFolder(const std::string& folder) {
    // Makes the rename itself durable; a folder that cannot be synced does not undo the write.
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// The old way, for a folder that takes no new file: overwrite without truncating first, so that a
// write that fails part way can be undone with the old bytes, which need no new space.
void WriteInPlace(const std::string& path, const std::string& target, const std::string& bytes) {
    bool canRestore = true;
    Descriptor fd(::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0 && errno == EACCES) {
        canRestore = false; // writable but not readable
        fd.Reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    }
    if (fd.get() < 0)
        throw FileError(path, "write", errno);

    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw FileError(path, "write", errno);
    if (!S_ISREG(st.st_mode)) {
        // A device or pipe: nothing to truncate, sync or restore.
        if (const int error = WriteAll(fd.get(), bytes))
            throw FileError(path, "write", error);
        if (const int error = fd.Close())
            throw FileError(path, "write", error);
        return;
    }

    std::string old;
    canRestore = canRestore && ReadAll(fd.get(), old);
    int error = WriteAll(fd.get(), bytes);
    if (error == 0 && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    if (error != 0) {
        if (canRestore && WriteAll(fd.get(), old) == 0 &&
            ::ftruncate(fd.get(), static_cast<off_t>(old.size())) == 0)
            ::fsync(fd.get());
        throw FileError(path, "write", error);
    }
    if (const int closeError = fd.Close())
        throw FileError(path, "write", closeError);
}

} // namespace

void ReplaceFileContents(const std::string& path, const std::string& bytes) {
    const std::string target = ResolveLinks(path);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        WriteInPlace(path, target, bytes);
        return;
    }

    // A file its owner made read-only stays so: renaming over it would get round that.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw FileError(path, "write", errno);

    TemporaryFile temp;
    // A new file gets the usual rights less the umask, as a plain create would give it.
    if (const int error = temp.Create(target, exists ? S_IRUSR | S_IWUSR : 0666)) {
        if (FolderRefusesNewFile(error)) {
            WriteInPlace(path, target, bytes);
            return;
        }
        throw FileError(path, "create", error);
    }

    if (exists) {
        // Owner first: changing it clears the set-id bits that fchmod then puts back.
        struct stat now {};
        if (::fstat(temp.fd(), &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
            (void)::fchown(temp.fd(), old.st_uid, old.st_gid); // only root may give a file away
        if (::fchmod(temp.fd(), old.st_mode & 07777) != 0)
            throw FileError(path, "write", errno);
    }
    if (const int error = WriteAll(temp.fd(), bytes))
        throw FileError(path, "write", error);
    if (::fsync(temp.fd()) != 0)
        throw FileError(path, "write", errno);
    if (const int error = temp.Close())
        throw FileError(path, "write", error);
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        throw FileError(path, "write", errno);
    temp.Committed();
    SyncFolder(DirectoryOf(target));
}

} // namespace platform
