/*
 * Cuts a byte string into lines at any mix of line ends. SplitLineViews does the scanning without
 * copying, so its views last only as long as the caller's bytes; SplitLines and LoadLines turn
 * them into strings of their own.
 */
#include "util/Lines.h"

#include "platform/Files.h"

#include <cstring>

namespace {

std::size_t Find(std::string_view text, std::size_t from, char byte) {
    const void* hit = std::memchr(text.data() + from, byte, text.size() - from);
    return hit ? static_cast<const char*>(hit) - text.data() : text.size();
}

} // namespace

std::string_view UpToNul(std::string_view bytes) {
    const void* nul = bytes.empty() ? nullptr : std::memchr(bytes.data(), '\0', bytes.size());
    return nul ? bytes.substr(0, static_cast<const char*>(nul) - bytes.data()) : bytes;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    const std::vector<std::string_view> views = SplitLineViews(bytes);
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string_view> SplitLineViews(std::string_view bytes) {
    const std::string_view text = UpToNul(bytes);
    const std::size_t n = text.size();
    std::vector<std::string_view> lines;
    // Next CR and LF at or after pos, each searched again only once passed, so that a text of lone
    // CRs or lone LFs is still read once.
    std::size_t cr = 0, lf = 0;
    bool crKnown = false, lfKnown = false;
    std::size_t pos = 0;
    while (pos < n) {
        // A miss is kept as n, which is never below pos, so it is not searched for again. The flag
        // covers the first round, when 0 is not yet a result.
        if (!crKnown || cr < pos) {
            cr = Find(text, pos, '\r');
            crKnown = true;
        }
        if (!lfKnown || lf < pos) {
            lf = Find(text, pos, '\n');
            lfKnown = true;
        }
        const std::size_t end = cr < lf ? cr : lf;
        lines.push_back(text.substr(pos, end - pos));
        if (end == n)
            break;
        // In "a\r\nb\n" the first line ends at 1 and pos becomes 3; the second ends at 4 and pos
        // becomes 5, the size, so no empty line follows.
        pos = end + (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::vector<std::string> LoadLines(const std::string& path) {
    // SplitLines copies each line, so nothing points into the file's bytes once they are gone.
    return SplitLines(platform::ReadFileBytes(path));
}
