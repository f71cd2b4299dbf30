#include "Main.h"

#include "AnsiText.h"
#include "ClassListModel.h"
#include "ClassesListDelegate.h"
#include "Icons.h"
#include "LanterraApplication.h"
#include "MemberIndexLoader.h"
#include "PackageListModel.h"
#include "SearchSplitter.h"
#include "ShelfLoader.h"
#include "StartPage.h"
#include "StartupMode.h"
#include "WaitDialog.h"
#include "app/browser/BrowserPage.h"
#include "app/browser/FindBar.h"
#include "app/browser/ReferenceScheme.h"
#include "app/index/FrameReference.h"
#include "app/index/Shelf.h"
#include "app/index/ShelfCache.h"
#include "platform/Files.h"
#include "platform/ReferencePlaces.h"
#include "settings/ExIniFiles.h"
#include "settings/SettingsLocation.h"
#include "util/StrToken.h"
#include "util/stdVCLCtrl.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {

const int kItemHeight = 12;
const int kHistorySize = 10;
const int kBrowserStartLatest = 1000; // ms
const int kArchiveWaitDelay = 300;    // ms
// The zoom steps every browser offers, in percent.
const std::array<int, 12> kZoomSteps = {67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
const int kZoomShownMs = 2000;

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}
TRect ToTRect(const QRect& r) {
    return TRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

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

// The manual a path names: a folder (with its delimiter at the end) or an archive file, or "" when it
// names neither.
QString ManualPathOf(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        QString folder = info.absoluteFilePath();
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
    if (info.isFile() && javadoc::IsArchiveName(ToAnsi(path)))
        return info.absoluteFilePath();
    return QString();
}

// The folder dialog, which also takes a .jar or .zip file chosen in it (a -javadoc.jar).
class ManualDialog : public QFileDialog {
public:
    ManualDialog(QWidget* parent, const QString& start)
        : QFileDialog(parent, QStringLiteral("JAVAオンラインマニュアルのあるフォルダを指定します。")) {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::Directory);
        setNameFilter(QStringLiteral("Javadoc (*.jar *.zip *.JAR *.ZIP)"));
        // Where this machine keeps references, after the usual places.
        QList<QUrl> places = sidebarUrls();
        for (const platform::ReferencePlace& place :
             platform::FindReferencePlaces(platform::PlaceSearchOfEnvironment())) {
            const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(QFile::decodeName(place.path.c_str())));
            if (!places.contains(url)) {
                places << url;
                FPlaces << url;
            }
        }
        setSidebarUrls(places);
        const QFileInfo info(start);
        if (info.isDir()) {
            setDirectory(start);
        } else if (info.isFile()) {
            setDirectory(info.absolutePath());
            selectFile(info.fileName());
        }
    }

    ~ManualDialog() override {
        // Qt keeps the sidebar for every program's dialogs; the places are found anew each time, so
        // one that goes away leaves no stale entry behind.
        QList<QUrl> kept = sidebarUrls();
        for (const QUrl& place : std::as_const(FPlaces))
            kept.removeAll(place);
        setSidebarUrls(kept);
    }

    QString Chosen() const { return FChosen; }

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files[0]).isFile() && javadoc::IsArchiveName(ToAnsi(files[0]))) {
            FChosen = files[0];
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
            FChosen = selectedFiles().first();
    }

private:
    QString FChosen;
    QList<QUrl> FPlaces; // added to the sidebar
};

} // namespace

TLanterraMainForm::TLanterraMainForm(std::vector<std::string> Arguments, QWidget* parent)
    : QWidget(parent), FArguments(std::move(Arguments)),
      FReference(std::make_unique<javadoc::FrameReference>(javadoc::OpenFolderStore(""), "api/")),
      FClassEntries(std::make_shared<ClassEntries>()) {
    // "--manual PATH" before the class names the manual for this start; a single argument still
    // names a class.
    if (FArguments.size() >= 2 && FArguments[0] == "--manual") {
        FManualOption = FromAnsi(FArguments[1]);
        FArguments.erase(FArguments.begin(), FArguments.begin() + 2);
    }
    CreateControls();
}

