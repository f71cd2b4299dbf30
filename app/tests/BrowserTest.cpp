/*
 * Drives the real main form with a live web engine and checks what a user would see: caption,
 * address box, history list, status bar and class list. A test writes a small HTML tree into a
 * temporary folder, points an ini text at it, creates and shows the form, then polls the window
 * title until the expected page has arrived. The title serves as the signal that a load is done,
 * so the test pages carry distinguishing titles. Loads are asynchronous, so outcomes that may come
 * late are polled, while checks that something did not happen wait a fixed time and compare once.
 * The ini file is shared between tests and is removed around each of them. The start-up mode and
 * the engine are set up before the application object exists.
 */
#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"

#include "app/ClassListModel.h"
#include "app/LanterraApplication.h"
#include "app/StartupMode.h"
#include "app/browser/BrowserPage.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>
#include <filesystem>

using namespace formtest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Milliseconds. The polling macros return as soon as their condition holds, so the large value
// costs time only when a test is failing.
const int kLoadTimeout = 20000;

// Title and body go in unescaped, so the body may hold markup and the title must not contain HTML
// special characters. The title is what the form shows between the parentheses of its caption.
std::string Page(const std::string& title, const std::string& body = "") {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// Gives the address in the form the box displays. Going through fromLocalFile keeps a '#' in a
// file name as part of the path: "a b#c.html" ends in "a b%23c.html" and has no fragment.
QString UrlOf(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString();
}

// Reads the drop-down items from top to bottom, so comparing the result checks order and
// duplicates as well as content. Text typed in the edit field is not included.
QStringList History(const TLanterraMainForm& form) {
    QStringList items;
    for (int i = 0; i < form.URLCombo->count(); ++i)
        items << form.URLCombo->itemText(i);
    return items;
}

// A small reference: two classes whose names both hold "String", and their pages.
void WriteStringReference(const TempDir& dir) {
    std::filesystem::create_directories(dir.file("api/java/lang"));
    WriteFile(dir.file("index.html"), Page("Top"));
    WriteFile(dir.file("api/package-list"), "java.lang\n");
    // The order matters: AttributedString is row 0 and String is row 1. Tests select index(1) to
    // open String, and the command-line search for "string" has to meet AttributedString first.
    // Comparable has no page here, so it can be listed but not opened.
    WriteFile(dir.file("api/allclasses-frame.html"),
              "<A HREF=\"java/text/AttributedString.html\">AttributedString</A>\n"
              "<A HREF=\"java/lang/String.html\">String</A>\n"
              "<A HREF=\"java/lang/Comparable.html\"><I>Comparable</I></A>\n");
    // The href here is relative to the package folder, while those in the list above are relative
    // to "api". Both ways must lead to the same String page. The single entry also lets a test
    // tell the package's list from the full one by its row count.
    WriteFile(dir.file("api/java/lang/package-frame.html"), "<A HREF=\"String.html\">String</A>\n");
    std::filesystem::create_directories(dir.file("api/java/text"));
    WriteFile(dir.file("api/java/text/AttributedString.html"), Page("AttributedString"));
    WriteFile(dir.file("api/java/lang/String.html"), Page("String"));
}

} // namespace

