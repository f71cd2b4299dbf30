// Pages that try to hold the window or the user, in the real window and browser engine: dialog
// loops, a renderer that hangs or dies, window.name carried to another reference, an address set
// by script that climbs out of the reference. The pages are in testdata/hostile/availability.
#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"
#include "app/browser/BrowserPage.h"
#include "app/ClassListModel.h"
#include "app/LanterraApplication.h"
#include "app/StartupMode.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <csignal>
#include <filesystem>
#include <sys/types.h>

using namespace formtest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const int kLoadTimeout = 20000;

std::string Page(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body></body></html>";
}

// A small reference with one class, String, and the hostile pages in its folder.
void WriteReference(const std::string& folder) {
    std::filesystem::create_directories(folder + "api/java/lang");
    WriteFile(folder + "index.html", Page("Top"));
    WriteFile(folder + "api/package-list", "java.lang\n");
    WriteFile(folder + "api/allclasses-frame.html", "<A HREF=\"java/lang/String.html\">String</A>\n");
    WriteFile(folder + "api/java/lang/String.html", Page("String"));
    for (const auto& page :
         std::filesystem::directory_iterator(std::string(LANTERRA_FIXTURES) + "/hostile/availability"))
        std::filesystem::copy_file(page.path(), folder + page.path().filename().string());
}

// The address box's Enter, as the user gives it.
void OpenAddress(TLanterraMainForm& form, const QString& address) {
    form.URLCombo->setEditText(address);
    form.URLComboClick();
}

void OpenString(TLanterraMainForm& form) {
    form.ClassesList->setCurrentIndex(form.ClassesModel()->index(0));
    form.ClassesListDblClick();
}

BrowserPage* PageOf(const TLanterraMainForm& form) {
    return qobject_cast<BrowserPage*>(form.Browser->page());
}

bool ProcessRuns(qint64 pid) {
    return pid > 0 && std::filesystem::exists("/proc/" + std::to_string(pid));
}

// Notes (and closes) every modal window that opens while it lives: no page may open one.
class ModalWatch : public QObject {
public:
    ModalWatch() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen << modal->windowTitle() + ": " + modal->metaObject()->className();
                modal->close();
            }
        });
        timer_.start(5);
    }
    QStringList seen;

private:
    QTimer timer_;
};

} // namespace

