#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace javadoc {

// The bytes of the named file in a zip archive (stored or deflated), or "" when the archive is
// broken, holds no such file or would unpack to more than limit bytes. Plain bytes; never reads
// outside the archive's bytes. javadoc 9 to 15 wrote its search indexes into zip files as well.
std::string ZipEntry(std::string_view zip, std::string_view name, std::size_t limit = std::size_t(1) << 28);

// The bytes a gzip file holds (every member of it, in order), up to limit bytes. A broken or cut-off
// file gives what could be unpacked before the fault; bytes that are no gzip give "". Debian
// compresses the package lists of the Javadoc trees it installs (element-list.gz).
std::string Gunzip(std::string_view gz, std::size_t limit = std::size_t(1) << 28);

} // namespace javadoc
