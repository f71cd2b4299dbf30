#pragma once

#include <string>

// Whether the program can show its window, looked at before the application object exists: Qt ends
// a program that finds no display with an abort and a hint about reinstalling it. Only the X
// display the program would use is tried; a platform chosen by -platform or QT_QPA_PLATFORM other
// than xcb, and a Wayland session, are left to Qt.
bool CanOpenDisplay(int argc, char* argv[]);

// The one line said when there is no display, in the language of the locale environment
// (LC_ALL, LC_MESSAGES, LANG, the first that is set): Japanese for ja, else English.
std::string NoDisplayMessage();
