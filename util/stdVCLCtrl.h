#pragma once

#include <string>

class QAbstractItemView;

// The text of the list's selected item as bytes of the code page in force, or "" when none is
// selected. Item views of this program keep the entry bytes in Qt::UserRole as a QByteArray.
std::string GetSelectedText(const QAbstractItemView& ListBox);
