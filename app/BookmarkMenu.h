#pragma once

#include "settings/BookmarkStore.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

class QWidget;

// The window's bookmarks and the tool bar's menu that lists them: marking the page shown (Ctrl+D),
// the list newest first (Ctrl+B, or the tool bar's context menu) that opens them, and the dark mode
// switch. The file is read once at start and written after each change, both on a worker of its own,
// one after the other.
//
// Threads: GUI thread; the file is read and written on a one-thread pool, which reports by queued
// calls. Errors: a broken file set aside, a file that cannot be read or written: said by a message
// box (set aside, unreadable) or on the status bar (not written); the bookmarks of the session stay.
class BookmarkMenu : public QObject {
    Q_OBJECT
public:
    BookmarkMenu(QWidget* window, std::string fileName);
    ~BookmarkMenu() override;

    // Reads the file on the worker; the menu holds the bookmarks once read.
    void Load();
    bool Loaded() const { return FLoaded; }
    const std::vector<Bookmark>& Items() const { return FStore.Items(); }
    void Add(const Bookmark& bookmark);

    // Drops the menu down at a point of the screen, its first entry ready for Down and Enter.
    void Popup(const QPoint& globalPos, bool dark, bool keepTabs);
    QMenu* Menu() const { return FMenu; } // while it shows, or null
    // Waits for the file's last write (at exit).
    void Flush();

signals:
    void openAsked(const Bookmark& bookmark);
    void markAsked();
    void darkToggled(bool on);
    void keepTabsToggled(bool on);
    // A line for the status bar.
    void notice(const QString& text);

private:
    void Save();

    QWidget* FWindow;
    BookmarkStore FStore;
    bool FLoaded = false;
    QThreadPool FWorker; // one thread: reads and writes in the order asked
    QPointer<QMenu> FMenu;
};
