#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"
#include "app/ClassListModel.h"
#include "app/LanterraApplication.h"
#include "app/StartupMode.h"
#include "testsupport/JavadocVariants.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

using namespace formtest;

namespace {

const int kLoadTimeout = 20000;

QUrl FileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

} // namespace

// The window on references of the newer javadoc generations, with the real browser engine.
class ReferenceFoldersTest : public QObject {
    Q_OBJECT

private slots:
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    // A module tree: packages without the module line, a package's entries opened from the module's
    // folder, the quick search, Enter and the command-line class.
    void moduleReferenceOpensFromTheModuleFolder() {
        Reference ref("javadoc-21-csveed-0.8.3-modules");
        auto form = CreateForm(IniWithManual(ref.path()));
        QCOMPARE(form->PackageList->count(), 12);
        QCOMPARE(form->PackageList->itemText(0), QStringLiteral("すべてのクラス"));
        QCOMPARE(form->PackageList->itemText(1), QStringLiteral("org.csveed.annotations"));
        QCOMPARE(form->Entries().size(), std::size_t(79));

        const int report = form->PackageList->findText(QStringLiteral("org.csveed.report"));
        QVERIFY(report > 0);
        form->PackageList->setCurrentIndex(report);
        emit form->PackageList->activated(report);
        QCOMPARE(form->ClassesModel()->rowCount(), 7);
        form->QuickSearch->setText(QStringLiteral("rowrep"));
        QCOMPARE(form->ClassesModel()->rowCount(), 1);
        form->show();
        form->ClassesList->setFocus();
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(0));
        QTest::keyClick(form->ClassesList, Qt::Key_Return);
        const QUrl page =
            FileUrl(ref.file("api/com.github.hazendaz.parent/org/csveed/report/RowReport.html"));
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), page, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle().contains(QStringLiteral("RowReport")), kLoadTimeout);

        auto started = CreateForm(IniWithManual(ref.path()), {"rowreport"});
        started->show();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*started), page, kLoadTimeout);
    }

    // Debian's compressed package list and a type of the unnamed package: the drop-down lists every
    // package, the unnamed package's item lists its type, Enter opens its page from the Javadoc root,
    // and a member search with that item chosen lists the type's members.
    void compressedListAndUnnamedPackage() {
        Reference ref("javadoc-17-dalesbred-1.3.5");
        const std::string api = ref.file("api/");
        testsupport::MoveToUnnamedPackage(api, "org.dalesbred.transaction", "TransactionCallback");
        testsupport::CompressFile(api + "element-list");
        auto form = CreateForm(IniWithManual(ref.path()));
        QCOMPARE(form->PackageList->count(), 18);
        QCOMPARE(form->Entries().size(), std::size_t(78));
        const int unnamed = form->PackageList->findText(QStringLiteral("unnamed package"));
        QCOMPARE(unnamed, 1);
        form->PackageList->setCurrentIndex(unnamed);
        emit form->PackageList->activated(unnamed);
        QCOMPARE(form->ClassesModel()->rowCount(), 1);
        form->show();
        form->ClassesList->setFocus();
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(0));
        QTest::keyClick(form->ClassesList, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), FileUrl(ref.file("api/TransactionCallback.html")),
                                  kLoadTimeout);

        QTest::keyClicks(form->QuickSearch, "#");
        QTRY_COMPARE_WITH_TIMEOUT(form->ClassesModel()->rowCount(), 2, kLoadTimeout);
        QVERIFY(form->ClassesModel()->ShowsMembers());
    }

    // The top page, at start and on the globe: the manual folder's own index.html where it has one,
    // else its Javadoc root's (most trees hold only api/). A module tree's index.html sends the
    // browser on to its module's page at once; the test waits for that page, so that the redirect
    // does not race the address typed next.
    void topPageOfEachLayout_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("folder"); // chosen inside the fixture
        QTest::addColumn<QString>("shown"); // the top page, or where it leads; relative to the fixture
        QTest::newRow("api/ only") << "javadoc-1.8-dalesbred-1.3.4"
                                   << ""
                                   << "api/index.html";
        QTest::newRow("api/ of modules") << "javadoc-21-csveed-0.8.3-modules"
                                         << ""
                                         << "api/com.github.hazendaz.parent/module-summary.html";
        QTest::newRow("own index.html beside api/") << "jcifs-1.3.19"
                                                    << ""
                                                    << "index.html";
        QTest::newRow("Javadoc root chosen") << "javadoc-1.8-dalesbred-1.3.4"
                                             << "api/"
                                             << "api/index.html";
    }

    void topPageOfEachLayout() {
        QFETCH(QString, fixture);
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        Reference ref(fixture.toStdString());
        auto form = CreateForm(IniWithManual(ref.file(folder.toStdString())));
        form->show();
        // The module page is reached only through the Javadoc root's index.html.
        const QUrl expected = FileUrl(ref.file(shown.toStdString()));
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), expected, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle() != QStringLiteral("Lanterra()") &&
                                     form->windowTitle().startsWith(QStringLiteral("Lanterra(")),
                                 kLoadTimeout);

        const std::string other = ref.file("api/help-doc.html");
        form->URLCombo->setEditText(QString::fromStdString(other));
        form->URLComboClick();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), FileUrl(other), kLoadTimeout);
        form->ToTopPage->click();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), expected, kLoadTimeout);
    }

    // The chosen folder is the Javadoc root itself: pages and the top page open from it, and it is
    // the folder kept in the settings.
    void javadocRootChosenDirectly() {
        Reference ref("javadoc-1.8-dalesbred-1.3.4");
        const std::string root = ref.file("api/");
        auto form = CreateForm(IniWithManual(root), {"TransactionSettings"});
        form->show();
        QCOMPARE(form->PackageList->count(), 17);
        QCOMPARE(form->Entries().size(), std::size_t(78));
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form),
                                  FileUrl(root + "org/dalesbred/transaction/TransactionSettings.html"),
                                  kLoadTimeout);
        form->ToTopPageClick();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), FileUrl(root + "index.html"), kLoadTimeout);
        form->FormDestroy();
        QVERIFY(testsupport::ReadFile(IniPath()).find("Manual=" + root + "\r\n") != std::string::npos);
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    ReferenceFoldersTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ReferenceFoldersTest.moc"
