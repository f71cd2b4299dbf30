#pragma once

#include "platform/ReferencePlaces.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class BrowserPage;
class FindBar;
class QEvent;
class QKeyEvent;
class QStatusBar;
class QTemporaryDir;
class QWebEngineView;
class QWidget;

// The browser pane of the window: the page shown in the window's browser view and everything that
// lives with it. It makes the page once the engine may start (after the window's first frame), and a
// fresh one in place of a page that hangs or whose renderer ends; it navigates, keeps the address the
// user asked for, writes the start page, and gives the reader zoom, find in page, back and forward,
// the context menu, the mouse's side buttons and the browsing keys.
//
// Threads: GUI thread only; the engine's answers (titles) come back on it. Errors: a start page that
// cannot be written, a page replaced and a file that could not be served are said on the status bar.
// The pane reports to the window only by its signals, which the window connects to its handlers.
class BrowserPane : public QObject {
    Q_OBJECT
public:
    // view is the window's browser; panel holds it below a tool bar of toolBarHeight pixels; window is
    // the top window whose keys and mouse the pane sees. All stay the window's.
    BrowserPane(QWidget* window, QWidget* panel, QWebEngineView* view, QStatusBar* statusBar,
                int toolBarHeight);
    ~BrowserPane() override;

    // Takes the page down before the window goes: its last reports find the window whole.
    void TearDown();

    // The page, made (and the engine started) on first use.
    BrowserPage* Page();
    bool HasPage() const { return FPage != nullptr; }
    void StartBrowser();
    // The engine starts once the window's first frame is shown, or after this at the latest.
    void StartLatest();
    // The engine's start still waits for the window's first frame; StartSoon ends the wait.
    bool WaitsForFirstFrame() const { return FStart.isActive(); }
    void StartSoon() { FStart.start(0); }

    // Shows a page of the reference in folder. While holdForEngine and the engine has not started, the
    // page is kept and loaded once it starts.
    void ShowPage(const QString& folder, const QUrl& url, bool holdForEngine);
    void Navigate(const QUrl& url);
    // Loads the page shown again; a page whose renderer ended is opened anew.
    void Reload();
    // The page the user asked for last, also while it waits for the engine.
    QUrl AskedPage() const;

    // Writes the start page; notFound, when not empty, is a folder or archive that holds no reference.
    // Returns its address, or an empty one when it could not be written (said on the status bar).
    // With html, the page is what it makes of this machine's places (a project's page).
    using StartPageHtml = std::function<QString(const std::vector<platform::ReferencePlace>& places)>;
    QUrl MakeStartPage(const QString& notFound, bool dark = false, const StartPageHtml& html = {});
    QString StartFolder() const;
    // Whether the start page is the page the user asked for last.
    bool AsksStartPage() const;

    // Links of the window's other own pages: a click on one for which taker answers true loads nothing.
    void SetOwnLinks(std::function<bool(const QUrl&)> taker) { FOwnLinks = std::move(taker); }

    // A notice on the status bar, in place of a hovered link.
    void ShowNotice(const QString& text);

    void Back();
    void Forward();
    void ShowFindBar();
    // The next page loaded opens the find bar on this text and shows its first match.
    void FindWhenLoaded(const QString& text);
    FindBar* FindBarIfOpen() const;
    int Zoom() const { return FZoom; }
    void SetZoom(int percent);
    void StepZoom(int steps);

    // Places the view (and the find bar when it shows) in the panel below the tool bar.
    void Layout();
    // The view's top in the panel (the tool bar's height, more while the tab bar shows).
    void SetTop(int top) { FToolBarHeight = top; }
    // A pane of a tab not shown hides its view and find bar; shown again, they come back as left.
    void SetShown(bool shown);
    QWebEngineView* View() const { return FView; }
    // The page's title as last reported (the caption's), and its address as the address box has it.
    QString Title() const { return FTitle; }
    QUrl ShownAddress() const;
    // The folder of the reference whose page is shown, or asked for.
    QString ReferenceFolder() const;
    // The pane's keys (find, back and forward, zoom); true when the key was the pane's.
    bool BrowsingKey(const QKeyEvent& event);
    // The mouse's side buttons anywhere in the window and Ctrl+wheel over the page; true when taken.
    bool Mouse(QWidget* watched, QEvent* event, const std::function<bool(const QWidget*)>& ownControl);

signals:
    // Before a navigation of the page and once it completed, with the address to show.
    void beforeNavigate(const QUrl& url);
    void navigateComplete(const QUrl& url);
    void titleChange(const QString& text);
    void statusTextChange(const QString& text);
    // A navigation the user asked for (a page to show, an address, a reload of a lost page).
    void navigationAsked();
    // A place link of the start page was clicked: that place opens as the reference.
    void placeChosen(const QString& place);
    // Reload from the context menu.
    void reloadAsked();
    // A page was made and set up (the first one or a fresh one in place of another).
    void pageMade(BrowserPage* page);
    // The user asked for a link of the page in a tab of its own: in front, or behind this one.
    void newTabAsked(const QString& folder, const QUrl& url, bool front);

private:
    void SetUpPage(const QString& referenceFolder);
    void SetUpReading();
    void ReplacePage(const QString& reason);
    void StoppedAnswering();
    void ProcessTerminated();
    void TitleChanged();
    void PageLoaded();
    void ApplyZoom();
    void ContextMenu(const QPoint& pos);
    // The place of the start page's link to this address, or -1 for any other address.
    int StartPlaceOfLink(const QUrl& url) const;
    bool TakeStartPageLink(const QUrl& url);

    QWidget* FWindow;
    QWidget* FPanel;
    QWebEngineView* FView;
    QStatusBar* FStatusBar;
    int FToolBarHeight;

    BrowserPage* FPage = nullptr; // made on first use, or once the first frame is shown
    QTimer FStart;
    QUrl FFirstPage; // the page asked for at start-up, until the engine runs
    QString FFirstFolder;
    QUrl FUserNavigation;          // the file address the user asked for last, redone on a fresh page
    QUrl FLostPage;                // the file address of a page whose renderer ended, for the reload button
    bool FStatusShowsLink = false; // the status text is a hovered link, not a notice

    std::unique_ptr<QTemporaryDir> FStartFolder; // holds the start page while the program runs
    QUrl FStartPageUrl;
    std::vector<QString> FStartPlaces; // the places its links open, by index
    std::function<bool(const QUrl&)> FOwnLinks;

    FindBar* FFindBar = nullptr; // made when first opened
    QString FFindWhenLoaded;     // what the find bar looks for once the page asked for is loaded
    int FZoom = 100;
    int FWheelZoom = 0; // Ctrl+wheel turns not yet a whole step
    bool FShown = true;     // the pane's tab is the one shown
    bool FFindOpen = false; // the find bar is open (shown while the tab is)
    QString FTitle;
};
