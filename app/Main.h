#pragma once

#include "ReferenceLoader.h"
#include "app/index/ClassFilter.h"
#include "app/index/MemberFilter.h"

#include <QIcon>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

class BrowserPage;
namespace javadoc {
class Reference;
class Shelf;
class ShelfBookCache;
struct ShelfPart;
} // namespace javadoc
class ClassListModel;
class FindBar;
class MemberIndexLoader;
class ShelfLoader;
class PackageListModel;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QStatusBar;
class QToolButton;
class QDragEnterEvent;
class QDropEvent;
class WaitDialog;
class QWebEngineView;
class SearchSplitter;
class QTemporaryDir;

// The one main window: search pane, splitter, browsing panel with tool bar and browser, status bar.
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
    std::array<QPixmap, 3> ImageList;
    std::array<QPixmap, 3> MemberImages; // method, field, constructor
    QWidget* TBPanel;
    QToolButton* ReloadPage;
    QToolButton* ToTopPage;
    QToolButton* SetHelpPath;
    QComboBox* URLCombo;
    QWebEngineView* Browser;

    const std::string& ManualPath() const { return FManualPath; }
    const ClassEntries& Entries() const { return *FClassEntries; }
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
    // Opens a folder or an archive (.jar, .zip) as the manual: from the folder dialog, a drop, the
    // command line.
    void OpenManual(const QString& Path);
    // The program's own page, in place of a reference's: what Lanterra does, how to choose a
    // reference, the places of this machine that keep references (links that open them) and the
    // keys. Shown where no reference is; a shelf may show it as its top page.
    void ShowStartPage();
    std::string GetPackageFolder() const;
    // With an anchor, the page opens at that place (a member's).
    void OpenPage(const std::string& RelPath, const std::string& Anchor = {});
    void OpenClassByName(const std::string& Name);

    // Reading comforts of the page: its own back and forward, find in page, zoom.
    void BrowserBack();
    void BrowserForward();
    void ShowFindBar();
    FindBar* FindBarIfOpen() const;    // the find bar while it shows, or null
    int Zoom() const { return FZoom; } // in percent, for every page
    void SetZoom(int percent);
    void StepZoom(int steps); // up (positive) or down the usual steps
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
    void LayoutWindow();
    void LayoutSearchPane();
    void LayoutBrowsingPanel();
    void Navigate(const QUrl& url);
    BrowserPage* Page();
    void StartBrowser();
    // A fresh page (and renderer) in place of the one shown; the reason goes to the status bar.
    void ReplacePage(const QString& reason);
    // Everything a page is set up with; each fresh page gets it again.
    void SetUpPage(const QString& referenceFolder);
    void BrowserStoppedAnswering();
    void BrowserProcessTerminated();
    void ApplyPendingFrame();
    void NoteNormalFrameMargins();
    void KeepCurrentEntryInSight();
    bool IsOwnControl(const QWidget* widget) const;
    bool ClassesListMouse(QMouseEvent* event);
    void BrowserTitleChanged();
    void ArchiveLoaded(const ReferenceLoader::Result& Result);
    // A shelf's references join the lists as they are read.
    void ShelfPartsRead(std::vector<javadoc::ShelfPart> Parts);
    void ShelfLoaded(const QStringList& Problems);
    // Points the lists' labels and the member reading at FReference after it changed.
    void ReferenceChanged();
    void FinishStart();
    // The page of the manual just chosen: its top page, or the start page when it holds no reference.
    void ShowManualPage();
    // The manual's top page relative to its folder, or "" when it holds no reference.
    std::string TopPagePath() const;
    void ShowPage(const QString& folder, const QUrl& url);
    // The place of the start page's link to this address (to show), or -1 for any other address.
    int StartPlaceOfLink(const QUrl& url) const;
    // A click on one of the start page's place links opens that place as the manual.
    bool TakeStartPageLink(const QUrl& url);
    // The reading comforts a page is given (context menu, zoom, find bar); part of SetUpPage.
    void SetUpReading();
    void ApplyZoom();
    void PageLoaded();
    void LayoutFindBar();
    void BrowserContextMenu(const QPoint& pos);
    bool BrowsingShortCut(QWidget* watched, const QKeyEvent& event);
    bool BrowserMouse(QWidget* watched, QEvent* event);

    bool FormShortCut(int Key);
    void QuickSearchKeyDown(int Key);
    void QuickSearchEnter();
    QString FPendingEnter; // the quick-search text of an Enter pressed while the members were read
    void ClassesListKeyDown(int Key);
    bool SelectFirstEntryOnArrow(int Key);
    void URLComboKeyDown(int Key);

    // Member search: a quick-search text with "#" lists members, read on first use.
    void MemberSearchChange(const std::string& Text);
    void MembersLoaded();
    void OpenMemberByName(const std::string& Name);

    std::vector<std::string> FArguments;
    QString FManualOption; // --manual PATH from the command line
    std::string FManualPath;
    std::shared_ptr<const javadoc::Reference>
        FReference; // the reference in FManualPath, read by its generation's files
    std::shared_ptr<const ClassEntries> FClassEntries;
    ClassFilter FClassFilter;
    ClassListModel* FClassesModel = nullptr;
    PackageListModel* FPackageModel = nullptr;
    BrowserPage* FBrowserPage = nullptr; // made on first use, or once the first frame is shown
    QTimer FBrowserStart;
    bool FStartingUp = false;
    QUrl FFirstPage; // the page asked for at start-up, until the engine runs
    QString FFirstFolder;
    QUrl FUserNavigation;          // the file address the user asked for last, redone on a fresh page
    QUrl FLostPage;                // the file address of a page whose renderer ended, for the reload button
    bool FStatusShowsLink = false; // the status text is a hovered link, not a notice
    int FLeftWidth = 177;
    bool FShown = false;
    QRect FPendingFrame; // frame still to be matched once the window manager's frame is known
    // The window manager's frame in the normal state; a maximized window's frame is another one.
    QMargins FNormalMargins;

    ReferenceLoader* FArchiveLoader = nullptr;
    std::unique_ptr<WaitDialog> FArchiveWait; // up while an archive is read
    bool FStartPending = false;               // the first page waits for the archive
    QString FManualFailure;                   // why the archive chosen as the manual could not be read
    bool FTopPageWhenLoaded = false;          // the archive chosen shows its top page once read

    std::unique_ptr<QTemporaryDir> FStartFolder; // holds the start page while the program runs
    QUrl FStartPageUrl;
    std::vector<QString> FStartPlaces; // the places its links open, by index

    ShelfLoader* FShelfLoader = nullptr;
    std::shared_ptr<const javadoc::Shelf> FShelf; // FReference while it is a shelf
    // Keeps shelves' books and members between starts; none yet (null).
    std::shared_ptr<javadoc::ShelfBookCache> FShelfCache;

    MemberIndexLoader* FMemberLoader = nullptr;
    MemberFilter FMemberFilter; // a package's members; the loader makes the filter over all of them
    bool FMemberFilterValid = false; // FMemberFilter holds the loaded members of the package below
    int FMemberFilterPackage = -1;
    std::string FPendingMemberName; // the command-line member, opened once the members are read

    FindBar* FFindBar = nullptr; // made when first opened
    int FZoom = 100;
    int FWheelZoom = 0; // Ctrl+wheel turns not yet a whole step
};
