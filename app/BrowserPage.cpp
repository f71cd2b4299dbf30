#include "BrowserPage.h"

#include <QDir>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

// A downloaded reference is someone else's content: its scripts must not read the user's files.
// Chromium's own switch for that (LocalContentCanAccessFileUrls off) also stops a local page from
// loading its stylesheets, scripts and images, so the reads are refused here instead: script
// requests for local files, and frames that would show a local file outside the reference (a frame
// of another local file is readable from the page's script).
class ReferenceRequestPolicy : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    QString referenceFolder;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl target = info.requestUrl();
        if (!target.isLocalFile() || !info.firstPartyUrl().isLocalFile())
            return;
        switch (info.resourceType()) {
        case QWebEngineUrlRequestInfo::ResourceTypeXhr:
        case QWebEngineUrlRequestInfo::ResourceTypePing:
            info.block(true);
            break;
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
        case QWebEngineUrlRequestInfo::ResourceTypeObject:
        case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
            if (!Inside(target, referenceFolder) && !Inside(target, FolderOf(info.firstPartyUrl())))
                info.block(true);
            break;
        default:
            break;
        }
    }

private:
    static QString FolderOf(const QUrl& page) {
        const QString path = QDir::cleanPath(page.toLocalFile());
        return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    }

    static bool Inside(const QUrl& target, QString folder) {
        if (folder.isEmpty())
            return false;
        folder = QDir::cleanPath(folder);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        return QDir::cleanPath(target.toLocalFile()).startsWith(folder);
    }
};

BrowserPage::BrowserPage(QObject* parent)
    : QWebEnginePage(parent), FPolicy(new ReferenceRequestPolicy(this)) {
    // Nor may a local page reach remote addresses from script.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    setUrlRequestInterceptor(FPolicy);
    connect(this, &QWebEnginePage::urlChanged, this, &BrowserPage::ReportCompleted);
}

BrowserPage::~BrowserPage() {
    setUrlRequestInterceptor(nullptr);
}

void BrowserPage::SetReferenceFolder(const QString& folder) {
    FPolicy->referenceFolder = folder;
}

// ---- Navigation reports ----

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // The engine reports completed navigations of the page only, never of its frames; a frame's
    // address announced here would never complete.
    if (isMainFrame) {
        FAnnounced = url;
        emit beforeNavigate(url);
    }
    return true;
}

void BrowserPage::ReportCompleted(const QUrl& url) {
    // Navigations within the document (in-page links, script history) complete without having
    // been asked for: announce them first, so that every completed navigation was announced.
    if (url != FAnnounced)
        emit beforeNavigate(url);
    FAnnounced = QUrl();
    emit navigateComplete(url);
}
