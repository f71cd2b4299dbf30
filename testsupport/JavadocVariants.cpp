/*
 * Turns copies of Javadoc trees into other layouts by editing their files in place. Gzip works in
 * memory and CompressFile puts it to use on disk; MoveToUnnamedPackage renames one page and then
 * makes the indexes agree through ReplaceInFile. Failures throw, and steps already done are not
 * undone, so a tree may be left half changed.
 */
#include "JavadocVariants.h"

#include "TestSupport.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace testsupport {

std::string Gzip(const std::string& bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives room for the worst case, so one deflate call with Z_FINISH can complete;
    // the surplus is cut off afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

void CompressFile(const std::string& path) {
    WriteFile(path + ".gz", Gzip(ReadFile(path)));
    if (std::remove(path.c_str()) != 0)
        throw std::runtime_error("cannot remove " + path);
}

void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = ReadFile(path);
    std::size_t at = bytes.find(from);
    if (at == std::string::npos)
        throw std::runtime_error("\"" + from + "\" is not in " + path);
    // The search goes on behind the inserted text, so a replacement that contains from, such as
    // "a" by "aa", does not loop forever.
    for (; at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
    WriteFile(path, bytes);
}

// The api path must end in a slash: with "t/", "a.b" and "C", the page "t/a/b/C.html" becomes
// "t/C.html".
void MoveToUnnamedPackage(const std::string& api, const std::string& package, const std::string& type) {
    std::string folder = package;
    std::replace(folder.begin(), folder.end(), '.', '/');
    if (std::rename((api + folder + "/" + type + ".html").c_str(), (api + type + ".html").c_str()) != 0)
        throw std::runtime_error("cannot move the page of " + type);
    ReplaceInFile(api + "allclasses-index.html", "href=\"" + folder + "/" + type + ".html\"",
                  "href=\"" + type + ".html\"");
    ReplaceInFile(api + "type-search-index.js", "{\"p\":\"" + package + "\",\"l\":\"" + type + "\"}",
                  "{\"p\":\"<Unnamed>\",\"l\":\"" + type + "\"}");
    // Throws if the type has no entry in the member index.
    ReplaceInFile(api + "member-search-index.js", "{\"p\":\"" + package + "\",\"c\":\"" + type + "\",",
                  "{\"p\":\"<Unnamed>\",\"c\":\"" + type + "\",");
    WriteFile(api + "element-list", "unnamed package\n" + ReadFile(api + "element-list"));
}

} // namespace testsupport
