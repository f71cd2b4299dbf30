// Nothing adds to the environment once the program's threads run: the browser engine's start-up
// (which comes after the first archive has begun to load on a worker) finds every name it sets
// already there, so the environment's table is never reallocated under a worker's getenv.
#include "app/StartEnvironment.h"
#include "app/StartupMode.h"
#include "app/browser/BrowserEngineSetup.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
std::vector<std::string> gBefore;
char** gTableBefore = nullptr;
} // namespace

class EnvironmentTest : public QObject {
    Q_OBJECT

private slots:
    void engineStartAddsNoName() {
        QWebEngineView view;
        view.resize(400, 300);
        view.show();
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.setHtml(QStringLiteral("<p>x</p>"));
        QVERIFY(loaded.wait(60000));

        const std::set<std::string> before(gBefore.begin(), gBefore.end());
        QStringList added;
        for (const std::string& name : EnvironmentNames())
            if (!before.count(name))
                added << QString::fromStdString(name);
        QVERIFY2(added.isEmpty(), qPrintable("added after the threads started: " + added.join(' ')));
        QVERIFY2(environ == gTableBefore, "the environment's table was reallocated");
    }
};

int main(int argc, char** argv) {
    // As main() does, in its order.
    PrepareEnvironment();
    ChooseStartupMode();
    PrepareBrowserEngine();
    qputenv("QT_QTESTLIB_RUNNING", "1"); // the test library's own, set by qExec
    gBefore = EnvironmentNames();
    gTableBefore = environ;
    QApplication app(argc, argv);
    EnvironmentTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EnvironmentTest.moc"
