// A Java project's folder as the manual, in the real window and browser engine: the shelf of its
// dependencies in the versions it uses, its name in the caption and the package list, and its start
// page listing what is missing.
#include "FormTestSupport.h"

#include "app/LanterraApplication.h"
#include "app/PackageListModel.h"
#include "app/StartupMode.h"
#include "app/browser/BrowserEngineSetup.h"
#include "app/browser/ReferenceScheme.h"
#include "app/index/project/tests/ProjectFixture.h"
#include "platform/ReferencePlaces.h"
#include "testsupport/ShelfMaker.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <cstdlib>

using namespace formtest;
using projecttest::FakeHome;
using projecttest::PomText;
using projecttest::Write;
using testsupport::TempDir;

namespace {

const int kLoadTimeout = 30000;

std::string Dependency(const std::string& group, const std::string& artifact, const std::string& version) {
    return "<dependency><groupId>" + group + "</groupId><artifactId>" + artifact + "</artifactId><version>" +
           version + "</version></dependency>";
}

bool WaitForShelf(const TLanterraMainForm& form) {
    return QTest::qWaitFor(
        [&] { return !form.ShelfProgress->isVisibleTo(&form) && form.PackageList->count() > 1; }, kLoadTimeout);
}

// The references' lines of the package list (its bold headers).
QStringList Headers(const TLanterraMainForm& form) {
    QStringList headers;
    for (int row = 1; row < form.PackageList->count(); ++row) {
        const QModelIndex index = form.PackageList->model()->index(row, 0);
        if (index.data(PackageListModel::HeaderRole).toBool())
            headers << index.data(Qt::DisplayRole).toString();
    }
    headers.sort();
    return headers;
}

} // namespace

class ProjectWindowTest : public QObject {
    Q_OBJECT

    TempDir FDir;
    std::string FProject;
    std::string FJunit;
    bool FJdkShelved = false;

    std::string FProjectPlaceholder() const { return FDir.file("none/"); }

