#include "LanterraMainForm.h"
#include "app/index/reader/OpenReference.h"

#include "Bookmarking.h"
#include "BrowserPane.h"
#include "ClassListModel.h"
#include "ClassesListDelegate.h"
#include "UniformListView.h"
#include "FramePlacement.h"
#include "Icons.h"
#include "LanterraApplication.h"
#include "NextStart.h"
#include "PackageCombo.h"
#include "PackageListModel.h"
#include "ReferenceDialog.h"
#include "ReferenceRegistry.h"
#include "SearchPane.h"
#include "SearchSplitter.h"
#include "StartPage.h"
#include "StartupMode.h"
#include "StatusText.h"
#include "TabStrip.h"
#include "TextSearch.h"
#include "VersionSwitch.h"
#include "WaitDialog.h"
#include "WindowSettings.h"
#include "app/browser/BrowserPage.h"
#include "app/browser/ReferenceScheme.h"
#include "app/index/project/Project.h"
#include "app/index/search/ClassFilter.h"
#include "app/index/search/MemberFilter.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/text/TextIndex.h"
#include "settings/SettingsLocation.h"
#include "util/AnsiText.h"
#include "util/StrToken.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QToolButton>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {

const int kItemHeight = 12;
const int kHistorySize = 10;
const int kToolBarHeight = 29;

bool CanFocus(const QWidget* w) {
    return w->isVisible() && w->isEnabled();
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QToolButton* MakeSpeedButton(QWidget* parent, const QImage& glyph, int left) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(Icons::GlyphIcon(glyph));
    button->setIconSize(QSize(16, 16));
    button->setGeometry(left, 4, 21, 21);
    return button;
}

// A pick-only list drops down below its box. The menu-like popup that some styles use instead
// measures the text of every item each time it opens, which a huge package list cannot afford.
class DropDownListStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        return hint == SH_ComboBox_Popup ? 0 : QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The widget an event is for, or null: qobject_cast<QWidget*> without the sanitizer's type check.
// The browser engine's view hands events to objects of its own that are built without C++ type
// information (as Chromium is), and while the view is taken down, to objects half destroyed; the
// check cannot read either, though the cast only reads the object's widget flag.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
QWidget* WidgetOf(QObject* object) {
    return object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
}

} // namespace

TLanterraMainForm::TLanterraMainForm(std::vector<std::string> Arguments, QWidget* parent)
    : QWidget(parent), FArguments(std::move(Arguments)), FClassEntries(std::make_shared<ClassEntries>()) {
    // "--manual PATH" before the class names the reference for this start; a single argument still
    // names a class.
    if (FArguments.size() >= 2 && FArguments[0] == "--manual") {
        FReferenceOption = FromAnsi(FArguments[1]);
        FArguments.erase(FArguments.begin(), FArguments.begin() + 2);
    }
    CreateControls();
}

TLanterraMainForm::~TLanterraMainForm() {
    qApp->removeEventFilter(this);
    // Going, the page answers its pending script calls and reports its last changes: they must
    // find this window whole, not a widget half taken down.
    FTabs->TearDown(); // the views too
    Browser = nullptr;
}

