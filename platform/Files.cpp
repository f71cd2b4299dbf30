/*
 * Wraps POSIX file and folder calls. The yes-or-no checks and the folder listing turn failures
 * into false or an empty list, while ReadFileBytes throws FileError. FileError makes its path
 * absolute when it is built, so its text still names the right file if the current directory
 * changes later.
 */
#include "Files.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string Message(const std::string& path, const std::string& action, const std::string& reason) {
    return "Cannot " + action + " file \"" + FullPath(path) + "\". " + reason;
}

// Closes the descriptor on every way out of a scope, including a throw; copying is barred because
// two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

FileError::FileError(const std::string& path, const std::string& action, int errorNumber)
    : std::runtime_error(Message(path, action, std::strerror(errorNumber))), path_(FullPath(path)),
      errorNumber_(errorNumber) {}

FileError::FileError(const std::string& path, const std::string& action, const std::string& reason)
    : std::runtime_error(Message(path, action, reason)), path_(FullPath(path)), errorNumber_(0) {}

std::string FullPath(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    std::string cwd(4096, '\0');
    // Grows the buffer from 4096 to 8192 and onwards while the directory name does not fit; on any
    // other failure the path goes back as it came, still relative.
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    // The root directory already ends in a slash: "/" and "a" give "/a", while "/home/u" and "a"
    // give "/home/u/a".
    if (cwd.empty() || cwd.back() != '/')
        cwd += '/';
    return cwd + path;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool FolderTakesNewFiles(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string ReadFileBytes(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileError(path, "open", errno);
    std::string bytes;
    struct stat st {};
    // The size only saves reallocations; the loop goes on until read returns 0, so a file that has
    // grown or reports size 0 still comes in whole.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(path, "read", errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

} // namespace platform
