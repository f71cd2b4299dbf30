/*
 * Drives the main window through its widgets and handlers: layout, keys and mouse, stored
 * settings, the class index read from a reference folder, and error boxes. A typical test prepares
 * a settings text or a folder, lets FormCreate read it, acts on the widgets and compares what they
 * show; FormDestroy writes the settings file that some tests then read back. The tests share that
 * file, so it is removed before and after each one. A modal dialog blocks the handler that opens
 * it, so its answer must be arranged before the call.
 */
#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"

#include "app/ClassListModel.h"
#include "app/LanterraApplication.h"
#include "app/SearchSplitter.h"
#include "app/StartupMode.h"
#include "app/index/reader/ClassEntry.h"
#include "util/Lines.h"
#include "util/stdVCLCtrl.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QToolTip>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace formtest;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Lets the data tables name a control before a form exists. The map is built anew on each call
// because its pointers belong to the form passed in. An unknown name makes at() throw
// std::out_of_range rather than hand back a null widget.
QWidget* Control(TLanterraMainForm& form, const QString& name) {
    const std::map<QString, QWidget*> controls = {
        {"APISearchBox", form.APISearchBox}, {"PackageList", form.PackageList},
        {"QuickSearch", form.QuickSearch},   {"ClassesList", form.ClassesList},
        {"Splitter", form.Splitter},         {"BrowsingPanel", form.BrowsingPanel},
        {"TBPanel", form.TBPanel},           {"ReloadPage", form.ReloadPage},
        {"ToTopPage", form.ToTopPage},       {"SetHelpPath", form.SetHelpPath},
        {"URLCombo", form.URLCombo},         {"Browser", form.Browser},
        {"StatusBar", form.StatusBar}};
    return controls.at(name);
}

