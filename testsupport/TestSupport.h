#pragma once

#include <functional>
#include <string>

namespace testsupport {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, ending with "/".
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Copies a folder tree (files, folders, and links as links).
void CopyTree(const std::string& from, const std::string& to);

// Runs body in a child process as user and group 65534 (nobody), so that permission bits
// apply even when the tests run as root. Returns body's result, or -1 if the child failed.
int RunUnprivileged(const std::function<int()>& body);

// While it lives, the calling thread loses root's right to pass over permission bits
// (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH leave its effective set), so a file with mode 000
// cannot be read even by root. For code that cannot fork, such as a GUI test.
class WithoutFileOverride {
public:
    WithoutFileOverride();
    ~WithoutFileOverride();
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    unsigned effective_[2] = {0, 0};
    bool changed_ = false;
};

// Lets the unprivileged child reach a test folder: every folder on the way gets o+x.
void OpenPathForOthers(const std::string& path);

} // namespace testsupport