TLanterraMainForm::~TLanterraMainForm() {
    qApp->removeEventFilter(this);
    // Going, the page answers its pending script calls and reports its last changes: they must
    // find this window whole, not a widget half taken down.
    delete std::exchange(FBrowserPage, nullptr);
    qDeleteAll(findChildren<BrowserPage*>(Qt::FindDirectChildrenOnly)); // pages replaced just now
    delete Browser;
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
    PackageList = new QComboBox(APISearchBox);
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
    ClassesList = new QListView(APISearchBox);
    ClassesList->setUniformItemSizes(true);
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
    FMemberLoader = new MemberIndexLoader(this);
    FArchiveLoader = new ReferenceLoader(this);
    FShelfLoader = new ShelfLoader(this);
    setAcceptDrops(true); // a folder or an archive dropped on the window opens as the manual

    Splitter = new SearchSplitter(this);

    BrowsingPanel = new QWidget(this);
    TBPanel = new QWidget(BrowsingPanel);
    ReloadPage = MakeSpeedButton(TBPanel, Icons::ReloadPageGlyph(), 4);
    ToTopPage = MakeSpeedButton(TBPanel, Icons::ToTopPageGlyph(), 28);
    SetHelpPath = MakeSpeedButton(TBPanel, Icons::SetHelpPathGlyph(), 52);
    URLCombo = new QComboBox(TBPanel);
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
    StatusPanel = new QLabel(StatusBar);
    StatusPanel->setFixedWidth(250);
    StatusBar->addWidget(StatusPanel);
    ShelfProgress = new QLabel(StatusBar);
    StatusBar->addPermanentWidget(ShelfProgress);
    ShelfProgress->hide();

    // Tab order: the search pane's controls, then the address box and the browser.
    setTabOrder(PackageList, QuickSearch);
    setTabOrder(QuickSearch, ClassesList);
    setTabOrder(ClassesList, URLCombo);
    setTabOrder(URLCombo, Browser);

    connect(PackageList, &QComboBox::activated, this, [this] { RunHandler([this] { PackageListClick(); }); });
    connect(QuickSearch, &QLineEdit::textChanged, this,
            [this] { RunHandler([this] { QuickSearchChange(); }); });
    connect(ClassesList, &QListView::doubleClicked, this,
            [this] { RunHandler([this] { ClassesListDblClick(); }); });
    connect(ReloadPage, &QToolButton::clicked, this, [this] { RunHandler([this] { ReloadPageClick(); }); });
    connect(ToTopPage, &QToolButton::clicked, this, [this] { RunHandler([this] { ToTopPageClick(); }); });
    connect(SetHelpPath, &QToolButton::clicked, this, [this] { RunHandler([this] { SetHelpPathClick(); }); });
    connect(URLCombo, &QComboBox::activated, this, [this] { RunHandler([this] { URLComboClick(); }); });
    connect(FArchiveLoader, &ReferenceLoader::loaded, this, [this](const ReferenceLoader::Result& result) {
        RunHandler([this, &result] { ArchiveLoaded(result); });
    });
    connect(FShelfLoader, &ShelfLoader::partsRead, this, [this](std::vector<javadoc::ShelfPart> parts) {
        RunHandler([this, &parts] { ShelfPartsRead(std::move(parts)); });
    });
    connect(FShelfLoader, &ShelfLoader::progress, this, [this](int read, int found) {
        ShelfProgress->setText(QStringLiteral("読み込み中 %1 / %2").arg(read).arg(found));
        ShelfProgress->show();
    });
    connect(FShelfLoader, &ShelfLoader::finished, this, [this](const QStringList& problems) {
        RunHandler([this, &problems] { ShelfLoaded(problems); });
    });
    connect(Splitter, &SearchSplitter::dragged, this, &TLanterraMainForm::SetSearchPaneWidth);
    connect(FMemberLoader, &MemberIndexLoader::loaded, this,
            [this] { RunHandler([this] { MembersLoaded(); }); });
    connect(FMemberLoader, &MemberIndexLoader::failed, this, [this](const QString& error) {
        LanterraApplication::ShowError(error);
        if (!FPendingMemberName.empty()) { // the command-line member cannot be found: as for a class
            FPendingMemberName.clear();
            RunHandler([this] { ToTopPage->click(); });
        }
    });

    // One filter for the whole application sees every key before the focused control does.
    qApp->installEventFilter(this);

    SetFrameBounds(QRect(377, 307, 634, 424));

    if (DrawsWithGpu()) {
        // A view shown later would make the window give way to one that OpenGL can draw.
        StartBrowser();
        return;
    }
    // The browser engine starts once the window has shown its first frame (or when first needed).
    connect(&FBrowserStart, &QTimer::timeout, this, &TLanterraMainForm::StartBrowser);
    FBrowserStart.setSingleShot(true);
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
        if (!FBrowserPage)
            FBrowserStart.start(kBrowserStartLatest);
    }
}

void TLanterraMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window manager changes the frame before it reports the new state, so the frame seen
    // once the state is normal again is the normal one.
    if (event->type() == QEvent::WindowStateChange && isVisible())
        NoteNormalFrameMargins();
}

void TLanterraMainForm::NoteNormalFrameMargins() {
    if (!windowHandle() ||
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QMargins margins = windowHandle()->frameMargins();
    if (!margins.isNull())
        FNormalMargins = margins;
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
    const int w = BrowsingPanel->width();
    const int h = BrowsingPanel->height();
    const int toolBarHeight = 29;
    TBPanel->setGeometry(0, 0, w, toolBarHeight);
    URLCombo->setGeometry(76, 5, std::max(0, w - 76 - 3), 20);
    Browser->setGeometry(0, toolBarHeight, w, std::max(0, h - toolBarHeight));
    LayoutFindBar();
}

QRect TLanterraMainForm::FrameBounds() const {
    QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (margins.isNull() && !isVisible()) {
        // Once hidden (at exit) the window manager has taken its frame back; the widget still
        // knows the frame the window had on screen.
        const QRect frame = frameGeometry();
        const QRect inner = geometry();
        margins = QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    }
    // Stored bounds are those of the normal state, also while the window is maximized: the
    // restored client area in the frame of the normal state.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return normalGeometry().marginsAdded(FNormalMargins.isNull() ? margins : FNormalMargins);
    return geometry().marginsAdded(margins);
}

void TLanterraMainForm::SetFrameBounds(const QRect& frame) {
    if (!windowHandle())
        create();
    const QMargins margins = windowHandle()->frameMargins();
    resize(std::max(0, frame.width() - margins.left() - margins.right()),
           std::max(0, frame.height() - margins.top() - margins.bottom()));
    move(frame.topLeft()); // a window's position is that of its frame
    // Until a window manager has framed the window on screen its frame is not certain (the margins
    // it reports before may not be the ones it draws): match the frame once the window is exposed.
    if (!isVisible() && FPendingFrame.isNull())
        windowHandle()->installEventFilter(this);
    FPendingFrame = !isVisible() ? frame : QRect();
    LayoutWindow();
}

void TLanterraMainForm::ApplyPendingFrame() {
    if (FPendingFrame.isNull() || !windowHandle())
        return;
    if (!windowHandle()->isExposed())
        return;
    const QRect frame = FPendingFrame;
    FPendingFrame = QRect();
    windowHandle()->removeEventFilter(this);
    const QMargins margins = windowHandle()->frameMargins();
    if (margins.isNull())
        return;
    // The client area inside that frame, set as such: a frame position given before the frame was
    // known can land off by the margins.
    const QRect client = frame.marginsRemoved(margins);
    if (geometry() != client)
        setGeometry(client.x(), client.y(), std::max(0, client.width()), std::max(0, client.height()));
    frameGeometry(); // keeps this frame for FrameBounds after the window is hidden
    NoteNormalFrameMargins();
    KeepCurrentEntryInSight();
}

// ---- Start-up and shut-down ---------------------------------------------------------------------

void TLanterraMainForm::FormCreate() {
    {
        TMemIniFileEx ini;
        ini.Section = "General";
        FManualPath = ini.ReadStr("Manual", "");
        if (!FManualOption.isEmpty()) {
            const QString manual = ManualPathOf(FManualOption);
            if (manual.isEmpty())
                LanterraApplication::ShowError(QStringLiteral("マニュアルが見つかりません: ") +
                                               FManualOption);
            else
                FManualPath = ToAnsi(manual);
        }
        SetFrameBounds(ToQRect(ini.ReadRect("Size", ToTRect(FrameBounds()))));
        SetSearchPaneWidth(ini.ReadInt("LeftWidth", SearchPaneWidth()));
        SetZoom(ini.ReadInt("Zoom", 100));
    }
    setWindowTitle(QApplication::applicationName());
    FClassEntries = std::make_shared<ClassEntries>();
    FClassFilter.Reset(*FClassEntries);
    // The first page is asked for here as always; the engine takes the request once it runs.
    const QScopedValueRollback<bool> startingUp(FStartingUp, true);
    LoadPackageList();
    if (FArchiveLoader->Loading() || FShelfLoader->Loading()) { // the first page follows once it is read
        FStartPending = true;
        return;
    }
    FinishStart();
}

void TLanterraMainForm::FinishStart() {
    if (FArguments.size() == 1)
        OpenClassByName(FArguments[0]);
    else
        ToTopPage->click();
}

void TLanterraMainForm::FormDestroy() {
    TMemIniFileEx ini;
    ini.Section = "General";
    ini.WriteStr("Manual", FManualPath);
    ini.WriteRect("Size", ToTRect(FrameBounds()));
    ini.WriteInt("LeftWidth", SearchPaneWidth());
    // Only a zoomed reader's file has the key: who never zooms keeps the file as it always was.
    if (FZoom != 100)
        ini.WriteInt("Zoom", FZoom);
    else
        ini.DeleteKey(ini.Section, "Zoom");
    ini.Flush();
}

// ---- Keys ---------------------------------------------------------------------------------------

namespace {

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

bool TLanterraMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        ApplyPendingFrame();
        return false;
    }
    // Only for the mouse's events: an object can get other events (focus) while it is being built.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (BrowserMouse(WidgetOf(watched), event))
            return true;
        break;
    default:
        break;
    }
    if (watched == ClassesList->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return ClassesListMouse(static_cast<QMouseEvent*>(event));
        default:
            return false;
        }
    }
    // Runs once this frame is on the screen; a shelf's first references come first, as a single
    // reference's lists are there before the engine starts.
    if (watched == this && event->type() == QEvent::Paint && FBrowserStart.isActive() &&
        !(FShelf && FShelf->PartCount() == 0 && FShelfLoader->Loading()))
        FBrowserStart.start(0);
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
    if (widget && IsOwnControl(widget) && BrowsingShortCut(widget, *static_cast<QKeyEvent*>(event)))
        return true;
    if (widget && IsOwnControl(widget) && FormShortCut(key))
        return true;
    if (watched == QuickSearch) {
        QuickSearchKeyDown(key);
    } else if (watched == ClassesList) {
        ClassesListKeyDown(key);
        if (SelectFirstEntryOnArrow(key))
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

bool TLanterraMainForm::ClassesListMouse(QMouseEvent* event) {
    // As a list box: only the left button selects and opens.
    if (event->button() != Qt::LeftButton && event->button() != Qt::NoButton)
        return true;
    if (event->buttons() & ~Qt::LeftButton)
        return true;
    // A click below the last entry keeps the selection, so Enter still opens it.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        !ClassesList->indexAt(event->position().toPoint()).isValid()) {
        ClassesList->setFocus(Qt::MouseFocusReason);
        return true;
    }
    return false;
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
        RunHandler([this] { QuickSearchEnter(); });
}

