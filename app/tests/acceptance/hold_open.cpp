// Preloaded into the program to stand in for a slow disk: an open() by the window's thread (the
// process's first) of a file whose path ends with $HOLD_OPEN_SUFFIX waits until the test lets it
// go; the program's workers read on, so that one release always lets the window go on. While it waits the file $HOLD_OPEN_DIR/held
// exists; the test creates $HOLD_OPEN_DIR/release to let the open go on (after 30 s it goes on
// by itself, so a failing test cannot hang the program).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

bool Matches(const char* path) {
    const char* suffix = std::getenv("HOLD_OPEN_SUFFIX");
    if (!path || !suffix || !*suffix)
        return false;
    const std::size_t length = std::strlen(path), suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(path + length - suffixLength, suffix) == 0;
}

void Hold(const char* path) {
    const char* dir = std::getenv("HOLD_OPEN_DIR");
    if (!dir || !Matches(path) || gettid() != getpid())
        return;
    const std::string held = std::string(dir) + "/held", release = std::string(dir) + "/release";
    if (FILE* mark = std::fopen(held.c_str(), "w"))
        std::fclose(mark);
    const timespec tick{0, 20 * 1000 * 1000};
    for (int i = 0; i < 1500 && access(release.c_str(), F_OK) != 0; ++i)
        nanosleep(&tick, nullptr);
    unlink(release.c_str());
    unlink(held.c_str());
}

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    Hold(path);
    return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    Hold(path);
    return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    Hold(path);
    return Next<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    Hold(path);
    return Next<int (*)(int, const char*, int, ...)>("openat64")(dirfd, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
    Hold(path);
    return Next<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    Hold(path);
    return Next<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}

} // extern "C"
