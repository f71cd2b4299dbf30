// Tabs and bookmarks in the real window and browser engine: the window with one tab as it always
// was, the tab bar with two, what follows the tab shown, links that open tabs only on the user's
// click and only within their reference, the settings file and the bookmarks file.
#include "FormTestSupport.h"

#include "app/BookmarkMenu.h"
#include "app/BrowserPane.h"
#include "app/LanterraApplication.h"
#include "app/StartupMode.h"
#include "app/browser/BrowserEngineSetup.h"
#include "app/TabStrip.h"
#include "app/browser/FindBar.h"
#include "settings/BookmarkStore.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QTabBar>
#include <QLineEdit>
#include <QTest>
#include <QWebEngineView>
#include <filesystem>

#include <csignal>

using namespace formtest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const int kLoadTimeout = 20000;

std::string Page(const std::string& title, const std::string& body = "") {
    return "<html><head><title>" + title + "</title><style>body {margin: 0}</style></head><body>" + body +
           "</body></html>";
}

// A link that fills the page's top left corner.
std::string Link(const std::string& href, const std::string& attributes = "") {
    return "<a href=\"" + href + "\" " + attributes + " style=\"display: block; width: 300px; height: 80px\">" +
           href + "</a>";
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    // Another test's window on the same display may hold the focus for a moment: the key then
    // goes to what has the focus within the program's window.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!target && qobject_cast<TLanterraMainForm*>(top) && top->isVisible())
            target = top->focusWidget() ? top->focusWidget() : top;
    }
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
}

QString Caption(const char* title) {
    return QStringLiteral("Lanterra(%1)").arg(QString::fromUtf8(title));
}

QString HostOf(const TLanterraMainForm& form) {
    return form.Browser->page()->url().host();
}

} // namespace

class TabsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> FData;

