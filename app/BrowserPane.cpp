#include "BrowserPane.h"

#include "LanterraApplication.h"
#include "StartPage.h"
#include "app/browser/BrowserPage.h"
#include "app/browser/FindBar.h"
#include "app/browser/ReferenceScheme.h"
#include "platform/ReferencePlaces.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSaveFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

// The zoom steps every browser offers, in percent.
const std::array<int, 12> kZoomSteps = {67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
const int kZoomShownMs = 2000;
const int kBrowserStartLatestMs = 1000;

} // namespace

BrowserPane::BrowserPane(QWidget* window, QWidget* panel, QWebEngineView* view, QStatusBar* statusBar,
                         int toolBarHeight)
    : QObject(window), FWindow(window), FPanel(panel), FView(view), FStatusBar(statusBar),
      FToolBarHeight(toolBarHeight) {
    connect(&FStart, &QTimer::timeout, this, &BrowserPane::StartBrowser);
    FStart.setSingleShot(true);
}

BrowserPane::~BrowserPane() = default;

void BrowserPane::TearDown() {
    // Going, the page answers its pending script calls and reports its last changes.
    delete std::exchange(FPage, nullptr);
    qDeleteAll(findChildren<BrowserPage*>(Qt::FindDirectChildrenOnly)); // pages replaced just now
    delete std::exchange(FFindBar, nullptr);
}

// ---- Page life ----------------------------------------------------------------------------------

BrowserPage* BrowserPane::Page() {
    if (!FPage)
        StartBrowser();
    return FPage;
}

void BrowserPane::StartLatest() {
    if (!FPage)
        FStart.start(kBrowserStartLatestMs);
}

void BrowserPane::StartBrowser() {
    FStart.stop();
    if (FPage)
        return;
    FPage = new BrowserPage(FView);
    SetUpPage(FFirstFolder);
    FView->setVisible(FShown);
    connect(FView, &QWebEngineView::titleChanged, this, &BrowserPane::TitleChanged);
    if (FFirstPage.isEmpty())
        return;
    FView->load(FPage->LoadUrl(FFirstPage));
    FFirstPage.clear();
}

void BrowserPane::SetUpPage(const QString& referenceFolder) {
    FPage->SetReferenceFolder(referenceFolder);
    FView->setPage(FPage);
    connect(FPage, &BrowserPage::beforeNavigate, this, &BrowserPane::beforeNavigate);
    FPage->SetLinkTaker([this](const QUrl& url) { return TakeStartPageLink(url) || (FOwnLinks && FOwnLinks(url)); });
    connect(FPage, &BrowserPage::navigateComplete, this, &BrowserPane::navigateComplete);
    connect(FPage, &QWebEnginePage::linkHovered, this, [this](const QString& link) {
        // The pointer leaving a link clears the link, not a notice shown since (a page replaced).
        if (link.isEmpty() && !FStatusShowsLink)
            return;
        FStatusShowsLink = !link.isEmpty();
        if (link.isEmpty()) {
            emit statusTextChange(link);
            return;
        }
        // A place link of the start page names the place it opens.
        const QUrl shown = FPage->ShownUrl(QUrl(link));
        const int place = StartPlaceOfLink(shown);
        emit statusTextChange(place >= 0 ? FStartPlaces[std::size_t(place)] : FPage->ShownLink(QUrl(link)));
    });
    connect(FPage, &BrowserPage::dialogSuppressed, this, [this](const QString& kind) {
        ShowNotice(QStringLiteral("ページのダイアログ（%1）を表示しませんでした").arg(kind));
    });
    connect(FPage, &BrowserPage::stoppedAnswering, this, &BrowserPane::StoppedAnswering);
    connect(FPage, &BrowserPage::newTabAsked, this, [this](const QUrl& url, bool front) {
        emit newTabAsked(FPage->ReferenceFolder(), url, front);
    });
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                if (status != QWebEnginePage::NormalTerminationStatus) // crashed, killed, out of memory
                    ProcessTerminated();
            });
    // The file stays named until the pointer is on a link again.
    connect(FPage, &BrowserPage::serveFailed, this, &BrowserPane::ShowNotice);
    // A folder or archive dropped on the page opens as the reference, as on the rest of the window.
    FView->setAcceptDrops(false);
    for (QWidget* part : FView->findChildren<QWidget*>())
        part->setAcceptDrops(false);
    emit pageMade(FPage);
    SetUpReading();
}

