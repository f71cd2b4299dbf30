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
    // Before any navigation, of the page or of one of its frames.
    void beforeNavigate(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    ReferenceRequestPolicy* FPolicy;
};