void TLanterraMainForm::CreateControls() {
    setWindowTitle(QApplication::applicationName());
    setWindowIcon(Icons::ProgramIcon());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
    font.setPixelSize(12);
    setFont(font);

    APISearchBox = new QGroupBox(QStringLiteral("&API検索"), this);
    PackageList = new PackageCombo(APISearchBox);
    PackageList->setEditable(false);
    FPackageModel = new PackageListModel(this);
    PackageList->setModel(FPackageModel);
    // Neither the box nor its drop-down measures every item: a package list can be huge.
    PackageList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* view = qobject_cast<QListView*>(PackageList->view()))
        view->setUniformItemSizes(true);
    auto* dropDownStyle = new DropDownListStyle(QApplication::style()->name());
    dropDownStyle->setParent(PackageList);
    PackageList->setStyle(dropDownStyle);
    QuickSearch = new QLineEdit(APISearchBox);
    // Every row as high as the first, laid out by arithmetic: a member search lists a million rows.
    ClassesList = new UniformListView(APISearchBox);
    ClassesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ClassesList->setSelectionMode(QAbstractItemView::SingleSelection);
    ClassesList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FClassesModel = new ClassListModel(this);
    ClassesList->setModel(FClassesModel);
    ImageList = Icons::KindImages();
    auto* delegate = new ClassesListDelegate(ImageList, kItemHeight, ClassesList);
    MemberImages = Icons::MemberKindImages();
    delegate->SetMemberImages(MemberImages);
    ClassesList->setItemDelegate(delegate);
    ClassesList->viewport()->installEventFilter(this);
    setAcceptDrops(true); // a folder or an archive dropped on the window opens as the reference

    Splitter = new SearchSplitter(this);

    BrowsingPanel = new QWidget(this);
    TBPanel = new QWidget(BrowsingPanel);
    ReloadPage = MakeSpeedButton(TBPanel, Icons::ReloadPageGlyph(), 4);
    ToTopPage = MakeSpeedButton(TBPanel, Icons::ToTopPageGlyph(), 28);
    SetHelpPath = MakeSpeedButton(TBPanel, Icons::SetHelpPathGlyph(), 52);
    URLCombo = new QComboBox(TBPanel);
    FVersionSwitch = new VersionSwitch(TBPanel);
    URLCombo->setEditable(true);
    URLCombo->setInsertPolicy(QComboBox::NoInsert);
    URLCombo->setCompleter(nullptr); // typed text goes to the browser exactly as typed
    // Leaving the box picks the item that matches its text and reports it as chosen, which would
    // navigate again whenever the focus moves from the box into the page: only a pick in the
    // drop-down or an arrow key chooses an item.
    QObject::disconnect(URLCombo->lineEdit(), SIGNAL(editingFinished()), URLCombo, nullptr);
    URLCombo->setDuplicatesEnabled(true);

    // The view stays hidden until its page exists: showing it would make a page and start the
    // browser engine, which waits until the window has shown its first frame. Meanwhile the panel
    // shows the white of a blank page, under a tool bar of the window's colour.
    Browser = new QWebEngineView(BrowsingPanel);
    Browser->hide();
    QPalette blank = BrowsingPanel->palette();
    blank.setColor(QPalette::Base, Qt::white);
    BrowsingPanel->setPalette(blank);
    BrowsingPanel->setBackgroundRole(QPalette::Base);
    BrowsingPanel->setAutoFillBackground(true);
    TBPanel->setBackgroundRole(QPalette::Button);
    TBPanel->setAutoFillBackground(true);

    StatusBar = new QStatusBar(this);
    StatusBar->setFont(QApplication::font("QStatusBar")); // the bar keeps the system's font
    StatusBar->setSizeGripEnabled(false);
    StatusPanel = new StatusText(StatusBar);
    StatusPanel->setMinimumWidth(250);
    StatusBar->addWidget(StatusPanel, 1);
    ShelfProgress = new QLabel(StatusBar);
    StatusBar->addPermanentWidget(ShelfProgress);
    TextProgress = new QLabel(StatusBar);
    StatusBar->addPermanentWidget(TextProgress);
    TextProgress->hide();
    ShelfProgress->hide();

    // Tab order: the search pane's controls, then the address box and the browser.
    setTabOrder(PackageList, QuickSearch);
    setTabOrder(QuickSearch, ClassesList);
    setTabOrder(ClassesList, URLCombo);
    setTabOrder(URLCombo, FVersionSwitch->Versions());
    setTabOrder(FVersionSwitch->Versions(), Browser);

    FReferences = new ReferenceRegistry(this);
    FTextSearch = new TextSearch(javadoc::text::TextIndexFileBeside(ShelfCacheFile(CurrentSettingsEnvironment())), this);
    FSearchPane = new SearchPane(PackageList, QuickSearch, ClassesList, FPackageModel, FClassesModel, *FReferences,
                                 FTextSearch, this);
    FTabs = new TabStrip(this, BrowsingPanel, Browser, StatusBar, kToolBarHeight);
    FBrowserPane = FTabs->Current();
    FFramePlacement = new FramePlacement(this);
    FNextStart = new NextStart(FTabs, this);
    FBookmarking = new Bookmarking(this, BookmarksFile(CurrentSettingsEnvironment()), FTabs, FNextStart,
                                   [this] { return FromAnsi(FManualPath); });
    ConnectParts();

    // One filter for the whole application sees every key before the focused control does.
    qApp->installEventFilter(this);

    SetFrameBounds(QRect(377, 307, 634, 424));

    // A view shown later would make the window give way to one that OpenGL can draw; else the
    // browser engine starts once the window has shown its first frame (or when first needed).
    if (DrawsWithGpu())
        FBrowserPane->StartBrowser();
}