class HostilePageTest : public QObject {
    Q_OBJECT

private slots:
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    void dialogsAreAnsweredUnseen_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answers"); // what the page's calls returned, as the page names them
        QTest::newRow("alert") << "alert"
                               << "undefined";
        QTest::newRow("confirm") << "confirm"
                                 << "false";
        QTest::newRow("prompt") << "prompt"
                                << "null";
    }

    void dialogsAreAnsweredUnseen() {
        QFETCH(QString, kind);
        QFETCH(QString, answers);
        TempDir dir;
        WriteReference(dir.path());
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        ModalWatch modals;
        OpenAddress(*form, QUrl::fromLocalFile(QString::fromStdString(dir.file("dialogs.html"))).toString() +
                               "?n=300&kind=" + kind);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), "Lanterra(" + kind + " " + answers + ")",
                                  kLoadTimeout);
        QCOMPARE(modals.seen, QStringList());
        QVERIFY2(form->StatusPanel->text().contains(kind), qPrintable(form->StatusPanel->text()));
    }

    void dialogLoopForEverLeavesTheWindowFree() {
        // A page that never stops asking: the window goes on answering, and the user's next page
        // opens (in a fresh page: the renderer is busy with its loop for good).
        TempDir dir;
        WriteReference(dir.path());
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        ModalWatch modals;
        OpenAddress(*form, QUrl::fromLocalFile(QString::fromStdString(dir.file("dialogs.html"))).toString() +
                               "?kind=confirm");
        QTRY_VERIFY_WITH_TIMEOUT(form->StatusPanel->text().contains("confirm"), kLoadTimeout);
        OpenString(*form);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(String)"), kLoadTimeout);
        QCOMPARE(modals.seen, QStringList());
    }

    void leaveQuestionLetsTheUserGo() {
        TempDir dir;
        WriteReference(dir.path());
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        ModalWatch modals;
        OpenAddress(*form, QString::fromStdString(dir.file("leave.html")));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(leave)"), kLoadTimeout);
        // The engine asks its question only of a page the user has used.
        QWidget* surface = form->Browser->focusProxy() ? form->Browser->focusProxy() : form->Browser;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 40));
                return form->windowTitle() == QStringLiteral("Lanterra(leave clicked)");
            }(),
            kLoadTimeout);
        QSignalSpy suppressed(PageOf(*form), &BrowserPage::dialogSuppressed);
        OpenString(*form);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(String)"), kLoadTimeout);
        QCOMPARE(modals.seen, QStringList());
        QCOMPARE(suppressed.count(), 1);
        QCOMPARE(suppressed.at(0).at(0).toString(), QStringLiteral("beforeunload"));
    }

    void hungRendererIsReplacedAndTheNextPageOpens_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("hangs once loaded") << "";
        QTest::newRow("hangs while it loads") << "?loading";
    }

    void hungRendererIsReplacedAndTheNextPageOpens() {
        QFETCH(QString, query);
        TempDir dir;
        WriteReference(dir.path());
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        const QString hang =
            QUrl::fromLocalFile(QString::fromStdString(dir.file("hang.html"))).toString() + query;
        OpenAddress(*form, hang);
        // The caption asks the page for its title, which a page that hangs while it loads never gives.
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form).toString(), hang, kLoadTimeout);
        QPointer<BrowserPage> hung = PageOf(*form);
        const qint64 renderer = hung->renderProcessPid();
        QTest::qWait(1000); // the page has started its loop
        // Hung for real: a script of the window's gets no answer.
        bool answered = false;
        hung->runJavaScript("1", [&answered](const QVariant&) { answered = true; });
        QTest::qWait(1500);
        QVERIFY(!answered);

        OpenString(*form);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(String)"), kLoadTimeout);
        QVERIFY(PageOf(*form) != hung);
        QCOMPARE(ShownUrl(*form),
                 QUrl::fromLocalFile(QString::fromStdString(dir.file("api/java/lang/String.html"))));
        QVERIFY2(form->StatusPanel->text().contains(QStringLiteral("応答しない")),
                 qPrintable(form->StatusPanel->text()));
        // The busy renderer goes with its page.
        QTRY_VERIFY_WITH_TIMEOUT(!hung, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessRuns(renderer), kLoadTimeout);
    }

    void slowPageIsNotTakenForHung() {
        // A renderer that answers keeps its page while the navigation takes longer than the watch.
        TempDir dir;
        WriteReference(dir.path());
        WriteFile(dir.file("slow.html"), "<html><head><title>slow</title></head><body><script>"
                                         "var end = Date.now() + 1500; while (Date.now() < end) {}"
                                         "</script></body></html>");
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        BrowserPage* page = PageOf(*form);
        for (int i = 0; i < 4; ++i) {
            OpenAddress(*form, QString::fromStdString(dir.file("slow.html")));
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(slow)"), kLoadTimeout);
            OpenString(*form);
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(String)"), kLoadTimeout);
        }
        QTest::qWait(5000); // past the watch of the last navigation
        QCOMPARE(PageOf(*form), page);
    }

    void endedRendererIsReplaced_data() {
        QTest::addColumn<bool>("whileNavigating");
        QTest::newRow("page at rest") << false;
        QTest::newRow("user's navigation waiting for a hung page") << true;
    }

    void endedRendererIsReplaced() {
        QFETCH(bool, whileNavigating);
        TempDir dir;
        WriteReference(dir.path());
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        if (whileNavigating) {
            OpenAddress(*form, QString::fromStdString(dir.file("hang.html")));
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(hang)"), kLoadTimeout);
            QTest::qWait(500);
            OpenString(*form);
        }
        QPointer<BrowserPage> ended = PageOf(*form);
        QVERIFY(ProcessRuns(ended->renderProcessPid()));
        QCOMPARE(::kill(static_cast<pid_t>(ended->renderProcessPid()), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(PageOf(*form) != ended, kLoadTimeout);
        QVERIFY2(form->StatusPanel->text().contains(QStringLiteral("プロセスが終了")),
                 qPrintable(form->StatusPanel->text()));
        if (whileNavigating) {
            // The navigation goes ahead without waiting for the watch.
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(String)"), 3000);
            return;
        }
        // Nothing is loaded by itself; the reload button brings the page back, and so does a class.
        form->ReloadPageClick();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form),
                                  QUrl::fromLocalFile(QString::fromStdString(dir.file("index.html"))),
                                  kLoadTimeout);
        OpenString(*form);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(String)"), kLoadTimeout);
    }

    void windowNameStaysWithItsReference() {
        TempDir dir;
        WriteReference(dir.path());
        TempDir other;
        WriteReference(other.path());
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        OpenAddress(*form, QString::fromStdString(dir.file("name-set.html")));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(name set)"), kLoadTimeout);
        // Within the reference the name stays, as in any browser.
        OpenAddress(*form, QString::fromStdString(dir.file("name-get.html")));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(),
                                  QStringLiteral("Lanterra(name=secret of another reference)"), kLoadTimeout);
        OpenAddress(*form, QString::fromStdString(other.file("name-get.html")));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(name=)"), kLoadTimeout);
        // Back in the first reference: a fresh page again, which opens its classes as before.
        OpenString(*form);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(String)"), kLoadTimeout);
    }

    void addressSetByScriptStaysInside_data() {
        QTest::addColumn<QString>("pushed");
        QTest::newRow("..%2f") << "..%2f..%2f..%2fbank.html";
        QTest::newRow("..%2F from the top") << "/..%2F..%2F..%2Fbank.html";
        QTest::newRow("%2e%2e%2f") << "%2e%2e%2f%2e%2e%2f%2e%2e%2fbank.html";
        QTest::newRow("mixed with real folders") << "api/..%2f..%2f..%2f..%2fbank.html";
    }

    void addressSetByScriptStaysInside() {
        QFETCH(QString, pushed);
        // The reference three folders down; the page names a file three folders up.
        TempDir dir;
        const std::string ref = dir.file("a/b/ref/");
        WriteReference(ref);
        WriteFile(dir.file("bank.html"), Page("bank"));
        auto form = CreateForm(IniWithManual(ref));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        const QString refUrl = QUrl::fromLocalFile(QString::fromStdString(ref)).toString();
        OpenAddress(*form, refUrl + "spoof.html#" + pushed);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(spoofed)"), kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!form->URLCombo->currentText().contains("spoof.html"), kLoadTimeout);
        const QString shown = form->URLCombo->currentText();
        QCOMPARE(shown, refUrl + "bank.html");
        // The history holds the page as loaded (its fragment is no path) and the address as shown.
        for (int i = 0; i < form->URLCombo->count(); ++i) {
            const QUrl item(form->URLCombo->itemText(i));
            QVERIFY2(item.toString().startsWith(refUrl) && !item.path(QUrl::FullyDecoded).contains(".."),
                     qPrintable(item.toString()));
        }
        // Enter on it opens what it shows: a page of the reference (which has none of that name).
        QSignalSpy loaded(form->Browser, &QWebEngineView::loadFinished);
        form->URLComboClick();
        QVERIFY(loaded.wait(kLoadTimeout));
        QCOMPARE(ShownUrl(*form).toString(), shown);
        QVERIFY(form->windowTitle() != QStringLiteral("Lanterra(bank)"));
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    HostilePageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HostilePageTest.moc"
