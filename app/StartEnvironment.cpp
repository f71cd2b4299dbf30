#include "StartEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

void PrepareEnvironment() {
    // Without TZ the C library looks at /etc/localtime again for every time it converts, and the zip
    // library converts the date of every entry of an archive it opens: 10,000 entries cost 30 ms more.
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    // The browser engine sets this (to "true", for Mesa) when its first page is made, which is after
    // the first archive has begun to load on a worker.
    if (!std::getenv("force_s3tc_enable"))
        setenv("force_s3tc_enable", "true", 1);
}

std::vector<std::string> EnvironmentNames() {
    std::vector<std::string> names;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        names.emplace_back(*entry, equals ? std::size_t(equals - *entry) : std::strlen(*entry));
    }
    return names;
}
