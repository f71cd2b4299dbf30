// Reading comforts in the real window and browser engine: find in page, zoom, back and forward,
// the page's context menu, links to the web, copying a class's name.
#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"
#include "app/browser/BrowserPage.h"
#include "app/ClassListModel.h"
#include "app/browser/FindBar.h"
#include "app/LanterraApplication.h"
#include "app/StartupMode.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QWebEngineView>
#include <QWheelEvent>
#include <filesystem>
#include <functional>

using namespace formtest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Milliseconds. The polling waits below return as soon as their condition holds, so this long
// limit costs time only when a test is about to fail.
const int kLoadTimeout = 20000;

// Title and body go in as raw HTML, so callers may pass markup. The zero margin puts the first
// element of the body at the page's top left corner, which the tests rely on when they click or
// hover at fixed points. The title matters too: it turns up in the window's caption as
// "Lanterra(title)", and the tests wait for that to know the page has loaded.
std::string Page(const std::string& title, const std::string& body = "") {
    return "<html><head><title>" + title + "</title><style>body {margin: 0}</style></head><body>" + body +
           "</body></html>";
}

// The key goes to the widget that has the keyboard, as a person's would, and to the page only when
// nothing has it. A test that means the page must therefore give it the focus first.
void Key(const TLanterraMainForm& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : PageWidget(form);
    QTest::keyClick(target, key, modifiers);
}

// Seventeen "hashCode" spread down a tall page, one "hashcode" in other case counted with them.
std::string FindPage() {
    std::string body;
    // Sixteen paragraphs of 400 px put at least 6400 px above the last match, so the view has to
    // scroll more than 5000 px to show it. Lower paragraphs would let that check fail although the
    // search works.
    for (int i = 1; i <= 16; ++i)
        body += "<p id=\"p" + std::to_string(i) + "\" style=\"height: 400px\">" + std::to_string(i) +
                " hashCode()</p>";
    // The search is typed as "hashcode", so this paragraph in capitals and the sixteen in mixed
    // case are all counted only if case is ignored: 16 + 1 = 17.
    body += "<p id=\"p17\">HASHCODE last</p>";
    return Page("Find", body);
}

// The executable's folder, for the stand-in of xdg-open: QDesktopServices asks it for web addresses.
std::string OpenedLog() {
    // One path for three users: the script written in initTestCase appends to it, Opened reads it,
    // and init and cleanup delete it.
    return platform::ExecutablePath() + ".opened";
}