void TLanterraMainForm::QuickSearchEnter() {
    if (FClassesModel->ShowsMembers() && !FMemberLoader->Loaded()) {
        FPendingEnter = QuickSearch->text(); // opened once the members are read
        return;
    }
    // The selected entry, or the first one when none is.
    if (!ClassesList->selectionModel()->hasSelection()) {
        if (FClassesModel->rowCount() == 0)
            return;
        ClassesList->setCurrentIndex(FClassesModel->index(0));
    }
    ClassesListDblClick();
}

void TLanterraMainForm::ClassesListKeyDown(int Key) {
    if (IsEnter(Key))
        RunHandler([this] { ClassesListDblClick(); });
}

bool TLanterraMainForm::SelectFirstEntryOnArrow(int Key) {
    // A list box with nothing selected selects its first item on an arrow key; Qt's view would
    // only move its cursor past that item.
    if ((Key != Qt::Key_Down && Key != Qt::Key_Up) || ClassesList->selectionModel()->hasSelection() ||
        FClassesModel->rowCount() == 0)
        return false;
    ClassesList->setCurrentIndex(FClassesModel->index(0));
    return true;
}

void TLanterraMainForm::URLComboKeyDown(int Key) {
    if (IsEnter(Key))
        RunHandler([this] { URLComboClick(); });
}

// ---- Reference index ----------------------------------------------------------------------------

void TLanterraMainForm::LoadPackageList() {
    WaitDialog wait(this);
    wait.ShowNow();
    FPackageModel->Clear();
    if (QuickSearch->text().isEmpty())
        QuickSearchChange(); // clear() raises no change for an empty box
    else
        QuickSearch->clear(); // raises the change, which refills the list
    FArchiveLoader->Cancel();
    FArchiveWait.reset();
    FShelfLoader->Cancel();
    ShelfProgress->hide();
    StatusPanel->setToolTip(QString()); // what a shelf before could not read
    FShelf.reset();
    FStartPending = false;
    FManualFailure.clear();
    FPendingMemberName.clear();
    FTopPageWhenLoaded = false;
    if (javadoc::IsShelfFolder(FManualPath)) {
        // A folder of references: they are found and read on workers and join the lists as they
        // are read (ShelfPartsRead).
        // What was read of a shelf's references is kept between starts; the file opens on first use.
        if (!FShelfCache)
            FShelfCache = javadoc::OpenShelfCache(ShelfCacheFile(CurrentSettingsEnvironment()));
        FShelf = std::make_shared<javadoc::Shelf>(FManualPath, FShelfCache);
        FReference = FShelf;
        ReferenceChanged();
        FShelfLoader->Start(FManualPath, FShelfCache);
        ShelfProgress->setText(QStringLiteral("読み込み中 0 / 0"));
        ShelfProgress->show();
        return;
    }
    if (javadoc::IsArchiveManual(FManualPath)) {
        // An archive is read on a worker; the lists fill when ArchiveLoaded runs.
        FReference = std::make_unique<javadoc::FrameReference>(javadoc::OpenFolderStore(""), "api/");
        ReferenceChanged();
        FArchiveLoader->Start(FManualPath);
        // Most archives are read in a few tens of milliseconds; a slow one shows the wait dialog
        // until it is read.
        QTimer::singleShot(kArchiveWaitDelay, this, [this] {
            if (FArchiveLoader->Loading() && !FArchiveWait) {
                FArchiveWait = std::make_unique<WaitDialog>(this);
                FArchiveWait->ShowCentred();
            }
        });
        return;
    }
    FReference = javadoc::OpenReference(FManualPath);
    ReferenceChanged();
    if (!FReference->HasPackages())
        return;
    FPackageModel->Load(FReference->PackageListBytes());
    PackageList->setCurrentIndex(0);
    PackageListClick();
}

