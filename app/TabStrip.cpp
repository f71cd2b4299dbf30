/*
 * Keeps the list of panes and the tab bar in step and passes the panes' signals on to the window.
 * FPanes and FCurrent decide; the bar follows, its tabs added, removed and selected with signals
 * blocked so that it does not call back halfway through a change. The bar is empty while one pane
 * is open and otherwise has a tab for each pane, in the same order. A change of tab, by click, key
 * or close, goes through Show, which marks the panes, lays out and emits currentChanged. AddPane
 * connects a pane; Close disconnects it and destroys it on a later turn of the event loop.
 */
#include "TabStrip.h"

#include "BrowserPane.h"
#include "LanterraApplication.h"
#include "app/browser/BrowserPage.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>

namespace {

const int kTabBarHeight = 24;
const int kTitleChars = 32;    // a tab shows no more of its title; the tooltip has all of it
const std::size_t kClosedKept = 20;

} // namespace

TabStrip::TabStrip(QWidget* window, QWidget* panel, QWebEngineView* firstView, QStatusBar* statusBar,
                   int toolBarHeight)
    : QObject(window), FWindow(window), FPanel(panel), FStatusBar(statusBar), FToolBarHeight(toolBarHeight),
      FBar(new QTabBar(panel)) {
    FBar->hide();
    FBar->setDocumentMode(true);
    FBar->setTabsClosable(true);
    FBar->setElideMode(Qt::ElideRight);
    FBar->setUsesScrollButtons(true);
    FBar->setFocusPolicy(Qt::NoFocus);
    FBar->installEventFilter(this);
    // The strip blocks the bar's signals during its own changes, so what arrives here is the
    // user's choice in the bar.
    connect(FBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < Count() && index != FCurrent)
            Show(index);
    });
    connect(FBar, &QTabBar::tabCloseRequested, this, [this](int index) { Close(index); });
    // Current() indexes FPanes unchecked, so the first pane must exist from here on. It gets no
    // tab until a second pane opens.
    AddPane(firstView, 0);
}

BrowserPane* TabStrip::AddPane(QWebEngineView* view, int index) {
    auto* pane = new BrowserPane(FWindow, FPanel, view, FStatusBar, FToolBarHeight);
    FPanes.insert(FPanes.begin() + index, pane);
    // Only the pane shown speaks to the window; a page made and a navigation completed concern it
    // whichever tab they are in (the archive serves every page; the address history is the window's).
    auto shown = [this, pane] { return pane == Current(); };
    connect(pane, &BrowserPane::beforeNavigate, this, [this, shown](const QUrl& url) {
        if (shown())
            emit beforeNavigate(url);
    });
    connect(pane, &BrowserPane::navigateComplete, this, [this, pane, shown](const QUrl& url) {
        UpdateTab(pane);
        emit navigateComplete(url);
        if (shown())
            emit shownPageComplete(url);
    });
    pane->SetOwnLinks(FOwnLinks);
    connect(pane, &BrowserPane::titleChange, this, [this, pane, shown](const QString& text) {
        UpdateTab(pane);
        if (shown())
            emit titleChange(text);
    });
    connect(pane, &BrowserPane::statusTextChange, this, [this, shown](const QString& text) {
        if (shown())
            emit statusTextChange(text);
    });
    connect(pane, &BrowserPane::navigationAsked, this, &TabStrip::navigationAsked);
    connect(pane, &BrowserPane::placeChosen, this, [this, shown](const QString& place) {
        if (shown())
            emit placeChosen(place);
    });
    connect(pane, &BrowserPane::reloadAsked, this, [this, shown] {
        if (shown())
            emit reloadAsked();
    });
    connect(pane, &BrowserPane::pageMade, this, &TabStrip::pageMade);
    // The new tab goes after the current one, even when a pane behind it asked.
    connect(pane, &BrowserPane::newTabAsked, this, [this](const QString& folder, const QUrl& url, bool front) {
        RunHandler([&] { NewTab(front)->ShowPage(folder, url, false); });
    });
    return pane;
}

void TabStrip::SetOwnLinks(std::function<bool(const QUrl&)> taker) {
    // Kept as well as handed out: AddPane gives it to the panes made later.
    FOwnLinks = std::move(taker);
    for (BrowserPane* pane : FPanes)
        pane->SetOwnLinks(FOwnLinks);
}

