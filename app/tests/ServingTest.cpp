// Files that must not hold the window or fill the memory when a page asks for them, in the real
// window and browser engine: a FIFO named like a page or a script (opening it would wait for a
// writer for good: the window, and this test, would hang) and a huge sparse file (read whole, it
// would take gigabytes).
#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"
#include "app/LanterraApplication.h"
#include "app/StartupMode.h"

#include <QLabel>
#include <QTest>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace formtest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const int kLoadTimeout = 20000;

std::string Page(const std::string& title, const std::string& body = {}) {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// The resident memory of this process, in kB.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

class ServingTest : public QObject {
    Q_OBJECT

    TempDir FDir;

    std::string Ref(const std::string& rel) const { return FDir.file("ref/" + rel); }

private slots:
    void initTestCase() {
        std::filesystem::create_directories(Ref("api"));
        WriteFile(Ref("index.html"), Page("Top"));
        WriteFile(Ref("api/fine.html"), Page("Fine"));
        QCOMPARE(::mkfifo(Ref("api/Fifo.html").c_str(), 0644), 0);
        QCOMPARE(::mkfifo(Ref("api/fifo.js").c_str(), 0644), 0);
        QCOMPARE(::mkfifo(Ref("api/fifo-without-extension").c_str(), 0644), 0);
        WriteFile(Ref("api/loads-fifo.html"),
                  Page("running",
                       "<script src=\"fifo.js\" onerror=\"document.title = 'script failed'\"></script>"));
        // 4 GB that take no room on the disk.
        { std::ofstream(Ref("api/sparse.bin")); }
        std::filesystem::resize_file(Ref("api/sparse.bin"), std::uintmax_t(4) << 30);
        // A search index script past the bound a page's script is given (sparse: no room on disk).
        { std::ofstream(Ref("api/member-search-index.js")); }
        std::filesystem::resize_file(Ref("api/member-search-index.js"), std::uintmax_t(80) << 20);
        WriteFile(Ref("api/loads-big-index.html"),
                  Page("running", "<script src=\"member-search-index.js\" onload=\"document.title = 'given'\""
                                  " onerror=\"document.title = 'refused'\"></script>"));
        // Takes 64 MB of it by script, then stops.
        WriteFile(Ref("api/loads-sparse.html"),
                  Page("running", "<script>const x = new XMLHttpRequest(); x.open('GET', 'sparse.bin');"
                                  "x.onprogress = e => { if (e.loaded >= 64 * 1024 * 1024) { x.abort();"
                                  "  document.title = 'streamed ' + e.total; } };"
                                  "x.onerror = () => document.title = 'failed'; x.send();</script>"));
    }

    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    // A FIFO as a page, a script or a file without an extension: the error page, the status bar
    // names it, and the window never stops answering.
    void fifoNeverHoldsTheWindow() {
        auto form = CreateForm(IniWithManual(Ref("")));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        for (const char* fifo : {"api/Fifo.html", "api/fifo-without-extension"}) {
            form->OpenPage(fifo);
            QTRY_VERIFY2_WITH_TIMEOUT(form->StatusPanel->text().contains(QString::fromStdString(Ref(fifo))),
                                      qPrintable(form->StatusPanel->text()), kLoadTimeout);
        }
        form->OpenPage("api/loads-fifo.html");
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(script failed)"),
                                  kLoadTimeout);
        form->OpenPage("api/fine.html");
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Fine)"), kLoadTimeout);
    }

    // A script beyond the bound is not handed to the page (its own parse would take gigabytes in
    // the renderer); the status bar names the file.
    void hugeScriptIsRefused() {
        auto form = CreateForm(IniWithManual(Ref("")));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        form->OpenPage("api/loads-big-index.html");
        // While the page loads the caption may pass through an empty title.
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle() != QStringLiteral("Lanterra(running)") &&
                                     form->windowTitle() != QStringLiteral("Lanterra()") &&
                                     form->windowTitle().startsWith(QStringLiteral("Lanterra(")) &&
                                     !form->windowTitle().contains(QStringLiteral("Top")),
                                 60000);
        QCOMPARE(form->windowTitle(), QStringLiteral("Lanterra(refused)"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            form->StatusPanel->text().contains(QString::fromStdString(Ref("api/member-search-index.js"))),
            qPrintable(form->StatusPanel->text()), kLoadTimeout);
    }

    // A 4 GB file is streamed: the page gets its first 64 MB while this process stays far below
    // the file's size (read whole, it would grow by 4 GB).
    void hugeFileIsStreamed() {
        auto form = CreateForm(IniWithManual(Ref("")));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Top)"), kLoadTimeout);
        const long before = ResidentKb();
        form->OpenPage("api/loads-sparse.html");
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle().startsWith(QStringLiteral("Lanterra(streamed")), 60000);
        const long grown = ResidentKb() - before;
        QVERIFY2(grown < 256 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    ServingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ServingTest.moc"