void TLanterraMainForm::ArchiveLoaded(const ReferenceLoader::Result& Result) {
    FArchiveWait.reset();
    FManualFailure = FromAnsi(Result.error); // the start page names it
    const bool starting = std::exchange(FStartPending, false);
    const QScopedValueRollback<bool> startingUp(FStartingUp, starting);
    if (Result.reference) {
        FReference = Result.reference;
        ReferenceChanged();
        if (FBrowserPage) // its pages are served from this open archive
            FBrowserPage->ShareArchive(FromAnsi(FManualPath), FReference->Files());
        if (!Result.problems.empty())
            BrowserStatusTextChange(FromAnsi(Result.problems));
        if (Result.hasPackages) {
            FPackageModel->Load(Result.packageList);
            PackageList->setCurrentIndex(0);
            FClassEntries = Result.allEntries;
            FClassFilter.Reset(*FClassEntries);
            QuickSearchChange();
        }
    }
    if (starting)
        FinishStart();
    else if (std::exchange(FTopPageWhenLoaded, false))
        ShowManualPage();
    if (!Result.reference) {
        BrowserStatusTextChange(FManualFailure);
        LanterraApplication::ShowError(FManualFailure);
    }
}

void TLanterraMainForm::ReferenceChanged() {
    FMemberLoader->Reset(); // the members of another reference
    FMemberFilterValid = false;
    FClassesModel->SetSourceLabels(
        [reference = FReference](std::string_view href) { return reference->SourceLabel(href); });
}

void TLanterraMainForm::ShelfPartsRead(std::vector<javadoc::ShelfPart> Parts) {
    if (!FShelf)
        return;
    FShelf = FShelf->With(std::move(Parts));
    FReference = FShelf;
    ReferenceChanged();
    // The lists refill with the user's choices kept: the package line, the selected entry.
    const std::string line = FPackageModel->ItemBytes(PackageList->currentIndex());
    const QModelIndex current = ClassesList->currentIndex();
    const bool selected = current.isValid() && ClassesList->selectionModel()->isSelected(current);
    const std::string entry = selected ? FClassesModel->Entry(current.row()) : std::string();
    FPackageModel->Load(FReference->PackageListBytes(), true);
    int row = 0;
    for (int i = 1; i < FPackageModel->rowCount() && !line.empty(); ++i)
        if (FPackageModel->ItemBytes(i) == line) {
            row = i;
            break;
        }
    PackageList->setCurrentIndex(row);
    if (row == 0) {
        FClassEntries = FReference->ClassEntries(true, {});
        FClassFilter.Reset(*FClassEntries);
    }
    QuickSearchChange();
    if (!entry.empty())
        for (int i = 0; i < FClassesModel->rowCount(); ++i)
            if (FClassesModel->Entry(i) == entry) {
                ClassesList->setCurrentIndex(FClassesModel->index(i));
                break;
            }
    if (FBrowserStart.isActive()) {
        // The engine's start was held for these lists: they reach the screen before it takes the
        // GUI thread for a while.
        repaint();
        FBrowserStart.start(0);
    }
}

void TLanterraMainForm::ShelfLoaded(const QStringList& Problems) {
    ShelfProgress->hide();
    // A folder that turned out to hold no reference says so on the start page it shows.
    // The start page asked for last may still be loading, or wait for the engine to start.
    const QUrl asked = FBrowserPage ? FUserNavigation : FFirstPage;
    if (FShelf && FShelf->PartCount() == 0 && !FStartPageUrl.isEmpty() &&
        asked.adjusted(QUrl::RemoveFragment) == FStartPageUrl)
        ShowStartPage();
    if (FBrowserStart.isActive())
        FBrowserStart.start(0);
    if (!Problems.isEmpty()) {
        // One line for all that was skipped; the tooltip names each.
        FStatusShowsLink = false;
        BrowserStatusTextChange(
            QStringLiteral("%1 件を読み込めませんでした: %2").arg(Problems.size()).arg(Problems[0]));
        StatusPanel->setToolTip(Problems.join(QLatin1Char('\n')));
    }
    if (std::exchange(FStartPending, false)) {
        const QScopedValueRollback<bool> startingUp(FStartingUp, true);
        FinishStart();
    }
}

void TLanterraMainForm::OpenManual(const QString& Path) {
    const QString manual = ManualPathOf(Path);
    if (manual.isEmpty())
        return;
    FManualPath = ToAnsi(manual);
    LoadPackageList();
    ShowManualPage();
}

void TLanterraMainForm::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls[0].isLocalFile() && !ManualPathOf(urls[0].toLocalFile()).isEmpty())
        event->acceptProposedAction();
}

void TLanterraMainForm::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls[0].isLocalFile())
        return;
    event->acceptProposedAction();
    const QString path = urls[0].toLocalFile();
    RunHandler([this, path] { OpenManual(path); });
}

std::string TLanterraMainForm::GetPackageFolder() const {
    return FReference->PackageFolder(FPackageModel->ItemBytes(PackageList->currentIndex()));
}

void TLanterraMainForm::PackageListClick() {
    FClassEntries = std::make_shared<ClassEntries>();
    FClassFilter.Reset(*FClassEntries);
    const int package = PackageList->currentIndex();
    FClassEntries = FReference->ClassEntries(package == 0, FPackageModel->ItemBytes(package));
    FClassFilter.Reset(*FClassEntries);
    QuickSearchChange();
}

