/*
 * Finds the entries of a zip archive whose name or comment is flagged as UTF-8 but is not, and
 * lets libzip read the archive as if the flag were clear, leaving the file on disk unchanged.
 * FindFalseUtf8Names walks the central directory and returns patches, each a file offset with the
 * byte to show there. PatchedFileSource wraps the descriptor and such patches in a libzip source,
 * whose callback lays them over the bytes of each read.
 */
#include "app/index/store/ZipNameFlags.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace javadoc {

namespace {

// Little-endian: it goes from the last byte down, so the bytes 34 12 give 0x1234. Nothing is
// checked here; the caller makes sure that at + width lies within bytes.
std::uint64_t Get(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Returns fewer bytes than asked at the end of the file or on a read error, without telling which,
// so callers check the length they got.
std::string ReadAt(int fd, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// The state behind one libzip source. It owns fd and lives until libzip sends ZIP_SOURCE_FREE;
// offset is the position that open, read, seek and tell share.
struct Source {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::vector<std::pair<std::uint64_t, unsigned char>> patches; // sorted by offset
    zip_error_t error;
};

zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    Source& source = *static_cast<Source*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source.offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // The inner min keeps the subtraction from wrapping should the offset lie beyond the size.
        const std::uint64_t left = source.size - std::min(source.offset, source.size);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
        std::size_t done = 0;
        char* out = static_cast<char*>(data);
        while (done < want) {
            const ssize_t got = ::pread(source.fd, out + done, want - done,
                                        static_cast<off_t>(source.offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                zip_error_set(&source.error, ZIP_ER_READ, errno);
                return -1;
            }
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        // The search pairs the offset with 0, the smallest byte value, so a patch exactly at the
        // offset is still found. When 50 bytes were read at offset 100, a patch at 120 changes
        // out[20], and one at 150 is left for the next read.
        auto patch = std::lower_bound(source.patches.begin(), source.patches.end(),
                                      std::make_pair(source.offset, static_cast<unsigned char>(0)));
        for (; patch != source.patches.end() && patch->first < source.offset + done; ++patch)
            out[patch->first - source.offset] = static_cast<char>(patch->second);
        source.offset += done;
        return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        // The macro checks that libzip's buffer is large enough; otherwise it sets the error and
        // gives null.
        zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
        if (!stat)
            return -1;
        zip_stat_init(stat);
        stat->size = source.size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(*stat);
    }
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to =
            zip_source_seek_compute_offset(source.offset, source.size, data, length, &source.error);
        if (to < 0)
            return -1;
        source.offset = static_cast<std::uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(source.offset);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source.error, data, length);
    // The last command a source gets: nothing may use the state or the descriptor afterwards.
    case ZIP_SOURCE_FREE:
        ::close(source.fd);
        zip_error_fini(&source.error);
        delete &source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

// Strict UTF-8: the lead byte gives the number of bytes to follow, and the code is put together to
// catch forms that have the right shape but are not allowed. C0 and C1 are refused as lead bytes
// because they could only spell ASCII in two bytes. Empty input is valid.
bool ValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        int follow;
        std::uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            follow = 1, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3, code = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(follow) >= bytes.size())
            return false;
        for (int k = 1; k <= follow; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = code << 6 | (next & 0x3F);
        }
        // Refuses codes written longer than needed (E0 80 80), surrogates, and codes above
        // 0x10FFFF. Two-byte forms need no test, since the lowest lead byte, C2, already starts at
        // 0x80.
        if ((follow == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (follow == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += static_cast<std::size_t>(follow) + 1;
    }
    return true;
}

FalseUtf8Names FindFalseUtf8Names(int fd, std::uint64_t size) {
    FalseUtf8Names found;
    // The end record lies in the last 22 bytes plus a comment of up to 65,535.
    const std::uint64_t tailStart = size > 65557 ? size - 65557 : 0;
    const std::string tail = ReadAt(fd, tailStart, static_cast<std::size_t>(size - tailStart));
    // The last match is taken, as the record ends the file. The length 4 is given so that exactly
    // the signature's bytes are searched for.
    const std::size_t end = tail.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > tail.size())
        return found;
    std::uint64_t entries = Get(tail, end + 10, 2);
    std::uint64_t directory = Get(tail, end + 16, 4);
    std::uint64_t directorySize = Get(tail, end + 12, 4);
    // A field filled with ones means that the real value stands in the zip64 end record. The
    // 20-byte locator just before the ordinary end record holds that record's offset, 8 bytes in.
    if ((entries == 0xFFFF || directory == 0xFFFFFFFF || directorySize == 0xFFFFFFFF) && end >= 20 &&
        tail.compare(end - 20, 4, std::string("PK\x06\x07", 4)) == 0) {
        const std::string record = ReadAt(fd, Get(tail, end - 20 + 8, 8), 56);
        if (record.size() == 56 && record.compare(0, 4, std::string("PK\x06\x06", 4)) == 0) {
            entries = Get(record, 32, 8);
            directorySize = Get(record, 40, 8);
            directory = Get(record, 48, 8);
        }
    }
    // Compared by subtraction, since the sum of two 64-bit values from the file could overflow. It
    // also keeps the read below from allocating more than the file's size.
    if (directory > size || directorySize > size - directory)
        return found;
    const std::string bytes = ReadAt(fd, directory, static_cast<std::size_t>(directorySize));
    std::size_t at = 0;
    // At a damaged or cut-off record the walk stops, and what was found before it is still
    // returned.
    for (std::uint64_t i = 0; i < entries && at + 46 <= bytes.size(); ++i) {
        if (Get(bytes, at, 4) != 0x02014b50)
            break;
        const std::uint64_t flags = Get(bytes, at + 8, 2);
        const std::size_t nameLength = static_cast<std::size_t>(Get(bytes, at + 28, 2));
        const std::size_t extraLength = static_cast<std::size_t>(Get(bytes, at + 30, 2));
        const std::size_t commentLength = static_cast<std::size_t>(Get(bytes, at + 32, 2));
        if (at + 46 + nameLength + extraLength + commentLength > bytes.size())
            break;
        if (flags & 0x0800) {
            const std::string name = bytes.substr(at + 46, nameLength);
            const std::string comment = bytes.substr(at + 46 + nameLength + extraLength, commentLength);
            const bool badName = !ValidUtf8(name);
            if (badName || !ValidUtf8(comment)) {
                // The flags are two little-endian bytes at at + 8, so bit 11 is bit 3 of the byte
                // at at + 9. Flags of 0x0808 have the high byte 0x08, which becomes 0x00; the low
                // byte needs no patch.
                found.patches.emplace_back(directory + at + 9, static_cast<unsigned char>((flags >> 8) & ~0x08u));
                // A bad comment alone only needs the patch; entries and names list just the
                // entries whose name is wrong, at matching positions.
                if (badName) {
                    found.entries.push_back(i);
                    found.names.push_back(name);
                }
            }
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    return found;
}

// Takes over fd whatever happens: it is closed here when no source can be made, and otherwise when
// libzip frees the source. The caller must not close it.
zip_source_t* PatchedFileSource(int fd, std::uint64_t size,
                                std::vector<std::pair<std::uint64_t, unsigned char>> patches,
                                zip_error_t* error) {
    auto* source = new Source;
    source->fd = fd;
    source->size = size;
    source->patches = std::move(patches);
    // Callback finds patches by binary search, so they must be in order of offset.
    std::sort(source->patches.begin(), source->patches.end());
    zip_error_init(&source->error);
    zip_source_t* made = zip_source_function_create(Callback, source, error);
    if (!made) {
        ::close(fd);
        zip_error_fini(&source->error);
        delete source;
    }
    return made;
}

} // namespace javadoc