void TLanterraMainForm::ConnectParts() {
    connect(PackageList, &QComboBox::activated, this, [this] { RunHandler([this] { PackageListClick(); }); });
    connect(QuickSearch, &QLineEdit::textChanged, this, [this] { RunHandler([this] { QuickSearchChange(); }); });
    connect(ClassesList, &QListView::doubleClicked, this, [this] { RunHandler([this] { ClassesListDblClick(); }); });
    connect(ReloadPage, &QToolButton::clicked, this, [this] { RunHandler([this] { ReloadPageClick(); }); });
    connect(ToTopPage, &QToolButton::clicked, this, [this] { RunHandler([this] { ToTopPageClick(); }); });
    connect(SetHelpPath, &QToolButton::clicked, this, [this] { RunHandler([this] { SetHelpPathClick(); }); });
    connect(URLCombo, &QComboBox::activated, this, [this] { RunHandler([this] { URLComboClick(); }); });
    connect(Splitter, &SearchSplitter::dragged, this, &TLanterraMainForm::SetSearchPaneWidth);

    // The registry's reports run in its own handler guard.
    connect(FReferences, &ReferenceRegistry::referenceChanged, this, &TLanterraMainForm::ReferenceChanged);
    connect(FReferences, &ReferenceRegistry::archiveListed, this, &TLanterraMainForm::ArchiveListed);
    connect(FReferences, &ReferenceRegistry::archiveRead, this, &TLanterraMainForm::ArchiveLoaded);
    connect(FReferences, &ReferenceRegistry::shelfGrew, this, &TLanterraMainForm::ShelfPartsRead);
    connect(FReferences, &ReferenceRegistry::shelfProgress, this, [this](int read, int found) {
        ShelfProgress->setText(QStringLiteral("読み込み中 %1 / %2").arg(read).arg(found));
        ShelfProgress->show();
    });
    connect(FReferences, &ReferenceRegistry::shelfRead, this, &TLanterraMainForm::ShelfLoaded);
    connect(FReferences, &ReferenceRegistry::projectResolved, this, &TLanterraMainForm::ProjectResolved);

    connect(FSearchPane, &SearchPane::openPage, this, &TLanterraMainForm::OpenPage);
    connect(FSearchPane, &SearchPane::entryChosen, this, &TLanterraMainForm::ClassesListDblClick);
    connect(FSearchPane, &SearchPane::refillAsked, this, &TLanterraMainForm::QuickSearchChange);
    connect(FSearchPane, &SearchPane::notFound, this, [this] { ToTopPage->click(); });
    connect(FSearchPane, &SearchPane::findInPage, this, [this](const QString& text) { FBrowserPane->FindWhenLoaded(text); });
    connect(FTextSearch, &TextSearch::progressText, this, [this](const QString& text) {
        TextProgress->setText(text);
        TextProgress->setVisible(!text.isEmpty());
    });
    connect(FTextSearch, &TextSearch::unavailable, this, [this](const QString& reason) {
        FBrowserPane->ShowNotice(QStringLiteral("本文検索は使えません: %1").arg(reason));
    });
    connect(FTextSearch, &TextSearch::problem, this, [this](const QString& text) {
        FBrowserPane->ShowNotice(QStringLiteral("本文索引: %1").arg(text));
    });

    connect(FTabs, &TabStrip::beforeNavigate, this, &TLanterraMainForm::BrowserBeforeNavigate2);
    connect(FTabs, &TabStrip::navigateComplete, this, &TLanterraMainForm::BrowserNavigateComplete2);
    connect(FTabs, &TabStrip::titleChange, this, &TLanterraMainForm::BrowserTitleChange);
    connect(FTabs, &TabStrip::statusTextChange, this, &TLanterraMainForm::BrowserStatusTextChange);
    // A page opened while an archive is still read at start is the one to show: the start's own
    // first page no longer comes after it.
    connect(FTabs, &TabStrip::navigationAsked, this, [this] { FReferences->DropStartPending(); });
    connect(FTabs, &TabStrip::placeChosen, this, &TLanterraMainForm::OpenReferenceAt);
    connect(FTabs, &TabStrip::shownPageComplete, FVersionSwitch, &VersionSwitch::PageShown);
    FTabs->SetOwnLinks([this](const QUrl& url) { return FVersionSwitch->TakeLink(url); });
    connect(FVersionSwitch, &VersionSwitch::openPage, this,
            [this](const std::string& path, const std::string& anchor) { OpenPage(path, anchor); });
    connect(FVersionSwitch, &VersionSwitch::showOwnPage, this, &TLanterraMainForm::ShowPage);
    connect(FVersionSwitch, &VersionSwitch::notice, this, [this](const QString& text) { FBrowserPane->ShowNotice(text); });
    connect(FVersionSwitch, &VersionSwitch::layoutChanged, this, &TLanterraMainForm::LayoutBrowsingPanel);
    connect(FVersionSwitch, &VersionSwitch::newClassesKnown, this, [this] {
        FClassesModel->SetNewClasses(FVersionSwitch->NewClasses());
    });
    connect(FVersionSwitch, &VersionSwitch::newMembersKnown, this, [this] {
        FClassesModel->SetNewMembers(FVersionSwitch->NewMembers());
    });
    connect(FSearchPane, &SearchPane::membersLoaded, FVersionSwitch, &VersionSwitch::MembersLoaded);
    connect(FTabs, &TabStrip::reloadAsked, this, [this] { RunHandler([this] { ReloadPageClick(); }); });
    connect(FTabs, &TabStrip::pageMade, this, [this](BrowserPage* page) {
        if (Reference().Files()->IsArchive()) // its pages are served from the open archive
            page->ShareArchive(FromAnsi(FManualPath), Reference().Files());
    });

    connect(FTabs, &TabStrip::currentChanged, this, &TLanterraMainForm::TabShown);
    FTabs->SetStartPageShower([this] { ShowStartPage(); });
    FSearchPane->SetNewTabs([this] { return FTabs->OpensNextInNewTab(); },
                            [this](const std::function<void()>& open) { OpenInNewTab(open); });
    FTabs->SetReferenceLabeler([this](const QString& folder) { return FReferences->ShelfLabelOf(folder); });
    connect(FBookmarking, &Bookmarking::showPage, this, &TLanterraMainForm::ShowPage);
    connect(FNextStart, &NextStart::showPage, this, &TLanterraMainForm::ShowPage);
    connect(FNextStart, &NextStart::startPageAsked, this, &TLanterraMainForm::ShowStartPage);
    // The tool bar's context menu is the bookmark list.
    TBPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TBPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FBookmarking->ShowMenu(TBPanel->mapToGlobal(pos)); });
    connect(FFramePlacement, &FramePlacement::frameMatched, this, &TLanterraMainForm::KeepCurrentEntryInSight);
}

const javadoc::Reference& TLanterraMainForm::Reference() const {
    return *FReferences->Current();
}

