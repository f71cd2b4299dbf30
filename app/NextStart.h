#pragma once

#include "WindowSettings.h"

#include <QObject>
#include <QString>
#include <QUrl>

class TabStrip;
class QWidget;

// What one start hands to the next beyond the window's frame and reference: dark mode, which the
// page engine takes only when it starts (so a switch applies from the next start), and, when asked
// for, the tabs open at exit, which the next start opens again.
//
// Threads: GUI thread only. Errors: none of its own; the settings are read and written by the window.
class NextStart : public QObject {
    Q_OBJECT
public:
    // tabs: the window's tabs, the ones kept at exit and the ones restored.
    NextStart(TabStrip* tabs, QObject* parent);

    // At start, from the settings read: dark mode of this run and the next, keeping the tabs, and the
    // tabs of the last exit. blankPanel is what shows before the first page: dark too in dark mode.
    void Take(const WindowSettings& settings, QWidget* blankPanel);
    // At exit: dark mode for the next start, keeping the tabs, and the tabs open now.
    void Put(WindowSettings& settings) const;

    bool Dark() const { return FDark; } // pages are shown dark in this run
    bool DarkNextStart() const { return FDarkNext; }
    // Says on the status bar whether the switch applies now or from the next start.
    void SetDarkNextStart(bool on);
    bool KeepTabs() const { return FKeepTabs; }
    void SetKeepTabs(bool on) { FKeepTabs = on; }

    bool HasSavedTabs() const { return !FSavedTabs.tabs.empty(); }
    // Opens the tabs of the last exit, once: the first at once, the others once the engine runs,
    // then the tab shown at exit.
    void RestoreTabs();

signals:
    // A page (startPageAsked: the start page) for the tab shown.
    void showPage(const QString& folder, const QUrl& url);
    void startPageAsked();

private:
    TabStrip* FTabs;
    bool FDark = false;        // pages are shown dark in this run
    bool FDarkNext = false;    // and will be from the next start
    bool FKeepTabs = false;    // the tabs open at exit open again at the next start
    WindowSettings FSavedTabs; // those of the last exit, until they are open
};
