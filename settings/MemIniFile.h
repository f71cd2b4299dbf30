#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An ini file held in memory: read once when constructed, written back whole by Flush.
//
// Reading: the text ends at its first zero byte; lines end at CR, LF or CR LF and are stripped of
// leading and trailing bytes up to 0x20. Empty lines and lines starting with ";" are dropped, and so
// is everything above the first "[section]" line. In a line holding "=", the key is the text before
// the first "=" and the value the text after it, both stripped. A line without "=" inside a section
// is kept as it is and written back in its place, but no key ever names it.
//
// Writing: per section "[name]", its lines, then an empty line; every line ends with CR LF.
//
// Section names and keys are compared without regard to the case of single-byte ASCII letters
// (bytes of double-byte characters compare exactly). When a section or a key within its section
// occurs more than once, reads and writes use the last occurrence; the others stay and are written
// back.
class TMemIniFile {
public:
    // Loads the file when it exists as a regular file; otherwise starts empty.
    // Throws platform::FileError when the file exists but cannot be read.
    explicit TMemIniFile(std::string fileName);
    virtual ~TMemIniFile() = default;
    TMemIniFile(const TMemIniFile&) = default;
    TMemIniFile& operator=(const TMemIniFile&) = default;
    TMemIniFile(TMemIniFile&&) = default;
    TMemIniFile& operator=(TMemIniFile&&) = default;

    const std::string& FileName() const { return fileName_; }

    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    // An absent section is added after the others, an absent key at the end of its section;
    // an existing key keeps its place.
    void SetString(const std::string& section, const std::string& key, const std::string& value);

    // The value converted by ParseIniInteger, or def when absent or not a number.
    std::int32_t GetInteger(const std::string& section, const std::string& key, std::int32_t def) const;
    void SetInteger(const std::string& section, const std::string& key, std::int32_t value);

    // Takes the key out of the section, every occurrence of it, so that a read gives the default
    // again; nothing when it is absent.
    void DeleteKey(const std::string& section, const std::string& key);
    // Takes the section out, every occurrence of it, when none holds a line any more; nothing
    // otherwise.
    void EraseSectionIfEmpty(const std::string& section);

    // Writes the whole store to the file, creating or replacing it; a failure leaves the old file as
    // it was. Throws platform::FileError naming the file.
    void Flush() const;

private:
    struct Line {
        bool hasValue; // false: a line without "=", kept whole in key
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    void Load(const std::string& bytes);
    std::string Text() const;
    static constexpr size_t NotFound = static_cast<size_t>(-1);
    // Index of the last occurrence, or NotFound.
    size_t FindSection(const std::string& name) const;
    static size_t FindKey(const Section& section, const std::string& key);

    std::string fileName_;
    std::vector<Section> sections_;
};