// ---- Layout -------------------------------------------------------------------------------------

void TLanterraMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!FShown) {
        FShown = true;
        PackageList->setFocus(); // the first control in tab order takes the focus
        KeepCurrentEntryInSight();
        // The first frame starts the browser engine; a window shown but not drawn (minimized) gets
        // it a little later all the same.
        FBrowserPane->StartLatest();
        // Read once the window is there: a broken file's message comes over it, not before it.
        FBookmarking->Load();
    }
}

void TLanterraMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FFramePlacement->StateChanged();
}

void TLanterraMainForm::KeepCurrentEntryInSight() {
    // An entry selected before the window was shown (the class named on the command line) is
    // scrolled into sight once the list has its final size; the view scrolls only while visible.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QModelIndex current = ClassesList->currentIndex();
            if (current.isValid())
                ClassesList->scrollTo(current);
        },
        Qt::QueuedConnection);
}

void TLanterraMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutWindow();
}

void TLanterraMainForm::SetSearchPaneWidth(int width) {
    FLeftWidth = std::max(0, width);
    LayoutWindow();
}

void TLanterraMainForm::LayoutWindow() {
    const int statusHeight = 19;
    const int paneHeight = std::max(0, height() - statusHeight);
    StatusBar->setGeometry(0, paneHeight, width(), statusHeight);
    APISearchBox->setGeometry(0, 0, FLeftWidth, paneHeight);
    Splitter->setGeometry(FLeftWidth, 0, SearchSplitter::kWidth, paneHeight);
    const int browsingLeft = FLeftWidth + SearchSplitter::kWidth;
    BrowsingPanel->setGeometry(browsingLeft, 0, std::max(0, width() - browsingLeft), paneHeight);
    LayoutSearchPane();
    LayoutBrowsingPanel();
}

void TLanterraMainForm::LayoutSearchPane() {
    const int w = APISearchBox->width();
    const int h = APISearchBox->height();
    // Margins to the pane's edges stay as designed: right 32, 8 and 8; bottom 9 for the list.
    PackageList->setGeometry(8, 16, std::max(0, w - 8 - 32), 20);
    QuickSearch->setGeometry(8, 44, std::max(0, w - 8 - 8), 20);
    ClassesList->setGeometry(8, 68, std::max(0, w - 8 - 8), std::max(0, h - 68 - 9));
}

void TLanterraMainForm::LayoutBrowsingPanel() {
    TBPanel->setGeometry(0, 0, BrowsingPanel->width(), kToolBarHeight);
    const int right = BrowsingPanel->width() - 3;
    const int versions = FVersionSwitch->Layout(right, 5, 20);
    URLCombo->setGeometry(76, 5, std::max(0, versions - (versions < right ? 2 : 0) - 76), 20);
    FTabs->Layout(); // the tab bar while it shows, the browser below, and the find bar
}

QRect TLanterraMainForm::FrameBounds() const {
    return FFramePlacement->FrameBounds();
}

void TLanterraMainForm::SetFrameBounds(const QRect& frame) {
    if (!windowHandle())
        create();
    FFramePlacement->SetFrameBounds(frame);
    LayoutWindow();
}

// ---- Start-up and shut-down ---------------------------------------------------------------------

void TLanterraMainForm::FormCreate() {
    WindowSettings defaults;
    defaults.frame = FrameBounds();
    defaults.searchPaneWidth = SearchPaneWidth();
    const WindowSettings settings = WindowSettings::Read(defaults);
    FManualPath = settings.reference;
    if (!FReferenceOption.isEmpty()) {
        const QString reference = ReferencePathOf(FReferenceOption);
        if (reference.isEmpty())
            LanterraApplication::ShowError(QStringLiteral("マニュアルが見つかりません: ") + FReferenceOption);
        else
            FManualPath = ToAnsi(reference);
    }
    SetFrameBounds(settings.frame);
    SetSearchPaneWidth(settings.searchPaneWidth);
    SetZoom(settings.zoom);
    FNextStart->Take(settings, BrowsingPanel);
    setWindowTitle(QApplication::applicationName());
    SetClassEntries(std::make_shared<ClassEntries>());
    // The first page is asked for here, before the engine runs; the engine takes it once it starts.
    const QScopedValueRollback<bool> startingUp(FStartingUp, true);
    LoadPackageList();
    if (FReferences->ArchiveLoading() || FReferences->ShelfLoading()) { // the first page follows once read
        FReferences->SetStartPending();
        return;
    }
    FinishStart();
}

void TLanterraMainForm::FinishStart() {
    if (FArguments.size() == 1)
        OpenClassByName(FArguments[0]);
    else if (FNextStart->HasSavedTabs())
        FNextStart->RestoreTabs();
    else
        ToTopPage->click();
}

bool TLanterraMainForm::TextIndexing() const {
    return FTextSearch->Indexing();
}

bool TLanterraMainForm::TextIndexReadingPages() const {
    return FTextSearch->ReadingPages();
}

void TLanterraMainForm::FormDestroy() {
    FTextSearch->Stop(); // what was indexed is kept; the next start goes on from there
    FBookmarking->Flush();
    WindowSettings settings;
    settings.reference = FManualPath;
    settings.frame = FrameBounds();
    settings.searchPaneWidth = SearchPaneWidth();
    settings.zoom = Zoom();
    FNextStart->Put(settings);
    settings.Write();
}

