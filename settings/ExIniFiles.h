#pragma once

#include "settings/MemIniFile.h"
#include "settings/SettingsLocation.h"

#include <cstdint>
#include <string>

// A rectangle as the settings file stores it; the window converts it to its own type.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    bool operator==(const TRect& other) const {
        return Left == other.Left && Top == other.Top && Right == other.Right && Bottom == other.Bottom;
    }
    bool operator!=(const TRect& other) const { return !(*this == other); }
};

// The settings file, with a current section for the typed accessors.
class TMemIniFileEx : public TMemIniFile {
public:
    // Loads the program's settings file: beside the running executable, or in the user's
    // configuration folder when the program's folder takes no settings file (ChooseSettingsLocation).
    TMemIniFileEx();
    explicit TMemIniFileEx(const SettingsLocation& location);
    explicit TMemIniFileEx(std::string fileName);

    // The section the accessors below work on when they are given none; empty at first.
    std::string Section;

    void WriteStr(const std::string& key, const std::string& value);
    std::string ReadStr(const std::string& key, const std::string& def) const;
    void WriteInt(const std::string& key, std::int32_t value);
    std::int32_t ReadInt(const std::string& key, std::int32_t def) const;

    // Stored as "Top,Left,Bottom,Right" in decimal.
    void WriteRect(const std::string& key, TRect rect);
    void WriteRect(const std::string& section, const std::string& key, TRect rect);
    // Field by field: a field that is missing or not a number takes def's value.
    TRect ReadRect(const std::string& key, TRect def) const;
    TRect ReadRect(const std::string& section, const std::string& key, TRect def) const;

    // As the base's, after making the user's configuration folder when the file lives there.
    void Flush() const;

private:
    bool inUserFolder_ = false;
};

// The executable's path with its extension replaced by ".ini", or ".ini" appended when it has none.
// The extension starts at the last "." after the last "/"; bytes of a double-byte character count as
// neither.
std::string IniFileNameFor(const std::string& executablePath);

// The next field of a zero-terminated text, cut at a delimiter string, in the manner of strtok but
// never skipping empty fields. A text starts a new scan, null goes on with the current one; the scan
// position is one for the whole program, so scans must not interleave. With an empty delimiter the
// rest of the text is the field. Writes one zero byte over the found delimiter's first byte; returns
// null, leaving the position as it was, when the delimiter does not occur again.
char* StrTok(char* text, const char* delimiter);

// The first occurrence of sub in text, compared byte by byte; null when there is none, when sub is
// empty or when text is empty.
const char* FindSubStr(const char* text, const char* sub);