int TabStrip::IndexOf(const BrowserPane* pane) const {
    const auto found = std::find(FPanes.begin(), FPanes.end(), pane);
    return found == FPanes.end() ? -1 : int(found - FPanes.begin());
}

QString TabStrip::ReferenceLabel(const QString& folder) const {
    const QString label = FLabeler ? FLabeler(folder) : QString();
    // cleanPath drops a trailing slash, which would leave fileName empty: "/docs/api/" gives
    // "api". An empty folder gives an empty label.
    return label.isEmpty() ? QFileInfo(QDir::cleanPath(folder)).fileName() : label;
}

void TabStrip::UpdateTab(BrowserPane* pane) {
    const int index = IndexOf(pane);
    // With one pane the bar is empty and nothing is named; NewTab calls this for the first pane
    // once its tab is made.
    if (index < 0 || index >= FBar->count())
        return;
    QString title = pane->Title();
    if (title.isEmpty())
        title = QFileInfo(pane->ShownAddress().path()).fileName();
    if (title.isEmpty())
        title = QStringLiteral("新しいタブ");
    const QString label = ReferenceLabel(pane->ReferenceFolder());
    // A title of 40 characters shows as its first 31 and the ellipsis, 32 in all.
    FBar->setTabText(index, title.size() > kTitleChars ? title.left(kTitleChars - 1) + QChar(0x2026) : title);
    FBar->setTabToolTip(index, label.isEmpty() ? title : title + QLatin1Char('\n') + label);
}

BrowserPane* TabStrip::NewTab(bool front) {
    BrowserPane* const from = Current();
    auto* view = new QWebEngineView(FPanel);
    view->hide();
    // The first tab's view follows the window's browser in the focus chain; the others take its place.
    view->setFocusPolicy(from->View()->focusPolicy());
    // The pane and its tab both go in at this index, behind the current one, so FCurrent stays
    // right until Show changes it.
    const int index = FCurrent + 1;
    // The tab bar appears with the second tab, holding the first as well.
    if (FBar->count() == 0) {
        const QSignalBlocker block(FBar);
        FBar->addTab(QString());
        UpdateTab(from);
    }
    BrowserPane* pane = AddPane(view, index);
    pane->SetShown(false);
    pane->SetZoom(from->Zoom());
    {
        const QSignalBlocker block(FBar);
        FBar->insertTab(index, QStringLiteral("新しいタブ"));
        FBar->setCurrentIndex(FCurrent);
    }
    FBar->show();
    // In front, currentChanged is emitted here, before StartBrowser and before the caller has
    // given the pane a page.
    if (front)
        Show(index);
    else
        Layout();
    pane->StartBrowser();
    return pane;
}

void TabStrip::Show(int index) {
    // The index is not checked here; the callers do that. FCurrent comes first because Layout,
    // Current() and the signal filters in AddPane read it.
    FCurrent = index;
    for (int i = 0; i < Count(); ++i)
        FPanes[std::size_t(i)]->SetShown(i == index);
    {
        const QSignalBlocker block(FBar);
        // A close that leaves one pane has already emptied the bar.
        if (index < FBar->count())
            FBar->setCurrentIndex(index);
    }
    Layout();
    emit currentChanged(Current());
}

void TabStrip::Select(int index) {
    if (index >= 0 && index < Count() && index != FCurrent)
        Show(index);
}

void TabStrip::Step(int step) {
    // Adding Count() keeps the left side of % from going negative: of three tabs, -1 from tab 0
    // gives (0 - 1 + 3) % 3 = 2, and 1 from tab 2 gives 6 % 3 = 0.
    if (Count() > 1)
        Show((FCurrent + step + Count()) % Count());
}