// ---- Keys ---------------------------------------------------------------------------------------

bool TLanterraMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        FFramePlacement->WindowExposed();
        return false;
    }
    // Only for the mouse's events: an object can get other events (focus) while it is being built.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (FBrowserPane->Mouse(WidgetOf(watched), event, [this](const QWidget* w) { return IsOwnControl(w); }))
            return true;
        break;
    default:
        break;
    }
    if (watched == ClassesList->viewport()) {
        // A middle click opens the entry under the pointer in a new tab in front.
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
            const QModelIndex index = ClassesList->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (event->type() == QEvent::MouseButtonRelease && index.isValid()) {
                ClassesList->setCurrentIndex(index);
                OpenInNewTab([this] { ClassesListDblClick(); });
            }
            return true;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return FSearchPane->ClassesListMouse(static_cast<QMouseEvent*>(event));
        default:
            return false;
        }
    }
    // Runs once this frame is on the screen; a shelf's first references come first, as a single
    // reference's lists are there before the engine starts.
    if (watched == this && event->type() == QEvent::Paint && FBrowserPane->WaitsForFirstFrame() &&
        !FReferences->WaitsForFirstShelfPart())
        FBrowserPane->StartSoon();
    if (watched == APISearchBox && event->type() == QEvent::Shortcut) {
        // The access key goes to the pane's first control, not to the one focused last.
        if (CanFocus(PackageList))
            PackageList->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    QWidget* const widget = WidgetOf(watched);
    // Esc closes the find bar (browsing keys) before it ends the program (FormShortCut).
    if (widget && IsOwnControl(widget) && BrowsingShortCut(widget, *static_cast<QKeyEvent*>(event)))
        return true;
    if (widget && IsOwnControl(widget) && FormShortCut(key))
        return true;
    // Ctrl+Enter opens the entry in a new tab in front.
    const bool ctrlEnter = IsEnter(key) && static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier;
    if (ctrlEnter && (watched == QuickSearch || watched == ClassesList)) {
        OpenInNewTab([this, watched, key] {
            watched == QuickSearch ? QuickSearchKeyDown(key) : ClassesListKeyDown(key);
        });
        return true;
    }
    if (watched == QuickSearch) {
        QuickSearchKeyDown(key);
    } else if (watched == ClassesList) {
        ClassesListKeyDown(key);
        if (FSearchPane->SelectFirstEntryOnArrow(key))
            return true;
    } else if ((watched == URLCombo || watched == URLCombo->lineEdit()) && IsEnter(key)) {
        URLComboKeyDown(key);
        // The combo box's own Enter handling would pick a matching item and navigate once more.
        return true;
    }
    return false;
}

bool TLanterraMainForm::IsOwnControl(const QWidget* widget) const {
    const QWidget* top = widget->window();
    if (top == this)
        return true;
    // A drop-down list is a window of its own, but part of its combo box.
    return top->windowType() == Qt::Popup && qobject_cast<const QComboBox*>(top->parentWidget()) &&
           top->parentWidget()->window() == this;
}

bool TLanterraMainForm::BrowsingShortCut(QWidget* watched, const QKeyEvent& event) {
    if (watched->window() != this) // a drop-down list keeps its keys (Esc there ends the program)
        return false;
    if (FBrowserPane->BrowsingKey(event) || FTabs->Key(event))
        return true;
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool plain = modifiers == Qt::NoModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    if (modifiers == Qt::AltModifier && key == Qt::Key_Home) {
        RunHandler([this] { ToTopPageClick(); });
    } else if (modifiers == Qt::AltModifier && (key == Qt::Key_PageDown || key == Qt::Key_PageUp)) {
        bool taken = false;
        RunHandler([&] { taken = FVersionSwitch->Step(key == Qt::Key_PageDown ? 1 : -1); });
        return taken;
    } else if (plain && key == Qt::Key_F5) {
        RunHandler([this] { ReloadPageClick(); });
    } else if ((ctrl && key == Qt::Key_L) || (plain && key == Qt::Key_F6)) {
        URLCombo->setFocus(Qt::ShortcutFocusReason);
        URLCombo->lineEdit()->selectAll();
    } else if (ctrl && key == Qt::Key_D) {
        RunHandler([this] { MarkPage(); });
    } else if (ctrl && key == Qt::Key_B) {
        ShowBookmarkMenu();
    } else if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_D) {
        SetDarkNextStart(!DarkNextStart());
    } else if (ctrl && key == Qt::Key_C && watched == ClassesList) {
        CopySelectedName(); // the list's own copy would take the short name of the focused entry
    } else {
        return false;
    }
    return true;
}

bool TLanterraMainForm::FormShortCut(int Key) {
    if (Key != Qt::Key_Escape)
        return false;
    QApplication::quit();
    return true;
}

void TLanterraMainForm::QuickSearchKeyDown(int Key) {
    if (Key == Qt::Key_Up && CanFocus(PackageList))
        PackageList->setFocus(Qt::OtherFocusReason);
    else if (Key == Qt::Key_Down && CanFocus(ClassesList))
        ClassesList->setFocus(Qt::OtherFocusReason);
    else if (IsEnter(Key))
        RunHandler([this] { FSearchPane->QuickSearchEnter(); });
}

