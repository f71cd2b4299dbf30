/*
 * Reads the /proc/self/exe link, cuts the buffer to the length returned and gives an empty string
 * on failure.
 */
#include "ExecutablePath.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string ExecutablePath() {
    std::string path(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0)
        return {};
    path.resize(static_cast<size_t>(n));
    return path;
}

} // namespace platform
