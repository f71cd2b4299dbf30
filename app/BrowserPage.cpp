#include "BrowserPage.h"

#include "ReferenceRequestPolicy.h"
#include "ReferenceScheme.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace {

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

QUrl BrowserPage::LoadUrl(const QUrl& url) {
    return FScheme->ReferenceUrl(url, FReferenceFolder);
}

QUrl BrowserPage::ShownUrl(const QUrl& url) const {
    return FScheme->FileUrl(url);
}

// ---- Navigation reports ----

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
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
    runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [self, ping](const QVariant&) {
        if (self && ping == self->FPing)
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