void TLanterraMainForm::ClassesListKeyDown(int Key) {
    if (IsEnter(Key))
        RunHandler([this] { ClassesListDblClick(); });
}

void TLanterraMainForm::URLComboKeyDown(int Key) {
    if (IsEnter(Key))
        RunHandler([this] { URLComboClick(); });
}

// ---- Reference index ----------------------------------------------------------------------------

void TLanterraMainForm::SetClassEntries(std::shared_ptr<const ClassEntries> entries) {
    FClassEntries = std::move(entries);
    FSearchPane->SetClassEntries(*FClassEntries);
}

void TLanterraMainForm::LoadPackageList() {
    WaitDialog wait(this);
    wait.ShowNow();
    FPackageModel->Clear();
    if (QuickSearch->text().isEmpty())
        QuickSearchChange(); // clear() raises no change for an empty box
    else
        QuickSearch->clear(); // raises the change, which refills the list
    FReferences->Cancel();
    // A project's name leaves the caption with its shelf.
    if (FPageTitle.isEmpty())
        setWindowTitle(QApplication::applicationName());
    else
        BrowserTitleChange(FPageTitle);
    ShelfProgress->hide();
    StatusPanel->setToolTip(QString()); // what a shelf before could not read
    FReferenceFailure.clear();
    FPackageWhenRead = false;
    FSearchPane->ForgetPendingMember();
    switch (FReferences->Open(FManualPath)) {
    case ReferenceRegistry::Kind::Shelf: // its references join the lists as they are read
        ShelfProgress->setText(QStringLiteral("読み込み中 0 / 0"));
        ShelfProgress->show();
        return;
    case ReferenceRegistry::Kind::Archive: // the lists fill when ArchiveLoaded runs
        return;
    case ReferenceRegistry::Kind::Folder:
        FTextSearch->IndexReference(FReferences->Current());
        break;
    }
    if (!Reference().HasPackages())
        return;
    FPackageModel->Load(Reference().PackageListBytes());
    PackageList->setCurrentIndex(0);
    PackageListClick();
}

void TLanterraMainForm::ArchiveListed(const ReferenceLoader::Result& Result) {
    // The lists from the shelves' cache while the archive opens; what reads the archive (the first
    // page, a package's classes) waits for ArchiveLoaded.
    if (!Result.hasPackages)
        return;
    FPackageModel->Load(Result.packageList);
    PackageList->setCurrentIndex(0);
    SetClassEntries(Result.allEntries);
    QuickSearchChange();
}

void TLanterraMainForm::ArchiveLoaded(const ReferenceLoader::Result& Result) {
    FReferenceFailure = FromAnsi(Result.error); // the start page names it
    const bool starting = FReferences->TakeStartPending();
    const QScopedValueRollback<bool> startingUp(FStartingUp, starting);
    const bool packageChosen = std::exchange(FPackageWhenRead, false);
    if (Result.reference) {
        if (FReferences->Current() != Result.reference) // not already current since its lists came
            FReferences->SetCurrent(Result.reference);
        for (int i = 0; i < FTabs->Count(); ++i) // its pages are served from this open archive
            if (FTabs->Pane(i)->HasPage())
                FTabs->Pane(i)->Page()->ShareArchive(FromAnsi(FManualPath), Reference().Files());
        if (!Result.problems.empty())
            BrowserStatusTextChange(FromAnsi(Result.problems));
        if (Result.hasPackages && !Result.fromCache) {
            FPackageModel->Load(Result.packageList);
            PackageList->setCurrentIndex(0);
            SetClassEntries(Result.allEntries);
            QuickSearchChange();
        } else if (packageChosen) {
            PackageListClick();
        }
        FTextSearch->IndexReference(FReferences->Current());
    } else if (Result.fromCache) {
        // The lists shown from the cache go with the archive that could not be opened.
        FPackageModel->Clear();
        SetClassEntries(std::make_shared<ClassEntries>());
        QuickSearchChange();
    }
    if (starting)
        FinishStart();
    else if (FReferences->TakeTopPageWhenRead())
        ShowReferencePage();
    if (!Result.reference) {
        BrowserStatusTextChange(FReferenceFailure);
        LanterraApplication::ShowError(FReferenceFailure);
    }
}

void TLanterraMainForm::ReferenceChanged() {
    FSearchPane->ReferenceChanged();
    FVersionSwitch->SetReference(FReferences->Current());
}

void TLanterraMainForm::ShelfPartsRead() {
    const SearchPane::Choices choices = FSearchPane->CurrentChoices();
    FPackageModel->Load(Reference().PackageListBytes(), true);
    if (FSearchPane->ChoosePackage(choices) == 0)
        SetClassEntries(Reference().ClassEntries(true, {}));
    QuickSearchChange();
    FSearchPane->SelectEntry(choices);
    if (FBrowserPane->WaitsForFirstFrame()) {
        // The engine's start was held for these lists: they reach the screen before it takes the
        // GUI thread for a while.
        repaint();
        FBrowserPane->StartSoon();
    }
}