void TabStrip::Close(int index) {
    if (Count() < 2 || index < 0 || index >= Count())
        return;
    BrowserPane* pane = FPanes[std::size_t(index)];
    // Noted while the pane can still be asked; past kClosedKept the oldest entry, at the front, is
    // dropped.
    FClosed.push_back({pane->ReferenceFolder(), pane->ShownAddress(), pane->Zoom()});
    if (FClosed.size() > kClosedKept)
        FClosed.erase(FClosed.begin());
    FPanes.erase(FPanes.begin() + index);
    {
        // Removing the current tab makes the bar pick another. Unblocked, that would call Show
        // while FCurrent still counts the pane just erased.
        const QSignalBlocker block(FBar);
        FBar->removeTab(index);
        if (Count() == 1) { // one page: the window as it always was
            FBar->removeTab(0);
            FBar->hide();
        }
    }
    // From here nothing the pane emits while it is hidden and taken down reaches the strip.
    pane->disconnect(this);
    pane->SetShown(false);
    // The close may come from a key in that very view: the pane and its view go once it returns.
    QWebEngineView* view = pane->View();
    QTimer::singleShot(0, this, [pane, view] {
        pane->TearDown();
        delete view;
        delete pane;
    });
    // With four tabs and tab 2 shown, closing 0 moves it to index 1, and closing 2 shows the next,
    // now at 2. With tab 3 shown, closing 3 gives min(3, 2) = 2, the one before. Closing a tab
    // after the one shown changes no index, but the bar may have gone, so Layout still runs.
    const int shown = index < FCurrent ? FCurrent - 1 : std::min(FCurrent, Count() - 1);
    if (index == FCurrent || shown != FCurrent) {
        FCurrent = -1;
        Show(shown);
    } else {
        Layout();
    }
}

bool TabStrip::ReopenClosed() {
    if (FClosed.empty())
        return false;
    const Closed closed = FClosed.back();
    FClosed.pop_back();
    BrowserPane* pane = NewTab(true);
    // Replaces the zoom NewTab took over from the tab shown before.
    pane->SetZoom(closed.zoom);
    if (!closed.url.isEmpty())
        pane->ShowPage(closed.folder, closed.url, false);
    return true;
}

void TabStrip::ShowPage(const QString& folder, const QUrl& url, bool holdForEngine) {
    // The request is spent even when the current tab has no page yet; that tab then takes the page
    // itself.
    if (std::exchange(FNextInNewTab, false) && Current()->HasPage()) {
        NewTab(true)->ShowPage(folder, url, false);
        return;
    }
    Current()->ShowPage(folder, url, holdForEngine);
}

bool TabStrip::Key(const QKeyEvent& event) {
    const int key = event.key();
    // Other modifier bits, such as the keypad's, are dropped so that the exact comparisons below
    // hold.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool ctrlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    if (ctrl && key == Qt::Key_T) {
        NewTab(true);
        if (FShowStartPage)
            FShowStartPage();
        return true;
    }
    // False when no closed tab is left, so the key counts as not taken.
    if (ctrlShift && key == Qt::Key_T)
        return ReopenClosed();
    // With one tab the other keys are not the tabs' and do as they always did.
    if (Count() < 2)
        return false;
    // Qt reports Shift+Tab as Key_Backtab, hence both keys for stepping back. A digit past the
    // last tab selects the last: with three tabs Ctrl+5 gives min(4, 2) = 2.
    if (ctrl && key == Qt::Key_W) {
        Close(FCurrent);
    } else if (ctrl && key == Qt::Key_Tab) {
        Step(1);
    } else if ((ctrlShift && (key == Qt::Key_Backtab || key == Qt::Key_Tab))) {
        Step(-1);
    } else if (ctrl && key >= Qt::Key_1 && key <= Qt::Key_9) {
        // As in browsers, 9 is the last tab.
        Select(key == Qt::Key_9 ? Count() - 1 : std::min(key - Qt::Key_1, Count() - 1));
    } else {
        return false;
    }
    return true;
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FBar && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::MiddleButton)
            return false;
        // The tab closes on release, if the pointer is then over one; the press is taken too, so
        // the bar sees neither.
        if (event->type() == QEvent::MouseButtonRelease) {
            const int index = FBar->tabAt(mouse->position().toPoint());
            if (index >= 0)
                Close(index);
        }
        return true;
    }
    return false;
}

void TabStrip::Layout() {
    int top = FToolBarHeight;
    if (FBar->count() > 1) {
        FBar->setGeometry(0, FToolBarHeight, FPanel->width(), kTabBarHeight);
        top += kTabBarHeight;
    }
    // Hidden panes get the new top as well; they are laid out when Show brings them forward.
    for (BrowserPane* pane : FPanes)
        pane->SetTop(top);
    Current()->Layout();
}

void TabStrip::TearDown() {
    for (BrowserPane* pane : FPanes)
        pane->TearDown();
    for (BrowserPane* pane : FPanes)
        delete pane->View();
}
