#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Zip archives made at test time (nothing binary is kept in the repository), hostile ones included.
namespace testsupport {

struct ZipItem {
    // Written as it stands, "..", "/" and "\" included; a name ending with "/" is a folder entry.
    std::string name;
    std::string bytes;
    // When not 0, the entry is this many zero bytes instead, made as they are packed and never held
    // whole: a zip bomb of hundreds of megabytes costs a moment and no memory.
    std::uint64_t zeros = 0;
    // Kept as they are rather than deflated.
    bool stored = false;
    // A libzip encryption method (ZIP_EM_TRAD_PKWARE, ZIP_EM_AES_256, ...), with the password "secret";
    // 0 for none.
    int encryption = 0;
};

// Writes the items, in order, as a new zip archive. Throws std::runtime_error.
void MakeZip(const std::string& zipPath, const std::vector<ZipItem>& items);

// Zips every file below folder (links followed) as prefix + its path below folder, in name order:
// prefix "" gives a -javadoc.jar's layout, "docs/" that of the JDK's documentation zip. With
// folderEntries, each folder gets an entry of its own too (a jar often has none).
void ZipFolder(const std::string& zipPath, const std::string& folder, const std::string& prefix = "",
               bool folderEntries = false);

// Replaces every occurrence of from by to, of the same length, in a file's bytes, and returns how
// many there were: names a zip writer refuses (a duplicate, a NUL), data that no longer fits its
// checksum.
int PatchBytes(const std::string& path, const std::string& from, const std::string& to);

// A field of an entry's headers, in both the local header and the central directory.
enum class ZipField { kMethod, kCrc, kPackedSize, kSize, kFlags };

// Sets what an archive's (first) entry of that name declares. Throws std::runtime_error when there
// is no such entry.
void SetZipField(const std::string& zipPath, const std::string& entryName, ZipField field,
                 std::uint32_t value);

} // namespace testsupport