void TLanterraMainForm::ShelfLoaded(const QStringList& Problems) {
    ShelfProgress->hide();
    FTextSearch->IndexReference(FReferences->Current());
    // A folder that turned out to hold no reference says so on the start page it shows.
    // The start page asked for last may still be loading, or wait for the engine to start.
    const javadoc::Shelf* shelf = FReferences->CurrentShelf();
    if (shelf && shelf->PartCount() == 0 && FBrowserPane->AsksStartPage())
        ShowStartPage();
    if (FBrowserPane->WaitsForFirstFrame())
        FBrowserPane->StartSoon();
    if (!Problems.isEmpty()) {
        // One line for all that was skipped; the tooltip names each.
        FBrowserPane->ShowNotice(
            QStringLiteral("%1 件を読み込めませんでした: %2").arg(Problems.size()).arg(Problems[0]));
        StatusPanel->setToolTip(Problems.join(QLatin1Char('\n')));
    }
    if (FReferences->TakeStartPending()) {
        const QScopedValueRollback<bool> startingUp(FStartingUp, true);
        FinishStart();
    }
}

void TLanterraMainForm::ProjectResolved() {
    // The project is known by its own name in the package list and the caption; its start page now
    // lists what it uses.
    const QString name = QString::fromStdString(FReferences->CurrentProject()->name);
    FPackageModel->SetTitle(name);
    if (FPageTitle.isEmpty())
        setWindowTitle(QApplication::applicationName() + QStringLiteral(" - ") + name);
    else
        BrowserTitleChange(FPageTitle);
    if (FBrowserPane->AsksStartPage())
        ShowStartPage();
}

void TLanterraMainForm::OpenReferenceAt(const QString& Path) {
    const QString reference = ReferencePathOf(Path);
    if (reference.isEmpty())
        return;
    FManualPath = ToAnsi(reference);
    LoadPackageList();
    ShowReferencePage();
}

void TLanterraMainForm::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls[0].isLocalFile() && !ReferencePathOf(urls[0].toLocalFile()).isEmpty())
        event->acceptProposedAction();
}

void TLanterraMainForm::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls[0].isLocalFile())
        return;
    event->acceptProposedAction();
    const QString path = urls[0].toLocalFile();
    RunHandler([this, path] { OpenReferenceAt(path); });
}

std::string TLanterraMainForm::GetPackageFolder() const {
    return FSearchPane->PackageFolder();
}

void TLanterraMainForm::PackageListClick() {
    SetClassEntries(std::make_shared<ClassEntries>());
    if (FReferences->ArchiveLoading()) { // its lists show while it opens: read once it is open
        FPackageWhenRead = true;
        QuickSearchChange();
        return;
    }
    const int package = PackageList->currentIndex();
    SetClassEntries(Reference().ClassEntries(package == 0, FPackageModel->ItemBytes(package)));
    QuickSearchChange();
}

void TLanterraMainForm::SetHelpPathClick() {
    ReferenceDialog dialog(this, FromAnsi(FManualPath));
    if (dialog.exec() != QDialog::Accepted || dialog.Chosen().isEmpty())
        return;
    const QString chosen = dialog.Chosen();
    if (QFileInfo(chosen).isFile()) {
        OpenReferenceAt(chosen);
        return;
    }
    std::string folder = ToAnsi(chosen);
    if (!LastToken(folder, '/', {}).empty()) // a root already ends with its delimiter
        folder += '/';
    FManualPath = folder;
    LoadPackageList();
    ShowReferencePage();
}

// ---- Class finder -------------------------------------------------------------------------------

void TLanterraMainForm::QuickSearchChange() {
    FSearchPane->Refill(FClassEntries);
}

void TLanterraMainForm::ClassesListDblClick() {
    FSearchPane->OpenSelected();
}

void TLanterraMainForm::OpenClassByName(const std::string& Name) {
    if (AsksForMembers(Name)) {
        FSearchPane->OpenMemberByName(Name);
        return;
    }
    const int row = FindClassByName(*FClassEntries, Name);
    if (row < 0) {
        ToTopPage->click();
        return;
    }
    // The list shows every entry unless the user typed while the reference was read: the entry is
    // selected where the list shows it, and opened all the same where it does not.
    const std::string& entry = (*FClassEntries)[static_cast<std::size_t>(row)];
    int shown = FClassesModel->Entry(row) == entry ? row : -1;
    for (int i = 0; shown < 0 && i < FClassesModel->rowCount(); ++i)
        if (FClassesModel->Entry(i) == entry)
            shown = i;
    if (shown < 0) {
        FSearchPane->OpenEntry(entry);
        return;
    }
    ClassesList->setCurrentIndex(FClassesModel->index(shown));
    ClassesListDblClick();
}

QString TLanterraMainForm::SelectedQualifiedName() const {
    return FSearchPane->SelectedQualifiedName();
}

void TLanterraMainForm::CopySelectedName() {
    FSearchPane->CopySelectedName();
}

// ---- Browser pane -------------------------------------------------------------------------------