void BrowserPane::ReplacePage(const QString& reason) {
    BrowserPage* old = std::exchange(FPage, nullptr);
    old->disconnect(this);
    // The view deletes a page of its own when it gets another; this one may be in one of its signals.
    old->setParent(this);
    old->deleteLater();
    FPage = new BrowserPage(FView);
    SetUpPage(old->ReferenceFolder());
    if (!reason.isEmpty())
        ShowNotice(reason);
}

void BrowserPane::StoppedAnswering() {
    ReplacePage(QStringLiteral("ページが応答しないため、新しいページで開き直しました"));
    // Not watched again: a page that hangs by itself stays until the user goes on.
    FView->load(FPage->LoadUrl(FUserNavigation));
}

void BrowserPane::ProcessTerminated() {
    const bool waiting = FPage->IsWatching();
    FLostPage = FPage->ShownUrl(FPage->url());
    ReplacePage(QStringLiteral("ページを表示するプロセスが終了したため、新しいページに替えました"));
    // The navigation the user waited for goes ahead; a page that ended its renderer by itself is
    // not loaded again (it could end the next one too) until the user reloads it.
    if (waiting)
        FView->load(FPage->LoadUrl(FUserNavigation));
}

// ---- Navigation ---------------------------------------------------------------------------------

void BrowserPane::ShowPage(const QString& folder, const QUrl& url, bool holdForEngine) {
    if (holdForEngine && !FPage) {
        emit navigationAsked();
        FFirstFolder = folder;
        FFirstPage = url;
        return;
    }
    Page()->SetReferenceFolder(folder);
    Navigate(url);
}

void BrowserPane::Navigate(const QUrl& url) {
    emit navigationAsked();
    // Nothing a page of one reference leaves in its page (window.name) reaches another's.
    if (FPage && FPage->ShowsOtherReference(FPage->LoadUrl(url)))
        ReplacePage(QString());
    FUserNavigation = url;
    FLostPage.clear();
    const QUrl load = Page()->LoadUrl(url);
    FView->load(load);
    FPage->WatchNavigation(load);
}

void BrowserPane::Reload() {
    Page();
    if (FPage->url().isEmpty() && !FLostPage.isEmpty()) {
        Navigate(std::exchange(FLostPage, QUrl()));
        return;
    }
    FUserNavigation = FPage->ShownUrl(FPage->url());
    FView->reload();
    FPage->WatchNavigation(FPage->url());
}

QUrl BrowserPane::AskedPage() const {
    return FPage ? FUserNavigation : FFirstPage;
}

void BrowserPane::TitleChanged() {
    // The engine reports a page without a title by its address; the caption wants the page's own
    // title, empty included.
    if (!FPage)
        return;
    QPointer<BrowserPane> self(this);
    FPage->runJavaScript(QStringLiteral("document.title"), [self](const QVariant& title) {
        // A page that goes with its window answers pending scripts with nothing, while the window is
        // no longer whole: look at the answer before the pane.
        if (!title.isValid() || !self || !self->FPage)
            return;
        // An error page's title is its address: named as the address box names it.
        QString text = title.toString();
        const QUrl address(text, QUrl::StrictMode);
        if (address.isValid() && address.scheme() == QLatin1String(ReferenceScheme::kScheme))
            text = self->FPage->ShownUrl(address).toString();
        self->FTitle = text;
        emit self->titleChange(text);
    });
}

void BrowserPane::ShowNotice(const QString& text) {
    FStatusShowsLink = false;
    emit statusTextChange(text);
}

// ---- Start page ---------------------------------------------------------------------------------

QUrl BrowserPane::MakeStartPage(const QString& notFound, bool dark, const StartPageHtml& html) {
    if (!FStartFolder)
        FStartFolder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lanterra-start-XXXXXX"));
    const std::vector<platform::ReferencePlace> places =
        platform::FindReferencePlaces(platform::PlaceSearchOfEnvironment());
    FStartPlaces.clear();
    for (const platform::ReferencePlace& place : places)
        FStartPlaces.push_back(QFile::decodeName(place.path.c_str()));
    QSaveFile file(FStartFolder->filePath(QStringLiteral("index.html")));
    if (!FStartFolder->isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write((html ? html(places) : startpage::Html(places, notFound, dark)).toUtf8()) < 0 || !file.commit()) {
        const QString reason = FStartFolder->isValid() ? file.errorString() : FStartFolder->errorString();
        ShowNotice(QStringLiteral("最初のページを作れません: %1 (%2)").arg(file.fileName(), reason));
        return QUrl();
    }
    FStartPageUrl = QUrl::fromLocalFile(file.fileName());
    return FStartPageUrl;
}

QString BrowserPane::StartFolder() const {
    return FStartFolder ? FStartFolder->path() + QLatin1Char('/') : QString();
}

