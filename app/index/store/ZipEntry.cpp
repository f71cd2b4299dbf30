/*
 * Takes one file out of a zip archive held in memory, and unpacks gzip bytes, with zlib doing the
 * inflating. A zip is read from its end: the end record leads to the central directory, that to
 * the entry's local header, and that to the data. The number helpers give 0 outside the bytes, so
 * an offset pointing beyond the archive fails the next signature check. A zip entry comes back
 * whole or not at all, while gzip keeps what was unpacked before a fault.
 */
#include "app/index/store/ZipEntry.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace javadoc {

namespace {

// Little-endian numbers at pos; 0 where they would lie outside the bytes.
std::uint32_t U16(std::string_view b, std::size_t pos) {
    // Testing pos first keeps the subtraction from wrapping, and no sum is formed that a huge pos
    // could overflow.
    if (pos > b.size() || b.size() - pos < 2)
        return 0;
    return static_cast<std::uint8_t>(b[pos]) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[pos + 1])) << 8;
}

std::uint32_t U32(std::string_view b, std::size_t pos) {
    if (pos > b.size() || b.size() - pos < 4)
        return 0;
    return U16(b, pos) | U16(b, pos + 2) << 16;
}

std::string Inflate(std::string_view data, std::size_t limit) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) // raw deflate, as zip holds it
        return {};
    std::string out;
    char buffer[1 << 16];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    // The size fits zlib's 32-bit count because ZipEntry refuses archives above UINT32_MAX.
    stream.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(buffer, sizeof buffer - stream.avail_out);
        // With the input used up and room left in the buffer, inflate has nothing more to give, so
        // the stream lacks its end. The limit is tested after each block, so out passes it by at
        // most one buffer.
        if (out.size() > limit || (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            break; // too big, or cut short: what came out is kept only when the stream ended
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END && out.size() <= limit ? out : std::string();
}

} // namespace

std::string Gunzip(std::string_view gz, std::size_t limit) {
    std::string out;
    char buffer[1 << 16];
    // One member after another while the bytes go on with a gzip header.
    while (gz.size() >= 2 && static_cast<unsigned char>(gz[0]) == 0x1f &&
           static_cast<unsigned char>(gz[1]) == 0x8b) {
        z_stream stream{};
        if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
            break;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
        stream.avail_in = static_cast<uInt>(std::min<std::size_t>(gz.size(), UINT32_MAX));
        int status = Z_OK;
        while (status == Z_OK && out.size() < limit) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END)
                break;
            out.append(buffer, std::min<std::size_t>(sizeof buffer - stream.avail_out, limit - out.size()));
            if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
                break; // cut short
        }
        // What this member took, its header and trailer included, so the next member starts right
        // behind it. It must be read before the stream is ended.
        const std::size_t used = stream.total_in;
        inflateEnd(&stream);
        if (status != Z_STREAM_END || out.size() >= limit)
            break;
        gz.remove_prefix(used);
    }
    return out;
}

std::string ZipEntry(std::string_view zip, std::string_view name, std::size_t limit) {
    if (zip.size() < 22 || zip.size() > UINT32_MAX)
        return {};
    // The end record lies in the last 22 bytes plus a comment of up to 65535.
    std::size_t end = zip.size() - 22;
    const std::size_t lowest = zip.size() > 22 + 65535 ? zip.size() - 22 - 65535 : 0;
    // Starts where a record without a comment would lie and steps back one byte at a time: a
    // 5-byte comment is passed in five steps.
    while (U32(zip, end) != 0x06054b50) {
        if (end == lowest)
            return {};
        --end;
    }
    const std::size_t entries = U16(zip, end + 10);
    std::size_t at = U32(zip, end + 16);
    for (std::size_t i = 0; i < entries; ++i) {
        if (U32(zip, at) != 0x02014b50)
            return {};
        const std::uint32_t method = U16(zip, at + 10);
        const std::size_t compressed = U32(zip, at + 20);
        const std::size_t nameLength = U16(zip, at + 28);
        // The fixed part is 46 bytes, so a 10-byte name with no extra field or comment puts the
        // next record at at + 56.
        const std::size_t next = at + 46 + nameLength + U16(zip, at + 30) + U16(zip, at + 32);
        // Must come before substr, which throws when its start lies beyond the bytes.
        if (at + 46 + nameLength > zip.size())
            return {};
        if (zip.substr(at + 46, nameLength) == name) {
            const std::size_t local = U32(zip, at + 42);
            if (U32(zip, local) != 0x04034b50)
                return {};
            // The local header's own lengths count here, since its extra field may differ from the
            // directory's. The packed size comes from the directory, because a local header may
            // leave it at zero.
            const std::size_t data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
            if (data > zip.size() || zip.size() - data < compressed)
                return {};
            const std::string_view bytes = zip.substr(data, compressed);
            if (method == 0)
                return bytes.size() <= limit ? std::string(bytes) : std::string();
            return method == 8 ? Inflate(bytes, limit) : std::string();
        }
        at = next;
    }
    return {};
}

} // namespace javadoc