// Qt Test runs the private slots as tests, except init, cleanup and those ending in _data, which
// supply the rows for the test of the same name. As the class is declared in a .cpp file with
// Q_OBJECT, the .moc file has to be included at the end.
class BrowserTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and before each data row, so settings left by an earlier run
    // cannot change what a new form starts with. The matching cleanup also runs when a test has
    // failed.
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    void topPageOpensAtStartWithCaption() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Top page"));
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top page)"), kLoadTimeout);
        QCOMPARE(form->URLCombo->currentText(), UrlOf(dir.file("index.html")));
        // Polled, not compared at once: the title may be set before the address has been entered
        // in the history.
        QTRY_COMPARE_WITH_TIMEOUT(History(*form), QStringList{UrlOf(dir.file("index.html"))}, kLoadTimeout);
    }

    // The engine starts after the window's first frame; these are the ways that could go wrong.

    void windowShownButNotDrawnStillGetsTheFirstPage() {
        // As a window started minimized: shown, but no frame is drawn.
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Top page"));
        auto form = CreateForm(IniWithManual(dir.path()));
        // With updates disabled the widget gets no paint events, so a start-up that waited for
        // painting alone would leave this test polling until the timeout.
        form->setUpdatesEnabled(false);
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top page)"), kLoadTimeout);
        QCOMPARE(form->URLCombo->currentText(), UrlOf(dir.file("index.html")));
    }

    void laterRequestsFollowTheFirstPage_data() {
        // The string selects the branch in the test below; "reload" is the one that falls through
        // to the final else.
        QTest::addColumn<QString>("action");
        QTest::newRow("class page opened") << "open";
        QTest::newRow("address typed") << "address";
        QTest::newRow("reload") << "reload";
    }

    void laterRequestsFollowTheFirstPage() {
        // Asked for before the engine runs (no event has been handled since start-up): the start-up
        // page must not arrive after them and replace what they show.
        QFETCH(QString, action);
        TempDir dir;
        WriteStringReference(dir);
        WriteFile(dir.file("typed.html"), Page("typed"));
        auto form = CreateForm(IniWithManual(dir.path()));
        QString expected = QStringLiteral("Lanterra(Top)");
        if (action == "open") {
            // Row 1 is String in the full class list, whose page title differs from the start-up
            // page's "Top".
            form->ClassesList->setCurrentIndex(form->ClassesModel()->index(1));
            form->ClassesListDblClick();
            expected = QStringLiteral("Lanterra(String)");
        } else if (action == "address") {
            // A plain path is typed, not a file URL, and the slot is called directly so that no
            // event gets processed before show().
            form->URLCombo->setEditText(QString::fromStdString(dir.file("typed.html")));
            form->URLComboClick();
            expected = QStringLiteral("Lanterra(typed)");
        } else {
            // A reload before anything is loaded has no page of its own to show, so the expected
            // caption stays that of the top page.
            form->ReloadPageClick();
        }
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), expected, kLoadTimeout);
        // The caption may be right for a moment and then be replaced by a late start-up page. The
        // pause gives such a page time to arrive before the second comparison.
        QTest::qWait(500);
        QCOMPARE(form->windowTitle(), expected);
    }

    // No manual folder: the globe shows the start page, with no message.
    void emptyManualFolderShowsTheStartPage() {
        auto form = CreateForm("");
        form->show();
        // Must exist before the click, so that a message raised by the click itself is recorded.
        MessageBoxCatcher boxes;
        form->ToTopPage->click();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(はじめに)"), kLoadTimeout);
        QVERIFY(boxes.texts.isEmpty());
    }

    // Opens twelve pages and expects p1 to p10 in the list, in visiting order. p11 and p12 are
    // shown in the address box but neither join the list nor push out an older entry.
    void historyKeepsFirstTenDistinctAddresses() {
        TempDir dir;
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        QStringList expected;
        for (int i = 1; i <= 12; ++i) {
            const std::string name = "p" + std::to_string(i) + ".html";
            WriteFile(dir.file(name), Page("P" + std::to_string(i)));
            form->OpenPage(name);
            // Waiting for each title keeps the loads one after another; a request sent too early
            // could replace the one before it, and that page would be missing from the history.
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QString("Lanterra(P%1)").arg(i), kLoadTimeout);
            QCOMPARE(form->URLCombo->currentText(), UrlOf(dir.file(name))); // shown, history or not
            if (i <= 10)
                expected << UrlOf(dir.file(name));
        }
        QTRY_COMPARE_WITH_TIMEOUT(History(*form), expected, kLoadTimeout);
    }

    // Needs a file system that tells case apart. Elsewhere the second write would replace the
    // first file, and the title "lower" would not appear. Both pages load, yet the history keeps
    // just the first spelling.
    void addressInOtherCaseIsNotAddedAgain() {
        TempDir dir;
        WriteFile(dir.file("page.html"), Page("lower"));
        WriteFile(dir.file("PAGE.html"), Page("upper"));
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        form->OpenPage("page.html");
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(lower)"), kLoadTimeout);
        form->OpenPage("PAGE.html");
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(upper)"), kLoadTimeout);
        // Leaves time for a wrongly added second entry to show up before the list is compared.
        QTest::qWait(200);
        QCOMPARE(History(*form), QStringList{UrlOf(dir.file("page.html"))});
    }

    void enterOpensTheTypedText_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("asUrl");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("path") << "plain.html" << false << Qt::KeyboardModifiers();
        // A '#' typed in a path belongs to the file name. Read as a URL, the text would be cut at
        // "a b" and the rest taken as a fragment.
        QTest::newRow("path with blank and #") << "a b#c.html" << false << Qt::KeyboardModifiers();
        QTest::newRow("non-ASCII path, Shift+Enter")
            << "ページ.html" << false << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("file URL as shown, Ctrl+Enter")
            << "a b#c.html" << true << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void enterOpensTheTypedText() {
        QFETCH(QString, fileName);
        QFETCH(bool, asUrl);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        TempDir dir;
        const std::string path = dir.file(fileName.toStdString());
        WriteFile(path, Page("typed"));
        auto form = CreateForm("");
        // Keyboard focus takes effect in an active window, so the form is activated before
        // setFocus is called.
        QVERIFY(ShowActive(form.get()));
        form->URLCombo->setFocus();
        form->URLCombo->setEditText(asUrl ? UrlOf(path) : QString::fromStdString(path));
        QTest::keyClick(form->URLCombo, Qt::Key_Return, modifiers);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(typed)"), kLoadTimeout);
        // Compares URL objects, not text, so the check covers the path and the absence of a
        // fragment without depending on how the address is displayed.
        QCOMPARE(ShownUrl(*form), QUrl::fromLocalFile(QString::fromStdString(path)));
    }

    void enterWithEmptyBoxGoesToTheBrowser() {
        auto form = CreateForm("");
        QVERIFY(ShowActive(form.get()));
        MessageBoxCatcher boxes;
        form->URLCombo->setFocus();
        QTest::keyClick(form->URLCombo, Qt::Key_Return);
        // The engine shows its blank page for an empty address; no error of ours.
        QTRY_COMPARE_WITH_TIMEOUT(form->Browser->url(), QUrl(QStringLiteral("about:blank")), kLoadTimeout);
        QVERIFY(boxes.texts.isEmpty());
    }

    void choosingHistoryItemNavigates() {
        TempDir dir;
        WriteFile(dir.file("one.html"), Page("one"));
        WriteFile(dir.file("two.html"), Page("two"));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        form->OpenPage("one.html");
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(one)"), kLoadTimeout);
        form->OpenPage("two.html");
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(two)"), kLoadTimeout);
        // The second title can arrive before the second history entry, and the steps below need
        // both rows.
        QTRY_COMPARE_WITH_TIMEOUT(form->URLCombo->count(), 2, kLoadTimeout);

        // By mouse: pick the first item in the drop-down list.
        form->URLCombo->showPopup();
        QAbstractItemView* view = form->URLCombo->view();
        // The popup's geometry is valid once it is visible; asking for the item's rectangle
        // earlier could send the click to the wrong place.
        QTRY_VERIFY(view->isVisible());
        const QRect item = view->visualRect(view->model()->index(0, 0));
        // Item rectangles are in viewport coordinates and the viewport receives the mouse events,
        // so the click goes there and not to the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(one)"), kLoadTimeout);

        // By arrow key: step to the next item.
        form->URLCombo->setFocus();
        // The mouse pick left row 0 current, so one step down selects row 1, "two". The page on
        // show is "one" at this point, which makes the caption change prove the navigation.
        QTest::keyClick(form->URLCombo, Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(two)"), kLoadTimeout);
    }

    void reloadRequestsThePageAgain() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("first"));
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(first)"), kLoadTimeout);
        // The address stays the same and just the file's content changes, so the title "second"
        // can appear only if the file is read again.
        WriteFile(dir.file("index.html"), Page("second"));
        form->ReloadPage->click();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(second)"), kLoadTimeout);
    }

    void framesLeaveThePageAddress() {
        TempDir dir;
        WriteFile(dir.file("index.html"),
                  "<html><head><title>Frames</title></head><frameset cols=\"30%,70%\">"
                  "<frame src=\"left.html\"><frame src=\"right.html\"></frameset></html>");
        // The frames have titles of their own, so a caption taken from a frame would show as
        // "left" or "right" instead of "Frames".
        WriteFile(dir.file("left.html"), Page("left"));
        WriteFile(dir.file("right.html"), Page("right"));
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Frames)"), kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(History(*form), QStringList{UrlOf(dir.file("index.html"))}, kLoadTimeout);
        // The engine reports no completed navigation of a frame, so neither the box nor the history
        // shows a frame's address.
        QTest::qWait(300);
        QCOMPARE(form->URLCombo->currentText(), UrlOf(dir.file("index.html")));
        QCOMPARE(History(*form), QStringList{UrlOf(dir.file("index.html"))});
    }

    void sameDocumentNavigationsComeInPairs() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("doc", "<p id=\"a\">a</p>"));
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(doc)"), kLoadTimeout);
        const QString top = UrlOf(dir.file("index.html"));
        QTRY_COMPARE_WITH_TIMEOUT(History(*form), QStringList{top}, kLoadTimeout);
        // The engine starts with the window's first frame; its page is there now.
        auto* page = form->Browser->findChild<BrowserPage*>();
        QVERIFY(page);
        // Both signals append to one list, so comparing it checks their order and that each
        // navigation gives exactly one pair, not just that the signals were sent.
        QStringList reports;
        connect(page, &BrowserPage::beforeNavigate, form.get(),
                [&](const QUrl& url) { reports << "before " + url.toString(); });
        connect(page, &BrowserPage::navigateComplete, form.get(),
                [&](const QUrl& url) { reports << "complete " + url.toString(); });

        // An in-page link and a script's history entry: the engine asks for neither in advance.
        reports.clear();
        page->runJavaScript("location.hash = 'a';");
        QTRY_COMPARE_WITH_TIMEOUT(reports, QStringList({"before " + top + "#a", "complete " + top + "#a"}),
                                  kLoadTimeout);
        QCOMPARE(form->URLCombo->currentText(), top + "#a");
        reports.clear();
        page->runJavaScript("history.pushState(null, '', '#pushed');");
        const QString pushed = top + "#pushed";
        QTRY_COMPARE_WITH_TIMEOUT(reports, QStringList({"before " + pushed, "complete " + pushed}),
                                  kLoadTimeout);
        QCOMPARE(form->URLCombo->currentText(), pushed);
        // Addresses that differ only in the fragment count as distinct: the document, "#a" and
        // "#pushed" make three entries although one file was loaded.
        QCOMPARE(History(*form), QStringList({top, top + "#a", pushed}));
    }

    void hoveredLinkShowsInStatusBar() {
        TempDir dir;
        WriteFile(
            dir.file("index.html"),
            Page("links", "<a href=\"target.html\" style=\"display:block;width:100%;height:300px\">go</a>"));
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(links)"), kLoadTimeout);
        // The web view passes input to an inner widget that it sets as its focus proxy, so pointer
        // events have to be sent there. The view itself is the fallback when no proxy is set.
        QWidget* surface = form->Browser->focusProxy() ? form->Browser->focusProxy() : form->Browser;
        // Off the link and onto it again on each try: the engine reports a hovered link when it
        // changes, so a pointer that arrived before the page could tell is not reported again.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The link block is 300 px high and starts below the body's default 8 px margin,
                // so it covers about y 8 to 308. y 340 is therefore off the link and y 40 is on
                // it.
                HoverAt(surface, QPoint(40, 340));
                QTest::qWait(50);
                HoverAt(surface, QPoint(40, 40));
                QTest::qWait(50);
                return form->StatusPanel->text() == UrlOf(dir.file("target.html"));
            }(),
            kLoadTimeout);
    }

    void emptyTitleGivesEmptyParentheses() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("before"));
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(before)"), kLoadTimeout);
        // The title is emptied by a script after loading, so the form has to follow a title change
        // that comes without a navigation.
        form->Browser->page()->runJavaScript("document.title = '';");
        // The engine itself reports the address for an empty title.
        QTRY_VERIFY_WITH_TIMEOUT(form->Browser->title().endsWith(QStringLiteral("/index.html")),
                                 kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra()"), kLoadTimeout);
    }

    void pageWithoutTitleShowsTheShownAddress() {
        // The engine's error page for a missing file has the page's address as its title: the
        // caption names the file as the address box does, never the internal address.
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("before"));
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(before)"), kLoadTimeout);
        form->URLCombo->setEditText(QString::fromStdString(dir.file("missing.html")));
        form->URLComboClick();
        // The title reported for this page is an address, so the caption is expected to hold the
        // full file URL, the same text as in the address box.
        const QString expected = QStringLiteral("Lanterra(") + UrlOf(dir.file("missing.html")) + ")";
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), expected, kLoadTimeout);
        QCOMPARE(form->URLCombo->currentText(), UrlOf(dir.file("missing.html")));
        QVERIFY(!form->windowTitle().contains(QStringLiteral("lanterra://")));
    }

    // ---- What a reference page may reach: see also ConfinementTest ----

    void referenceResourcesStillLoad() {
        TempDir dir;
        std::filesystem::create_directories(dir.file("res"));
        WriteFile(dir.file("res/style.css"), "#probe { width: 123px; }");
        WriteFile(dir.file("res/code.js"), "window.scriptRan = true;");
        WriteFile(dir.file("frame.html"), Page("inner"));
        // The page reports through its own title what it could load: the style sheet's width, the
        // script's flag and the frame's title. It does so in onload, which fires after these
        // resources are done. A blocked frame would give "no-frame" in place of "inner".
        WriteFile(dir.file("index.html"), R"(<html><head><title>start</title>
            <link rel="stylesheet" href="res/style.css"><script src="res/code.js"></script></head>
            <body><div id="probe"></div><iframe id="f" src="frame.html"></iframe><script>
            window.onload = () => {
                const css = getComputedStyle(document.getElementById('probe')).width;
                const frame = document.getElementById('f').contentDocument;
                document.title = [css, window.scriptRan === true, frame ? frame.title : 'no-frame'].join(' ');
            };</script></body></html>)");
        auto form = CreateForm(IniWithManual(dir.path()));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(123px true inner)"),
                                  kLoadTimeout);
    }

    // The whole window on a real reference, as a user sees it: the class list draws its entries with
    // their kind icons. LANTERRA_SCREENSHOT=<file.png> keeps the picture.
    void windowOnRealReference() {
        Reference ref("jgoodies-looks-2003");
        auto form = CreateForm(IniWithManual(ref.path()), {"PlasticLookAndFeel"});
        form->resize(626, 397);
        QVERIFY(ShowActive(form.get()));
        // Compares just the start, since the reference's own page title may go on after the class
        // name.
        QTRY_VERIFY_WITH_TIMEOUT(
            form->windowTitle().startsWith(QStringLiteral("Lanterra(PlasticLookAndFeel")), kLoadTimeout);
        QTest::qWait(500); // let the page paint
        const QImage shot = form->grab().toImage();
        // An unset variable gives an empty path and nothing is saved, so the test needs no setup
        // for ordinary runs.
        if (const QByteArray path = qgetenv("LANTERRA_SCREENSHOT"); !path.isEmpty())
            shot.save(QString::fromLocal8Bit(path));
        // The entries are drawn with their kind icons: the class icon's brown shows in the list, and
        // the interface icon's navy once an interface is in view.
        const auto listShows = [&](const QImage& image, const QColor& colour) {
            // Scans the 20 leftmost columns, where the icons are drawn, and needs one pixel of
            // exactly the given colour. Blended edge pixels do not count, so the colour must occur
            // as a solid one in the icon.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < 20 && x < image.width(); ++x)
                    if (image.pixelColor(x, y) == colour)
                        return true;
            return false;
        };
        // The picture is of the whole form, so the list's rectangle is mapped to form coordinates
        // before it is cut out.
        const QRect list(form->ClassesList->mapTo(form.get(), QPoint(0, 0)), form->ClassesList->size());
        QVERIFY(listShows(shot.copy(list), QColor(128, 64, 0)));
        const auto& entries = form->Entries();
        // An entry's last two characters give its kind: for "Foo|i" the size is 5 and the
        // comparison starts at position 3. The size check keeps the subtraction from wrapping
        // below zero on a short entry.
        const auto firstInterface = std::find_if(entries.begin(), entries.end(), [](const std::string& e) {
            return e.size() > 2 && e.compare(e.size() - 2, 2, "|i") == 0;
        });
        // The iterator is turned into a row number next, which would be meaningless if no
        // interface had been found.
        QVERIFY(firstInterface != entries.end());
        // Uses the entry's position as the model row, so this relies on the list and the model
        // having the same order.
        form->ClassesList->scrollTo(form->ClassesModel()->index(int(firstInterface - entries.begin())));
        // Grabs the list again because the earlier picture was taken before scrolling.
        QVERIFY(listShows(form->ClassesList->viewport()->grab().toImage(), QColor(0, 0, 128)));
    }

    // ---- Opening classes ----

    void commandLineClass_data() {
        QTest::addColumn<bool>("withManual");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("caption");
        // Lower-case "string" matches part of a name regardless of case, and the first hit in list
        // order wins over the shorter, exact name String.
        QTest::newRow("first match in list order")
            << true << QStringList{"string"} << "Lanterra(AttributedString)";
        // The argument is compared with class names, not links: "lang/String" occurs in the href
        // of String but still counts as no match.
        QTest::newRow("whole name") << true << QStringList{"lang/String"} << "Lanterra(Top)";
        QTest::newRow("no match: top page") << true << QStringList{"Nothing"} << "Lanterra(Top)";
        // "String" alone would find a class; with a second argument neither is used.
        QTest::newRow("two arguments: top page") << true << QStringList{"String", "x"} << "Lanterra(Top)";
        QTest::newRow("no manual folder: the start page")
            << false << QStringList{"String"} << "Lanterra(はじめに)";
    }

    void commandLineClass() {
        QFETCH(bool, withManual);
        QFETCH(QStringList, args);
        QFETCH(QString, caption);
        TempDir dir;
        WriteStringReference(dir);
        std::vector<std::string> arguments;
        for (const QString& a : args)
            arguments.push_back(a.toStdString());
        auto form = CreateForm(withManual ? IniWithManual(dir.path()) : "", arguments);
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), caption, kLoadTimeout);
    }

    void enterInClassListOpensSelectedEntry_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Enter") << Qt::KeyboardModifiers();
        QTest::newRow("Shift+Enter") << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Enter") << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void enterInClassListOpensSelectedEntry() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        TempDir dir;
        WriteStringReference(dir);
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        form->ClassesList->setFocus();
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(1));
        QTest::keyClick(form->ClassesList, Qt::Key_Return, modifiers);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(String)"), kLoadTimeout);
        // All classes: "api/" + href.
        QCOMPARE(ShownUrl(*form),
                 QUrl::fromLocalFile(QString::fromStdString(dir.file("api/java/lang/String.html"))));
    }

    void packageEntryOpensBelowItsFolder() {
        TempDir dir;
        WriteStringReference(dir);
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        form->PackageList->setCurrentIndex(1);
        // Setting the index from code does not emit activated, which Qt sends for a user's choice.
        // The signal is emitted by hand so that the form reacts as if the package had been picked.
        emit form->PackageList->activated(1);
        // One row shows that the list now holds the package's entry instead of the full three, so
        // index 0 below is String and not AttributedString.
        QCOMPARE(form->ClassesModel()->rowCount(), 1);
        const QRect item = form->ClassesList->visualRect(form->ClassesModel()->index(0));
        // A double click: the first click selects the entry, the second opens it.
        QTest::mouseClick(form->ClassesList->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseDClick(form->ClassesList->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(String)"), kLoadTimeout);
        // A package: "api/" + package folder + "/" + href.
        QCOMPARE(ShownUrl(*form),
                 QUrl::fromLocalFile(QString::fromStdString(dir.file("api/java/lang/String.html"))));
    }

    void nothingSelectedOpensNothing() {
        TempDir dir;
        WriteStringReference(dir);
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        // "Str" occurs in both AttributedString and String, so the list still has entries that
        // Enter or a double click could wrongly open.
        form->QuickSearch->setText("Str"); // a refill leaves nothing selected
        QVERIFY(!form->ClassesList->selectionModel()->hasSelection());
        form->ClassesList->setFocus();
        QTest::keyClick(form->ClassesList, Qt::Key_Return);
        form->ClassesListDblClick();
        // A page opened by mistake would need time to load, so the caption is compared after a
        // pause.
        QTest::qWait(500);
        QCOMPARE(form->windowTitle(), QStringLiteral("Lanterra(Top)"));
    }
};

int main(int argc, char** argv) {
    // These two calls come before the application object is constructed, since the engine's setup
    // has to be in place by then. That order, and the program's own application class, are why
    // main is written out instead of using a QTEST macro.
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    BrowserTest test;
    // Passes the command line on, so the usual Qt Test options, such as naming a single test,
    // work. The return value is the exit code, zero when nothing failed.
    return QTest::qExec(&test, argc, argv);
}

#include "BrowserTest.moc"
