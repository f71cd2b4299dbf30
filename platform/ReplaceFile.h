#pragma once

#include <string>

namespace platform {

// Replaces the whole content of a file, creating it when it is absent, so that no failure leaves a
// half-written or empty file behind: the bytes go to a temporary file in the same folder, which is
// synced and then renamed over the old one. A symbolic link is followed and the file it points to is
// replaced, the link itself stays. The new file keeps the old one's permission bits (and its owner,
// where the system allows that). A file that exists but may not be written is an error, as it
// always was, even where its folder would allow the rename.
//
// When the folder lets no new file be made but the file itself is writable, the file is overwritten
// in place instead; should the new content not fit (full disk, size limit), the old content is written
// back when the file could be read. A crash during that in-place write can still damage the file.
//
// Throws FileError naming path; on every failure the temporary file is removed.
void ReplaceFileContents(const std::string& path, const std::string& bytes);

} // namespace platform
