#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

class BrowserPage;
class BrowserPane;
class QKeyEvent;
class QStatusBar;
class QTabBar;
class QWebEngineView;
class QWidget;

// The window's pages as tabs. Each tab is a browser pane with a view, a page, a back and forward
// list, a find bar and a zoom of its own; the window works on the pane shown (Current) and hears the
// panes through this strip's signals, which come from the pane shown only, except those every page
// concerns (a page made, a navigation completed). The tab bar shows above the page only while two
// tabs or more are open: with one the window is as it always was.
//
// Threads: GUI thread only. Errors: none of its own; the panes say theirs on the status bar.
class TabStrip : public QObject {
    Q_OBJECT
public:
    // firstView is the window's browser, the first tab's view; the others are made in panel.
    TabStrip(QWidget* window, QWidget* panel, QWebEngineView* firstView, QStatusBar* statusBar,
             int toolBarHeight);

    BrowserPane* Current() const { return FPanes[std::size_t(FCurrent)]; }
    int Count() const { return int(FPanes.size()); }
    int CurrentIndex() const { return FCurrent; }
    BrowserPane* Pane(int index) const { return FPanes[std::size_t(index)]; }
    QTabBar* Bar() const { return FBar; }

    // A new tab after the current one, in front or behind it; its page is the caller's to show.
    BrowserPane* NewTab(bool front);
    void Select(int index);
    // The next (step 1) or previous (-1) tab, round the ends.
    void Step(int step);
    // Closes a tab, never the last; the next one, or the one before, is shown.
    void Close(int index);
    // The tab closed last opens again in front, on its page; false when none was closed.
    bool ReopenClosed();

    // The next page shown (ShowPage) opens in a new tab in front, once.
    void OpenNextInNewTab(bool on) { FNextInNewTab = on; }
    bool OpensNextInNewTab() const { return FNextInNewTab; }
    // Shows a page in the current tab, or in a new one when asked for (OpenNextInNewTab).
    void ShowPage(const QString& folder, const QUrl& url, bool holdForEngine);

    // Tab keys: Ctrl+T, Ctrl+W, Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+1 to 9, Ctrl+Shift+T; true when taken.
    bool Key(const QKeyEvent& event);
    // What a new empty tab shows (the start page), shown by the window in the tab now current.
    void SetStartPageShower(std::function<void()> show) { FShowStartPage = std::move(show); }
    // The label a tab's tooltip (and a bookmark) gives its reference, from the reference's folder:
    // what labeler gives (a shelf's label of the reference), else the folder's or archive's name.
    QString ReferenceLabel(const QString& folder) const;
    void SetReferenceLabeler(std::function<QString(const QString& folder)> labeler) {
        FLabeler = std::move(labeler);
    }

    // Links of the window's own pages that every tab's page hands to taker (true: taken).
    void SetOwnLinks(std::function<bool(const QUrl&)> taker);
    // Places the tab bar below the tool bar while it shows, and the current pane below.
    void Layout();
    // Takes every page down before the window goes, and the views with them.
    void TearDown();

signals:
    // The tab shown changed: the window follows it (address box, caption, status bar).
    void currentChanged(BrowserPane* pane);
    void beforeNavigate(const QUrl& url);
    void navigateComplete(const QUrl& url);
    // A navigation completed in the tab shown.
    void shownPageComplete(const QUrl& url);
    void titleChange(const QString& text);
    void statusTextChange(const QString& text);
    void navigationAsked();
    void placeChosen(const QString& place);
    void reloadAsked();
    void pageMade(BrowserPage* page);

private:
    struct Closed {
        QString folder;
        QUrl url;
        int zoom;
    };
    BrowserPane* AddPane(QWebEngineView* view, int index);
    int IndexOf(const BrowserPane* pane) const;
    void UpdateTab(BrowserPane* pane);
    void Show(int index);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* FWindow;
    QWidget* FPanel;
    QStatusBar* FStatusBar;
    int FToolBarHeight;
    QTabBar* FBar;
    std::vector<BrowserPane*> FPanes; // in the tab bar's order
    int FCurrent = 0;
    std::vector<Closed> FClosed;      // the tabs closed, the last at the back
    bool FNextInNewTab = false;
    std::function<void()> FShowStartPage;
    std::function<QString(const QString&)> FLabeler;
    std::function<bool(const QUrl&)> FOwnLinks;
};