// Reads the items from the widget itself, so the fixed first entry for all classes is part of the
// result and an empty line of the package list shows as an empty string.
QStringList PackageItems(const TLanterraMainForm& form) {
    QStringList items;
    for (int i = 0; i < form.PackageList->count(); ++i)
        items << form.PackageList->itemText(i);
    return items;
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before and cleanup after each test function, and for each data row. A
    // window width stored by one test would otherwise become the starting layout of the next.
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    // ---- Controls and layout ----

    void controlGeometry_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("expected");
        // One window state and the rectangles expected in it. A rectangle is relative to the
        // control's parent, so Browser starts at x = 0 inside BrowsingPanel although the panel
        // itself starts at 181.
        struct Layout {
            const char* tag;
            QSize client;
            int pane;
            std::vector<std::pair<const char*, QRect>> rects;
        };
        // The numbers follow from the client size and the pane width. In the design layout the
        // status bar takes 19 of 397, leaving 378; the panel gets 626 - 177 - 4 = 445, and
        // URLCombo gets 445 - 76 - 3 = 366. With the pane closed the panel grows to 622 and
        // URLCombo to 543, while the splitter keeps its 4 pixels at x = 0 so that it can still be
        // grabbed.
        const Layout layouts[] = {
            {"design",
             {626, 397},
             177,
             {{"APISearchBox", {0, 0, 177, 378}},
              {"PackageList", {8, 16, 137, 20}},
              {"QuickSearch", {8, 44, 161, 20}},
              {"ClassesList", {8, 68, 161, 301}},
              {"Splitter", {177, 0, 4, 378}},
              {"BrowsingPanel", {181, 0, 445, 378}},
              {"TBPanel", {0, 0, 445, 29}},
              {"ReloadPage", {4, 4, 21, 21}},
              {"ToTopPage", {28, 4, 21, 21}},
              {"SetHelpPath", {52, 4, 21, 21}},
              {"URLCombo", {76, 5, 366, 20}},
              {"Browser", {0, 29, 445, 349}},
              {"StatusBar", {0, 378, 626, 19}}}},
            {"window resized",
             {800, 500},
             177,
             {{"APISearchBox", {0, 0, 177, 481}},
              {"PackageList", {8, 16, 137, 20}},
              {"ClassesList", {8, 68, 161, 404}},
              {"Splitter", {177, 0, 4, 481}},
              {"BrowsingPanel", {181, 0, 619, 481}},
              {"TBPanel", {0, 0, 619, 29}},
              {"SetHelpPath", {52, 4, 21, 21}},
              {"URLCombo", {76, 5, 540, 20}},
              {"Browser", {0, 29, 619, 452}},
              {"StatusBar", {0, 481, 800, 19}}}},
            {"pane widened",
             {626, 397},
             250,
             {{"APISearchBox", {0, 0, 250, 378}},
              {"PackageList", {8, 16, 210, 20}},
              {"QuickSearch", {8, 44, 234, 20}},
              {"ClassesList", {8, 68, 234, 301}},
              {"Splitter", {250, 0, 4, 378}},
              {"BrowsingPanel", {254, 0, 372, 378}},
              {"URLCombo", {76, 5, 293, 20}},
              {"Browser", {0, 29, 372, 349}}}},
            {"pane closed",
             {626, 397},
             0,
             {{"APISearchBox", {0, 0, 0, 378}},
              {"Splitter", {0, 0, 4, 378}},
              {"BrowsingPanel", {4, 0, 622, 378}},
              {"URLCombo", {76, 5, 543, 20}}}},
        };
        // One row per control, tagged like "design: Splitter", so a failure names both the layout
        // and the control.
        for (const Layout& layout : layouts)
            for (const auto& [control, rect] : layout.rects)
                QTest::addRow("%s: %s", layout.tag, control)
                    << layout.client << layout.pane << control << rect;
    }

    void controlGeometry() {
        QFETCH(QSize, client);
        QFETCH(int, pane);
        QFETCH(QString, control);
        QFETCH(QRect, expected);
        TLanterraMainForm form;
        form.show();
        // The client size is set before the pane width, since the window's width limits how wide
        // the pane may become.
        form.resize(client);
        form.SetSearchPaneWidth(pane);
        QCOMPARE(Control(form, control)->geometry(), expected);
    }

    // The status text shows whole wherever the window is wide enough for it, whatever its length
    // beyond the panel's 250 pixels; where it is not, it is cut and its tooltip holds all of it.
    void statusTextUsesTheWindowsWidthAndShowsTheRestAsTooltip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        const QString path = QStringLiteral("Cannot open file \"/home/user/cases/archive.jar\": Not a zip archive");
        QTest::newRow("longer than 250 pixels, shorter than the bar") << path << false;
        // Eight copies exceed the 800-pixel window, while a single one is wider than 250 pixels
        // but fits the bar.
        QTest::newRow("longer than the window") << path.repeated(8) << true;
    }

    void statusTextUsesTheWindowsWidthAndShowsTheRestAsTooltip() {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        TLanterraMainForm form;
        form.show();
        form.resize(800, 400);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int formWidth = form.width();
        form.StatusPanel->setText(text);
        // Lets pending layout events run, so the widths read below belong to the new text.
        QCoreApplication::processEvents();
        QCOMPARE(form.StatusPanel->text(), text);
        const int needed = form.StatusPanel->fontMetrics().horizontalAdvance(text);
        // Guards the test itself: with a font so narrow that the text fits in 250 pixels, the
        // width check below would prove nothing.
        QVERIFY(needed > 250);
        // The panel takes the bar's width (the bar's own margins aside), not 250 pixels.
        QVERIFY2(form.StatusPanel->width() >= form.StatusBar->width() - 24,
                 qPrintable(QStringLiteral("%1 of %2").arg(form.StatusPanel->width()).arg(form.StatusBar->width())));
        // The text is drawn inside the contents rectangle, so that width, not the label's outer
        // one, decides whether it is cut.
        QCOMPARE(form.StatusPanel->contentsRect().width() < needed, cut);
        QCOMPARE(form.width(), formWidth); // a long text never widens the window
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), form.StatusPanel->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(form.StatusPanel, &help);
        // A cut text must appear as the tooltip, possibly a moment later, hence the wait. For a
        // text that fits, no tooltip or one with other words will do.
        if (cut)
            QTRY_COMPARE(QToolTip::text(), text);
        else
            QVERIFY(!QToolTip::isVisible() || QToolTip::text() != text);
        // The tooltip is shared by the whole application, so it is hidden before the next row
        // looks at its text.
        QToolTip::hideText();
    }

    // The package drop-down's list is as wide as its longest line; its box stays as laid out.
    void packagePopupIsAsWideAsItsLongestLine() {
        Reference ref("jgoodies-looks-2003");
        const std::string longest = "com.jgoodies.looks.plastic.theme.with.a.very.long.package.name.for.the.list";
        // Replaces the package list of the reference with two lines; the drop-down then has three
        // items, counting the one for all classes.
        WriteFile(ref.file("api/package-list"), "com.jgoodies.looks\n" + longest + "\n");
        auto form = CreateForm(IniWithManual(ref.path()));
        form->show();
        form->resize(626, 397);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(PackageItems(*form).size(), 3);
        const QRect box = form->PackageList->geometry();
        form->PackageList->showPopup();
        QAbstractItemView* list = form->PackageList->view();
        // The popup may open with some delay, and its final width can be measured only once it is
        // visible.
        QTRY_VERIFY(list->isVisible());
        const int needed = list->fontMetrics().horizontalAdvance(QString::fromStdString(longest));
        QVERIFY2(list->width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(list->width()).arg(needed)));
        QCOMPARE(form->PackageList->geometry(), box);
        form->PackageList->hidePopup();
    }

    void parentsAndCaptions() {
        TLanterraMainForm form;
        QCOMPARE(form.PackageList->parentWidget(), form.APISearchBox);
        QCOMPARE(form.ClassesList->parentWidget(), form.APISearchBox);
        QCOMPARE(form.URLCombo->parentWidget(), form.TBPanel);
        QCOMPARE(form.TBPanel->parentWidget(), form.BrowsingPanel);
        QCOMPARE(form.Browser->parentWidget(), form.BrowsingPanel);
        QCOMPARE(form.APISearchBox->title(), QStringLiteral("&API検索"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Lanterra"));
        QCOMPARE(form.font().pixelSize(), 12);
        QVERIFY(!form.PackageList->isEditable());
        QVERIFY(form.URLCombo->isEditable());
        // With NoInsert the combo box does not add typed text to its list by itself.
        QCOMPARE(form.URLCombo->insertPolicy(), QComboBox::NoInsert);
        QVERIFY(form.StatusPanel->minimumWidth() >= 250);
        QVERIFY(form.StatusBar->font() != form.font()); // the status bar keeps the system's font
        // The tool buttons refuse the focus, which keeps them out of the Tab order checked in
        // tabOrderAndAccessKey and leaves the focus where it was on a click.
        for (QToolButton* button : {form.ReloadPage, form.ToTopPage, form.SetHelpPath}) {
            QVERIFY(button->autoRaise());
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QVERIFY(!button->icon().isNull());
        }
    }

    // The limits are tested from both sides: 177 - 146 = 31 stays, while 177 - 147 = 30 closes the
    // pane to 0. On the right the panel keeps 30 and the splitter 4, so the widest pane is 626 -
    // 34 = 592. A closed pane reopens only when the drag passes the same limit: 20 stays closed,
    // 40 opens.
    void splitterDrag_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("expected");
        QTest::newRow("wider") << 177 << 50 << 227;
        QTest::newRow("narrower") << 177 << -100 << 77;
        QTest::newRow("31 stays") << 177 << -146 << 31;
        QTest::newRow("30 closes") << 177 << -147 << 0;
        QTest::newRow("past the edge closes") << 177 << -400 << 0;
        QTest::newRow("browsing panel keeps 30") << 177 << 1000 << 626 - 4 - 30;
        QTest::newRow("closed, small drag stays closed") << 0 << 20 << 0;
        QTest::newRow("closed, reopened") << 0 << 40 << 40;
    }

    void splitterDrag() {
        QFETCH(int, start);
        QFETCH(int, dx);
        QFETCH(int, expected);
        TLanterraMainForm form;
        form.show();
        form.resize(626, 397);
        form.SetSearchPaneWidth(start);
        // Column 2 lies inside the 4-pixel splitter. The global point is fixed at the start,
        // because the splitter moves under the mouse during the drag.
        const QPoint local(2, 100);
        const QPoint global = form.Splitter->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(form.Splitter, &press);
        // The pane follows the mouse during the drag, not only at its end.
        for (int step = 1; step <= 2; ++step) {
            // The first step goes half way and the second the full distance; for dx = -147 they
            // are -73 and -147. The local position is worked out anew in each step because the
            // splitter has moved since the last one.
            const QPoint to = global + QPoint(dx * step / 2, 0);
            QMouseEvent move(QEvent::MouseMove, form.Splitter->mapFromGlobal(to), to, Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(form.Splitter, &move);
        }
        // Checked before the button is released, so the result must come from the moves alone.
        QCOMPARE(form.APISearchBox->width(), expected);
        QCOMPARE(form.Splitter->x(), expected);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(form.Splitter, &release);
    }

    // ---- Keys ----

    void tabOrderAndAccessKey() {
        TLanterraMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The browser joins the tab order once its engine has made the page's surface, which starts
        // just after the first frame.
        QTRY_VERIFY(form.Browser->focusProxy());
        // Keyboard focus exists only in an active window, hence the wait above. The focus starts
        // in PackageList, and the loop then sends Tab to whichever widget holds it.
        QCOMPARE(QApplication::focusWidget(), form.PackageList);
        const QList<QWidget*> order = {form.QuickSearch, form.ClassesList, form.URLCombo};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The web view hands the focus to an inner widget, so a child of Browser counts as well as
        // Browser itself.
        QVERIFY(form.Browser->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == form.Browser);

        // The focus is moved away first, so that its return to PackageList can only come from
        // Alt+A, the access key marked in the group title.
        form.URLCombo->setFocus();
        QTest::keyClick(form.URLCombo, Qt::Key_A, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), form.PackageList);
    }

    // The vertical arrows leave the edit box even with Shift or Ctrl held, Up for the package list
    // and Down for the class list. Left belongs to text editing and must stay.
    void arrowKeysLeaveQuickSearch_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("target");
        QTest::newRow("Up") << Qt::Key_Up << Qt::KeyboardModifiers() << "PackageList";
        QTest::newRow("Shift+Up") << Qt::Key_Up << Qt::KeyboardModifiers(Qt::ShiftModifier) << "PackageList";
        QTest::newRow("Down") << Qt::Key_Down << Qt::KeyboardModifiers() << "ClassesList";
        QTest::newRow("Ctrl+Down") << Qt::Key_Down << Qt::KeyboardModifiers(Qt::ControlModifier)
                                   << "ClassesList";
        QTest::newRow("Left stays") << Qt::Key_Left << Qt::KeyboardModifiers() << "QuickSearch";
    }

    void arrowKeysLeaveQuickSearch() {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, target);
        TLanterraMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.QuickSearch->setFocus();
        QTest::keyClicks(form.QuickSearch, "abc");
        QTest::keyClick(form.QuickSearch, key, modifiers);
        QCOMPARE(QApplication::focusWidget(), Control(form, target));
        // The key that moves the focus must not change the text typed before it.
        QCOMPARE(form.QuickSearch->text(), QStringLiteral("abc"));
    }

    void arrowIntoClassListSelectsFirstEntry() {
        testsupport::TempDir dir;
        std::filesystem::create_directories(dir.file("api"));
        WriteFile(dir.file("api/package-list"), "p\n");
        WriteFile(dir.file("api/allclasses-frame.html"),
                  "<A HREF=\"p/One.html\">One</A>\n<A HREF=\"p/Two.html\">Two</A>\n");
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->QuickSearch->setFocus();
        // The first Down only moves the focus and leaves the list without a selection; it takes a
        // second Down to select the first entry. Without that, entering the list would already
        // skip or choose a class.
        QTest::keyClick(form->QuickSearch, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), form->ClassesList);
        QVERIFY(!form->ClassesList->selectionModel()->hasSelection());
        QTest::keyClick(form->ClassesList, Qt::Key_Down);
        // An entry is the link's target followed by "|" and a letter for its kind, here c.
        QCOMPARE(GetSelectedText(*form->ClassesList), std::string("p/One.html|c"));
        QTest::keyClick(form->ClassesList, Qt::Key_Down);
        QCOMPARE(GetSelectedText(*form->ClassesList), std::string("p/Two.html|c"));
    }

    // ---- Settings at start and exit ----

    void firstStartWithoutSettingsFile() {
        auto form = std::make_unique<TLanterraMainForm>();
        form->FormCreate();
        // The window falls back to its design bounds. The file below holds the same rectangle as
        // top, left, bottom and right: 307, 377, 307 + 424 = 731 and 377 + 634 = 1011.
        QCOMPARE(form->FrameBounds(), QRect(377, 307, 634, 424));
        QCOMPARE(form->APISearchBox->width(), 177);
        QVERIFY(form->Browser->url().isEmpty()); // no manual folder: no page
        form->FormDestroy();
        // The whole file is compared byte by byte, so the CR LF line ends, the order of the keys
        // and the blank line after the section are part of the check.
        QCOMPARE(QByteArray::fromStdString(ReadFile(IniPath())),
                 QByteArray("[General]\r\nManual=\r\nSize=307,377,731,1011\r\nLeftWidth=177\r\n\r\n"));
    }

    void storedBoundsAppliedBeforeFirstShow() {
        // Size holds top 100, left 50, bottom 700 and right 900, which gives a rectangle at (50,
        // 100) of 850 by 600. The bounds are compared both before and after show, since showing
        // the window must not move or resize it.
        auto form = CreateForm("[General]\r\nSize=100,50,700,900\r\nLeftWidth=200\r\n");
        QVERIFY(!form->isVisible());
        QCOMPARE(form->FrameBounds(), QRect(50, 100, 850, 600));
        QCOMPARE(form->SearchPaneWidth(), 200);
        form->show();
        QCOMPARE(form->FrameBounds(), QRect(50, 100, 850, 600));
        QCOMPARE(form->APISearchBox->width(), 200);
    }

    void sizeFallsBackFieldByField() {
        // Top, Left and Right from the file; Bottom from the design bounds. Names in other case.
        auto form = CreateForm("[general]\r\nSIZE=10,20,900\r\nleftwidth=x\r\n");
        // With three numbers the last one, 900, goes to the right edge and the bottom stays at
        // 731. QRect's corner points are inclusive, so those edges appear as 899 and 730. A width
        // that is not a number leaves the pane at 177.
        QCOMPARE(form->FrameBounds(), QRect(QPoint(20, 10), QPoint(899, 730)));
        QCOMPARE(form->SearchPaneWidth(), 177);
    }

    void maximizedWindowStoresNormalBounds() {
        auto form = CreateForm("[General]\r\nSize=100,50,700,900\r\n");
        form->show();
        form->showMaximized();
        // The window system may apply the maximized state later, so the test waits for it before
        // storing; the stored bounds must still be those from before.
        QTRY_VERIFY(form->isMaximized());
        form->FormDestroy();
        QVERIFY(ReadFile(IniPath()).find("Size=100,50,700,900\r\n") != std::string::npos);
    }

    void closedPaneIsStoredAndRestored() {
        {
            auto form = CreateForm("");
            form->show();
            // A width of 20 is within the closing limit, so SnapWidth gives 0 and the file must
            // say LeftWidth=0. A stored 0 is a real value and must not be taken for a missing one,
            // which would open the pane at 177.
            form->SetSearchPaneWidth(SearchSplitter::SnapWidth(20, form->width()));
            form->FormDestroy();
        }
        QVERIFY(ReadFile(IniPath()).find("LeftWidth=0\r\n") != std::string::npos);
        // This form reads the file that the first one wrote, and the first is gone by the end of
        // the block above.
        auto again = std::make_unique<TLanterraMainForm>();
        again->FormCreate();
        again->show();
        QCOMPARE(again->APISearchBox->width(), 0);
    }

    void manualWithoutFinalDelimiterIsUsedUnchanged() {
        Reference ref("jgoodies-looks-2003");
        std::string manual = ref.path();
        // Drops the final slash. The path is joined to "api/package-list" as it stands, so nothing
        // is found; the setting is nevertheless kept and written back unchanged.
        manual.pop_back();
        auto form = CreateForm(IniWithManual(manual));
        QCOMPARE(form->ManualPath(), manual);
        QCOMPARE(form->PackageList->count(), 0); // ".../refapi/package-list" does not exist
        form->FormDestroy();
        QVERIFY(ReadFile(IniPath()).find("Manual=" + manual + "\r\n") != std::string::npos);
    }

    void otherSectionsAndKeysAreKept() {
        auto form =
            CreateForm("; comment\r\n[Other]\r\nkey=1\r\n[General]\r\nLeftWidth=150\r\nExtra=yes\r\n");
        form->FormDestroy();
        // Keys that were there keep their places, unknown ones included, and the missing Manual
        // and Size are added at the end of their section. The comment line is not written back.
        QCOMPARE(QByteArray::fromStdString(ReadFile(IniPath())),
                 QByteArray("[Other]\r\nkey=1\r\n\r\n[General]\r\nLeftWidth=150\r\nExtra=yes\r\nManual=\r\n"
                            "Size=307,377,731,1011\r\n\r\n"));
    }

    void unreadableSettingsFileIsReportedAndWindowStillOpens() {
        WriteIni("[General]\r\nLeftWidth=250\r\n");
        ::chmod(IniPath().c_str(), 0);
        TLanterraMainForm form;
        MessageBoxCatcher boxes;
        {
            // Mode 0 does not stop a process with root's right to override file modes, so the
            // handler runs within this guard's scope. The scope ends before the checks.
            testsupport::WithoutFileOverride unprivileged;
            RunHandler([&] { form.FormCreate(); });
        }
        // Exactly one box must appear, with the file's path and the system's text for EACCES in
        // it. The window then opens with the defaults, so the 250 in the unreadable file has no
        // effect.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].contains(QString::fromStdString(IniPath())));
        QVERIFY(boxes.texts[0].contains(QString::fromLocal8Bit(std::strerror(EACCES))));
        form.show();
        QVERIFY(form.isVisible());
        QCOMPARE(form.APISearchBox->width(), 177);
        QCOMPARE(form.FrameBounds(), QRect(377, 307, 634, 424));
    }

    // ---- Reference index ----

    void realReferenceIsIndexed() {
        Reference ref("jgoodies-looks-2003");
        auto form = CreateForm(IniWithManual(ref.path()));
        // The first item stands for all classes and does not come from the file; the package-list
        // lines follow in file order, 7 of them here.
        QStringList expected{QStringLiteral("すべてのクラス")};
        for (const std::string& line : LoadLines(ref.file("api/package-list")))
            expected << QString::fromStdString(line);
        QCOMPARE(PackageItems(*form), expected);
        QCOMPARE(expected.size(), 8);
        QCOMPARE(form->PackageList->currentIndex(), 0);
        QCOMPARE(form->Entries().size(), size_t(87));
        // The expected entries are read by the same loader from the all-classes page, so this
        // tests which file the form chose, while the fixed 87 tests how much the loader found.
        QCOMPARE(form->Entries(), LoadClassEntries(ref.file("api/allclasses-frame.html")));
        QVERIFY(std::any_of(form->Entries().begin(), form->Entries().end(), [](const std::string& e) {
            return e.size() > 2 && e.substr(e.size() - 2) == "|i";
        }));
        QCOMPARE(form->ClassesModel()->rowCount(), 87);
        QVERIFY(form->QuickSearch->text().isEmpty());

        // Choosing a package reads its own frame page.
        const int item = 3;
        const std::string package = form->PackageList->itemText(item).toStdString();
        std::string folder = package;
        // A package name becomes a folder by turning dots into slashes: "a.b.c" gives "a/b/c".
        std::replace(folder.begin(), folder.end(), '.', '/');
        form->PackageList->setCurrentIndex(item);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // tests send it themselves to run the form's handler.
        emit form->PackageList->activated(item);
        QCOMPARE(form->GetPackageFolder(), folder);
        QCOMPARE(form->Entries(), LoadClassEntries(ref.file("api/" + folder + "/package-frame.html")));
        QCOMPARE(form->ClassesModel()->rowCount(), int(form->Entries().size()));
    }

    void lowerCaseMarkupIsReadByItsOwnRules() {
        Reference ref("jcifs-1.3.19");
        auto form = CreateForm(IniWithManual(ref.path()));
        QCOMPARE(form->PackageList->count(), 5);
        QCOMPARE(form->Entries().size(), std::size_t(22));
        QCOMPARE(form->ClassesModel()->rowCount(), 22);
    }

    void folderWithoutPackageListKeepsPreviousEntries() {
        Reference ref("jgoodies-looks-2003");
        testsupport::TempDir empty;
        auto form = CreateForm(IniWithManual(ref.path()));
        form->QuickSearch->setText("Plastic");
        // The answer is set up first, because SetHelpPathClick does not return until its folder
        // dialog is closed.
        AnswerFolderDialog(QString::fromStdString(empty.path()));
        form->SetHelpPathClick();
        QCOMPARE(form->ManualPath(), empty.path());
        QCOMPARE(form->PackageList->count(), 0);
        QVERIFY(form->QuickSearch->text().isEmpty());
        // The package list and the search text are emptied, yet the 87 entries of the former
        // folder stay. All 87 rows show again because the filter text "Plastic" is gone.
        QCOMPARE(form->Entries().size(), size_t(87));
        QCOMPARE(form->ClassesModel()->rowCount(), 87);
    }

    void choosingTheSameFolderReloadsEverything() {
        Reference ref("jgoodies-looks-2003");
        auto form = CreateForm(IniWithManual(ref.path()));
        form->PackageList->setCurrentIndex(2);
        emit form->PackageList->activated(2);
        form->QuickSearch->setText("x");
        std::string chosen = ref.path();
        chosen.pop_back(); // the dialog gives folders without the final delimiter
        AnswerFolderDialog(QString::fromStdString(chosen));
        form->SetHelpPathClick();
        // The form adds the final slash that the dialog leaves out, so the path equals the one it
        // had. The package choice and the search text must be reset even though the folder is the
        // same.
        QCOMPARE(form->ManualPath(), ref.path());
        QCOMPARE(form->PackageList->count(), 8);
        QCOMPARE(form->PackageList->currentIndex(), 0);
        QVERIFY(form->QuickSearch->text().isEmpty());
        QCOMPARE(form->Entries().size(), size_t(87));
    }

    void rootFolderKeepsItsSingleDelimiter() {
        auto form = CreateForm("");
        // The root already ends in a slash, so adding one without a check would give "//".
        AnswerFolderDialog("/");
        form->SetHelpPathClick();
        QCOMPARE(form->ManualPath(), std::string("/"));
    }

    void cancelledFolderDialogChangesNothing() {
        Reference ref("jgoodies-looks-2003");
        auto form = CreateForm(IniWithManual(ref.path()));
        form->PackageList->setCurrentIndex(2);
        emit form->PackageList->activated(2);
        // A copy, so the comparison below still has the old entries if the form changes its own.
        const auto entries = form->Entries();
        AnswerFolderDialog(QString());
        form->SetHelpPathClick();
        QCOMPARE(form->ManualPath(), ref.path());
        QCOMPARE(form->PackageList->currentIndex(), 2);
        QCOMPARE(form->Entries(), entries);
    }

    // The folder dialog speaks Japanese as the window does, whatever the locale of the test run.
    void folderDialogSpeaksJapanese() {
        auto form = CreateForm("");
        QStringList texts;
        // SetHelpPathClick blocks inside the dialog's own event loop, so a timer started
        // beforehand looks for the dialog every 10 milliseconds. Ticks before it opens find no
        // modal file dialog and return.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, &texts] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped first so that the dialog is read only once. The timer is still running this
            // callback, so it is deleted later instead of at once.
            timer->stop();
            timer->deleteLater();
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                texts << dialog->findChild<QLabel*>(name)->text();
            const auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            texts << buttons->button(QDialogButtonBox::Open)->text()
                  << buttons->button(QDialogButtonBox::Cancel)->text();
            // Closes the dialog without a choice, which lets SetHelpPathClick return and the test
            // go on.
            dialog->reject();
        });
        timer->start(10);
        form->SetHelpPathClick();
        QCOMPARE(texts,
                 (QStringList{"アドレス:", "ディレクトリ:", "ファイルの種類:", "選択(&C)", "キャンセル"}));
    }

    // The folder dialog offers the places of this machine that keep references after its usual
    // ones: here the Maven repository of the test's own home, and /usr/share/doc.
    void folderDialogOffersThePlacesOfReferences() {
        testsupport::TempDir home;
        // Only this folder is created in the temporary home. The .ivy2/cache folder is left out on
        // purpose, so the check below can show that places which do not exist are not offered.
        std::filesystem::create_directories(home.file(".m2/repository"));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QByteArray::fromStdString(home.path()));
        auto form = CreateForm("");
        QList<QUrl> sidebar;
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, &sidebar] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->stop();
            timer->deleteLater();
            sidebar = dialog->sidebarUrls();
            dialog->reject();
        });
        timer->start(10);
        form->SetHelpPathClick();
        // Put back before the first check, because a failed check leaves the function at once and
        // the changed HOME would stay for the tests that follow.
        qputenv("HOME", oldHome);

        const QUrl maven = QUrl::fromLocalFile(QString::fromStdString(home.file(".m2/repository")));
        const QString shown = QUrl::toStringList(sidebar).join(' ');
        QVERIFY2(sidebar.indexOf(maven) > 0, qPrintable(shown)); // after the usual places
        QVERIFY(!sidebar.contains(QUrl::fromLocalFile(QString::fromStdString(home.file(".ivy2/cache")))));
        // Not every machine has this folder, so it is expected only where it exists.
        if (QFileInfo(QStringLiteral("/usr/share/doc")).isDir())
            QVERIFY(sidebar.contains(QUrl::fromLocalFile(QStringLiteral("/usr/share/doc"))));
        QCOMPARE(sidebar.size(), QSet<QUrl>(sidebar.begin(), sidebar.end()).size()); // each once
        // Qt keeps the dialog's sidebar for the next one; the places are not kept with it.
        QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
        QVERIFY2(!qt.value(QStringLiteral("FileDialog/shortcuts")).toStringList().contains(maven.toString()),
                 qPrintable(qt.fileName()));
    }

    void packageListLineEnds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CR LF") << QByteArray("a.b\r\n\r\nc\r\n");
        QTest::newRow("LF") << QByteArray("a.b\n\nc\n");
        QTest::newRow("CR") << QByteArray("a.b\r\rc\r");
        QTest::newRow("no final line end") << QByteArray("a.b\n\nc");
        // The length 12 is given because QByteArray would otherwise stop at the NUL and the row
        // would never hold the "d.e" that must be ignored.
        QTest::newRow("NUL ends the text") << QByteArray("a.b\n\nc\n\0d.e\n", 12);
    }

    void packageListLineEnds() {
        QFETCH(QByteArray, bytes);
        testsupport::TempDir dir;
        std::filesystem::create_directories(dir.file("api"));
        WriteFile(dir.file("api/package-list"), bytes.toStdString());
        auto form = CreateForm(IniWithManual(dir.path()));
        // All rows expect the same four items: the blank line in the middle stays as an empty
        // package, and a final line end adds none.
        QCOMPARE(PackageItems(*form), QStringList({"すべてのクラス", "a.b", "", "c"}));
    }

    void emptyPackageListHoldsOnlyAllClasses() {
        Reference ref("jgoodies-looks-2003");
        WriteFile(ref.file("api/package-list"), "");
        auto form = CreateForm(IniWithManual(ref.path()));
        QCOMPARE(PackageItems(*form), QStringList({"すべてのクラス"}));
        QCOMPARE(form->PackageList->currentIndex(), 0);
        QCOMPARE(form->Entries().size(), size_t(87));
    }

    void emptyPackageLineReadsTheApiFolder() {
        testsupport::TempDir dir;
        std::filesystem::create_directories(dir.file("api"));
        WriteFile(dir.file("api/package-list"), "x.y\n\n");
        WriteFile(dir.file("api/package-frame.html"), "<A HREF=\"Top.html\">Top</A>\n");
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(form->Entries().empty()); // no all-classes page, no "すべてのクラス" folder
        // Item 0 stands for all classes and item 1 is x.y, so 2 is the blank line. Its folder is
        // the empty string, which leads to the frame page directly under api.
        form->PackageList->setCurrentIndex(2);
        emit form->PackageList->activated(2);
        QCOMPARE(form->GetPackageFolder(), std::string());
        QCOMPARE(form->Entries(), std::vector<std::string>{"Top.html|c"});
    }

    void missingPackageFrameEmptiesTheList() {
        Reference ref("jgoodies-looks-2003");
        // The added line becomes the last item, a package whose frame page does not exist.
        // Choosing it must empty the list instead of leaving the classes shown before.
        WriteFile(ref.file("api/package-list"), ReadFile(ref.file("api/package-list")) + "no.such.package\n");
        auto form = CreateForm(IniWithManual(ref.path()));
        const int item = form->PackageList->count() - 1;
        QCOMPARE(form->PackageList->itemText(item), QStringLiteral("no.such.package"));
        form->PackageList->setCurrentIndex(item);
        emit form->PackageList->activated(item);
        QVERIFY(form->Entries().empty());
        QCOMPARE(form->ClassesModel()->rowCount(), 0);
    }

    void pathsAreRelativeToCurrentFolderWithoutManual() {
        Reference ref("jgoodies-looks-2003");
        char old[4096];
        QVERIFY(::getcwd(old, sizeof old));
        // Without a Manual setting the path stays empty, so "api/package-list" is looked up from
        // the current folder. The old folder is put back right after the form has read its files,
        // ahead of the checks that may leave the function.
        QCOMPARE(::chdir(ref.path().c_str()), 0);
        auto form = CreateForm("");
        QCOMPARE(::chdir(old), 0);
        QCOMPARE(form->PackageList->count(), 8);
        QCOMPARE(form->Entries().size(), size_t(87));
    }

    void unreadablePackageListIsReported() {
        Reference ref("jgoodies-looks-2003");
        ::chmod(ref.file("api/package-list").c_str(), 0);
        TLanterraMainForm form;
        MessageBoxCatcher boxes;
        WriteIni(IniWithManual(ref.path()));
        {
            testsupport::WithoutFileOverride unprivileged;
            RunHandler([&] { form.FormCreate(); });
        }
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].contains(QString::fromStdString(ref.file("api/package-list"))));
        QVERIFY(boxes.texts[0].contains(QString::fromLocal8Bit(std::strerror(EACCES))));
        // The failed read leaves the form empty: no packages, not even the item for all classes,
        // which an existing but empty package list would still give.
        QCOMPARE(form.PackageList->count(), 0);
        QVERIFY(form.QuickSearch->text().isEmpty());
        QVERIFY(form.Entries().empty());
    }

    void unreadableFramePageIsReportedAndListKept() {
        Reference ref("jgoodies-looks-2003");
        auto form = CreateForm(IniWithManual(ref.path()));
        // Another package is shown first, so that the later switch to all classes has visible rows
        // to keep.
        form->PackageList->setCurrentIndex(1);
        emit form->PackageList->activated(1);
        const int shown = form->ClassesModel()->rowCount();
        QVERIFY(shown > 0);
        ::chmod(ref.file("api/allclasses-frame.html").c_str(), 0);
        MessageBoxCatcher boxes;
        form->PackageList->setCurrentIndex(0);
        {
            testsupport::WithoutFileOverride unprivileged;
            emit form->PackageList->activated(0);
        }
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].contains(QString::fromStdString(ref.file("api/allclasses-frame.html"))));
        // The entries and the visible rows differ on purpose after a failed read: the entries are
        // empty, while the model still has the former package's rows.
        QVERIFY(form->Entries().empty());
        QCOMPARE(form->ClassesModel()->rowCount(), shown); // the list goes on showing what it showed
        QVERIFY(form->isEnabled());
    }
};

// Replaces QTEST_MAIN because the startup mode and the browser engine must be set up before the
// application object exists, and because the program's own application class is needed. qExec
// returns the number of failed tests, so the exit code is 0 only when none failed.
int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    MainFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFormTest.moc"
