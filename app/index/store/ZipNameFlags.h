#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <zip.h>

namespace javadoc {

// An archive whose central directory marks a name as UTF-8 (general purpose flag bit 11) that is
// not UTF-8 is refused whole by libzip ("Zip archive inconsistent"). These helpers let the other
// entries be read: the flag is cleared, in the bytes libzip is given, for each such entry, and the
// entries are named so that they can be left out.
struct FalseUtf8Names {
    std::vector<std::pair<std::uint64_t, unsigned char>> patches; // file offset → byte libzip reads there
    std::vector<std::uint64_t> entries;                           // their places in the central directory
    std::vector<std::string> names;                               // their names as stored
};

// Reads the central directory of the zip archive open at fd (size bytes): the entries marked UTF-8
// whose name or comment is not valid UTF-8. Nothing when the directory cannot be found.
FalseUtf8Names FindFalseUtf8Names(int fd, std::uint64_t size);

// A libzip source reading the file at fd with the patches applied. Takes the descriptor: it is
// closed when the source is freed, or here when no source can be made (null, with error set).
zip_source_t* PatchedFileSource(int fd, std::uint64_t size,
                                std::vector<std::pair<std::uint64_t, unsigned char>> patches,
                                zip_error_t* error);

// True for bytes that are valid UTF-8: no overlong form, no surrogate, nothing above U+10FFFF.
bool ValidUtf8(std::string_view bytes);

} // namespace javadoc
