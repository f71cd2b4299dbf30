#pragma once

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace filetest {

// Names in a folder, to see that no temporary file is left behind.
inline std::set<std::string> ListFolder(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

inline struct stat StatOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        st.st_ino = 0;
    return st;
}

// Runs body in a forked child and returns its result, or -1 when the child did not end normally.
inline int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Files may grow no larger than limit bytes in this process: a disk that is full beyond that point.
// Writing past it fails with EFBIG instead of killing the process.
inline bool LimitFileSize(rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit rl { limit, limit };
    return ::setrlimit(RLIMIT_FSIZE, &rl) == 0;
}

} // namespace filetest
