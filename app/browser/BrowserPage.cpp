#include "BrowserPage.h"

#include "ReferenceRequestPolicy.h"
#include "ReferenceScheme.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// How long after the user's click the engine may still ask for the clicked link (it asks at once;
// a busy machine may take a while).
const qint64 kClickValidMs = 3000;

QUrl Comparable(const QUrl& url) {
    return url.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash);
}

// How long a renderer may leave a navigation of the user's uncommitted without answering a script.
const int kHangLimit = 4000; // ms

// A profile of the page's own, kept in memory only: nothing a page stores outlives the window,
// and the policy covers every request the profile makes, workers included.
QWebEngineProfile* MakeProfile() {
    auto* profile = new QWebEngineProfile();
    profile->settings()->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    // No page is shown from a file: address (the window hands those over as reference addresses);
    // should one ever be, it reaches neither other files nor the network.
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    return profile;
}

} // namespace

BrowserPage::BrowserPage(QObject* parent)
    : QWebEnginePage(MakeProfile(), parent), FScheme(new ReferenceScheme(this)) {
    // The profile goes with the page, after it.
    profile()->setParent(this);
    profile()->setUrlRequestInterceptor(new ReferenceRequestPolicy(profile()));
    profile()->installUrlSchemeHandler(ReferenceScheme::kScheme, FScheme);
    connect(this, &QWebEnginePage::urlChanged, this, &BrowserPage::ReportCompleted);
    connect(FScheme, &ReferenceScheme::serveFailed, this, &BrowserPage::serveFailed);
    connect(this, &QWebEnginePage::newWindowRequested, this, &BrowserPage::NewWindowRequested);
    // The view's input goes to a widget inside it: the user's clicks are seen on their way there.
    qApp->installEventFilter(this);
    FHangWatch.setSingleShot(true);
    FHangWatch.setInterval(kHangLimit);
    connect(&FHangWatch, &QTimer::timeout, this, &BrowserPage::CheckAnswered);
    // A load of the same address commits without a change of address; its end ends the watch too.
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus &&
            info.url().adjusted(QUrl::RemoveFragment) == FWatched.adjusted(QUrl::RemoveFragment))
            FHangWatch.stop();
    });
}

void BrowserPage::SetReferenceFolder(const QString& folder) {
    FReferenceFolder = folder;
}

void BrowserPage::ShareArchive(const QString& archivePath, std::shared_ptr<const javadoc::FileStore> files) {
    FScheme->ShareArchive(archivePath, std::move(files));
}

QUrl BrowserPage::LoadUrl(const QUrl& url) {
    return FScheme->ReferenceUrl(url, FReferenceFolder);
}

QUrl BrowserPage::ShownUrl(const QUrl& url) const {
    return FScheme->FileUrl(url);
}

QString BrowserPage::ShownLink(const QUrl& link) const {
    if (IsWebAddress(link))
        return link.toString();
    if (link.scheme() != QLatin1String(ReferenceScheme::kScheme))
        return QString();
    const QUrl shown = ShownUrl(link);
    return shown.scheme() == QLatin1String(ReferenceScheme::kScheme) ? QString() : shown.toString();
}

// ---- Navigation reports ----

bool BrowserPage::IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // A page never takes the engine to the web: a link the user clicked opens in the desktop's
    // browser and the page stays; scripts, redirects, forms and frames open nothing. An address the
    // user typed is the window's to load as any other.
    if (IsWebAddress(url) && type != NavigationTypeTyped) {
        if (type == NavigationTypeLinkClicked)
            OpenWebAddress(url);
        return false;
    }
    if (type == NavigationTypeLinkClicked && isMainFrame && FLinkTaker && FLinkTaker(ShownUrl(url)))
        return false;
    // The engine reports completed navigations of the page only, never of its frames; a frame's
    // address announced here would never complete.
    if (isMainFrame) {
        FAnnounced = url;
        emit beforeNavigate(ShownUrl(url));
    }
    // The window hands every file address over as a reference address, so a file: navigation
    // comes from a page; it would show a file with file: rights.
    return !url.isLocalFile();
}

void BrowserPage::ReportCompleted(const QUrl& url) {
    FHangWatch.stop(); // the renderer committed a navigation
    // Navigations within the document (in-page links, script history) complete without having
    // been asked for: announce them first, so that every completed navigation was announced.
    if (url != FAnnounced)
        emit beforeNavigate(ShownUrl(url));
    FAnnounced = QUrl();
    emit navigateComplete(ShownUrl(url));
}

// ---- Links to the web ----

bool BrowserPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto button = mouse->button();
        auto* widget = qobject_cast<QWidget*>(watched);
        QWebEngineView* view = QWebEngineView::forPage(this);
        if ((button == Qt::LeftButton || button == Qt::MiddleButton) && widget && view &&
            (widget == view || view->isAncestorOf(widget))) {
            if (type == QEvent::MouseButtonPress) {
                // A new click: what the last one left is forgotten.
                FClickedLink.clear();
                FPendingWebAddress.clear();
                FClickTime.invalidate();
                AskLinkAt(widget->mapTo(view, mouse->position().toPoint()));
            } else {
                FClickTime.start();
                OpenPendingIfClicked();
            }
        }
    }
    return QWebEnginePage::eventFilter(watched, event);
}