    // Every one of the project's references is on the shelf, and nothing else but the JDK's.
    void VerifyShelf(const TLanterraMainForm& form) const {
        const QStringList expected = {QStringLiteral("dalesbred 1.3.5"), QStringLiteral("joml 1.9.10"),
                                      QStringLiteral("junit 4.13.2")};
        const QStringList headers = Headers(form);
        for (const QString& header : expected)
            QVERIFY2(headers.contains(header), qPrintable(headers.join(", ")));
        QCOMPARE(headers.size(), expected.size() + (FJdkShelved ? 1 : 0));
    }

private slots:
    void initTestCase() {
        std::string homeFolder = std::getenv("HOME");
        if (homeFolder.back() != '/')
            homeFolder += '/';
        const FakeHome home(homeFolder);
        // The JDK's documentation joins the shelf where this machine has it installed.
        FJdkShelved = !javadoc::project::ResolveProject(FProjectPlaceholder(), platform::PlaceSearchOfEnvironment())
                           .jdkDocs.empty();
        // The repository holds more than the project uses: junit 4.11 and dalesbred 1.3.4 must stay off.
        FJunit = home.MavenJavadoc("junit", "junit", "4.13.2", "javadoc-1.6-junit-4.13.2");
        home.MavenJavadoc("junit", "junit", "4.11", "javadoc-1.5-junit-4.11");
        home.MavenJavadoc("org.dalesbred", "dalesbred", "1.3.4", "javadoc-1.8-dalesbred-1.3.4");
        home.GradleJavadoc("org.dalesbred", "dalesbred", "1.3.5", "javadoc-17-dalesbred-1.3.5");
        home.MavenJavadoc("org.joml", "joml", "1.9.10", "javadoc-10-joml-1.9.12");

        FProject = FDir.file("example/");
        Write(FProject + "pom.xml",
              PomText("com.example", "example-parent", "1", "<packaging>pom</packaging><name>Example</name>"
                                                            "<properties><junit.version>4.13.2</junit.version>"
                                                            "</properties><modules><module>core</module>"
                                                            "<module>broken</module></modules>"));
        Write(FProject + "core/pom.xml",
              PomText("com.example", "core", "1",
                      "<parent><groupId>com.example</groupId><artifactId>example-parent</artifactId><version>1"
                      "</version></parent><dependencies>" +
                          Dependency("junit", "junit", "${junit.version}") +
                          Dependency("org.dalesbred", "dalesbred", "1.3.5") +
                          Dependency("org.joml", "joml", "1.9.12") + Dependency("com.missing", "nowhere", "2.0") +
                          "</dependencies>"));
        Write(FProject + "broken/pom.xml", "<project><dependencies>");
    }
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    // The shelf holds exactly the versions the build uses; the project is named in the package list
    // and the caption; a class of a dependency opens from the command line.
    void projectOpensTheShelfOfItsDependencies() {
        auto form = CreateForm(IniWithManual("/nowhere/"), {"--manual", FProject, "ComparisonFailure"});
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form),
                                  ArchiveEntryUrl(QString::fromStdString(FJunit),
                                                  QStringLiteral("org/junit/ComparisonFailure.html")),
                                  kLoadTimeout);
        QVERIFY(WaitForShelf(*form));
        VerifyShelf(*form);
        QCOMPARE(form->PackageList->itemText(0), QStringLiteral("すべてのクラス（Example）"));
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle().startsWith(QStringLiteral("Lanterra - Example(")), kLoadTimeout);
        // The broken module is named; the rest opened.
        QTRY_VERIFY_WITH_TIMEOUT(form->StatusPanel->toolTip().contains(QStringLiteral("broken/pom.xml")), kLoadTimeout);
    }

    // The start page lists the javadoc missing with the command that fetches it, as text, and the
    // dependency shown in another version.
    void startPageListsWhatIsMissing() {
        auto form = CreateForm(IniWithManual(FProject));
        form->show();
        QVERIFY(WaitForShelf(*form));
        QTRY_VERIFY_WITH_TIMEOUT(
            Script(*form, QStringLiteral("document.body ? document.body.innerText : ''"))
                .toString()
                .contains(QStringLiteral("com.missing:nowhere:2.0")),
            kLoadTimeout);
        QCOMPARE(Script(*form, QStringLiteral("document.querySelector('pre.command').textContent")).toString(),
                 QStringLiteral("mvn dependency:resolve -Dclassifier=javadoc"));
        QCOMPARE(Script(*form, QStringLiteral("Array.from(document.querySelectorAll('table')[0].rows[1].cells)"
                                              ".map(c => c.textContent).join('|')"))
                     .toString(),
                 QStringLiteral("org.joml:joml|1.9.12|1.9.10"));
        const QString text = Script(*form, QStringLiteral("document.body.innerText")).toString();
        QVERIFY(text.contains(QStringLiteral("broken/pom.xml")));
        QVERIFY(!text.contains(QStringLiteral("junit:junit"))); // present, so not listed
        QCOMPARE(form->windowTitle(), QStringLiteral("Lanterra - Example(依存ライブラリ)"));
    }

    // What a build file says is shown as text: a POM's name or coordinates cannot put markup or
    // script into the start page.
    void startPageShowsTheBuildsTextsAsText() {
        TempDir dir;
        const std::string folder = dir.file("hostile/");
        Write(folder + "pom.xml",
              PomText("com.example", "hostile", "1",
                      "<name>&lt;img src=x onerror=alert(1)&gt;Shop</name><dependencies>" +
                          Dependency("org.&lt;b&gt;", "x&lt;script&gt;alert(2)&lt;/script&gt;", "1&amp;2") +
                          Dependency("junit", "junit", "4.13.2") + "</dependencies>"));
        auto form = CreateForm(IniWithManual(folder));
        form->show();
        QTRY_VERIFY_WITH_TIMEOUT(
            Script(*form, QStringLiteral("document.body ? document.body.innerText : ''"))
                .toString()
                .contains(QStringLiteral("x<script>alert(2)</script>:1&2")),
            kLoadTimeout);
        QCOMPARE(Script(*form, QStringLiteral("document.querySelectorAll('img, script, b').length")).toInt(), 0);
        QCOMPARE(Script(*form, QStringLiteral("document.querySelector('h1').textContent")).toString(),
                 QStringLiteral("<img src=x onerror=alert(1)>Shop"));
        QTRY_COMPARE_WITH_TIMEOUT(form->PackageList->itemText(0),
                                  QStringLiteral("すべてのクラス（<img src=x onerror=alert(1)>Shop）"), kLoadTimeout);
    }

    // Chosen in the folder dialog or dropped, the project opens the same shelf; a folder that also
    // holds a Javadoc tree stays that one reference.
    void chosenInTheDialogOrDroppedAndJavadocTreesStayReferences() {
        auto form = CreateForm(IniWithManual(""));
        form->show();
        AnswerFolderDialog(QString::fromStdString(FProject));
        form->SetHelpPathClick();
        QVERIFY(WaitForShelf(*form));
        QTRY_COMPARE_WITH_TIMEOUT(form->PackageList->itemText(0), QStringLiteral("すべてのクラス（Example）"),
                                  kLoadTimeout);
        VerifyShelf(*form);

        TempDir tree;
        testsupport::CopyTree(testsupport::Fixture("javadoc-17-dalesbred-1.3.5"), tree.file("lib"));
        Write(tree.file("lib/pom.xml"), PomText("org.dalesbred", "dalesbred", "1.3.5", ""));
        AnswerFolderDialog(QString::fromStdString(tree.file("lib")));
        form->SetHelpPathClick();
        QVERIFY(!form->ShelfProgress->isVisibleTo(form.get()));
        QVERIFY(form->PackageList->count() > 1);
        QCOMPARE(form->PackageList->itemText(0), QStringLiteral("すべてのクラス"));
        QVERIFY(Headers(*form).isEmpty());
        QCOMPARE(form->windowTitle().indexOf(QStringLiteral("Example")), -1);

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(FProject))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        QVERIFY(WaitForShelf(*form));
        QTRY_COMPARE_WITH_TIMEOUT(form->PackageList->itemText(0), QStringLiteral("すべてのクラス（Example）"),
                                  kLoadTimeout);
        VerifyShelf(*form);
    }
};

int main(int argc, char** argv) {
    // Nothing of the real user's is read or written; the fake repositories live in this home.
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("GRADLE_USER_HOME");
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", home.file("cache").c_str(), 1);
    ChooseStartupMode();
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    ProjectWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ProjectWindowTest.moc"