bool BrowserPane::AsksStartPage() const {
    return !FStartPageUrl.isEmpty() && AskedPage().adjusted(QUrl::RemoveFragment) == FStartPageUrl;
}

int BrowserPane::StartPlaceOfLink(const QUrl& url) const {
    // Only the start page's own links, and only while it is shown: nothing else opens a reference.
    if (FStartPageUrl.isEmpty() || !FPage ||
        FPage->ShownUrl(FPage->url()).adjusted(QUrl::RemoveFragment) != FStartPageUrl)
        return -1;
    for (std::size_t i = 0; i < FStartPlaces.size(); ++i) {
        if (url.adjusted(QUrl::RemoveFragment) == FStartPageUrl.resolved(QUrl(startpage::PlaceLink(i))))
            return int(i);
    }
    return -1;
}

bool BrowserPane::TakeStartPageLink(const QUrl& url) {
    const int index = StartPlaceOfLink(url);
    if (index < 0)
        return false;
    const QString place = FStartPlaces[std::size_t(index)];
    // Not inside the engine's question: opening a reference may give the pane a fresh page.
    QTimer::singleShot(0, this, [this, place] { RunHandler([this, place] { emit placeChosen(place); }); });
    return true;
}

// ---- Reading comforts ---------------------------------------------------------------------------

void BrowserPane::SetUpReading() {
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FView, &QWidget::customContextMenuRequested, this, &BrowserPane::ContextMenu,
            Qt::UniqueConnection);
    connect(FPage, &QWebEnginePage::loadFinished, this, &BrowserPane::PageLoaded, Qt::UniqueConnection);
    ApplyZoom();
    if (FFindBar)
        FFindBar->SetPage(FPage);
}

void BrowserPane::PageLoaded() {
    // The engine may keep a zoom per site: every page gets the window's.
    ApplyZoom();
    // A page taken from the back list reports its title before its document is the one that
    // answers: ask once more now that it is.
    TitleChanged();
    if (!FFindWhenLoaded.isEmpty()) {
        const QString text = std::exchange(FFindWhenLoaded, QString());
        ShowFindBar();
        FFindBar->Open(text);
        return;
    }
    if (FindBarIfOpen() && !FFindBar->Text().isEmpty())
        FFindBar->FindNext();
}

void BrowserPane::FindWhenLoaded(const QString& text) {
    FFindWhenLoaded = text;
}

void BrowserPane::ApplyZoom() {
    const qreal factor = FZoom / 100.0;
    if (FPage && !qFuzzyCompare(FPage->zoomFactor(), factor))
        FPage->setZoomFactor(factor);
}

void BrowserPane::SetZoom(int percent) {
    FZoom = std::clamp(percent, kZoomSteps.front(), kZoomSteps.back());
    ApplyZoom();
}

void BrowserPane::StepZoom(int steps) {
    int zoom = 100;
    if (steps > 0) {
        const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), FZoom);
        zoom = next == kZoomSteps.end() ? kZoomSteps.back() : *next;
    } else if (steps < 0) {
        const auto next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), FZoom);
        zoom = next == kZoomSteps.begin() ? kZoomSteps.front() : *(next - 1);
    }
    SetZoom(zoom);
    FStatusBar->showMessage(QStringLiteral("ズーム %1%").arg(FZoom), kZoomShownMs);
}

void BrowserPane::Back() {
    if (FPage)
        FPage->triggerAction(QWebEnginePage::Back);
}

void BrowserPane::Forward() {
    if (FPage)
        FPage->triggerAction(QWebEnginePage::Forward);
}

FindBar* BrowserPane::FindBarIfOpen() const {
    return FFindBar && !FFindBar->isHidden() ? FFindBar : nullptr;
}

void BrowserPane::ShowFindBar() {
    if (!FFindBar) {
        FFindBar = new FindBar(FPanel);
        FFindBar->SetPage(Page());
        connect(FFindBar, &FindBar::closed, this, [this] {
            FFindOpen = false;
            Layout();
            FView->setFocus(Qt::OtherFocusReason);
        });
    }
    // A short selection in the page is what the reader wants to find.
    QString selected = FPage ? FPage->selectedText().trimmed() : QString();
    if (selected.contains(QLatin1Char('\n')) || selected.size() > 100)
        selected.clear();
    FFindOpen = true;
    FFindBar->show();
    Layout();
    FFindBar->Open(selected);
}

void BrowserPane::SetShown(bool shown) {
    FShown = shown;
    if (FPage)
        FView->setVisible(shown);
    if (FFindBar)
        FFindBar->setVisible(shown && FFindOpen);
    if (shown)
        Layout();
}

