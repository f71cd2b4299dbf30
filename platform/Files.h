#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A file that exists but cannot be opened, read, created or written.
// The text names the file's full path and gives the system's reason.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& path, const std::string& action, int errorNumber);
    // For a reason the system has no number for (a broken archive entry, a refused size).
    FileError(const std::string& path, const std::string& action, const std::string& reason);
    const std::string& path() const { return path_; }
    // 0 when the reason is a text of our own.
    int errorNumber() const { return errorNumber_; }

private:
    std::string path_;
    int errorNumber_;
};

// The absolute form of a path, against the current directory; nothing is resolved or normalised.
std::string FullPath(const std::string& path);

// True for a regular file (links followed); a folder or anything else of that name does not count.
bool FileExists(const std::string& path);

// True for a folder (links followed).
bool FolderExists(const std::string& path);

// The names of a folder's entries ("." and ".." aside), sorted; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// True when this process may create a file in the folder (write and search rights on it, by the
// effective user and capabilities, on a file system mounted writable).
bool FolderTakesNewFiles(const std::string& folder);

// The whole file as bytes. Throws FileError when it cannot be opened or read.
std::string ReadFileBytes(const std::string& path);

} // namespace platform