void TLanterraMainForm::SetHelpPathClick() {
    ManualDialog dialog(this, FromAnsi(FManualPath));
    if (dialog.exec() != QDialog::Accepted || dialog.Chosen().isEmpty())
        return;
    const QString chosen = dialog.Chosen();
    if (QFileInfo(chosen).isFile()) {
        OpenManual(chosen);
        return;
    }
    std::string folder = ToAnsi(chosen);
    if (!LastToken(folder, '/', {}).empty()) // a root already ends with its delimiter
        folder += '/';
    FManualPath = folder;
    LoadPackageList();
    ShowManualPage();
}

// ---- Class finder -------------------------------------------------------------------------------

void TLanterraMainForm::QuickSearchChange() {
    const std::string text = ToAnsi(QuickSearch->text());
    if (IsMemberQuery(text)) {
        MemberSearchChange(text);
        return;
    }
    std::vector<std::uint32_t> rows;
    FClassFilter.FilterWithHumps(text, rows);
    if (rows.empty() && MayNameMember(text)) { // "String.format"
        MemberSearchChange(text);
        return;
    }
    FClassesModel->Refill(FClassEntries, std::move(rows));
}

void TLanterraMainForm::ClassesListDblClick() {
    std::string entry = GetSelectedText(*ClassesList);
    if (entry.empty()) // nothing selected
        return;
    if (const std::optional<javadoc::MemberEntry> member =
            FClassesModel->Member(ClassesList->currentIndex().row())) {
        OpenPage(FReference->PagePath(true, {}, member->href), member->anchor);
        return;
    }
    const std::string href = CutToken(entry, '|', {});
    const int package = PackageList->currentIndex();
    OpenPage(FReference->PagePath(package <= 0, FPackageModel->ItemBytes(package), href));
}

void TLanterraMainForm::OpenClassByName(const std::string& Name) {
    if (AsksForMembers(Name)) {
        OpenMemberByName(Name);
        return;
    }
    const int row = FindClassByName(*FClassEntries, Name);
    if (row < 0) {
        ToTopPage->click();
        return;
    }
    ClassesList->setCurrentIndex(FClassesModel->index(row));
    ClassesListDblClick();
}

// ---- Member search ------------------------------------------------------------------------------

void TLanterraMainForm::MemberSearchChange(const std::string& Text) {
    if (!FMemberLoader->Loaded()) {
        // Read on first use on a thread of its own; the list fills when MembersLoaded runs.
        FMemberLoader->Start(FReference);
        FClassesModel->RefillMembers(nullptr, {});
        return;
    }
    // The filter over all members comes made from the loader's thread; a package's is made here,
    // from its own members only.
    const int package = PackageList->currentIndex();
    const MemberFilter* filter = FMemberLoader->AllFilter().get();
    if (package > 0) {
        if (!FMemberFilterValid || FMemberFilterPackage != package) {
            FMemberFilter.Reset(*FMemberLoader->Entries(), false, GetPackageFolder());
            FMemberFilterValid = true;
            FMemberFilterPackage = package;
        }
        filter = &FMemberFilter;
    }
    std::vector<std::uint32_t> rows;
    filter->Filter(Text, rows);
    FClassesModel->RefillMembers(FMemberLoader->Entries(), std::move(rows));
}

void TLanterraMainForm::MembersLoaded() {
    FMemberFilterValid = false;
    if (!FPendingMemberName.empty()) {
        const std::string name = FPendingMemberName;
        FPendingMemberName.clear();
        OpenMemberByName(name);
    }
    if (FClassesModel->ShowsMembers())
        QuickSearchChange();
    const QString enter = std::exchange(FPendingEnter, QString());
    if (!enter.isEmpty() && enter == QuickSearch->text())
        QuickSearchEnter();
}

void TLanterraMainForm::OpenMemberByName(const std::string& Name) {
    if (!FMemberLoader->Loaded()) {
        // Opened once the members are read, after the window has come up.
        FPendingMemberName = Name;
        FMemberLoader->Start(FReference);
        return;
    }
    const javadoc::MemberTable& members = *FMemberLoader->Entries();
    const int row = FindMemberByName(members, Name);
    if (row < 0) {
        ToTopPage->click();
        return;
    }
    const javadoc::MemberEntry member = members.Entry(static_cast<std::size_t>(row));
    OpenPage(FReference->PagePath(true, {}, member.href), member.anchor);
}

// ---- Browser pane -------------------------------------------------------------------------------

void TLanterraMainForm::OpenPage(const std::string& RelPath, const std::string& Anchor) {
    if (FManualPath.empty())
        return;
    // Each reference of a shelf is read from its own folder or archive. The manual's own pages (and
    // those of a reference not read yet, an archive at start) are judged by the manual's path.
    const javadoc::Reference::PageLocation page = FReference->PageAt(RelPath);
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
    if (FStartingUp && !FBrowserPage) {
        FFirstFolder = folder;
        FFirstPage = url;
        FStartPending = false;
        return;
    }
    Page()->SetReferenceFolder(folder);
    Navigate(url);
}

void TLanterraMainForm::Navigate(const QUrl& url) {
    // A page opened while an archive is still read at start is the one to show: the start's own
    // first page no longer comes after it.
    FStartPending = false;
    // Nothing a page of one reference leaves in its page (window.name) reaches another's.
    if (FBrowserPage && FBrowserPage->ShowsOtherReference(FBrowserPage->LoadUrl(url)))
        ReplacePage(QString());
    FUserNavigation = url;
    FLostPage.clear();
    const QUrl load = Page()->LoadUrl(url);
    Browser->load(load);
    FBrowserPage->WatchNavigation(load);
}

BrowserPage* TLanterraMainForm::Page() {
    if (!FBrowserPage)
        StartBrowser();
    return FBrowserPage;
}

void TLanterraMainForm::StartBrowser() {
    FBrowserStart.stop();
    if (FBrowserPage)
        return;
    FBrowserPage = new BrowserPage(Browser);
    SetUpPage(FFirstFolder);
    Browser->show();
    connect(Browser, &QWebEngineView::titleChanged, this, &TLanterraMainForm::BrowserTitleChanged);
    if (FFirstPage.isEmpty())
        return;
    Browser->load(FBrowserPage->LoadUrl(FFirstPage));
    FFirstPage.clear();
}