QUrl BrowserPane::ShownAddress() const {
    if (!FPage)
        return FFirstPage;
    const QUrl shown = FPage->ShownUrl(FPage->url());
    return shown.isEmpty() ? FUserNavigation : shown;
}

QString BrowserPane::ReferenceFolder() const {
    return FPage ? FPage->ReferenceFolder() : FFirstFolder;
}

void BrowserPane::Layout() {
    const int w = FPanel->width();
    const int h = FPanel->height();
    if (!FindBarIfOpen()) {
        FView->setGeometry(0, FToolBarHeight, w, std::max(0, h - FToolBarHeight));
        return;
    }
    const int barTop = std::max(FToolBarHeight, h - FindBar::kHeight);
    FFindBar->setGeometry(0, barTop, w, h - barTop);
    FView->setGeometry(0, FToolBarHeight, w, barTop - FToolBarHeight);
}

void BrowserPane::ContextMenu(const QPoint& pos) {
    if (!FPage)
        return;
    const QWebEngineContextMenuRequest* request = FView->lastContextMenuRequest();
    const QString selected = request ? request->selectedText() : QString();
    const QUrl link = request ? request->linkUrl() : QUrl();
    // Only what works for a local reference, in the window's language.
    QMenu menu(FWindow);
    menu.addAction(QStringLiteral("戻る\tAlt+←"), this, &BrowserPane::Back)
        ->setEnabled(FPage->history()->canGoBack());
    menu.addAction(QStringLiteral("進む\tAlt+→"), this, &BrowserPane::Forward)
        ->setEnabled(FPage->history()->canGoForward());
    menu.addAction(QStringLiteral("再読み込み\tF5"), this, &BrowserPane::reloadAsked);
    menu.addSeparator();
    menu.addAction(QStringLiteral("コピー\tCtrl+C"), this, [this] { FPage->triggerAction(QWebEnginePage::Copy); })
        ->setEnabled(!selected.isEmpty());
    menu.addAction(QStringLiteral("リンクのアドレスをコピー"), this,
                   [this, link] { QGuiApplication::clipboard()->setText(FPage->ShownUrl(link).toString()); })
        ->setEnabled(link.isValid() && !link.isEmpty());
    menu.addSeparator();
    menu.addAction(QStringLiteral("ページ内を検索\tCtrl+F"), this, &BrowserPane::ShowFindBar);
    menu.exec(FView->mapToGlobal(pos));
}

bool BrowserPane::Mouse(QWidget* watched, QEvent* event, const std::function<bool(const QWidget*)>& ownControl) {
    if (!watched || !FPage)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // The mouse's side buttons go back and forward anywhere in the window, on the press.
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if ((button != Qt::BackButton && button != Qt::ForwardButton) || !ownControl(watched))
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            button == Qt::BackButton ? Back() : Forward();
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier) || (watched != FView && !FView->isAncestorOf(watched)))
            return false;
        // One step for each notch; a touchpad's small turns add up to one.
        FWheelZoom += wheel->angleDelta().y();
        while (std::abs(FWheelZoom) >= QWheelEvent::DefaultDeltasPerStep) {
            const int step = FWheelZoom > 0 ? 1 : -1;
            FWheelZoom -= step * QWheelEvent::DefaultDeltasPerStep;
            StepZoom(step);
        }
        return true;
    }
    default:
        return false;
    }
}

bool BrowserPane::BrowsingKey(const QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool plain = modifiers == Qt::NoModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool alt = modifiers == Qt::AltModifier;
    if (key == Qt::Key_Escape) { // closes the find bar before it ends the program
        if (!FindBarIfOpen())
            return false;
        FFindBar->Close();
        return true;
    }
    if (ctrl && key == Qt::Key_F) {
        ShowFindBar();
    } else if (key == Qt::Key_F3 && (plain || modifiers == Qt::ShiftModifier)) {
        if (!FindBarIfOpen() || FFindBar->Text().isEmpty())
            ShowFindBar();
        else
            FFindBar->FindNext(modifiers == Qt::ShiftModifier);
    } else if (alt && key == Qt::Key_Left) {
        Back();
    } else if (alt && key == Qt::Key_Right) {
        Forward();
    } else if ((modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier &&
               (key == Qt::Key_Plus || key == Qt::Key_Equal)) {
        StepZoom(1);
    } else if (ctrl && key == Qt::Key_Minus) {
        StepZoom(-1);
    } else if (ctrl && key == Qt::Key_0) {
        StepZoom(0);
    } else {
        return false;
    }
    return true;
}