void TLanterraMainForm::OpenPage(const std::string& RelPath, const std::string& Anchor) {
    if (FManualPath.empty())
        return;
    // Each reference of a shelf is read from its own folder or archive. The reference's own pages
    // (and those of a reference not read yet, an archive at start) are judged by FManualPath.
    const javadoc::Reference::PageLocation page = Reference().PageAt(RelPath);
    const bool own = page.location.empty() || page.location == FManualPath;
    const std::string& location = own ? FManualPath : page.location;
    const bool archive = own ? javadoc::IsArchiveManual(FManualPath) : page.archive;
    const QString folder = FromAnsi(location);
    QUrl url = archive ? ArchiveEntryUrl(folder, FromAnsi(page.path))
                       : QUrl::fromLocalFile(FromAnsi(location + page.path));
    if (!Anchor.empty())
        url.setFragment(FromAnsi(Anchor), QUrl::TolerantMode); // the reference's escapes kept
    ShowPage(folder, url);
}

void TLanterraMainForm::ShowPage(const QString& folder, const QUrl& url) {
    FTabs->ShowPage(folder, url, FStartingUp);
}

void TLanterraMainForm::OpenInNewTab(const std::function<void()>& open) {
    FTabs->OpenNextInNewTab(true);
    RunHandler(open);
    FTabs->OpenNextInNewTab(false);
}

void TLanterraMainForm::ShowBookmarkMenu() {
    FBookmarking->ShowMenu(URLCombo->mapToGlobal(QPoint(0, URLCombo->height())));
}

void TLanterraMainForm::TabShown(BrowserPane* pane) {
    QWidget* const focused = QApplication::focusWidget();
    const bool focusInPage = focused && (focused == Browser || Browser->isAncestorOf(focused));
    FBrowserPane = pane;
    Browser = pane->View();
    if (focusInPage)
        Browser->setFocus(Qt::OtherFocusReason);
    URLCombo->setEditText(FromAnsi(ToAnsi(pane->ShownAddress().toString())));
    if (pane->Title().isEmpty())
        setWindowTitle(QApplication::applicationName());
    else
        BrowserTitleChange(pane->Title());
    BrowserStatusTextChange(QString());
    FVersionSwitch->PageShown(pane->View()->url());
}

void TLanterraMainForm::ToTopPageClick() {
    if (FReferences->ArchiveLoading()) { // its top page once it is read
        FReferences->ShowTopPageWhenRead();
        return;
    }
    const std::string top = FReferences->TopPagePath(FManualPath);
    if (top.empty())
        ShowStartPage();
    else
        OpenPage(top);
}

void TLanterraMainForm::ShowReferencePage() {
    if (FReferences->ArchiveLoading()) {
        FReferences->ShowTopPageWhenRead();
        return;
    }
    // A window not shown yet keeps the page for the engine, which starts with its first frame.
    const QScopedValueRollback<bool> beforeFirstFrame(FStartingUp,
                                                      FStartingUp || (!FBrowserPane->HasPage() && !isVisible()));
    ToTopPageClick();
}

void TLanterraMainForm::ShowStartPage() {
    if (FReferences->ProjectOpen()) {
        const QUrl url = FBrowserPane->MakeStartPage(
            {}, FNextStart->Dark(), [this](const std::vector<platform::ReferencePlace>& places) {
                return startpage::ProjectHtml(places, FromAnsi(FManualPath), FReferences->CurrentProject(),
                                              FNextStart->Dark());
            });
        if (!url.isEmpty())
            ShowPage(FBrowserPane->StartFolder(), url);
        return;
    }
    const QString notFound = !FReferences->HoldsNoReference(FManualPath) ? QString()
                             : FReferenceFailure.isEmpty()                ? FromAnsi(FManualPath)
                                                                          : FReferenceFailure;
    const QUrl url = FBrowserPane->MakeStartPage(notFound, FNextStart->Dark());
    if (!url.isEmpty())
        ShowPage(FBrowserPane->StartFolder(), url);
}

void TLanterraMainForm::ReloadPageClick() {
    FBrowserPane->Reload();
}

void TLanterraMainForm::URLComboClick() {
    const QString text = FromAnsi(ToAnsi(URLCombo->currentText()));
    // A path of this machine opens as a file; anything else is an address.
    FBrowserPane->Navigate(text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl::fromUserInput(text));
}

void TLanterraMainForm::BrowserBeforeNavigate2(const QUrl& URL) {
    URLCombo->setEditText(FromAnsi(ToAnsi(URL.toString())));
}

void TLanterraMainForm::BrowserNavigateComplete2(const QUrl& URL) {
    const QString address = FromAnsi(ToAnsi(URL.toString()));
    const QString shown = URLCombo->currentText();
    const QSignalBlocker block(URLCombo);
    if (URLCombo->findText(address, Qt::MatchFixedString) < 0)
        URLCombo->addItem(address);
    while (URLCombo->count() > kHistorySize)
        URLCombo->removeItem(kHistorySize);
    URLCombo->setEditText(shown); // the history update leaves the box's text alone
}

void TLanterraMainForm::BrowserTitleChange(const QString& Text) {
    FPageTitle = Text;
    // A project's shelf carries the project's name after the program's.
    QString application = QApplication::applicationName();
    if (const javadoc::project::Project* project = FReferences->CurrentProject())
        application += QStringLiteral(" - ") + QString::fromStdString(project->name);
    setWindowTitle(FromAnsi(ToAnsi(application) + "(" + ToAnsi(Text) + ")"));
}

void TLanterraMainForm::BrowserStatusTextChange(const QString& Text) {
    StatusPanel->setText(FromAnsi(ToAnsi(Text)));
}