void BrowserPage::AskLinkAt(const QPoint& viewPos) {
    const int question = ++FClickQuestion;
    const qreal zoom = zoomFactor() > 0 ? zoomFactor() : 1.0;
    const QString script = QStringLiteral(
                               "(function (x, y) { var e = document.elementFromPoint(x, y);"
                               " while (e && !(e.localName === 'a' && typeof e.href === 'string' && e.href))"
                               " e = e.parentElement; return e ? e.href : ''; })(%1, %2)")
                               .arg(viewPos.x() / zoom)
                               .arg(viewPos.y() / zoom);
    const QPointer<BrowserPage> self(this);
    // A page that goes answers its pending scripts with nothing while it is no longer a whole
    // BrowserPage: the answer is looked at before the page.
    runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, question](const QVariant& answer) {
        if (answer.typeId() == QMetaType::QString && self && question == self->FClickQuestion)
            self->LinkUnderClickKnown(answer.toString());
    });
}

void BrowserPage::LinkUnderClickKnown(const QString& link) {
    FClickedLink = link;
    OpenPendingIfClicked();
}

void BrowserPage::NewWindowRequested(QWebEngineNewWindowRequest& request) {
    // A link meant for another window (target="_blank", Ctrl+click, a middle click): the web is
    // opened by the desktop, a page of this reference in a tab; window.open without the user's click
    // opens nothing, nor does a page of any other origin.
    if (!request.isUserInitiated())
        return;
    const QUrl url = request.requestedUrl();
    if (IsWebAddress(url)) {
        OpenWebAddress(url);
        return;
    }
    if (url.scheme() != QLatin1String(ReferenceScheme::kScheme) || url.host() != this->url().host())
        return;
    OpenWebAddress(url, request.destination() == QWebEngineNewWindowRequest::InNewBackgroundTab
                            ? PendingKind::TabBehind
                            : PendingKind::TabInFront);
}

void BrowserPage::OpenWebAddress(const QUrl& url, PendingKind kind) {
    // Judged by the navigation the click causes: it must come from the user's own press and release
    // on the view, and lead where the link under the press leads (a script that sends the click
    // elsewhere opens nothing). The page may tell the link only after the engine asks.
    if (!url.isValid() || url.isEmpty())
        return;
    FPendingWebAddress = url;
    FPendingKind = kind;
    OpenPendingIfClicked();
}

void BrowserPage::OpenPendingIfClicked() {
    if (FPendingWebAddress.isEmpty() || FClickedLink.isEmpty())
        return;
    if (!FClickTime.isValid() || FClickTime.elapsed() > kClickValidMs) {
        // Asked before the release was seen: wait for it; asked long after it: never.
        if (FClickTime.isValid())
            FPendingWebAddress.clear();
        return;
    }
    if (Comparable(QUrl(FClickedLink)) != Comparable(FPendingWebAddress))
        return;
    const QUrl url = FPendingWebAddress;
    // One address per click.
    FPendingWebAddress.clear();
    FClickedLink.clear();
    FClickTime.invalidate();
    if (FPendingKind != PendingKind::Web) {
        emit newTabAsked(ShownUrl(url), FPendingKind == PendingKind::TabInFront);
        return;
    }
    QDesktopServices::openUrl(url);
    emit webAddressOpened(url);
}

bool BrowserPage::ShowsOtherReference(const QUrl& loadUrl) const {
    const QUrl shown = url();
    const QLatin1String scheme(ReferenceScheme::kScheme);
    return shown.scheme() == scheme && (loadUrl.scheme() != scheme || loadUrl.host() != shown.host());
}

// ---- A renderer that stops answering ----

void BrowserPage::WatchNavigation(const QUrl& loadUrl) {
    // A fresh page has no renderer yet that could hang.
    if (url().isEmpty())
        return;
    FWatched = loadUrl;
    PingRenderer();
    FHangWatch.start();
}

void BrowserPage::PingRenderer() {
    FAnswered = false;
    const int ping = ++FPing;
    const QPointer<BrowserPage> self(this);
    // In a world of its own, so the page's scripts cannot answer for the renderer.
    // A page that goes answers its pending scripts with nothing while it is no longer a whole
    // BrowserPage: the answer is looked at before the page.
    runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                  [self, ping](const QVariant& answer) {
                      if (answer.isValid() && self && ping == self->FPing)
                          self->FAnswered = true;
                  });
}

void BrowserPage::CheckAnswered() {
    if (!FAnswered) {
        emit stoppedAnswering();
        return;
    }
    // Alive but slow to commit: keep watching.
    PingRenderer();
    FHangWatch.start();
}

// ---- JavaScript dialogs ----

void BrowserPage::javaScriptAlert(const QUrl&, const QString&) {
    emit dialogSuppressed(QStringLiteral("alert"));
}

bool BrowserPage::javaScriptConfirm(const QUrl&, const QString& msg) {
    // The engine asks its leave-page question through here: leaving is what the user asked for.
    // Any other question is answered as a dialog that was cancelled.
    static const QString leaving = QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
    const bool leave = msg == leaving;
    emit dialogSuppressed(leave ? QStringLiteral("beforeunload") : QStringLiteral("confirm"));
    return leave;
}

bool BrowserPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
    emit dialogSuppressed(QStringLiteral("prompt"));
    return false;
}
