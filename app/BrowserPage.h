#pragma once

#include <QWebEnginePage>

class ReferenceRequestPolicy;

// The page behind the browser pane. It decides what a shown page may reach and reports each
// navigation before it happens; every navigation goes ahead.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit BrowserPage(QObject* parent = nullptr);
    ~BrowserPage() override;

    // The folder of the reference: its pages may show other files of it in frames.
    void SetReferenceFolder(const QString& folder);

signals:
    // Navigation reports, one pair per navigation of the page (not of its frames), in this order:
    // before it starts, and once it has completed.
    void beforeNavigate(const QUrl& url);
    void navigateComplete(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void ReportCompleted(const QUrl& url);

    ReferenceRequestPolicy* FPolicy;
    QUrl FAnnounced; // the page's navigation announced last and not yet completed
};
