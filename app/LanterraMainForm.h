#pragma once

#include "Bookmarking.h"
#include "BrowserPane.h"
#include "NextStart.h"
#include "ReferenceLoader.h"

#include <QPixmap>
#include <QRect>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace javadoc {
class Reference;
} // namespace javadoc
class ClassListModel;
class FindBar;
class FramePlacement;
class PackageListModel;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QKeyEvent;
class QStatusBar;
class QToolButton;
class QDragEnterEvent;
class QDropEvent;
class QWebEngineView;
class ReferenceRegistry;
class SearchPane;
class TextSearch;
class VersionSwitch;
class SearchSplitter;
class TabStrip;

// The one main window: search pane, splitter, browsing panel with tool bar and browser, status bar.
// It owns its controls, the reference's path FManualPath and the class entries FClassEntries, lays
// the controls out and holds the one key filter of the application; the work behind its handlers is
// done by the parts it owns: the reference registry (opening folders, archives, shelves), the search
// pane (class finder, member search), the browser pane (the page and the reading comforts), the tabs,
// the bookmarks, what one start hands to the next (dark mode, the tabs kept) and the frame placement.
//
// Threads: GUI thread only; files are read by the parts' workers, which report by queued signals.
// Errors: an error raised in a handler is shown in the application's error box and the window goes
// on; a reference that cannot be read says so and leaves the lists empty.
class TLanterraMainForm : public QWidget {
    Q_OBJECT
public:
    using ClassEntries = std::vector<std::string>;

    // Arguments are the command-line arguments left after Qt has taken its own.
    explicit TLanterraMainForm(std::vector<std::string> Arguments = {}, QWidget* parent = nullptr);
    ~TLanterraMainForm() override;

    // Start-up: reads the settings, loads the reference index and opens the first page.
    // Runs after all controls exist and before the window is first shown.
    void FormCreate();
    // Shut-down: writes the settings back. Runs once when the program ends.
    void FormDestroy();

    // Controls, named as everywhere in this program.
    QGroupBox* APISearchBox;
    QComboBox* PackageList;
    QLineEdit* QuickSearch;
    QListView* ClassesList;
    SearchSplitter* Splitter;
    QWidget* BrowsingPanel;
    QStatusBar* StatusBar;
    QLabel* StatusPanel;   // panel 0 of the status bar
    QLabel* ShelfProgress; // how many references of a shelf are read, while it fills
    QLabel* TextProgress;  // how many references' pages are in the text index, while it fills
    std::array<QPixmap, 3> ImageList;
    std::array<QPixmap, 3> MemberImages; // method, field, constructor
    QWidget* TBPanel;
    QToolButton* ReloadPage;
    QToolButton* ToTopPage;
    QToolButton* SetHelpPath;
    QComboBox* URLCombo;
    QWebEngineView* Browser; // the view of the tab shown
    VersionSwitch* Versions() const { return FVersionSwitch; }

    const std::string& ManualPath() const { return FManualPath; }
    const ClassEntries& Entries() const { return *FClassEntries; }
    // True while the pages' text is being indexed or is about to be.
    bool TextIndexing() const;
    // True while the pages themselves are read for that index (the start delay over).
    bool TextIndexReadingPages() const;
    ClassListModel* ClassesModel() const { return FClassesModel; }
    int SearchPaneWidth() const { return FLeftWidth; }
    void SetSearchPaneWidth(int width);

    // The window's outer frame on screen, and setting it (also before the window is shown).
    QRect FrameBounds() const;
    void SetFrameBounds(const QRect& frame);

    // Handlers.
    void PackageListClick();
    void QuickSearchChange();
    void ClassesListDblClick();
    void SetHelpPathClick();
    void ReloadPageClick();
    void ToTopPageClick();
    void URLComboClick();
    void BrowserBeforeNavigate2(const QUrl& URL);
    void BrowserNavigateComplete2(const QUrl& URL);
    void BrowserTitleChange(const QString& Text);
    void BrowserStatusTextChange(const QString& Text);

    void LoadPackageList();
    // Opens a folder or an archive (.jar, .zip) as the reference: from the folder dialog, a drop, the
    // command line.
    void OpenReferenceAt(const QString& Path);
    // The program's own page, in place of a reference's: what Lanterra does, how to choose a
    // reference, the places of this machine that keep references (links that open them) and the
    // keys. Shown where no reference is; a shelf may show it as its top page.
    void ShowStartPage();
    std::string GetPackageFolder() const;
    // With an anchor, the page opens at that place (a member's).
    void OpenPage(const std::string& RelPath, const std::string& Anchor = {});
    void OpenClassByName(const std::string& Name);

