// Any file content against a second, simpler reading of the settings file format: the store must
// find the same sections, keys and values, Flush must write exactly what that reading predicts (CR LF
// lines only), the written file must read back to the same content and flush to the same bytes, and
// SetString must change it as predicted. Lookups run with and without Shift-JIS lead bytes, with keys
// and section names in other letter case.
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "settings/MemIniFile.h"
#include "util/fuzz/FuzzCheck.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct RefLine {
    bool hasValue;
    std::string key; // the whole line when it holds no "="
    std::string value;
    bool operator==(const RefLine& o) const {
        return hasValue == o.hasValue && key == o.key && value == o.value;
    }
};

struct RefSection {
    std::string name;
    std::vector<RefLine> lines;
    bool operator==(const RefSection& o) const { return name == o.name && lines == o.lines; }
};

using RefStore = std::vector<RefSection>;

std::string Strip(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20)
        --e;
    return s.substr(b, e - b);
}

RefStore Parse(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += text[i];
        }
    }
    lines.push_back(line); // an empty last piece is skipped below like any empty line

    RefStore store;
    for (const std::string& raw : lines) {
        const std::string l = Strip(raw);
        if (l.empty() || l[0] == ';')
            continue;
        if (l.size() >= 2 && l.front() == '[' && l.back() == ']') {
            store.push_back({Strip(l.substr(1, l.size() - 2)), {}});
        } else if (!store.empty()) {
            const size_t eq = l.find('=');
            if (eq == std::string::npos)
                store.back().lines.push_back({false, l, ""});
            else
                store.back().lines.push_back({true, Strip(l.substr(0, eq)), Strip(l.substr(eq + 1))});
        }
    }
    return store;
}

std::string Serialize(const RefStore& store) {
    std::string out;
    for (const RefSection& s : store) {
        out += "[" + s.name + "]\r\n";
        for (const RefLine& l : s.lines)
            out += (l.hasValue ? l.key + "=" + l.value : l.key) + "\r\n";
        out += "\r\n";
    }
    return out;
}

// Upper-cases a-z where it stands as a character of its own in the code page in force.
std::string Folded(const std::string& s) {
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        if (platform::IsLeadByte(static_cast<unsigned char>(out[i])))
            ++i;
        else if (out[i] >= 'a' && out[i] <= 'z')
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
    return out;
}

// Every ASCII letter in the other case, trail bytes included: the lookup must then miss exactly
// where a double-byte character was changed.
std::string OtherCase(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The store with its section names and keys folded, so that a lookup compares plain bytes.
RefStore FoldedNames(RefStore store) {
    for (RefSection& s : store) {
        s.name = Folded(s.name);
        for (RefLine& l : s.lines)
            l.key = Folded(l.key);
    }
    return store;
}

// The last section of that name, and in it the last key of that name.
std::optional<std::pair<size_t, size_t>> Find(const RefStore& folded, const std::string& section,
                                              const std::string& key) {
    const std::string name = Folded(section);
    const std::string wanted = Folded(key);
    for (size_t s = folded.size(); s-- > 0;) {
        if (folded[s].name != name)
            continue;
        for (size_t k = folded[s].lines.size(); k-- > 0;) {
            if (folded[s].lines[k].hasValue && folded[s].lines[k].key == wanted)
                return std::make_pair(s, k);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void SetString(RefStore& store, const std::string& section, const std::string& key,
               const std::string& value) {
    const RefStore folded = FoldedNames(store);
    size_t s = store.size();
    while (s-- > 0 && folded[s].name != Folded(section)) {
    }
    if (s == static_cast<size_t>(-1)) {
        store.push_back({section, {{true, key, value}}});
    } else if (const auto at = Find(folded, section, key)) {
        store[s].lines[at->second].value = value;
    } else {
        store[s].lines.push_back({true, key, value});
    }
}

void CheckLookups(const TMemIniFile& ini, const RefStore& store) {
    const RefStore folded = FoldedNames(store);
    size_t checked = 0;
    for (const RefSection& s : store) {
        for (const RefLine& l : s.lines) {
            if (!l.hasValue)
                continue;
            if (++checked > 64)
                return;
            for (const auto& [section, key] :
                 {std::make_pair(s.name, l.key), std::make_pair(OtherCase(s.name), OtherCase(l.key))}) {
                const auto at = Find(folded, section, key);
                const std::string expected = at ? store[at->first].lines[at->second].value : "\x01";
                FUZZ_CHECK(ini.GetString(section, key, "\x01") == expected);
            }
        }
    }
}

const std::string& ScratchFile() {
    // A memory file system when there is one: Flush syncs the file, which would dominate on a disk.
    static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/ini_file_fuzz." + std::to_string(::getpid()) + ".ini";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string& path = ScratchFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    RefStore store = Parse(bytes);

    TMemIniFile first(path);
    for (const char* codePage : {"UTF-8", "CP932"}) {
        platform::SetCodePage(codePage);
        CheckLookups(first, store);
    }
    first.Flush();
    const std::string once = platform::ReadFileBytes(path);
    FUZZ_CHECK(once == Serialize(store));
    FUZZ_CHECK(std::memchr(once.data(), '\0', once.size()) == nullptr);
    for (size_t i = 0; i < once.size(); ++i) {
        if (once[i] == '\r' || once[i] == '\n') {
            FUZZ_CHECK(once.compare(i, 2, "\r\n") == 0);
            ++i;
        }
    }

    TMemIniFile second(path);
    FUZZ_CHECK(Parse(once) == store);
    second.Flush();
    FUZZ_CHECK(platform::ReadFileBytes(path) == once);

    // A write to a key found in the file (in other letter case) or to a new one.
    platform::SetCodePage(size % 2 ? "CP932" : "UTF-8");
    std::string section = "General", key = "Size";
    if (!store.empty() && !store.back().lines.empty() && store.back().lines.back().hasValue) {
        section = OtherCase(store.back().name);
        key = OtherCase(store.back().lines.back().key);
    }
    const std::string value = "v" + std::to_string(size);
    second.SetString(section, key, value);
    SetString(store, section, key, value);
    FUZZ_CHECK(second.GetString(section, key, "") == value);
    second.Flush();
    FUZZ_CHECK(platform::ReadFileBytes(path) == Serialize(store));
    return 0;
}