// The addresses handed to the desktop since init, one for each call of the script and in the order
// of the calls. No file means that nothing was opened and gives an empty list, not an error. The
// script ends each line with a newline, so "a\n" splits into "a" and an empty piece, which is
// skipped.
QStringList Opened() {
    QFile log(QString::fromStdString(OpenedLog()));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs the private slots: initTestCase once, then init and cleanup around each data row.
// The cases build their own folder and window, but they share the settings file, the log of opened
// addresses and the clipboard, so what one leaves there could reach the next.
class ReadingTest : public QObject {
    Q_OBJECT

    TempDir FBin; // a recording xdg-open, first in PATH

private slots:
    void initTestCase() {
        // Appending with >> keeps every call, so an address opened twice shows as two lines. "$*"
        // joins all arguments into one line, so a call with anything besides the address would not
        // match the expected text either.
        WriteFile(FBin.file("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" + OpenedLog() + "'\n");
        // A file just written is not executable, and the search along PATH passes over such files;
        // the real xdg-open could then be started instead.
        std::filesystem::permissions(FBin.file("xdg-open"), std::filesystem::perms::owner_all);
        // Child processes inherit this PATH. The folder comes first so that its xdg-open wins, and
        // the old value stays behind it so that other programs are still found. FBin is a member
        // because the folder has to last for all the tests.
        qputenv("PATH", QByteArray::fromStdString(FBin.path()) + ":" + qgetenv("PATH"));
    }
    void init() {
        // Cleared before as well as after each case, because a run that was broken off never
        // reached its cleanup. Removing a log that does not exist fails, and that result is
        // ignored on purpose.
        RemoveIni();
        std::remove(OpenedLog().c_str());
    }
    void cleanup() {
        RemoveIni();
        std::remove(OpenedLog().c_str());
    }

    void findCountsStepsWrapsAndScrollsToTheMatch() {
        TempDir dir;
        WriteFile(dir.file("index.html"), FindPage());
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Find)"), kLoadTimeout);
        QVERIFY(!form->findChild<FindBar*>()); // no control of its own until it is opened

        PageWidget(*form)->setFocus();
        Key(*form, Qt::Key_F, Qt::ControlModifier);
        FindBar* bar = form->FindBarIfOpen();
        QVERIFY(bar);
        // QRect::bottom() is the last row inside the rectangle, not the one after it. With a
        // browser 500 px high at the top, its bottom is 499 and the bar may start at 500, hence
        // the strict comparison in the next check: the page makes room and is not covered.
        QVERIFY(bar->geometry().bottom() <= form->BrowsingPanel->height());
        QVERIFY(form->Browser->geometry().bottom() < bar->geometry().top());
        // Typed into whatever has the keyboard, not into the bar by name, so this also shows that
        // Ctrl+F moved the focus to the bar's text field. The count is waited for because the
        // engine reports its matches later.
        QTest::keyClicks(QApplication::focusWidget(), "hashcode");
        QTRY_COMPARE_WITH_TIMEOUT(bar->CountText(), QStringLiteral("1/17"), kLoadTimeout);

        // Enter and F3 step on, Shift steps back; past either end the count wraps around.
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char* count;
        } steps[] = {{Qt::Key_Return, Qt::NoModifier, "2/17"},     {Qt::Key_F3, Qt::NoModifier, "3/17"},
                     {Qt::Key_Return, Qt::ShiftModifier, "2/17"},  {Qt::Key_F3, Qt::ShiftModifier, "1/17"},
                     {Qt::Key_Return, Qt::ShiftModifier, "17/17"}, {Qt::Key_Return, Qt::NoModifier, "1/17"},
                     {Qt::Key_F3, Qt::ShiftModifier, "17/17"}};
        // The rows form one chain: each starts at the match the row before left, so waiting for
        // the count before the next key is essential, and a row cannot be moved alone. From 1/17
        // it goes 2, 3, 2, 1, back over the start to 17, on over the end to 1, and back to 17. The
        // scroll check below needs it to end there.
        for (const auto& step : steps) {
            Key(*form, step.key, step.modifiers);
            QTRY_COMPARE_WITH_TIMEOUT(bar->CountText(), QString::fromLatin1(step.count), kLoadTimeout);
        }
        // The last match, far down the page, is in sight.
        const QString inSight =
            QStringLiteral("(function () { var r = document.getElementById('p17').getBoundingClientRect();"
                           " return window.scrollY > 5000 && r.top >= 0 && r.bottom <= innerHeight; })()");
        QTRY_VERIFY_WITH_TIMEOUT(Script(*form, inSight).toBool(), kLoadTimeout);

        QLineEdit* text = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(text);
        // The selection makes the typed word replace the old one; without it the letters would be
        // added to "hashcode".
        text->selectAll();
        QTest::keyClicks(text, "equalsIgnoreCase");
        QTRY_COMPARE_WITH_TIMEOUT(bar->CountText(), QStringLiteral("見つかりません"), kLoadTimeout);

        // Esc closes the bar and gives the page the keyboard; Ctrl+F opens it again with its text
        // selected, to be typed over.
        Key(*form, Qt::Key_Escape);
        QVERIFY(!form->FindBarIfOpen());
        QTRY_VERIFY(PageWidget(*form)->hasFocus());
        // The bottom row of a browser that fills the panel is height - 1, so this says the page
        // has got back all the room the bar took.
        QCOMPARE(form->Browser->geometry().bottom(), form->BrowsingPanel->height() - 1);
        Key(*form, Qt::Key_F, Qt::ControlModifier);
        // Fetched anew from the focus, since the field used above belonged to the bar that was
        // closed.
        text = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(text && form->FindBarIfOpen());
        QVERIFY(!text->text().isEmpty());
        QCOMPARE(text->selectedText(), text->text());
    }

    void zoomStepsApplyToEveryPageAndReachTheSettingsOnlyWhenNotFull_data() {
        // One character is one key press or wheel notch, played in order from the start. The rows
        // with many presses run into the ends of the range, where further steps must change
        // nothing.
        QTest::addColumn<QString>("keys"); // + - 0 and w (wheel up) v (wheel down)
        QTest::addColumn<int>("zoom");
        QTest::newRow("none") << "" << 100;
        QTest::newRow("two up") << "++" << 125;
        QTest::newRow("up then back") << "+-" << 100;
        QTest::newRow("down to the least") << "------" << 67;
        QTest::newRow("up to the most") << "++++++++++" << 300;
        QTest::newRow("reset") << "+++0" << 100;
        // Three notches up and one down leave two steps up, so the result must equal that of "++":
        // wheel and keys go through the same steps.
        QTest::newRow("wheel") << "wwwv" << 125;
    }

    void zoomStepsApplyToEveryPageAndReachTheSettingsOnlyWhenNotFull() {
        QFETCH(QString, keys);
        QFETCH(int, zoom);
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Top", "<a href=\"next.html\">next</a>"));
        WriteFile(dir.file("next.html"), Page("Next"));
        // A zoom kept from before is where the keys start from; "0" always ends at 100 %.
        const std::string ini = IniWithManual(dir.path()) + "Size=100,100,600,900\r\nLeftWidth=177\r\n";
        auto form = CreateForm(ini);
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        PageWidget(*form)->setFocus();
        for (const QChar c : keys) {
            if (c == 'w' || c == 'v') {
                const QPoint at(100, 100);
                // Qt counts wheel turns in eighths of a degree, and 120 is one notch of a usual
                // mouse, so each character makes one zoom step. The Ctrl modifier is what sets it
                // apart from plain scrolling.
                QWheelEvent wheel(at, PageWidget(*form)->mapToGlobal(at), QPoint(),
                                  QPoint(0, c == 'w' ? 120 : -120), Qt::NoButton, Qt::ControlModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(PageWidget(*form), &wheel);
            } else {
                Key(*form,
                    c == '+'   ? Qt::Key_Plus
                    : c == '-' ? Qt::Key_Minus
                               : Qt::Key_0,
                    Qt::ControlModifier);
            }
        }
        // The form's own number is right as soon as the keys are handled, while the page's factor
        // is polled for. The form holds percent and the engine a factor, so 125 becomes 1.25.
        QCOMPARE(form->Zoom(), zoom);
        QTRY_COMPARE(form->Browser->page()->zoomFactor(), zoom / 100.0);
        if (!keys.isEmpty())
            QCOMPARE(form->StatusBar->currentMessage(), QStringLiteral("ズーム %1%").arg(zoom));
        // Another page keeps the zoom.
        QVERIFY(Script(*form, QStringLiteral("location.href = 'next.html'; 1")).isValid());
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Next)"), kLoadTimeout);
        // The factor is checked again after the navigation, because a zoom given only to the page
        // that was open could be lost with it.
        QTRY_COMPARE(form->Browser->page()->zoomFactor(), zoom / 100.0);

        // Called directly to have the settings written while the window object is still there; the
        // file is read only after it.
        form->FormDestroy();
        const std::string written = ReadFile(IniPath());
        // The window's bounds are written as they are; everything else byte for byte.
        const std::size_t size = written.find("Size=");
        QVERIFY(size != std::string::npos);
        // Cuts out the whole line with its line end, since the window system may have changed the
        // bounds. If "Size=" is at 30 and the line is "Size=1,2,3,4", the line end is found at 42
        // and the length is 42 + 2 - 30 = 14, which is 12 characters and the two of the line end.
        const std::string sizeLine = written.substr(size, written.find("\r\n", size) + 2 - size);
        // The order counts here: a new Zoom line must follow the existing keys, ahead of the blank
        // line that ends the section. After "++" it is "Zoom=125"; at 100 there is no such line at
        // all.
        const std::string expected = "[General]\r\nManual=" + dir.path() + "\r\n" + sizeLine +
                                     "LeftWidth=177\r\n" +
                                     (zoom == 100 ? "" : "Zoom=" + std::to_string(zoom) + "\r\n") + "\r\n";
        QCOMPARE(QString::fromStdString(written), QString::fromStdString(expected));
        // The next start reads it back.
        auto next = CreateForm(written);
        // For the rows that end at 100 the text has no Zoom line, so this also checks that a
        // missing entry is read as 100.
        QCOMPARE(next->Zoom(), zoom);
    }

    void fullZoomTakesAStoredZoomOut() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Top"));
        // The Zoom line stands between others on purpose: taking it out must leave its neighbours
        // whole. Going back to 100 has to delete the entry; if it merely were not written, the old
        // 150 would return at the next start.
        auto form = CreateForm(IniWithManual(dir.path()) + "Zoom=150\r\nLeftWidth=177\r\nSize=1,2,3,4\r\n");
        QCOMPARE(form->Zoom(), 150);
        form->SetZoom(100);
        form->FormDestroy();
        const std::string written = ReadFile(IniPath());
        QVERIFY2(written.find("Zoom") == std::string::npos, written.c_str());
        QVERIFY(written.find("LeftWidth=177\r\n") != std::string::npos);
    }

    void backAndForwardAcrossPagesAndToAMemberAnchor() {
        TempDir dir;
        // Each page's link fills its top left corner; on the member page the member's place holds it.
        const std::string link = "style=\"display: block; width: 300px; height: 60px\"";
        WriteFile(dir.file("index.html"), Page("A", "<a href=\"b.html\" " + link + ">b</a>"));
        WriteFile(dir.file("b.html"), Page("B", "<a href=\"c.html#m\" " + link + ">c</a>"));
        // The 5000 px above the anchor make a position beyond 4000 proof that the page jumped to
        // it. The 3000 px below let the anchor reach the very top of the view; on a shorter page
        // it would stop lower down, and the click at (30, 30) would miss the link.
        WriteFile(dir.file("c.html"),
                  Page("C", "<div style=\"height: 5000px\">top</div><a id=\"m\" href=\"d.html\" " + link +
                                ">d</a><div style=\"height: 3000px\"></div>"));
        WriteFile(dir.file("d.html"), Page("D"));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(A)"), kLoadTimeout);
        // Followed by the user's clicks: the engine's back list passes over pages a script went to.
        for (const char* title : {"B", "C", "D"}) {
            // The same point hits the link on each page. The title has to change before the next
            // click, or that click could still land on the page being left.
            QTest::mouseClick(PageWidget(*form), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(),
                                      QStringLiteral("Lanterra(%1)").arg(QLatin1String(title)), kLoadTimeout);
        }
        PageWidget(*form)->setFocus();
        const QString atMember = QStringLiteral("window.scrollY > 4000");
        const struct {
            Qt::Key key;
            const char* title;
        } moves[] = {{Qt::Key_Left, "C"},  {Qt::Key_Left, "B"},
                     {Qt::Key_Left, "A"},  {Qt::Key_Left, "A"}, // nothing before the first page
                     {Qt::Key_Right, "B"}, {Qt::Key_Right, "C"},
                     {Qt::Key_Right, "D"}, {Qt::Key_Right, "D"}};
        // Starts on D with three pages behind it. The doubled A and D press once more at each end,
        // where nothing may change; the row after the doubled A then shows that the history is
        // intact, as one step forward gives B.
        for (const auto& move : moves) {
            Key(*form, move.key, Qt::AltModifier);
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(%1)").arg(move.title),
                                      kLoadTimeout);
            // C is reached twice, back from D and forward from B, and both times the view must be
            // at the member again and not at the top.
            if (QLatin1String(move.title) == QLatin1String("C"))
                QTRY_VERIFY_WITH_TIMEOUT(Script(*form, atMember).toBool(), kLoadTimeout);
        }
        // The address history is the page's, not the back list: still the four addresses once each.
        QCOMPARE(form->URLCombo->count(), 4);
    }

    void contextMenuHoldsWhatWorksInJapanese() {
        TempDir dir;
        WriteFile(
            dir.file("index.html"),
            Page("A", "<a id=\"l\" href=\"api/b.html\" style=\"display: block; height: 40px\">link</a>"));
        std::filesystem::create_directories(dir.file("api"));
        WriteFile(dir.file("api/b.html"), Page("B"));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(A)"), kLoadTimeout);
        QStringList shown;
        // The menu opens some time after the click, so a timer looks for an open popup every 20
        // ms. It writes to the local "shown", which the wait below polls while the timer keeps
        // running.
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // The entries are noted down before one of them is triggered, so that the action's
            // effects cannot alter the list. Disabled ones get " (off)", which lets one comparison
            // check texts, order and state together.
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    shown << action->text() + (action->isEnabled() ? "" : " (off)");
            for (QAction* action : menu->actions())
                if (action->text().startsWith(QStringLiteral("リンクのアドレスをコピー")))
                    action->trigger();
            // Closed in the same turn: a menu still open at the next tick would be read again, and
            // each entry would be in the list twice.
            menu->close();
        });
        watcher.start(20);
        QTest::mouseClick(PageWidget(*form), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kLoadTimeout);
        // With a single page visited there is nothing to go back or forward to, and without a
        // selection nothing to copy, so these three are off. The click at (20, 20) lies on the
        // link, which is why the entry for its address is there.
        QCOMPARE(shown, (QStringList{QStringLiteral("戻る\tAlt+← (off)"), QStringLiteral("進む\tAlt+→ (off)"),
                                     QStringLiteral("再読み込み\tF5"), QStringLiteral("コピー\tCtrl+C (off)"),
                                     QStringLiteral("リンクのアドレスをコピー"),
                                     QStringLiteral("ページ内を検索\tCtrl+F")}));
        // The link's address as the user knows it: the file.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QUrl::fromLocalFile(QString::fromStdString(dir.file("api/b.html"))).toString());
    }

    // A user's click on a web link hands that one address to the desktop; nothing a page does
    // without the user's click opens anything, and the page stays.
    void webLinksOpenInTheDesktopOnlyOnTheUsersClick_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("opened");
        // Put in for %1 in each row. The box covers 200 by 40 px from the corner, so the click at
        // (50, 20) is inside it and the pointer's resting place at (250, 150) is outside.
        const QString box = QStringLiteral("style=\"display: block; width: 200px; height: 40px\"");
        QTest::newRow("link clicked")
            << QStringLiteral("<a href=\"https://example.org/a?b=1\" %1>x</a>").arg(box)
            << QStringList{"https://example.org/a?b=1"};
        QTest::newRow("mailto link clicked")
            << QStringLiteral("<a href=\"mailto:someone@example.org\" %1>x</a>").arg(box)
            << QStringList{"mailto:someone@example.org"};
        QTest::newRow("link for a new window clicked")
            << QStringLiteral("<a href=\"http://example.org/new\" target=\"_blank\" %1>x</a>").arg(box)
            << QStringList{"http://example.org/new"};
        // The handler returns false, which cancels the link's own navigation, and asks for another
        // address. Neither may open: not the one shown, as it was not followed, nor the script's,
        // as the user did not choose it.
        QTest::newRow("link whose script goes elsewhere")
            << QStringLiteral("<a href=\"https://example.org/shown\" %1 onclick=\"location.href="
                              "'https://example.org/other'; return false\">x</a>")
                   .arg(box)
            << QStringList{};
        QTest::newRow("click on no link, script navigates")
            << QStringLiteral("<div %1 onclick=\"location.href='https://example.org/s'\">x</div>").arg(box)
            << QStringList{};
        QTest::newRow("click on no link, window.open")
            << QStringLiteral("<div %1 onclick=\"window.open('https://example.org/w')\">x</div>").arg(box)
            << QStringList{};
        QTest::newRow("form sent by the click")
            << QStringLiteral("<form action=\"https://example.org/f\"><input type=\"submit\" %1></form>")
                   .arg(box)
            << QStringList{};
        QTest::newRow("script at load, redirect, frame")
            << QStringLiteral(
                   "<iframe src=\"https://example.org/frame\"></iframe><div %1>x</div>"
                   "<script>setTimeout(function () { location.href = 'https://example.org/t'; }, 10);"
                   "</script>")
                   .arg(box)
            << QStringList{};
        QTest::newRow("meta refresh")
            << QStringLiteral(
                   "<meta http-equiv=\"refresh\" content=\"0; url=https://example.org/r\"><div %1>x</div>")
                   .arg(box)
            << QStringList{};
    }

    void webLinksOpenInTheDesktopOnlyOnTheUsersClick() {
        QFETCH(QString, body);
        QFETCH(QStringList, opened);
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Links", body.toStdString()));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Links)"), kLoadTimeout);
        // Kept to show at the end that the window is still on this page, whether or not an address
        // was opened.
        const QUrl page = form->Browser->page()->url();
        QTest::qWait(300); // a script's timer has run
        QWidget* input = PageWidget(*form);
        // From off the link onto it, again on each try: the engine reports a hovered link only when
        // it changes, so a pointer that arrived before the page could tell is not reported again.
        const auto hover = [&] {
            HoverAt(input, QPoint(250, 150));
            QTest::qWait(50);
            HoverAt(input, QPoint(50, 20));
            QTest::qWait(50);
        };
        if (!opened.isEmpty()) { // the status bar shows the link's address, as for any link
            // The comma expression moves the pointer afresh at each poll and only then compares
            // the text, so one lost hover report does not fail the test.
            QTRY_VERIFY_WITH_TIMEOUT((hover(), form->StatusPanel->text() == opened.first()), kLoadTimeout);
        } else {
            // These rows have no address to wait for, so the pointer moves once and a fixed pause
            // gives the engine its time.
            hover();
            QTest::qWait(300);
        }
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
        if (!opened.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(!Opened().isEmpty(), kLoadTimeout);
        // That nothing more happens cannot be polled for, only waited out. The wait above ends at
        // the first address; without this pause a second one would come after the comparison and
        // go unseen.
        QTest::qWait(1500); // a second open, or a late one, would show by now
        QCOMPARE(Opened(), opened);
        QCOMPARE(form->Browser->page()->url(), page);
        QCOMPARE(form->windowTitle(), QStringLiteral("Lanterra(Links)"));
    }

    // A click counts by the navigation it causes, not by a hover report before it: a pointer that
    // clicks the moment it arrives (or a click the engine never saw the pointer come for) opens the
    // link as a person's slower click does, once.
    void webLinkOpensAtEveryPaceOfTheClick_data() {
        QTest::addColumn<int>("pauseMs"); // between the pointer's arrival and the press; -1: no arrival
        QTest::addColumn<QString>("target");
        QTest::newRow("no pointer move before the click") << -1 << QString();
        QTest::newRow("fastest: click as the pointer arrives") << 0 << QString();
        QTest::newRow("person: click 120 ms after arriving") << 120 << QString();
        QTest::newRow("fastest, link for a new window") << 0 << QStringLiteral(" target=\"_blank\"");
    }

    void webLinkOpensAtEveryPaceOfTheClick() {
        QFETCH(int, pauseMs);
        QFETCH(QString, target);
        TempDir dir;
        WriteFile(dir.file("index.html"),
                  Page("Links", QStringLiteral("<a href=\"https://example.org/quick\"%1 style=\"display: block; "
                                               "width: 200px; height: 40px\">x</a>")
                                    .arg(target)
                                    .toStdString()));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Links)"), kLoadTimeout);
        QWidget* input = PageWidget(*form);
        // A negative pause leaves the pointer's arrival out altogether; 0 clicks straight after
        // it, with no event loop turn of the test's own in between.
        if (pauseMs >= 0) {
            HoverAt(input, QPoint(60, 25));
            if (pauseMs > 0)
                QTest::qWait(pauseMs);
        }
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(60, 25));
        QTRY_VERIFY_WITH_TIMEOUT(!Opened().isEmpty(), kLoadTimeout);
        QTest::qWait(1000); // a second open would show by now
        QCOMPARE(Opened(), QStringList{"https://example.org/quick"});
    }

    // A hovered link that leads outside the reference (a file: or jar: address a page wrote) is not
    // shown in the status bar; reference and web links are.
    void hoveredLinkOutsideTheReferenceIsNotShown_data() {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("shown"); // "" for nothing
        QTest::newRow("jar address climbing out")
            << QStringLiteral("jar:file:///tmp/x.jar!/../../../../etc/passwd") << QString();
        QTest::newRow("file address") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("web address") << QStringLiteral("https://example.org/w")
                                     << QStringLiteral("https://example.org/w");
    }

    void hoveredLinkOutsideTheReferenceIsNotShown() {
        QFETCH(QString, href);
        QFETCH(QString, shown);
        TempDir dir;
        WriteFile(dir.file("index.html"),
                  Page("Links", QStringLiteral("<a href=\"%1\" style=\"display: block; width: 200px; "
                                               "height: 40px\">x</a><a href=\"b.html\" style=\"display: block; "
                                               "width: 200px; height: 40px\">b</a>")
                                    .arg(href)
                                    .toStdString()));
        WriteFile(dir.file("b.html"), Page("B", "b"));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Links)"), kLoadTimeout);
        QWidget* input = PageWidget(*form);
        // The reference's own link shows as its file, which shows the hover reports arrive.
        const QString own = QUrl::fromLocalFile(QString::fromStdString(dir.file("b.html"))).toString();
        // The two links are stacked, 40 px each, so y = 60 is on b.html and y = 20 on the link
        // under test. Seeing the first address proves that hover reports work here; without that,
        // finding nothing for the second would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT((HoverAt(input, QPoint(250, 150)), QTest::qWait(50), HoverAt(input, QPoint(50, 60)),
                                  QTest::qWait(50), form->StatusPanel->text() == own),
                                 kLoadTimeout);
        HoverAt(input, QPoint(50, 20));
        if (shown.isEmpty()) {
            // Only the outside address must be absent. Whether the bar keeps the earlier text or
            // goes blank is left open, so the test looks for "passwd" and does not compare the
            // whole text.
            QTest::qWait(500);
            QVERIFY2(!form->StatusPanel->text().contains(QStringLiteral("passwd")),
                     qPrintable(form->StatusPanel->text()));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(form->StatusPanel->text(), shown, kLoadTimeout);
        }
    }

    void ctrlCInTheClassListCopiesTheQualifiedName_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("onePackage"); // the entry's package chosen, not all classes
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("copied");
        QTest::newRow("class of all") << "javadoc-1.8-dalesbred-1.3.4"
                                      << "Database.html" << false << ""
                                      << "org.dalesbred.Database";
        QTest::newRow("class of one package") << "javadoc-1.8-dalesbred-1.3.4"
                                              << "Database.html" << true << ""
                                              << "org.dalesbred.Database";
        QTest::newRow("nested class") << "javadoc-17-dalesbred-1.3.5"
                                      << "NamedTypeList.Builder" << false << ""
                                      << "org.dalesbred.internal.instantiation.NamedTypeList.Builder";
        QTest::newRow("class of a module") << "javadoc-21-csveed-0.8.3-modules"
                                           << "CsvClient.html" << false << ""
                                           << "org.csveed.api.CsvClient";
        QTest::newRow("member")
            << "javadoc-17-dalesbred-1.3.5"
            << "#add(" << false << "NamedTypeList.Builder#add(String, Type)"
            << "org.dalesbred.internal.instantiation.NamedTypeList.Builder#add(String, Type)";
    }

    void ctrlCInTheClassListCopiesTheQualifiedName() {
        QFETCH(QString, fixture);
        QFETCH(QString, query);
        QFETCH(bool, onePackage);
        QFETCH(QString, shown);
        QFETCH(QString, copied);
        Reference ref(fixture.toStdString());
        auto form = CreateForm(IniWithManual(ref.path()));
        QVERIFY(ShowActive(form.get()));
        form->QuickSearch->setText(query);
        QTRY_VERIFY_WITH_TIMEOUT(form->ClassesModel()->rowCount() > 0, kLoadTimeout);
        int row = 0;
        if (!shown.isEmpty()) {
            // Starting at -1 makes a missing entry fail at the check below; with 0 the test would
            // go on with some other row. The search is needed because "#add(" may match several
            // members, while rows without a "shown" text take the first entry.
            row = -1;
            for (int r = 0; r < form->ClassesModel()->rowCount(); ++r)
                if (form->ClassesModel()->index(r).data(Qt::DisplayRole).toString() == shown)
                    row = r;
            QVERIFY(row >= 0);
        }
        if (onePackage) {
            // Drops the last part of the name: "org.dalesbred.Database" gives "org.dalesbred".
            // This holds for top-level classes only, as a nested class would leave its outer class
            // in the result. The index must be above 0, since -1 means not found and 0 is the line
            // for all classes.
            const int package = form->PackageList->findText(copied.section('.', 0, -2));
            QVERIFY(package > 0);
            form->PackageList->setCurrentIndex(package);
            // Setting the index in code does not send the signal QComboBox gives for a user's
            // choice, so the handler is called here in its place. The search is then entered again
            // and must leave exactly one row, the one at index 0.
            form->PackageListClick();
            form->QuickSearch->setText(query);
            QCOMPARE(form->ClassesModel()->rowCount(), 1);
        }
        // A known text makes a copy that did not happen visible: with nothing selected it must
        // still be there after Ctrl+C.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        form->ClassesList->setFocus();
        QTest::keyClick(form->ClassesList, Qt::Key_C, Qt::ControlModifier); // nothing selected yet
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(row));
        QTest::keyClick(form->ClassesList, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    void keysOfTheAddressBoxReloadAndTopPage() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Top", "<a href=\"b.html\">b</a>"));
        // The page writes the way it was loaded into its own title, 0 for a navigation and 1 for a
        // reload, so the caption alone can tell F5 from a page that simply stayed.
        WriteFile(dir.file("b.html"),
                  Page("B", "<script>document.title = 'B ' + performance.navigation.type;</script>"));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        Script(*form, QStringLiteral("location.href = 'b.html'; 1"));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(B 0)"), kLoadTimeout);
        PageWidget(*form)->setFocus();
        Key(*form, Qt::Key_F5); // reloaded: the navigation's type says so
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(B 1)"), kLoadTimeout);
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_L, Qt::ControlModifier}, std::pair{Qt::Key_F6, Qt::NoModifier}}) {
            // The first shortcut leaves the keyboard in the address box. Giving it back to the
            // page makes the second one prove itself from the same starting point.
            PageWidget(*form)->setFocus();
            Key(*form, key, Qt::KeyboardModifiers(modifiers));
            QVERIFY(form->URLCombo->lineEdit()->hasFocus());
            QCOMPARE(form->URLCombo->lineEdit()->selectedText(), form->URLCombo->currentText());
            QVERIFY(form->URLCombo->currentText().endsWith(QStringLiteral("/b.html")));
        }
        // Pressed while the address box still has the keyboard from the loop above, so the way to
        // the top page must work from there too.
        Key(*form, Qt::Key_Home, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    // Qt WebEngine has settings that count only before the application object exists, the
    // registration of custom URL schemes among them, so the two calls above the constructor must
    // stay ahead of it.
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    ReadingTest test;
    // The number of failed tests becomes the exit status, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "ReadingTest.moc"
