#include "BrowserPage.h"

#include <QWebEngineSettings>

BrowserPage::BrowserPage(QObject* parent) : QWebEnginePage(parent) {
    // A downloaded reference is someone else's content: its scripts may not read the user's files
    // or send them anywhere. Frames, styles, images and script files still load.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    emit beforeNavigate(url);
    return true;
}
