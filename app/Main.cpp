#include "Main.h"

#include "AnsiText.h"
#include "BrowserPage.h"
#include "ClassListModel.h"
#include "ClassesListDelegate.h"
#include "Icons.h"
#include "LanterraApplication.h"
#include "MemberIndexLoader.h"
#include "PackageListModel.h"
#include "SearchSplitter.h"
#include "StartupMode.h"
#include "WaitDialog.h"
#include "app/index/FrameReference.h"
#include "platform/Files.h"
#include "settings/ExIniFiles.h"
#include "util/StrToken.h"
#include "util/stdVCLCtrl.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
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
const int kBrowserStartLatest = 1000; // ms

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

} // namespace

TLanterraMainForm::TLanterraMainForm(std::vector<std::string> Arguments, QWidget* parent)
    : QWidget(parent), FArguments(std::move(Arguments)),
      FReference(std::make_unique<javadoc::FrameReference>("", "api/")),
      FClassEntries(std::make_shared<ClassEntries>()) {
    CreateControls();
}

TLanterraMainForm::~TLanterraMainForm() {
    qApp->removeEventFilter(this);
    // Going, the page answers its pending script calls and reports its last changes: they must
    // find this window whole, not a widget half taken down.
    delete std::exchange(FBrowserPage, nullptr);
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
        SetFrameBounds(ToQRect(ini.ReadRect("Size", ToTRect(FrameBounds()))));
        SetSearchPaneWidth(ini.ReadInt("LeftWidth", SearchPaneWidth()));
    }
    setWindowTitle(QApplication::applicationName());
    FClassEntries = std::make_shared<ClassEntries>();
    FClassFilter.Reset(*FClassEntries);
    // The first page is asked for here as always; the engine takes the request once it runs.
    const QScopedValueRollback<bool> startingUp(FStartingUp, true);
    LoadPackageList();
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
    ini.Flush();
}

// ---- Keys ---------------------------------------------------------------------------------------

bool TLanterraMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        ApplyPendingFrame();
        return false;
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
    if (watched == this && event->type() == QEvent::Paint && FBrowserStart.isActive())
        FBrowserStart.start(0); // runs once this frame is on the screen
    if (watched == APISearchBox && event->type() == QEvent::Shortcut) {
        // The access key goes to the pane's first control, not to the one focused last.
        if (CanFocus(PackageList))
            PackageList->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* widget = qobject_cast<QWidget*>(watched);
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
    FReference = javadoc::OpenReference(FManualPath);
    FMemberLoader->Reset(); // the members of another reference
    FMemberFilterValid = false;
    FPendingMemberName.clear();
    if (!FReference->HasPackages())
        return;
    FPackageModel->Load(FReference->PackageListBytes());
    PackageList->setCurrentIndex(0);
    PackageListClick();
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
    const QString start = FromAnsi(FManualPath);
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("JAVAオンラインマニュアルのあるフォルダを指定します。"),
        QFileInfo(start).isDir() ? start : QString(), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return;
    std::string folder = ToAnsi(chosen);
    if (!LastToken(folder, '/', {}).empty()) // a root already ends with its delimiter
        folder += '/';
    FManualPath = folder;
    LoadPackageList();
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
    if (const javadoc::MemberEntry* member = FClassesModel->Member(ClassesList->currentIndex().row())) {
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
        FMemberLoader->Start(FManualPath);
        FClassesModel->RefillMembers(nullptr, {});
        return;
    }
    const int package = PackageList->currentIndex();
    if (!FMemberFilterValid || FMemberFilterPackage != package) {
        FMemberFilter.Reset(*FMemberLoader->Entries(), package <= 0,
                            package <= 0 ? std::string() : GetPackageFolder());
        FMemberFilterValid = true;
        FMemberFilterPackage = package;
    }
    std::vector<std::uint32_t> rows;
    FMemberFilter.Filter(Text, rows);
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
        FMemberLoader->Start(FManualPath);
        return;
    }
    const std::vector<javadoc::MemberEntry>& members = *FMemberLoader->Entries();
    const int row = FindMemberByName(members, Name);
    if (row < 0) {
        ToTopPage->click();
        return;
    }
    const javadoc::MemberEntry& member = members[static_cast<std::size_t>(row)];
    OpenPage(FReference->PagePath(true, {}, member.href), member.anchor);
}

// ---- Browser pane -------------------------------------------------------------------------------

void TLanterraMainForm::OpenPage(const std::string& RelPath, const std::string& Anchor) {
    if (FManualPath.empty())
        return;
    const QString folder = FromAnsi(FManualPath);
    QUrl url = QUrl::fromLocalFile(FromAnsi(FManualPath + RelPath));
    if (!Anchor.empty())
        url.setFragment(FromAnsi(Anchor), QUrl::TolerantMode); // the reference's escapes kept
    if (FStartingUp && !FBrowserPage) {
        FFirstFolder = folder;
        FFirstPage = url;
        return;
    }
    Page()->SetReferenceFolder(folder);
    Navigate(url);
}

void TLanterraMainForm::Navigate(const QUrl& url) {
    Browser->load(Page()->LoadUrl(url));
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
    Browser->setPage(FBrowserPage);
    Browser->show();
    connect(FBrowserPage, &BrowserPage::beforeNavigate, this, &TLanterraMainForm::BrowserBeforeNavigate2);
    connect(FBrowserPage, &BrowserPage::navigateComplete, this, &TLanterraMainForm::BrowserNavigateComplete2);
    connect(Browser, &QWebEngineView::titleChanged, this, &TLanterraMainForm::BrowserTitleChanged);
    connect(FBrowserPage, &QWebEnginePage::linkHovered, this, [this](const QString& link) {
        BrowserStatusTextChange(link.isEmpty() ? link : FBrowserPage->ShownUrl(QUrl(link)).toString());
    });
    if (FFirstPage.isEmpty())
        return;
    FBrowserPage->SetReferenceFolder(FFirstFolder);
    Browser->load(FBrowserPage->LoadUrl(FFirstPage));
    FFirstPage.clear();
}

void TLanterraMainForm::ToTopPageClick() {
    OpenPage("index.html");
}

void TLanterraMainForm::ReloadPageClick() {
    Page();
    Browser->reload();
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
        if (title.isValid() && self)
            self->BrowserTitleChange(title.toString());
    });
}

void TLanterraMainForm::BrowserStatusTextChange(const QString& Text) {
    StatusPanel->setText(FromAnsi(ToAnsi(Text)));
}