void TLanterraMainForm::SetUpPage(const QString& referenceFolder) {
    FBrowserPage->SetReferenceFolder(referenceFolder);
    Browser->setPage(FBrowserPage);
    connect(FBrowserPage, &BrowserPage::beforeNavigate, this, &TLanterraMainForm::BrowserBeforeNavigate2);
    FBrowserPage->SetLinkTaker([this](const QUrl& url) { return TakeStartPageLink(url); });
    connect(FBrowserPage, &BrowserPage::navigateComplete, this, &TLanterraMainForm::BrowserNavigateComplete2);
    connect(FBrowserPage, &QWebEnginePage::linkHovered, this, [this](const QString& link) {
        // The pointer leaving a link clears the link, not a notice shown since (a page replaced).
        if (link.isEmpty() && !FStatusShowsLink)
            return;
        FStatusShowsLink = !link.isEmpty();
        if (link.isEmpty()) {
            BrowserStatusTextChange(link);
            return;
        }
        // A place link of the start page names the place it opens.
        const QUrl shown = FBrowserPage->ShownUrl(QUrl(link));
        const int place = StartPlaceOfLink(shown);
        BrowserStatusTextChange(place >= 0 ? FStartPlaces[std::size_t(place)] : shown.toString());
    });
    connect(FBrowserPage, &BrowserPage::dialogSuppressed, this, [this](const QString& kind) {
        FStatusShowsLink = false;
        BrowserStatusTextChange(QStringLiteral("ページのダイアログ（%1）を表示しませんでした").arg(kind));
    });
    connect(FBrowserPage, &BrowserPage::stoppedAnswering, this, &TLanterraMainForm::BrowserStoppedAnswering);
    connect(FBrowserPage, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                if (status != QWebEnginePage::NormalTerminationStatus) // crashed, killed, out of memory
                    BrowserProcessTerminated();
            });
    connect(FBrowserPage, &BrowserPage::serveFailed, this, [this](const QString& message) {
        FStatusShowsLink = false; // the file stays named until the pointer is on a link again
        BrowserStatusTextChange(message);
    });
    // A folder or archive dropped on the page opens as the manual, as on the rest of the window.
    Browser->setAcceptDrops(false);
    for (QWidget* part : Browser->findChildren<QWidget*>())
        part->setAcceptDrops(false);
    if (FReference->Files()->IsArchive())
        FBrowserPage->ShareArchive(FromAnsi(FManualPath), FReference->Files());
    SetUpReading();
}

void TLanterraMainForm::ReplacePage(const QString& reason) {
    BrowserPage* old = std::exchange(FBrowserPage, nullptr);
    old->disconnect(this);
    // The view deletes a page of its own when it gets another; this one may be in one of its signals.
    old->setParent(this);
    old->deleteLater();
    FBrowserPage = new BrowserPage(Browser);
    SetUpPage(old->ReferenceFolder());
    if (!reason.isEmpty()) {
        FStatusShowsLink = false;
        BrowserStatusTextChange(reason);
    }
}

void TLanterraMainForm::BrowserStoppedAnswering() {
    ReplacePage(QStringLiteral("ページが応答しないため、新しいページで開き直しました"));
    // Not watched again: a page that hangs by itself stays until the user goes on.
    Browser->load(FBrowserPage->LoadUrl(FUserNavigation));
}

void TLanterraMainForm::BrowserProcessTerminated() {
    const bool waiting = FBrowserPage->IsWatching();
    FLostPage = FBrowserPage->ShownUrl(FBrowserPage->url());
    ReplacePage(QStringLiteral("ページを表示するプロセスが終了したため、新しいページに替えました"));
    // The navigation the user waited for goes ahead; a page that ended its renderer by itself is
    // not loaded again (it could end the next one too) until the user reloads it.
    if (waiting)
        Browser->load(FBrowserPage->LoadUrl(FUserNavigation));
}

std::string TLanterraMainForm::TopPagePath() const {
    // The manual's own index.html, else that of its Javadoc root: most trees hold only api/ (or an
    // archive only docs/api/), with no page of their own beside it.
    if (FManualPath.empty())
        return {};
    if (FReference->Files()->Exists("index.html"))
        return "index.html";
    // A shelf has no page of its own: its top page is the start page.
    if (FShelf)
        return {};
    const std::string root = FReference->Root() + "index.html";
    return FReference->HasPackages() || FReference->Files()->Exists(root) ? root : std::string();
}

void TLanterraMainForm::ToTopPageClick() {
    if (FArchiveLoader->Loading()) { // its top page once it is read
        FTopPageWhenLoaded = true;
        return;
    }
    const std::string top = TopPagePath();
    if (top.empty())
        ShowStartPage();
    else
        OpenPage(top);
}

void TLanterraMainForm::ShowManualPage() {
    if (FArchiveLoader->Loading()) {
        FTopPageWhenLoaded = true;
        return;
    }
    // A window not shown yet keeps the page for the engine, which starts with its first frame.
    const QScopedValueRollback<bool> beforeFirstFrame(FStartingUp,
                                                      FStartingUp || (!FBrowserPage && !isVisible()));
    ToTopPageClick();
}

void TLanterraMainForm::ShowStartPage() {
    if (!FStartFolder)
        FStartFolder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lanterra-start-XXXXXX"));
    const std::vector<platform::ReferencePlace> places =
        platform::FindReferencePlaces(platform::PlaceSearchOfEnvironment());
    FStartPlaces.clear();
    for (const platform::ReferencePlace& place : places)
        FStartPlaces.push_back(QFile::decodeName(place.path.c_str()));
    // A shelf names its folder only once it has been read and held no reference.
    const bool noReference = FShelf ? !FShelfLoader->Loading() && FShelf->PartCount() == 0
                                    : !FManualPath.empty() && TopPagePath().empty();
    const QString notFound =
        !noReference ? QString() : FManualFailure.isEmpty() ? FromAnsi(FManualPath) : FManualFailure;
    QSaveFile file(FStartFolder->filePath(QStringLiteral("index.html")));
    if (!FStartFolder->isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(startpage::Html(places, notFound).toUtf8()) < 0 || !file.commit()) {
        const QString reason = FStartFolder->isValid() ? file.errorString() : FStartFolder->errorString();
        FStatusShowsLink = false;
        BrowserStatusTextChange(
            QStringLiteral("最初のページを作れません: %1 (%2)").arg(file.fileName(), reason));
        return;
    }
    FStartPageUrl = QUrl::fromLocalFile(file.fileName());
    ShowPage(FStartFolder->path() + QLatin1Char('/'), FStartPageUrl);
}

