/*
 * Keeps the bookmark list in memory for the GUI thread and mirrors it to a file through a worker.
 * Load and Save each hand the worker a copy of the store, and results come back as queued calls,
 * so only the GUI thread touches the members holding the list. Popup builds a fresh menu from the
 * current list at each call and turns the user's choices into signals.
 */
#include "BookmarkMenu.h"

#include "LanterraApplication.h"
#include "platform/Files.h"
#include "util/AnsiText.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace {

QString Text(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

BookmarkMenu::BookmarkMenu(QWidget* window, std::string fileName)
    : QObject(window), FWindow(window), FStore(std::move(fileName)) {
    // With a single thread the tasks run in the order queued, so an older copy of the list cannot
    // overwrite a newer one.
    FWorker.setMaxThreadCount(1);
}

BookmarkMenu::~BookmarkMenu() {
    // Queued tasks hold a bare pointer to this object, so they must end before its members go.
    FWorker.waitForDone();
}

void BookmarkMenu::Load() {
    BookmarkStore store = FStore;
    FWorker.start([this, store]() mutable {
        QString aside;
        QString error;
        try {
            aside = Text(store.Load());
        } catch (const std::exception& e) {
            error = Text(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, store, aside, error] {
                // Pages marked before the file was read join its bookmarks.
                const std::vector<Bookmark> early = FStore.Items();
                FStore = store;
                // The list runs newest first, so it is added back from its oldest end: with C, B
                // marked early, B goes in before C and C ends up newest.
                for (auto it = early.rbegin(); it != early.rend(); ++it)
                    FStore.Add(*it);
                FLoaded = true;
                if (!early.empty())
                    Save();
                if (!aside.isEmpty())
                    LanterraApplication::ShowError(
                        QStringLiteral("ブックマークのファイルが壊れていたため、%1 に移しました。"
                                       "ブックマークは新しいファイルに記録します。")
                            .arg(aside));
                if (!error.isEmpty())
                    LanterraApplication::ShowError(QStringLiteral("ブックマークを読めません: %1\n"
                                                                  "このファイルには書き込みません。")
                                                       .arg(error));
            },
            Qt::QueuedConnection);
    });
}

void BookmarkMenu::Add(const Bookmark& bookmark) {
    FStore.Add(bookmark);
    // Before the read is done, a save would write a list lacking the file's bookmarks; Load's
    // queued call saves these early ones instead.
    if (FLoaded)
        Save();
}

void BookmarkMenu::Save() {
    const BookmarkStore store = FStore;
    FWorker.start([this, store] {
        try {
            store.Save();
        } catch (const std::exception& e) {
            const QString error = Text(e.what());
            QMetaObject::invokeMethod(
                this, [this, error] { emit notice(QStringLiteral("ブックマークを保存できません: %1").arg(error)); },
                Qt::QueuedConnection);
        }
    });
}

void BookmarkMenu::Flush() {
    FWorker.waitForDone();
}

void BookmarkMenu::Popup(const QPoint& globalPos, bool dark, bool keepTabs) {
    // The pointer is null once a closed menu has deleted itself, and deleting null does nothing.
    delete FMenu;
    FMenu = new QMenu(FWindow);
    FMenu->setAttribute(Qt::WA_DeleteOnClose);
    FMenu->setToolTipsVisible(true);
    if (FStore.Items().empty())
        FMenu->addAction(QStringLiteral("ブックマークはありません"))->setEnabled(false);
    for (const Bookmark& bookmark : FStore.Items()) {
        const QString title = bookmark.title.empty() ? Text(bookmark.address) : Text(bookmark.title);
        // Both texts go in by one arg call, so a title containing "%2" is not itself filled in.
        QAction* item = FMenu->addAction(QStringLiteral("%1 — %2").arg(title, Text(bookmark.label)));
        item->setToolTip(Text(bookmark.address));
        // The bookmark is captured by value, as the list may change while the menu is open.
        connect(item, &QAction::triggered, this, [this, bookmark] { emit openAsked(bookmark); });
    }
    FMenu->addSeparator();
    FMenu->addAction(QStringLiteral("このページをブックマーク\tCtrl+D"), this, &BookmarkMenu::markAsked);
    QAction* darkItem = FMenu->addAction(QStringLiteral("ダークモード（次回の起動から）\tCtrl+Shift+D"));
    darkItem->setCheckable(true);
    // Set before connecting, so that showing the present state does not emit darkToggled.
    darkItem->setChecked(dark);
    connect(darkItem, &QAction::toggled, this, &BookmarkMenu::darkToggled);
    QAction* keepItem = FMenu->addAction(QStringLiteral("終了時のタブを次回も開く"));
    keepItem->setCheckable(true);
    keepItem->setChecked(keepTabs);
    connect(keepItem, &QAction::toggled, this, &BookmarkMenu::keepTabsToggled);
    // The newest bookmark first, reached with Down and opened with Enter.
    FMenu->popup(globalPos);
}
