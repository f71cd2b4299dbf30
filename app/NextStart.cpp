/*
 * Carries dark mode and the open tabs from one run to the next through WindowSettings. Take copies
 * what was read at start, RestoreTabs uses up the saved tabs, and Put writes the present state at
 * exit. Pages are only asked for by signal, for the selected tab, so a tab is selected before its
 * page is requested.
 */
#include "NextStart.h"

#include "BrowserPane.h"
#include "TabStrip.h"
#include "app/browser/BrowserPage.h"
#include "util/AnsiText.h"

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <utility>

NextStart::NextStart(TabStrip* tabs, QObject* parent) : QObject(parent), FTabs(tabs) {}

void NextStart::Take(const WindowSettings& settings, QWidget* blankPanel) {
    FDark = FDarkNext = settings.dark;
    FKeepTabs = settings.keepTabs;
    FSavedTabs = settings;
    if (FDark) { // the blank before the first page is dark too
        QPalette blank = blankPanel->palette();
        blank.setColor(QPalette::Base, QColor(0x1e, 0x1f, 0x22));
        blankPanel->setPalette(blank);
    }
}

void NextStart::Put(WindowSettings& settings) const {
    settings.dark = FDarkNext;
    settings.keepTabs = FKeepTabs;
    for (int i = 0; FKeepTabs && i < FTabs->Count(); ++i) {
        const BrowserPane* pane = FTabs->Pane(i);
        const bool start = pane->ReferenceFolder() == pane->StartFolder();
        // Empty strings stand for the start page; RestoreTabs tells it by the empty page.
        settings.tabs.push_back({start ? std::string() : ToAnsi(pane->ReferenceFolder()),
                                 start ? std::string() : ToAnsi(pane->ShownAddress().toString())});
    }
    settings.currentTab = FTabs->CurrentIndex();
}

void NextStart::SetDarkNextStart(bool on) {
    FDarkNext = on;
    FTabs->Current()->ShowNotice(on == FDark ? (on ? QStringLiteral("ダークモードで表示しています")
                                                   : QStringLiteral("ダークモードは使っていません"))
                                 : on ? QStringLiteral("ダークモードは次回の起動から有効になります")
                                      : QStringLiteral("ダークモードは次回の起動から無効になります"));
}

void NextStart::RestoreTabs() {
    // Emptying FSavedTabs first makes HasSavedTabs false before a signal goes out. At least one
    // tab must be saved, as tabs[0] is read unchecked.
    const WindowSettings saved = std::exchange(FSavedTabs, WindowSettings());
    // The first tab's page waits for the engine as any first page; the others follow once it runs.
    const auto show = [this](const WindowSettings::Tab& tab) {
        if (tab.page.empty())
            emit startPageAsked();
        else
            emit showPage(FromAnsi(tab.folder), QUrl(FromAnsi(tab.page)));
    };
    show(saved.tabs[0]);
    if (saved.tabs.size() < 2)
        return;
    auto* once = new QObject(this);
    // Deleting once, the connection's context, disconnects it, so later pages do not restore
    // again.
    connect(FTabs, &TabStrip::pageMade, once, [this, once, saved, show] {
        once->deleteLater();
        // Queued, so that tabs are added after the emission of pageMade has returned.
        QMetaObject::invokeMethod(
            this,
            [this, saved, show] {
                // With three saved tabs and currentTab 0, tabs 1 and 2 are made and filled, then 0
                // is selected again.
                for (std::size_t i = 1; i < saved.tabs.size(); ++i) {
                    FTabs->NewTab(false);
                    FTabs->Select(int(i));
                    show(saved.tabs[i]);
                }
                FTabs->Select(saved.currentTab);
            },
            Qt::QueuedConnection);
    });
}
