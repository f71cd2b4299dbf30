#pragma once

#include "BookmarkMenu.h"
#include "Mailbox.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

class NextStart;
class QPoint;
class QThreadPool;
class QWidget;
class TabStrip;

// Bookmarks of the pages shown: marking the page of the tab shown (Ctrl+D), opening a bookmark in
// it, and the bookmark list's menu (Ctrl+B, the tool bar's context menu), which also holds the
// switches for the next start.
//
// Threads: GUI thread; the file is read and written by the menu's worker, and whether a bookmark's
// reference is still there is asked on a worker of its own. Errors: a page that cannot be marked, a
// bookmark whose reference is gone: said on the status bar.
class Bookmarking : public QObject {
    Q_OBJECT
public:
    // window: the menu's parent; fileName: the bookmarks file; tabs: the tab shown is the one marked
    // and the one a bookmark opens in; nextStart: the menu's switches; referenceFolder: the window's
    // reference, where an address typed in another reference's tab may lie.
    Bookmarking(QWidget* window, std::string fileName, TabStrip* tabs, NextStart* nextStart,
                std::function<QString()> referenceFolder);
    ~Bookmarking() override;

    BookmarkMenu* Bookmarks() const { return FMenu; }
    // Reads the file (once the window is there); waits for its last write (at exit).
    void Load() { FMenu->Load(); }
    void Flush() { FMenu->Flush(); }

    void MarkPage();
    // Shows the bookmark's page once its reference is found to be there (a later bookmark asked for
    // meanwhile goes instead).
    void OpenBookmark(const Bookmark& bookmark);
    // Drops the bookmark list down at a point of the screen.
    void ShowMenu(const QPoint& globalPos);

signals:
    // A bookmark's page for the tab shown.
    void showPage(const QString& folder, const QUrl& url);

private:
    TabStrip* FTabs;
    NextStart* FNextStart;
    std::function<QString()> FReferenceFolder;
    BookmarkMenu* FMenu;
    std::unique_ptr<QThreadPool> FChecks; // one thread: whether a bookmark's reference is there
    std::shared_ptr<Mailbox> FMailbox;
    int FAsked = 0; // the last bookmark asked for
};