private slots:
    void init() {
        RemoveIni();
        FData = std::make_unique<TempDir>();
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(FData->path()));
    }
    void cleanup() { RemoveIni(); }

    // One tab: no bar and the view where it always was; a second brings the bar above the page, the
    // last but one closed takes it away again.
    void tabBarShowsOnlyWithTwoTabsOrMore() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Top"));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("Top"), kLoadTimeout);
        QWebEngineView* first = form->Browser;
        const QRect alone = first->geometry();
        QCOMPARE(alone.top(), 29);
        QVERIFY(!form->Tabs()->Bar()->isVisible());

        form->ClassesList->setFocus();
        Key(Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("はじめに"), kLoadTimeout);
        QCOMPARE(form->Tabs()->Count(), 2);
        QVERIFY(form->Browser != first);
        QVERIFY(form->Tabs()->Bar()->isVisible());
        QVERIFY(!first->isVisible());
        QCOMPARE(form->Tabs()->Bar()->geometry().top(), 29);
        QCOMPARE(form->Browser->geometry().top(), form->Tabs()->Bar()->geometry().bottom() + 1);
        QCOMPARE(form->Browser->geometry().bottom(), alone.bottom());
        QCOMPARE(form->Tabs()->Bar()->tabText(0), QStringLiteral("Top"));
        QCOMPARE(form->Tabs()->Bar()->tabToolTip(0), QStringLiteral("Top\n") + QDir(dir.path().c_str()).dirName());

        // Ctrl+W on the new tab: the first shows again as it was.
        Key(Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("Top"), kLoadTimeout);
        QCOMPARE(form->Tabs()->Count(), 1);
        QCOMPARE(form->Browser, first);
        QVERIFY(!form->Tabs()->Bar()->isVisible());
        QVERIFY(first->isVisible());
        QCOMPARE(first->geometry(), alone);
        // With one tab Ctrl+W closes nothing.
        Key(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(form->Tabs()->Count(), 1);
        QCOMPARE(form->URLCombo->currentText(), QUrl::fromLocalFile(QString::fromStdString(dir.file("index.html"))).toString());
    }

    // The address box, caption, find bar and zoom are those of the tab shown.
    void addressFindBarAndZoomFollowTheTab() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Top", "hashCode hashCode"));
        WriteFile(dir.file("b.html"), Page("B", "other"));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("Top"), kLoadTimeout);
        PageWidget(*form)->setFocus();
        Key(Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(form->Zoom(), 110);
        Key(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(form->FindBarIfOpen());
        // Typed into the bar's own box: another test's window on the same display may hold the
        // focus for a moment.
        auto* findText = form->FindBarIfOpen()->findChild<QLineEdit*>();
        QVERIFY(findText);
        QTest::keyClicks(findText, "hashCode");
        QTRY_COMPARE_WITH_TIMEOUT(form->FindBarIfOpen()->CountText(), QStringLiteral("1/2"), kLoadTimeout);

        Key(Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("はじめに"), kLoadTimeout);
        QVERIFY(!form->FindBarIfOpen());
        QCOMPARE(form->Zoom(), 110); // a new tab starts at the zoom it came from
        const QString b = QUrl::fromLocalFile(QString::fromStdString(dir.file("b.html"))).toString();
        form->URLCombo->setEditText(b);
        form->URLComboClick();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("B"), kLoadTimeout);
        form->SetZoom(200);

        const QString top = QUrl::fromLocalFile(QString::fromStdString(dir.file("index.html"))).toString();
        const struct {
            Qt::Key key;
            const char* caption;
            const QString& address;
            int zoom;
            bool findBar;
        } shown[] = {{Qt::Key_1, "Top", top, 110, true}, {Qt::Key_2, "B", b, 200, false},
                     {Qt::Key_9, "B", b, 200, false},    {Qt::Key_1, "Top", top, 110, true}};
        for (const auto& s : shown) {
            Key(s.key, Qt::ControlModifier);
            QCOMPARE(form->windowTitle(), Caption(s.caption));
            QCOMPARE(form->URLCombo->currentText(), s.address);
            QCOMPARE(form->Zoom(), s.zoom);
            QCOMPARE(form->Browser->page()->zoomFactor(), s.zoom / 100.0);
            QCOMPARE(form->FindBarIfOpen() != nullptr, s.findBar);
        }
        // The address history is one for the window: both tabs' pages are in it.
        QVERIFY(form->URLCombo->findText(top) >= 0);
        QVERIFY(form->URLCombo->findText(b) >= 0);
    }

    // A page's script opens no tab; the user's click on a link meant for a tab does, with a page of
    // the same reference under the same origin; a link out of the reference opens none.
    void linksOpenTabsOnlyOnTheUsersClick_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("caption"); // the caption after the click
        const auto row = [](const char* name, const std::string& body, Qt::MouseButton button,
                            Qt::KeyboardModifiers modifiers, int tabs, const char* caption) {
            QTest::newRow(name) << QString::fromStdString(body) << button << modifiers << tabs << Caption(caption);
        };
        row("Ctrl+click: behind", Link("b.html"), Qt::LeftButton, Qt::ControlModifier, 2, "A");
        row("middle click: behind", Link("b.html"), Qt::MiddleButton, Qt::NoModifier, 2, "A");
        row("target=_blank clicked: in front", Link("b.html", "target=\"_blank\""), Qt::LeftButton, Qt::NoModifier,
            2, "B");
        row("plain click: the same tab", Link("b.html"), Qt::LeftButton, Qt::NoModifier, 1, "B");
        row("window.open by script", "<script>window.open('b.html'); setTimeout(function(){ window.open('b.html', '_blank'); }, 100);</script>",
            Qt::LeftButton, Qt::NoModifier, 1, "A");
        row("script clicks a target=_blank link",
            Link("b.html", "id=\"l\" target=\"_blank\"") + "<script>document.getElementById('l').click();</script>",
            Qt::NoButton, Qt::NoModifier, 1, "A");
        row("a click that a script sends elsewhere",
            Link("b.html", "target=\"_blank\" onclick=\"window.open('c.html'); return false;\""), Qt::LeftButton,
            Qt::NoModifier, 1, "A");
        row("a file: link", Link("file:///etc/hostname"), Qt::LeftButton, Qt::ControlModifier, 1, "A");
    }
    void linksOpenTabsOnlyOnTheUsersClick() {
        QFETCH(QString, body);
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, tabs);
        QFETCH(QString, caption);
        TempDir dir;
        std::filesystem::create_directories(dir.file("ref"));
        WriteFile(dir.file("ref/index.html"), Page("A", body.toStdString()));
        WriteFile(dir.file("ref/b.html"), Page("B"));
        WriteFile(dir.file("ref/c.html"), Page("C"));
        auto form = CreateForm(IniWithManual(dir.file("ref/")));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("A"), kLoadTimeout);
        const QString host = HostOf(*form);
        QTest::qWait(300); // the page's own scripts have run
        if (button != Qt::NoButton)
            QTest::mouseClick(PageWidget(*form), button, modifiers, QPoint(30, 30));
        if (tabs > 1) {
            QTRY_COMPARE_WITH_TIMEOUT(form->Tabs()->Count(), tabs, kLoadTimeout);
            BrowserPane* opened = form->Tabs()->Pane(1);
            QTRY_COMPARE_WITH_TIMEOUT(opened->Title(), QStringLiteral("B"), kLoadTimeout);
            QCOMPARE(opened->View()->page()->url().host(), host); // the reference's own origin
            QCOMPARE(opened->ShownAddress(), QUrl::fromLocalFile(QString::fromStdString(dir.file("ref/b.html"))));
        } else {
            // Nothing comes: the engine asks at once, so a second is long for it.
            QTest::qWait(1500);
            QCOMPARE(form->Tabs()->Count(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), caption, kLoadTimeout);
    }

    // The renderer of a tab behind ends: that tab gets a fresh page of its own while the tab shown
    // goes on with its page and renderer, and a reload in the other tab brings its page back.
    void endedRendererReplacedInItsOwnTab() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Top"));
        WriteFile(dir.file("b.html"), Page("B"));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("Top"), kLoadTimeout);
        form->ClassesList->setFocus();
        Key(Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(form->Tabs()->Count(), 2);
        form->URLCombo->setEditText(QUrl::fromLocalFile(QString::fromStdString(dir.file("b.html"))).toString());
        form->URLComboClick();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("B"), kLoadTimeout);

        BrowserPane* behind = form->Tabs()->Pane(0);
        BrowserPane* shown = form->Tabs()->Pane(1);
        QPointer<BrowserPage> ended = behind->Page();
        QPointer<BrowserPage> going = shown->Page();
        QTRY_VERIFY_WITH_TIMEOUT(ended->renderProcessPid() > 0 && going->renderProcessPid() > 0, kLoadTimeout);
        QVERIFY(ended->renderProcessPid() != going->renderProcessPid());
        QCOMPARE(::kill(static_cast<pid_t>(ended->renderProcessPid()), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!behind->HasPage() || behind->Page() != ended, kLoadTimeout);
        QCOMPARE(form->Tabs()->Count(), 2);
        QVERIFY(going && shown->Page() == going);
        QCOMPARE(Script(*form, QStringLiteral("document.title")).toString(), QStringLiteral("B"));
        QCOMPARE(form->windowTitle(), Caption("B"));

        Key(Qt::Key_1, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(form->Browser, behind->View(), kLoadTimeout);
        form->ReloadPageClick();
        QTRY_COMPARE_WITH_TIMEOUT(Script(*form, QStringLiteral("document.title")).toString(), QStringLiteral("Top"),
                                  kLoadTimeout);
        QCOMPARE(ShownUrl(*form), QUrl::fromLocalFile(QString::fromStdString(dir.file("index.html"))));
        QCOMPARE(form->windowTitle(), Caption("Top"));
    }

    // A bookmark opens its page in the tab shown; one whose reference is gone says so and the page stays.
    void bookmarkOpensItsPageOrSaysItsReferenceIsGone() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Top"));
        WriteFile(dir.file("b.html"), Page("B", "<p id=\"m\" style=\"margin-top: 3000px\">m</p>"));
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("Top"), kLoadTimeout);
        const QString b = QUrl::fromLocalFile(QString::fromStdString(dir.file("b.html"))).toString();
        form->OpenBookmark({"B#m", "x", dir.path(), (b + "#m").toStdString()});
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("B"), kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(Script(*form, QStringLiteral("window.scrollY > 2000")).toBool(), kLoadTimeout);
        QCOMPARE(form->URLCombo->currentText(), b + "#m");

        form->OpenBookmark({"Gone", "gone", dir.file("gone/"), "file://" + dir.file("gone/Gone.html")});
        QTRY_VERIFY(form->StatusPanel->text().contains(QString::fromStdString(dir.file("gone/"))));
        QVERIFY(form->StatusPanel->text().startsWith(QStringLiteral("ブックマークのリファレンスがありません")));
        QTest::qWait(500);
        QCOMPARE(form->windowTitle(), Caption("B"));
    }

    // Tabs and bookmarks used, dark mode not: the settings file is byte for byte what it was, and the
    // bookmark is in its own file; with dark mode on, "Dark=1" joins it.
    void settingsStayAsTheyWereBookmarksGoToTheirOwnFile() {
        TempDir dir;
        WriteFile(dir.file("index.html"), Page("Top"));
        WriteFile(dir.file("b.html"), Page("B"));
        const std::string ini = "[General]\r\nManual=" + dir.path() + "\r\nSize=307,377,731,1011\r\nLeftWidth=177\r\n\r\n";
        for (const bool dark : {false, true}) {
            auto form = CreateForm(ini);
            QVERIFY(ShowActive(form.get()));
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("Top"), kLoadTimeout);
            QTRY_VERIFY(form->Bookmarks()->Loaded());
            form->ClassesList->setFocus();
            Key(Qt::Key_T, Qt::ControlModifier);
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("はじめに"), kLoadTimeout);
            Key(Qt::Key_D, Qt::ControlModifier); // the start page: nothing to mark
            form->URLCombo->setEditText(QUrl::fromLocalFile(QString::fromStdString(dir.file("b.html"))).toString());
            form->URLComboClick();
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), Caption("B"), kLoadTimeout);
            Key(Qt::Key_D, Qt::ControlModifier);
            if (dark)
                Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
            form->FormDestroy();
            const std::string expected =
                dark ? "[General]\r\nManual=" + dir.path() + "\r\nSize=307,377,731,1011\r\nLeftWidth=177\r\nDark=1\r\n\r\n"
                     : ini;
            QCOMPARE(QByteArray::fromStdString(ReadFile(IniPath())), QByteArray::fromStdString(expected));
            BookmarkStore store(FData->file("lanterra/bookmarks.txt"));
            QCOMPARE(store.Load(), std::string());
            QCOMPARE(store.Items().size(), std::size_t(1));
            QCOMPARE(store.Items()[0].title, std::string("B"));
            QCOMPARE(store.Items()[0].reference, dir.path());
        }
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    TabsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "TabsTest.moc"
