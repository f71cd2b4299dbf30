/*
 * Works out which files the program uses from the executable's path and the user's folders.
 * CurrentSettingsEnvironment gathers the folders, keeping absolute paths only, and the choosing
 * functions work from that struct instead of reading the environment themselves. They return names
 * without making the folders; MakeSettingsFolder does that and has to run before a file is written
 * there.
 */
#include "SettingsLocation.h"

#include "platform/Files.h"
#include "settings/ExIniFiles.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// getenv gives null for an unset variable, which counts like an empty or relative one.
std::string AbsoluteOrEmpty(const char* value) {
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string AccountHome() {
    // sysconf gives -1 when it knows no limit; the fixed size is then the first try.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means the buffer is too small, so it doubles and the call is repeated; another
    // failure leaves found null and the result empty.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found ? AbsoluteOrEmpty(found->pw_dir) : std::string();
}

std::string FolderOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

// The folder must not be empty, since back() needs a character; the callers test that first.
std::string WithSlash(std::string folder) {
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

SettingsEnvironment CurrentSettingsEnvironment() {
    SettingsEnvironment env;
    env.configHome = AbsoluteOrEmpty(std::getenv("XDG_CONFIG_HOME"));
    env.cacheHome = AbsoluteOrEmpty(std::getenv("XDG_CACHE_HOME"));
    env.home = AbsoluteOrEmpty(std::getenv("HOME"));
    env.dataHome = AbsoluteOrEmpty(std::getenv("XDG_DATA_HOME"));
    if (env.home.empty())
        env.home = AccountHome();
    return env;
}

SettingsLocation ChooseSettingsLocation(const std::string& executablePath, const SettingsEnvironment& env) {
    const std::string beside = IniFileNameFor(executablePath);
    // A file that is there stays in use, also a read-only one: it may be a setting made on purpose.
    if (platform::FileExists(beside))
        return {beside, false};
    // /usr belongs to the package manager and is shared read-only; even root makes no file there.
    const bool installed = executablePath.compare(0, 5, "/usr/") == 0;
    if (!installed && platform::FolderTakesNewFiles(FolderOf(beside)))
        return {beside, false};
    std::string folder;
    if (!env.configHome.empty())
        folder = WithSlash(env.configHome);
    else if (!env.home.empty())
        folder = WithSlash(env.home) + ".config/";
    else
        return {beside, false};
    // True makes TMemIniFileEx::Flush create the folders before writing.
    return {folder + "lanterra/lanterra.ini", true};
}

std::string ShelfCacheFile(const SettingsEnvironment& env) {
    if (!env.cacheHome.empty())
        return WithSlash(env.cacheHome) + "lanterra/shelf.sqlite";
    if (!env.home.empty())
        return WithSlash(env.home) + ".cache/lanterra/shelf.sqlite";
    return std::string();
}

std::string BookmarksFile(const SettingsEnvironment& env) {
    if (!env.dataHome.empty())
        return WithSlash(env.dataHome) + "lanterra/bookmarks.txt";
    if (!env.home.empty())
        return WithSlash(env.home) + ".local/share/lanterra/bookmarks.txt";
    return std::string();
}

void MakeSettingsFolder(const std::string& fileName) {
    const std::string folder = FolderOf(fileName);
    // Starting at 1 skips the root slash. For "/home/u/.config/x.ini" the parts are "/home",
    // "/home/u" and "/home/u/.config", the last one when find gives npos.
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        // EEXIST is the usual answer for the upper folders, which keep the mode they have.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw platform::FileError(fileName, "write", errno);
        if (end == std::string::npos)
            break;
    }
}
