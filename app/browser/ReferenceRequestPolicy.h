#pragma once

#include <QWebEngineUrlRequestInterceptor>

// What the engine may load, judged by where each request goes and who asked for it. It sees every
// request of the browser's profile: pages, frames, workers, WebSockets.
//
// A reference page (served under the reference scheme) may load files of its own reference and
// nothing else: no other reference, no file: URL, no remote address. Only the user's own
// navigations of the window go anywhere else (and file: addresses the window hands over as
// reference addresses).
class ReferenceRequestPolicy : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The decision, apart from the engine's request object. byUser: a navigation of the window
    // that no page started (an address the user gave, a reload).
    static bool Allowed(const QUrl& target, const QUrl& initiator, bool byUser);
};
