#include "BrowserPage.h"

#include "ReferenceRequestPolicy.h"
#include "ReferenceScheme.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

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
    // Navigations within the document (in-page links, script history) complete without having
    // been asked for: announce them first, so that every completed navigation was announced.
    if (url != FAnnounced)
        emit beforeNavigate(ShownUrl(url));
    FAnnounced = QUrl();
    emit navigateComplete(ShownUrl(url));
}
