#pragma once

#include "platform/CodePage.h"

#include <QString>
#include <string>
#include <string_view>

// Crossing between the GUI's UTF-16 text and the byte strings of the code page in force.
inline std::string ToAnsi(const QString& text) {
    return platform::Utf8ToAnsi(text.toUtf8().toStdString());
}

inline QString FromAnsi(const std::string& text) {
    return QString::fromUtf8(platform::AnsiToUtf8(text));
}

// A text as a list or box draws it. Laying out text costs time and memory for every character on
// every paint, so a line longer than any screen is wide (a broken index file can hold one of many
// megabytes) is cut, at the start of a character, before it is converted.
inline QString FromAnsiShown(std::string_view text) {
    constexpr std::size_t kMaxShownBytes = 4096;
    if (text.size() <= kMaxShownBytes)
        return FromAnsi(std::string(text));
    std::size_t end = 0;
    for (std::size_t next = 0; next <= kMaxShownBytes;
         next += platform::IsLeadByte(static_cast<unsigned char>(text[next])) ? 2 : 1)
        end = next;
    if (platform::LeadBytes().none()) // UTF-8: not inside a sequence
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    return FromAnsi(std::string(text.substr(0, end)));
}
