// Any file content, read and flushed, gives a file that reads and flushes to the same bytes, made
// of CR LF lines only, and whose values read back as before.
#include "settings/MemIniFile.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string& ScratchFile() {
    static const std::string path = "/tmp/ini_file_fuzz." + std::to_string(::getpid()) + ".ini";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string& path = ScratchFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TMemIniFile first(path);
    first.Flush();
    const std::string once = ReadAll(path);

    TMemIniFile second(path);
    second.Flush();
    if (ReadAll(path) != once)
        std::abort();
    if (once.find('\0') != std::string::npos)
        std::abort();
    for (size_t i = 0; i < once.size(); ++i) {
        const bool lineEnd = once[i] == '\r' || once[i] == '\n';
        if (lineEnd && once.compare(i, 2, "\r\n") != 0)
            std::abort();
        if (lineEnd)
            ++i;
    }
    // Keys taken from the input read the same from both objects.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string section = text.substr(0, text.size() / 3);
    const std::string key = text.substr(text.size() / 3, text.size() / 3);
    if (first.GetString(section, key, "\x01") != second.GetString(section, key, "\x01"))
        std::abort();
    return 0;
}
