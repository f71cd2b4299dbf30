#include "Bookmarking.h"

#include "BrowserPane.h"
#include "LanterraApplication.h"
#include "NextStart.h"
#include "TabStrip.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QWidget>
#include <utility>

Bookmarking::Bookmarking(QWidget* window, std::string fileName, TabStrip* tabs, NextStart* nextStart,
                         std::function<QString()> referenceFolder)
    : QObject(window), FTabs(tabs), FNextStart(nextStart), FReferenceFolder(std::move(referenceFolder)),
      FMenu(new BookmarkMenu(window, std::move(fileName))), FChecks(new QThreadPool),
      FMailbox(std::make_shared<Mailbox>(this)) {
    FChecks->setMaxThreadCount(1);
    connect(FMenu, &BookmarkMenu::openAsked, this,
            [this](const Bookmark& b) { RunHandler([&] { OpenBookmark(b); }); });
    connect(FMenu, &BookmarkMenu::markAsked, this, [this] { RunHandler([this] { MarkPage(); }); });
    connect(FMenu, &BookmarkMenu::darkToggled, FNextStart, &NextStart::SetDarkNextStart);
    connect(FMenu, &BookmarkMenu::notice, this,
            [this](const QString& text) { FTabs->Current()->ShowNotice(text); });
    connect(FMenu, &BookmarkMenu::keepTabsToggled, FNextStart, &NextStart::SetKeepTabs);
}

Bookmarking::~Bookmarking() {
    FMailbox->Close();
    // A look at a folder that does not answer (a network drive gone) is left to end with the
    // program rather than hold the window's exit.
    if (!FChecks->waitForDone(100))
        (void)FChecks.release();
}

void Bookmarking::MarkPage() {
    BrowserPane* const pane = FTabs->Current();
    QString folder = pane->ReferenceFolder();
    const QUrl address = pane->ShownAddress();
    // An address typed in a tab of another reference (or of the start page) is a page of the
    // reference it lies in, or of its own folder, as it was shown.
    const QString file = address.isLocalFile() ? address.toLocalFile() : QString();
    if (!file.isEmpty() && !file.startsWith(folder)) {
        const QString manual = FReferenceFolder();
        folder =
            !manual.isEmpty() && file.startsWith(manual) ? manual : QFileInfo(file).path() + QLatin1Char('/');
    }
    const bool startPage = address.adjusted(QUrl::RemoveFragment) ==
                           QUrl::fromLocalFile(pane->StartFolder() + QStringLiteral("index.html"));
    if (address.isEmpty() || folder.isEmpty() || startPage) {
        pane->ShowNotice(QStringLiteral("このページはブックマークできません"));
        return;
    }
    // A member's place is named after its class page's title, with the member.
    QString title = pane->Title();
    if (address.hasFragment())
        title += QLatin1Char('#') + QUrl::fromPercentEncoding(address.fragment(QUrl::FullyEncoded).toUtf8());
    FMenu->Add({title.toStdString(), FTabs->ReferenceLabel(folder).toStdString(), folder.toStdString(),
                address.toString().toStdString()});
    pane->ShowNotice(QStringLiteral("ブックマークしました: %1").arg(title));
}

void Bookmarking::OpenBookmark(const Bookmark& bookmark) {
    const QString folder = QString::fromStdString(bookmark.reference);
    const QUrl url(QString::fromStdString(bookmark.address));
    const int asked = ++FAsked;
    // The reference may lie on a drive that does not answer: looked at off the GUI thread.
    FChecks->start([this, mailbox = FMailbox, folder, url, asked] {
        const bool there = QFileInfo::exists(folder);
        mailbox->Post([this, folder, url, asked, there] { // on the GUI thread
            if (asked != FAsked)
                return;
            if (!there)
                FTabs->Current()->ShowNotice(
                    QStringLiteral("ブックマークのリファレンスがありません: %1").arg(folder));
            else
                emit showPage(folder, url);
        });
    });
}

void Bookmarking::ShowMenu(const QPoint& globalPos) {
    FMenu->Popup(globalPos, FNextStart->DarkNextStart(), FNextStart->KeepTabs());
}
