#pragma once

#include <cstdlib>
#include <string>

// A real, big reference for the benchmarks: the JDK 17 API as Debian's openjdk-17-doc installs it,
// or the manual folder named by LANTERRA_JDK_API. Ends with "/".
inline std::string JdkManual() {
    const char* folder = std::getenv("LANTERRA_JDK_API");
    std::string manual = folder ? folder : "/usr/share/doc/openjdk-17-jre-headless/";
    if (!manual.empty() && manual.back() != '/')
        manual += '/';
    return manual;
}
