#pragma once

#include <cstdint>
#include <string>

namespace javadoc {

// How much of one index file (a list, an index page, a search index) is read. The JDK's biggest,
// its member search index, is 4.9 MB; anything near the bound is no real reference's, and reading
// more only multiplies memory (the readers keep a few times the bytes they read). A bigger file is
// read up to the bound, and that is noted among the reference's problems.
constexpr std::uint64_t kMaxIndexFile = std::uint64_t(64) << 20;

// The same bound for the scripts and data the page server hands a page (a search index script, its
// zip): the page's own script would hold many times their size in the renderer.
constexpr std::uint64_t kMaxPageScript = kMaxIndexFile;

// "64 MB", "250 MB": a size for a message.
inline std::string Megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (std::uint64_t(1) << 19)) >> 20) + " MB";
}

} // namespace javadoc
