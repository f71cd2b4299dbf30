/*
 * Gives the settings file its typed accessors: strings, integers and rectangles go through the
 * in-memory store of the base class and reach the disk at Flush. The default constructor first
 * settles where the file is, and a file in the user's folder has its folders made by Flush. A
 * rectangle is stored as one string, which ReadRect cuts up with StrTok, whose calls share one
 * scan position.
 */
#include "ExIniFiles.h"

#include "platform/CodePage.h"
#include "platform/ExecutablePath.h"
#include "settings/IniInteger.h"

#include <string_view>

namespace {

// Where the next field of the current StrTok scan begins.
char* ScanPosition = nullptr;

// A null field, which StrTok returns when no delimiter is left, becomes the empty text; that is no
// number, so def is the result.
std::int32_t ConvertField(const char* field, std::int32_t def) {
    return ParseIniInteger(field ? std::string_view(field) : std::string_view()).value_or(def);
}

} // namespace

std::string IniFileNameFor(const std::string& executablePath) {
    // A slash forgets the dot seen before it, so "/opt/a.d/tool" gives "/opt/a.d/tool.ini", while
    // "/opt/tool.bin" gives "/opt/tool.ini".
    size_t dot = std::string::npos;
    for (size_t i = 0; i < executablePath.size(); ++i) {
        const char c = executablePath[i];
        if (platform::IsLeadByte(static_cast<unsigned char>(c)))
            ++i; // its trail byte is part of the same character
        else if (c == '/')
            dot = std::string::npos;
        else if (c == '.')
            dot = i;
    }
    return executablePath.substr(0, dot) + ".ini";
}

char* StrTok(char* text, const char* delimiter) {
    if (text)
        ScanPosition = text;
    char* field = ScanPosition;
    // FindSubStr finds nothing for an empty delimiter, so this case comes first. It leaves the
    // position on the closing zero.
    if (*delimiter == '\0') {
        while (*ScanPosition != '\0')
            ++ScanPosition;
        return field;
    }
    const char* found = FindSubStr(field, delimiter);
    if (!found)
        return nullptr;
    char* occurrence = field + (found - field);
    *occurrence = '\0';
    ScanPosition = occurrence + std::char_traits<char>::length(delimiter);
    return field;
}

const char* FindSubStr(const char* text, const char* sub) {
    if (*sub == '\0')
        return nullptr;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != *sub)
            continue;
        // A differing byte stops the comparison first, so neither string is read past its end.
        size_t k = 1;
        while (sub[k] != '\0' && p[k] == sub[k])
            ++k;
        if (sub[k] == '\0')
            return p;
    }
    return nullptr;
}

TMemIniFileEx::TMemIniFileEx()
    : TMemIniFileEx(ChooseSettingsLocation(platform::ExecutablePath(), CurrentSettingsEnvironment())) {}

TMemIniFileEx::TMemIniFileEx(const SettingsLocation& location)
    : TMemIniFile(location.fileName), inUserFolder_(location.inUserFolder) {}

// inUserFolder_ stays false here, so Flush makes no folders for a name given directly.
TMemIniFileEx::TMemIniFileEx(std::string fileName) : TMemIniFile(std::move(fileName)) {}

void TMemIniFileEx::WriteStr(const std::string& key, const std::string& value) {
    SetString(Section, key, value);
}

std::string TMemIniFileEx::ReadStr(const std::string& key, const std::string& def) const {
    return GetString(Section, key, def);
}

void TMemIniFileEx::WriteInt(const std::string& key, std::int32_t value) {
    SetInteger(Section, key, value);
}

std::int32_t TMemIniFileEx::ReadInt(const std::string& key, std::int32_t def) const {
    return GetInteger(Section, key, def);
}

void TMemIniFileEx::WriteRect(const std::string& key, TRect rect) {
    WriteRect(Section, key, rect);
}

void TMemIniFileEx::WriteRect(const std::string& section, const std::string& key, TRect rect) {
    SetString(section, key,
              std::to_string(rect.Top) + "," + std::to_string(rect.Left) + "," + std::to_string(rect.Bottom) +
                  "," + std::to_string(rect.Right));
}

void TMemIniFileEx::Flush() const {
    if (inUserFolder_)
        MakeSettingsFolder(FileName());
    TMemIniFile::Flush();
}

TRect TMemIniFileEx::ReadRect(const std::string& key, TRect def) const {
    return ReadRect(Section, key, def);
}

TRect TMemIniFileEx::ReadRect(const std::string& section, const std::string& key, TRect def) const {
    // StrTok cuts the text in place, so it gets a copy of its own.
    std::string text = GetString(section, key, std::string());
    TRect rect;
    // The four calls must run in the stored order, since each goes on where the last stopped. From
    // "10,,300,400" Left is an empty field and takes def.Left; from "10,20,300,400,5" the last
    // field is "400,5", no number, so Right takes def.Right.
    rect.Top = ConvertField(StrTok(text.data(), ","), def.Top);
    rect.Left = ConvertField(StrTok(nullptr, ","), def.Left);
    rect.Bottom = ConvertField(StrTok(nullptr, ","), def.Bottom);
    rect.Right = ConvertField(StrTok(nullptr, ""), def.Right);
    return rect;
}
