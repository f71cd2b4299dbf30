/*
 * Keeps an ini file as a list of sections, each a list of lines, in file order. The constructor
 * parses the file into that list, the getters and setters search and change it by name, and Flush
 * turns it back into text and replaces the file. Comments, empty lines and text above the first
 * section are not held in the list, so a Flush drops them from the file.
 */
#include "MemIniFile.h"

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ReplaceFile.h"
#include "settings/IniInteger.h"

#include <cstring>
#include <string_view>

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view Stripped(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal but for the case of a-z; the two bytes of a double-byte character must match exactly,
// since a trail byte that looks like a letter is not one.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // A lead byte at the very end has no trail byte and is compared as a single byte.
        if (platform::IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
        } else if (UpperAscii(a[i]) != UpperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    if (platform::FileExists(fileName_))
        Load(platform::ReadFileBytes(fileName_));
}

void TMemIniFile::Load(const std::string& bytes) {
    std::string_view text(bytes.data(), ::strnlen(bytes.data(), bytes.size()));
    while (!text.empty()) {
        // The line is a view into bytes, so text can move past the line end before the line is
        // used. CR LF is skipped as one end, a lone CR or LF as one byte.
        const size_t end = text.find_first_of("\r\n");
        const std::string_view line = Stripped(text.substr(0, end));
        if (end == std::string_view::npos)
            text = {};
        else
            text.remove_prefix(end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1));

        if (line.empty() || line.front() == ';')
            continue;
        // Tested before the search for "=", so "[a=b]" opens a section named "a=b", while "[a=b"
        // is a key "[a" with the value "b".
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back({std::string(Stripped(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        if (sections_.empty())
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            sections_.back().lines.push_back({false, std::string(line), {}});
        else
            sections_.back().lines.push_back({true, std::string(Stripped(line.substr(0, equals))),
                                              std::string(Stripped(line.substr(equals + 1)))});
    }
}

std::string TMemIniFile::Text() const {
    std::string text;
    for (const Section& section : sections_) {
        text += "[" + section.name + "]\r\n";
        for (const Line& line : section.lines)
            text += line.hasValue ? line.key + "=" + line.value + "\r\n" : line.key + "\r\n";
        text += "\r\n";
    }
    return text;
}

size_t TMemIniFile::FindSection(const std::string& name) const {
    // Counts down so that the last of several equal names is met first; the index is tested before
    // it is lowered, so it is in range in the body.
    for (size_t i = sections_.size(); i-- > 0;) {
        if (SameName(sections_[i].name, name))
            return i;
    }
    return NotFound;
}

size_t TMemIniFile::FindKey(const Section& section, const std::string& key) {
    for (size_t i = section.lines.size(); i-- > 0;) {
        if (section.lines[i].hasValue && SameName(section.lines[i].key, key))
            return i;
    }
    return NotFound;
}

std::string TMemIniFile::GetString(const std::string& section, const std::string& key,
                                   const std::string& def) const {
    // Just the last section of the name is searched: with x=1 in a first [A] and y=2 in a second,
    // x gives def.
    const size_t s = FindSection(section);
    if (s == NotFound)
        return def;
    const size_t k = FindKey(sections_[s], key);
    return k == NotFound ? def : sections_[s].lines[k].value;
}

void TMemIniFile::SetString(const std::string& section, const std::string& key, const std::string& value) {
    size_t s = FindSection(section);
    if (s == NotFound) {
        sections_.push_back({section, {}});
        s = sections_.size() - 1;
    }
    // Taken after the push_back above, which may move the sections and would leave an earlier
    // reference dangling.
    std::vector<Line>& lines = sections_[s].lines;
    const size_t k = FindKey(sections_[s], key);
    if (k == NotFound)
        lines.push_back({true, key, value});
    else
        lines[k].value = value;
}

std::int32_t TMemIniFile::GetInteger(const std::string& section, const std::string& key,
                                     std::int32_t def) const {
    // The empty default is no number, so an absent key and a value that does not convert both end
    // in def.
    return ParseIniInteger(GetString(section, key, std::string())).value_or(def);
}

void TMemIniFile::SetInteger(const std::string& section, const std::string& key, std::int32_t value) {
    SetString(section, key, std::to_string(value));
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& key) {
    const size_t s = FindSection(section);
    if (s == NotFound)
        return;
    std::vector<Line>& lines = sections_[s].lines;
    // Each erase shifts the lines behind it, so the key is looked up anew until none is left.
    for (size_t k = FindKey(sections_[s], key); k != NotFound; k = FindKey(sections_[s], key))
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k));
}

void TMemIniFile::EraseSectionIfEmpty(const std::string& section) {
    std::vector<size_t> found;
    for (size_t s = 0; s < sections_.size(); ++s) {
        if (!SameName(sections_[s].name, section))
            continue;
        // One occurrence with a line, even one without "=", keeps them all; the indexes are
        // gathered first so that nothing has been erased by then.
        if (!sections_[s].lines.empty())
            return;
        found.push_back(s);
    }
    // Erased from the back, so that the indexes still to come stay right.
    for (auto s = found.rbegin(); s != found.rend(); ++s)
        sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(*s));
}

void TMemIniFile::Flush() const {
    platform::ReplaceFileContents(fileName_, Text());
}
