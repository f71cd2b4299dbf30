#pragma once

#include "platform/CodePage.h"

#include <QString>
#include <string>

// Crossing between the GUI's UTF-16 text and the byte strings of the code page in force.
inline std::string ToAnsi(const QString& text) { return platform::Utf8ToAnsi(text.toUtf8().toStdString()); }

inline QString FromAnsi(const std::string& text) { return QString::fromUtf8(platform::AnsiToUtf8(text)); }