int TLanterraMainForm::StartPlaceOfLink(const QUrl& url) const {
    // Only the start page's own links, and only while it is shown: nothing else opens a manual.
    if (FStartPageUrl.isEmpty() || !FBrowserPage ||
        FBrowserPage->ShownUrl(FBrowserPage->url()).adjusted(QUrl::RemoveFragment) != FStartPageUrl)
        return -1;
    for (std::size_t i = 0; i < FStartPlaces.size(); ++i) {
        if (url.adjusted(QUrl::RemoveFragment) == FStartPageUrl.resolved(QUrl(startpage::PlaceLink(i))))
            return int(i);
    }
    return -1;
}

bool TLanterraMainForm::TakeStartPageLink(const QUrl& url) {
    const int index = StartPlaceOfLink(url);
    if (index < 0)
        return false;
    const QString place = FStartPlaces[std::size_t(index)];
    // Not inside the engine's question: opening a manual may give the pane a fresh page.
    QTimer::singleShot(0, this, [this, place] { RunHandler([this, place] { OpenManual(place); }); });
    return true;
}

void TLanterraMainForm::ReloadPageClick() {
    Page();
    if (FBrowserPage->url().isEmpty() && !FLostPage.isEmpty()) {
        Navigate(std::exchange(FLostPage, QUrl()));
        return;
    }
    FUserNavigation = FBrowserPage->ShownUrl(FBrowserPage->url());
    Browser->reload();
    FBrowserPage->WatchNavigation(FBrowserPage->url());
}

void TLanterraMainForm::URLComboClick() {
    const QString text = FromAnsi(ToAnsi(URLCombo->currentText()));
    // A path of this machine opens as a file; anything else is an address.
    Navigate(text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl::fromUserInput(text));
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
    setWindowTitle(FromAnsi(ToAnsi(QApplication::applicationName()) + "(" + ToAnsi(Text) + ")"));
}

void TLanterraMainForm::BrowserTitleChanged() {
    // The engine reports a page without a title by its address; the caption wants the page's own
    // title, empty included.
    if (!FBrowserPage)
        return;
    QPointer<TLanterraMainForm> self(this);
    FBrowserPage->runJavaScript(QStringLiteral("document.title"), [self](const QVariant& title) {
        // A page that goes with its window answers pending scripts with nothing, while the window is
        // no longer a whole TLanterraMainForm: look at the answer before the window.
        if (!title.isValid() || !self || !self->FBrowserPage)
            return;
        // An error page's title is its address: named as the address box names it.
        QString text = title.toString();
        const QUrl address(text, QUrl::StrictMode);
        if (address.isValid() && address.scheme() == QLatin1String(ReferenceScheme::kScheme))
            text = self->FBrowserPage->ShownUrl(address).toString();
        self->BrowserTitleChange(text);
    });
}

void TLanterraMainForm::BrowserStatusTextChange(const QString& Text) {
    StatusPanel->setText(FromAnsi(ToAnsi(Text)));
}

// ---- Reading comforts ---------------------------------------------------------------------------

namespace {

// A class's fully qualified name from its page's path: "java/util/Map.Entry.html" gives
// "java.util.Map.Entry". A module's folder (its name has dots, a package folder never has) and
// relative steps are not part of it; a bare page name belongs to the package chosen.
std::string QualifiedTypeName(std::string href, const std::string& package) {
    href = href.substr(0, href.find_first_of("#?"));
    if (href.size() > 5 && href.compare(href.size() - 5, 5, ".html") == 0)
        href.resize(href.size() - 5);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = href.find('/', start);
        parts.push_back(href.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string name;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (!last && (parts[i].empty() || parts[i].find('.') != std::string::npos))
            continue;
        name += (name.empty() ? "" : ".") + parts[i];
    }
    if (name.find('.') == std::string::npos && !package.empty())
        name = package + "." + name;
    return name;
}

} // namespace

void TLanterraMainForm::SetUpReading() {
    Browser->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Browser, &QWidget::customContextMenuRequested, this, &TLanterraMainForm::BrowserContextMenu,
            Qt::UniqueConnection);
    connect(FBrowserPage, &QWebEnginePage::loadFinished, this, &TLanterraMainForm::PageLoaded,
            Qt::UniqueConnection);
    ApplyZoom();
    if (FFindBar)
        FFindBar->SetPage(FBrowserPage);
}

void TLanterraMainForm::PageLoaded() {
    // The engine may keep a zoom per site: every page gets the window's.
    ApplyZoom();
    // A page taken from the back list reports its title before its document is the one that
    // answers: ask once more now that it is.
    BrowserTitleChanged();
    if (FindBarIfOpen() && !FFindBar->Text().isEmpty())
        FFindBar->FindNext();
}

void TLanterraMainForm::ApplyZoom() {
    const qreal factor = FZoom / 100.0;
    if (FBrowserPage && !qFuzzyCompare(FBrowserPage->zoomFactor(), factor))
        FBrowserPage->setZoomFactor(factor);
}

void TLanterraMainForm::SetZoom(int percent) {
    FZoom = std::clamp(percent, kZoomSteps.front(), kZoomSteps.back());
    ApplyZoom();
}

void TLanterraMainForm::StepZoom(int steps) {
    int zoom = 100;
    if (steps > 0) {
        const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), FZoom);
        zoom = next == kZoomSteps.end() ? kZoomSteps.back() : *next;
    } else if (steps < 0) {
        const auto next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), FZoom);
        zoom = next == kZoomSteps.begin() ? kZoomSteps.front() : *(next - 1);
    }
    SetZoom(zoom);
    StatusBar->showMessage(QStringLiteral("ズーム %1%").arg(FZoom), kZoomShownMs);
}

void TLanterraMainForm::BrowserBack() {
    if (FBrowserPage)
        FBrowserPage->triggerAction(QWebEnginePage::Back);
}

void TLanterraMainForm::BrowserForward() {
    if (FBrowserPage)
        FBrowserPage->triggerAction(QWebEnginePage::Forward);
}

FindBar* TLanterraMainForm::FindBarIfOpen() const {
    return FFindBar && !FFindBar->isHidden() ? FFindBar : nullptr;
}

