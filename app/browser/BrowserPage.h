#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWebEnginePage>
#include <functional>
#include <memory>

class QWebEngineNewWindowRequest;
class ReferenceScheme;
namespace javadoc {
class FileStore;
}

// The page behind the browser pane. It holds the browser's policy in one place: pages of a reference
// are served under the reference scheme in a profile of their own, so they read only files of their
// reference and send nothing anywhere (see ReferenceScheme and ReferenceRequestPolicy). It reports
// each navigation of the page by the file address the user knows.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit BrowserPage(QObject* parent = nullptr);

    // The folder of the reference that the window shows; file addresses inside it are its pages.
    void SetReferenceFolder(const QString& folder);

    // The address to load for an address the window was asked to show: a file becomes a page of its
    // reference (or, outside it, of its own folder).
    QUrl LoadUrl(const QUrl& url);
    // The address to show the user for an address the engine reports: the file address.
    // What the status bar may show for a hovered link: a reference address as the file it names
    // inside the reference, a web address as it is, and nothing for any other address (a page's
    // file: or jar: link, which the policy never loads, would name a place outside the reference).
    QString ShownLink(const QUrl& link) const;
    QUrl ShownUrl(const QUrl& url) const;

    // Whether the address is one of the web (http:, https:, mailto:), which the desktop's own
    // browser opens; the engine never loads one from a page.
    static bool IsWebAddress(const QUrl& url);
    QString ReferenceFolder() const { return FReferenceFolder; }
    // The window's open archive serves its pages too (see ReferenceScheme::ShareArchive).
    void ShareArchive(const QString& archivePath, std::shared_ptr<const javadoc::FileStore> files);
    // Whether the page shows a page of another reference than the one of this address to load:
    // such an address gets a fresh page, so that nothing passes between references.
    bool ShowsOtherReference(const QUrl& loadUrl) const;

    // Watches a navigation the user asked for (to the address loaded): when the page's renderer
    // neither commits it nor answers a script within a few seconds, stoppedAnswering is emitted.
    void WatchNavigation(const QUrl& loadUrl);
    bool IsWatching() const { return FHangWatch.isActive(); }

    // Links the window handles itself (the start page's places): a click on a link of the page for
    // whose address to show the taker answers true loads nothing.
    void SetLinkTaker(std::function<bool(const QUrl&)> taker) { FLinkTaker = std::move(taker); }

signals:
    // Navigation reports, one pair per navigation of the page (not of its frames), in this order:
    // before it starts, and once it has completed; both with the address to show.
    void beforeNavigate(const QUrl& url);
    void navigateComplete(const QUrl& url);
    // A file of the reference exists but could not be served: the text names it and the reason.
    void serveFailed(const QString& message);
    // A web address that the user's click handed to the desktop's browser.
    void webAddressOpened(const QUrl& url);
    // The user's click asked for a page of this reference in a tab of its own (Ctrl+click, a middle
    // click, a link meant for another window): its file address, and whether it comes to the front.
    void newTabAsked(const QUrl& url, bool front);

    // A JavaScript dialog the page asked for was answered without being shown.
    void dialogSuppressed(const QString& kind);
    // The renderer did not answer while a navigation of the user's waited for it.
    void stoppedAnswering();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // No page may hold the window with a modal dialog (a Javadoc page needs none).
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    enum class PendingKind { Web, TabInFront, TabBehind };
    void ReportCompleted(const QUrl& url);
    void NewWindowRequested(QWebEngineNewWindowRequest& request);
    // Opens a web address in the desktop's browser when it is the link the user has just clicked;
    // a click opens one address at most. A page of this reference asked for in a tab opens there.
    void OpenWebAddress(const QUrl& url, PendingKind kind = PendingKind::Web);
    // Asks the page which link lies under a point of the view (the user's press), in a world of
    // its own; the answer may come before or after the navigation the click causes.
    void AskLinkAt(const QPoint& viewPos);
    void LinkUnderClickKnown(const QString& link);
    // Opens the web address waiting for the user's click when the link clicked is that address.
    void OpenPendingIfClicked();
    void PingRenderer();
    void CheckAnswered();

    QString FReferenceFolder;
    ReferenceScheme* FScheme;
    QUrl FAnnounced; // the page's navigation announced last and not yet completed, as the engine has it

    // The link under the user's last press on the view, from the page (not from the hover report,
    // which a pointer that clicks as it arrives never gets), until it is used.
    QString FClickedLink;
    int FClickQuestion = 0;      // which press the page's answer belongs to
    QElapsedTimer FClickTime;    // since the user's last release on the view
    QUrl FPendingWebAddress;     // a clicked web link whose click is not yet told by the page
    PendingKind FPendingKind = PendingKind::Web; // where the pending address opens

    std::function<bool(const QUrl&)> FLinkTaker;

    QTimer FHangWatch;      // runs while a navigation of the user's waits for the renderer
    QUrl FWatched;          // the address of the navigation watched
    int FPing = 0;          // the renderer's ping sent last
    bool FAnswered = false; // it answered since the watch last looked
};