    // Reading comforts of the page, kept by the browser pane: its own back and forward, find in
    // page, zoom.
    void BrowserBack() { FBrowserPane->Back(); }
    void BrowserForward() { FBrowserPane->Forward(); }
    void ShowFindBar() { FBrowserPane->ShowFindBar(); }
    FindBar* FindBarIfOpen() const { return FBrowserPane->FindBarIfOpen(); } // while it shows, or null
    int Zoom() const { return FBrowserPane->Zoom(); } // in percent, for every page
    void SetZoom(int percent) { FBrowserPane->SetZoom(percent); }
    void StepZoom(int steps) { FBrowserPane->StepZoom(steps); } // up (positive) or down the usual steps
    TabStrip* Tabs() const { return FTabs; }
    BookmarkMenu* Bookmarks() const { return FBookmarking->Bookmarks(); }
    // Marks the page shown (Ctrl+D); opens a bookmark in the tab shown.
    void MarkPage() { FBookmarking->MarkPage(); }
    void OpenBookmark(const Bookmark& bookmark) { FBookmarking->OpenBookmark(bookmark); }
    // The bookmark list drops down below the address box (Ctrl+B).
    void ShowBookmarkMenu();
    // Dark mode as the settings have it: on from the next start when switched now.
    bool DarkNextStart() const { return FNextStart->DarkNextStart(); }
    void SetDarkNextStart(bool on) { FNextStart->SetDarkNextStart(on); }
    // The fully qualified name of the class list's selected entry ("Type#member(...)" for a member).
    QString SelectedQualifiedName() const;
    void CopySelectedName();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void ConnectParts();
    void LayoutWindow();
    void LayoutSearchPane();
    void LayoutBrowsingPanel();
    void KeepCurrentEntryInSight();
    bool IsOwnControl(const QWidget* widget) const;
    const javadoc::Reference& Reference() const;
    // FClassEntries becomes entries; the class finder searches them.
    void SetClassEntries(std::shared_ptr<const ClassEntries> entries);

    void ArchiveListed(const ReferenceLoader::Result& Result);
    void ArchiveLoaded(const ReferenceLoader::Result& Result);
    // A shelf's references joined the reference: the lists refill with the user's choices kept.
    void ShelfPartsRead();
    void ShelfLoaded(const QStringList& Problems);
    void ProjectResolved();
    // Points the lists' labels, the member reading and the page's archive at the reference after it
    // changed.
    void ReferenceChanged();
    void FinishStart();
    // The page of the reference just chosen: its top page, or the start page when it holds none.
    void ShowReferencePage();
    void ShowPage(const QString& folder, const QUrl& url);

    bool FormShortCut(int Key);
    // The window's browsing keys the browser pane does not take (top page, reload, address box, copy).
    bool BrowsingShortCut(QWidget* watched, const QKeyEvent& event);
    void QuickSearchKeyDown(int Key);
    void ClassesListKeyDown(int Key);
    void URLComboKeyDown(int Key);

    std::vector<std::string> FArguments;
    QString FReferenceOption; // --manual PATH from the command line
    std::string FManualPath;
    QString FReferenceFailure; // why the archive chosen as the reference could not be read
    bool FPackageWhenRead = false; // a package chosen while the archive opened: listed once it is open
    QString FPageTitle;        // the title of the page shown, as the caption has it
    std::shared_ptr<const ClassEntries> FClassEntries;
    ClassListModel* FClassesModel = nullptr;
    PackageListModel* FPackageModel = nullptr;
    bool FStartingUp = false; // the first page waits for the browser engine to start
    int FLeftWidth = 177;
    bool FShown = false;

    ReferenceRegistry* FReferences = nullptr;
    SearchPane* FSearchPane = nullptr;
    TextSearch* FTextSearch;
    BrowserPane* FBrowserPane = nullptr; // the pane of the tab shown
    FramePlacement* FFramePlacement = nullptr;
    VersionSwitch* FVersionSwitch = nullptr; // the versions of the library whose page is shown
    TabStrip* FTabs = nullptr;
    NextStart* FNextStart = nullptr; // dark mode, the tabs kept between starts
    Bookmarking* FBookmarking = nullptr;
    // The tab shown is now pane: the address box, caption and status bar follow it.
    void TabShown(BrowserPane* pane);
    // Runs an opening handler so that the page it shows opens in a new tab in front.
    void OpenInNewTab(const std::function<void()>& open);
};
