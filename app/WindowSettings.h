#pragma once

#include <QRect>
#include <string>
#include <vector>

// What the window keeps between starts, in section "General" of the settings file: the reference
// ("Manual"), the frame of the normal state ("Size"), the search pane's width ("LeftWidth") and the
// zoom ("Zoom"). A file of one who never zooms has no "Zoom" key, so it holds exactly the keys the
// settings format names. So it is with dark mode ("Dark") and the tabs kept between starts
// ("KeepTabs", and section "Tabs" with each tab's reference folder and page): written only when on.
//
// Threads: GUI thread (read at start, written at exit; the file is small). Errors: those of the
// settings file (TMemIniFileEx), passed on to the handler that reads or writes.
struct WindowSettings {
    std::string reference;
    QRect frame;
    int searchPaneWidth = 0;
    int zoom = 100;
    bool dark = false; // pages shown dark ("Dark", written only when on)
    struct Tab {
        std::string folder; // the reference the tab's page belongs to
        std::string page;   // its address; empty for the start page
    };
    bool keepTabs = false; // the tabs open at exit open again at the next start
    std::vector<Tab> tabs;
    int currentTab = 0;

    // The settings in the file; a key it lacks keeps the value of defaults.
    static WindowSettings Read(const WindowSettings& defaults);
    void Write() const;
    // Only whether pages are shown dark: read before the page engine starts, which takes it then.
    static bool ReadDark();
};