void TLanterraMainForm::ShowFindBar() {
    if (!FFindBar) {
        FFindBar = new FindBar(BrowsingPanel);
        FFindBar->SetPage(Page());
        connect(FFindBar, &FindBar::closed, this, [this] {
            LayoutBrowsingPanel();
            Browser->setFocus(Qt::OtherFocusReason);
        });
    }
    // A short selection in the page is what the reader wants to find.
    QString selected = FBrowserPage ? FBrowserPage->selectedText().trimmed() : QString();
    if (selected.contains(QLatin1Char('\n')) || selected.size() > 100)
        selected.clear();
    FFindBar->show();
    LayoutFindBar();
    FFindBar->Open(selected);
}

void TLanterraMainForm::LayoutFindBar() {
    if (!FindBarIfOpen())
        return;
    const int toolBarHeight = 29;
    const int w = BrowsingPanel->width();
    const int h = BrowsingPanel->height();
    const int barTop = std::max(toolBarHeight, h - FindBar::kHeight);
    FFindBar->setGeometry(0, barTop, w, h - barTop);
    Browser->setGeometry(0, toolBarHeight, w, barTop - toolBarHeight);
}

QString TLanterraMainForm::SelectedQualifiedName() const {
    const QModelIndex current = ClassesList->currentIndex();
    if (!current.isValid() || !ClassesList->selectionModel()->isSelected(current))
        return QString();
    if (const std::optional<javadoc::MemberEntry> member = FClassesModel->Member(current.row()))
        return FromAnsi(QualifiedTypeName(FReference->OwnHref(member->href), {}) + "#" + member->label);
    std::string entry = GetSelectedText(*ClassesList);
    const std::string href = FReference->OwnHref(CutToken(entry, '|', {}));
    const int package = PackageList->currentIndex();
    return FromAnsi(QualifiedTypeName(
        href, package > 0 ? FReference->PackageName(FPackageModel->ItemBytes(package)) : std::string()));
}

void TLanterraMainForm::CopySelectedName() {
    const QString name = SelectedQualifiedName();
    if (!name.isEmpty())
        QGuiApplication::clipboard()->setText(name);
}

void TLanterraMainForm::BrowserContextMenu(const QPoint& pos) {
    if (!FBrowserPage)
        return;
    const QWebEngineContextMenuRequest* request = Browser->lastContextMenuRequest();
    const QString selected = request ? request->selectedText() : QString();
    const QUrl link = request ? request->linkUrl() : QUrl();
    // Only what works for a local reference, in the window's language.
    QMenu menu(this);
    menu.addAction(QStringLiteral("戻る\tAlt+←"), this, &TLanterraMainForm::BrowserBack)
        ->setEnabled(FBrowserPage->history()->canGoBack());
    menu.addAction(QStringLiteral("進む\tAlt+→"), this, &TLanterraMainForm::BrowserForward)
        ->setEnabled(FBrowserPage->history()->canGoForward());
    menu.addAction(QStringLiteral("再読み込み\tF5"), this,
                   [this] { RunHandler([this] { ReloadPageClick(); }); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("コピー\tCtrl+C"), this,
                   [this] { FBrowserPage->triggerAction(QWebEnginePage::Copy); })
        ->setEnabled(!selected.isEmpty());
    menu.addAction(
            QStringLiteral("リンクのアドレスをコピー"), this,
            [this, link] { QGuiApplication::clipboard()->setText(FBrowserPage->ShownUrl(link).toString()); })
        ->setEnabled(link.isValid() && !link.isEmpty());
    menu.addSeparator();
    menu.addAction(QStringLiteral("ページ内を検索\tCtrl+F"), this, &TLanterraMainForm::ShowFindBar);
    menu.exec(Browser->mapToGlobal(pos));
}

bool TLanterraMainForm::BrowserMouse(QWidget* watched, QEvent* event) {
    if (!watched || !FBrowserPage)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // The mouse's side buttons go back and forward anywhere in the window, on the press.
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if ((button != Qt::BackButton && button != Qt::ForwardButton) || !IsOwnControl(watched))
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            button == Qt::BackButton ? BrowserBack() : BrowserForward();
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier) ||
            (watched != Browser && !Browser->isAncestorOf(watched)))
            return false;
        // One step for each notch; a touchpad's small turns add up to one.
        FWheelZoom += wheel->angleDelta().y();
        while (std::abs(FWheelZoom) >= QWheelEvent::DefaultDeltasPerStep) {
            const int step = FWheelZoom > 0 ? 1 : -1;
            FWheelZoom -= step * QWheelEvent::DefaultDeltasPerStep;
            StepZoom(step);
        }
        return true;
    }
    default:
        return false;
    }
}

bool TLanterraMainForm::BrowsingShortCut(QWidget* watched, const QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool plain = modifiers == Qt::NoModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool alt = modifiers == Qt::AltModifier;
    if (watched->window() != this) // a drop-down list keeps its keys (Esc there ends the program)
        return false;
    if (key == Qt::Key_Escape) {
        if (!FindBarIfOpen())
            return false;
        FFindBar->Close();
        return true;
    }
    if (ctrl && key == Qt::Key_F) {
        ShowFindBar();
    } else if (key == Qt::Key_F3 && (plain || modifiers == Qt::ShiftModifier)) {
        if (!FindBarIfOpen() || FFindBar->Text().isEmpty())
            ShowFindBar();
        else
            FFindBar->FindNext(modifiers == Qt::ShiftModifier);
    } else if (alt && key == Qt::Key_Left) {
        BrowserBack();
    } else if (alt && key == Qt::Key_Right) {
        BrowserForward();
    } else if (alt && key == Qt::Key_Home) {
        RunHandler([this] { ToTopPageClick(); });
    } else if (plain && key == Qt::Key_F5) {
        RunHandler([this] { ReloadPageClick(); });
    } else if ((ctrl && key == Qt::Key_L) || (plain && key == Qt::Key_F6)) {
        URLCombo->setFocus(Qt::ShortcutFocusReason);
        URLCombo->lineEdit()->selectAll();
    } else if ((modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier &&
               (key == Qt::Key_Plus || key == Qt::Key_Equal)) {
        StepZoom(1);
    } else if (ctrl && key == Qt::Key_Minus) {
        StepZoom(-1);
    } else if (ctrl && key == Qt::Key_0) {
        StepZoom(0);
    } else if (ctrl && key == Qt::Key_C && watched == ClassesList) {
        CopySelectedName(); // the list's own copy would take the short name of the focused entry
    } else {
        return false;
    }
    return true;
}
