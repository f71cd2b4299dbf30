// A folder of many references as the manual: one shelf in the real window and browser engine, its
// references read on workers while the window answers, their pages served from their own jars.
#include "FormTestSupport.h"

#include "app/ClassListModel.h"
#include "app/LanterraApplication.h"
#include "app/PackageListModel.h"
#include "app/BookmarkMenu.h"
#include "app/ShelfLoader.h"
#include "app/StartupMode.h"
#include "app/browser/BrowserEngineSetup.h"
#include "app/browser/ReferenceScheme.h"
#include "app/index/reader/OpenReference.h"
#include "app/index/search/ClassFilter.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/shelf/ShelfCache.h"
#include "app/index/shelf/ShelfWalk.h"
#include "settings/SettingsLocation.h"
#include "testsupport/ShelfMaker.h"
#include "testsupport/ZipMaker.h"
#include "util/Lines.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>

using namespace formtest;
using testsupport::TempDir;

namespace {

const int kLoadTimeout = 30000;

QUrl JarUrl(const std::string& archive, const std::string& entry) {
    return ArchiveEntryUrl(QString::fromStdString(archive), QString::fromStdString(entry));
}

// The shelf is read once the progress display has gone and the lists hold something.
bool WaitForShelf(const TLanterraMainForm& form) {
    return QTest::qWaitFor(
        [&] { return !form.ShelfProgress->isVisibleTo(&form) && form.PackageList->count() > 0; },
        kLoadTimeout);
}

int PackageRow(const TLanterraMainForm& form, const QString& text) {
    for (int row = 0; row < form.PackageList->count(); ++row)
        if (form.PackageList->itemText(row) == text)
            return row;
    return -1;
}

// Rows of the class list whose shown name is name, with the labels they show.
QStringList LabelsOf(const TLanterraMainForm& form, const QString& name) {
    QStringList labels;
    const ClassListModel& model = *form.ClassesModel();
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row).data(Qt::DisplayRole).toString() == name)
            labels << model.index(row).data(ClassListModel::SourceLabelRole).toString();
    return labels;
}

// A shelf's lists with each part's number replaced by the part's path: the numbers follow the order
// the workers happened to finish in, the lists do not.
struct ShelfLists {
    std::vector<std::string> classes;
    std::vector<std::string> packages;
    bool operator==(const ShelfLists& other) const {
        return classes == other.classes && packages == other.packages;
    }
};

ShelfLists ListsOf(const javadoc::Shelf& shelf) {
    ShelfLists lists;
    const auto pathOf = [&](std::size_t part) { return shelf.Part(part).book.path; };
    for (const std::string& entry : *shelf.ClassEntries(true, {})) {
        const std::size_t slash = entry.find('/');
        lists.classes.push_back(pathOf(std::stoul(entry.substr(0, slash))) + " " + entry.substr(slash + 1));
    }
    for (const std::string& line : SplitLines(shelf.PackageListBytes())) {
        const javadoc::ShelfLine split = javadoc::SplitShelfLine(line);
        lists.packages.push_back(pathOf(split.part) + " " + std::string(split.label) + " " +
                                 std::string(split.package));
    }
    return lists;
}

// The shelf as the window's loader reads it, through cache (may be null); null when a class filter
// handed over with it is not the one its classes give.
std::shared_ptr<const javadoc::Shelf> LoadShelf(const std::string& folder,
                                                std::shared_ptr<javadoc::ShelfBookCache> cache) {
    ShelfLoader loader;
    std::shared_ptr<const javadoc::Shelf> shelf;
    int batches = 0;
    bool filtersMatch = true;
    QObject::connect(
        &loader, &ShelfLoader::grew,
        [&](std::shared_ptr<const javadoc::Shelf> grown, std::shared_ptr<const ClassFilter> filter) {
            // The filter that comes with each shelf is the one its classes give.
            ClassFilter own;
            own.Reset(*grown->ClassEntries(true, {}));
            for (const char* text : {"", "map", "CHM", "|i", "comparisonf"}) {
                std::vector<std::uint32_t> given, made;
                filter->FilterWithHumps(text, given);
                own.FilterWithHumps(text, made);
                filtersMatch = filtersMatch && given == made;
            }
            shelf = std::move(grown);
            ++batches;
        });
    QSignalSpy finished(&loader, &ShelfLoader::finished);
    loader.Start(folder, std::move(cache));
    if (!finished.wait(kLoadTimeout) || !filtersMatch)
        return nullptr;
    return batches > 0 ? shelf : nullptr;
}

} // namespace

class ShelfTest : public QObject {
    Q_OBJECT

    TempDir FDir;
    std::string FShelf; // a Maven repository, a Gradle cache and a folder of jars, side by side
    std::string FJunitNew;
    std::string FJunitOld;
    std::string FDalesbredNew;

private slots:
    void initTestCase() {
        FShelf = FDir.file("shelf/");
        testsupport::MakeMavenShelf(FShelf + "m2/");
        testsupport::MakeGradleShelf(FShelf + "gradle/");
        testsupport::MakeJarFolder(FShelf + "jars/");
        const std::string junit = FShelf + "gradle/caches/modules-2/files-2.1/junit/junit/";
        FJunitNew = junit + "4.13.2/9f8e7d/junit-4.13.2-javadoc.jar";
        FJunitOld = junit + "4.11/0a1b2c/junit-4.11-javadoc.jar";
        FDalesbredNew = FShelf + "m2/org/dalesbred/dalesbred/1.3.5/dalesbred-1.3.5-javadoc.jar";
    }
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    // Every reference's classes in one list, each row labelled with its reference, the newest
    // version first; the drop-down offers each reference with its packages under it; the settings
    // keep the shelf's folder.
    void listsFilledWithLabels() {
        auto form = CreateForm(IniWithManual(FShelf));
        QVERIFY(WaitForShelf(*form));
        QCOMPARE(form->PackageList->itemText(0), QStringLiteral("すべてのクラス"));
        QCOMPARE(LabelsOf(*form, QStringLiteral("Database")),
                 QStringList({QStringLiteral("dalesbred 1.3.5"), QStringLiteral("dalesbred 1.3.4")}));
        QCOMPARE(LabelsOf(*form, QStringLiteral("ComparisonFailure")),
                 QStringList({QStringLiteral("junit 4.13.2"), QStringLiteral("junit 4.11")}));
        QCOMPARE(LabelsOf(*form, QStringLiteral("CsvClient")),
                 QStringList({QStringLiteral("csveed-0.7.1-javadoc")}));
        QVERIFY(!LabelsOf(*form, QStringLiteral("Matrix4f")).isEmpty()); // joml.jar, not named like javadoc

        // Reference lines are headers, packages stand under them.
        const int header = PackageRow(*form, QStringLiteral("junit 4.13.2"));
        QVERIFY(header > 0);
        const QModelIndex headerIndex = form->PackageList->model()->index(header, 0);
        QVERIFY(headerIndex.data(PackageListModel::HeaderRole).toBool());
        QVERIFY(headerIndex.data(Qt::FontRole).value<QFont>().bold());
        const QModelIndex package = form->PackageList->model()->index(header + 1, 0);
        QVERIFY(!package.data(PackageListModel::HeaderRole).toBool());
        QVERIFY(package.data(Qt::DisplayRole).toString().trimmed().startsWith(QStringLiteral("junit")) ||
                package.data(Qt::DisplayRole).toString().trimmed().startsWith(QStringLiteral("org")));

        // The quick search runs over all of them.
        form->QuickSearch->setText(QStringLiteral("comparisonf"));
        QCOMPARE(form->ClassesModel()->rowCount(), 2);

        form->FormDestroy();
        QVERIFY(testsupport::ReadFile(IniPath()).find("Manual=" + FShelf + "\r\n") != std::string::npos);
    }

    // A reference's line in the drop-down lists its classes; Enter opens one from its jar.
    void referenceHeaderGivesItsClasses() {
        auto form = CreateForm(IniWithManual(FShelf));
        QVERIFY(WaitForShelf(*form));
        form->show();
        const int header = PackageRow(*form, QStringLiteral("junit 4.11"));
        QVERIFY(header > 0);
        form->PackageList->setCurrentIndex(header);
        form->PackageListClick();
        const std::unique_ptr<javadoc::Reference> own = javadoc::OpenReference(FJunitOld);
        QCOMPARE(form->Entries(), *own->ClassEntries(true, {}));
        QVERIFY(LabelsOf(*form, QStringLiteral("ComparisonFailure")) == QStringList({QString()}));

        form->QuickSearch->setText(QStringLiteral("ComparisonFailure"));
        QCOMPARE(form->ClassesModel()->rowCount(), 1);
        form->QuickSearch->setFocus();
        QTest::keyClick(form->QuickSearch, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), JarUrl(FJunitOld, "org/junit/ComparisonFailure.html"),
                                  kLoadTimeout);

        // A package line under a reference lists that package's classes only.
        const int package = header + 1;
        form->PackageList->setCurrentIndex(package);
        form->PackageListClick();
        const std::string name = form->PackageList->itemText(package).trimmed().toStdString();
        QCOMPARE(form->Entries(), *own->ClassEntries(false, name));
    }

    // A shelf read from the cache opens its references' jars on the workers once its lists are
    // filled: choosing a package afterwards reads nothing more from disk, so it still lists its
    // classes when the jars have since been deleted (an open archive stays readable). The next start
    // no longer finds them, and the cache forgets them.
    void keptReferencesOpenedOnTheWorkersAndForgottenOnceGone() {
        const std::string shelf = FDir.file("kept/");
        testsupport::MakeMavenShelf(shelf + "m2/");
        testsupport::MakeGradleShelf(shelf + "gradle/");
        const std::string dalesbred = shelf + "m2/org/dalesbred/dalesbred/1.3.5/dalesbred-1.3.5-javadoc.jar";
        const std::string junit = shelf + "gradle/caches/modules-2/files-2.1/junit/junit/4.11/0a1b2c/junit-4.11-javadoc.jar";
        struct Choice {
            QString header;
            std::string jar;
            std::string package;
            std::shared_ptr<const std::vector<std::string>> entries;
        };
        std::vector<Choice> choices = {{QStringLiteral("dalesbred 1.3.5"), dalesbred, {}, {}},
                                       {QStringLiteral("junit 4.11"), junit, {}, {}}};
        {
            auto first = CreateForm(IniWithManual(shelf)); // reads the jars and keeps their books
            QVERIFY(WaitForShelf(*first));
            for (Choice& choice : choices) {
                const int header = PackageRow(*first, choice.header);
                QVERIFY(header > 0);
                choice.package = first->PackageList->itemText(header + 1).trimmed().toStdString();
                choice.entries = javadoc::OpenReference(choice.jar)->ClassEntries(false, choice.package);
                QVERIFY(!choice.entries->empty());
            }
            first->FormDestroy();
        }

        auto form = CreateForm(IniWithManual(shelf));
        auto* loader = form->findChild<ShelfLoader*>();
        QVERIFY(loader);
        QSignalSpy opened(loader, &ShelfLoader::opened);
        QVERIFY(WaitForShelf(*form));
        QVERIFY(opened.count() == 1 || opened.wait(kLoadTimeout));
        std::vector<javadoc::SourceStamp> stamps;
        for (const Choice& choice : choices) {
            stamps.push_back(javadoc::StampOf(choice.jar));
            QVERIFY(std::filesystem::remove(choice.jar));
        }

        for (const Choice& choice : choices) {
            const int header = PackageRow(*form, choice.header);
            QVERIFY(header > 0);
            QCOMPARE(form->PackageList->itemText(header + 1).trimmed().toStdString(), choice.package);
            form->PackageList->setCurrentIndex(header + 1);
            form->PackageListClick();
            QCOMPARE(form->Entries(), *choice.entries);
        }
        form->FormDestroy();
        form.reset();

        const std::string cacheFile = ShelfCacheFile(CurrentSettingsEnvironment());
        const std::string older = shelf + "m2/org/dalesbred/dalesbred/1.3.4/dalesbred-1.3.4-javadoc.jar";
        QVERIFY(javadoc::OpenShelfCache(cacheFile)->FindBook(choices[0].jar, stamps[0]));
        auto next = CreateForm(IniWithManual(shelf));
        QVERIFY(WaitForShelf(*next));
        QCOMPARE(PackageRow(*next, choices[0].header), -1);
        const auto cache = javadoc::OpenShelfCache(cacheFile);
        for (std::size_t i = 0; i < choices.size(); ++i)
            QVERIFY2(!cache->FindBook(choices[i].jar, stamps[i]), choices[i].jar.c_str());
        QVERIFY(cache->FindBook(older, javadoc::StampOf(older)));
    }

    // A bookmark into a jar of the shelf leads to its page when the shelf is read again with another
    // version before it in the lists, at the next start.
    void bookmarkIntoAJarOfTheShelfAfterItIsReadAgain() {
        TempDir data;
        const auto restore = qScopeGuard([dataHome = qgetenv("XDG_DATA_HOME")] { qputenv("XDG_DATA_HOME", dataHome); });
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.path()));
        const std::string shelf = FDir.file("marked/");
        testsupport::MakeMavenShelf(shelf + "m2/");
        const std::string folder = shelf + "m2/org/dalesbred/dalesbred/";
        const std::string jar = folder + "1.3.5/dalesbred-1.3.5-javadoc.jar";
        const QUrl page = JarUrl(jar, "org/dalesbred/query/FetchDirection.html");
        const QString caption = QStringLiteral("Lanterra(FetchDirection (dalesbred 1.3.5 API))");
        {
            auto form = CreateForm(IniWithManual(shelf), {"FetchDirection"});
            form->show();
            QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), page, kLoadTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), caption, kLoadTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(form->Bookmarks()->Loaded(), kLoadTimeout);
            form->MarkPage();
            QCOMPARE(form->Bookmarks()->Items().size(), std::size_t(1));
            // Named as the lists name its reference.
            QCOMPARE(form->Bookmarks()->Items()[0].label, std::string("dalesbred 1.3.5"));
            form->FormDestroy();
        }
        std::filesystem::create_directories(folder + "1.3.6");
        std::filesystem::copy_file(jar, folder + "1.3.6/dalesbred-1.3.6-javadoc.jar");

        auto form = CreateForm(IniWithManual(shelf));
        form->show();
        QVERIFY(WaitForShelf(*form));
        QCOMPARE(LabelsOf(*form, QStringLiteral("FetchDirection")),
                 QStringList({QStringLiteral("dalesbred 1.3.6"), QStringLiteral("dalesbred 1.3.5"),
                              QStringLiteral("dalesbred 1.3.4")}));
        QTRY_VERIFY_WITH_TIMEOUT(form->Bookmarks()->Loaded(), kLoadTimeout);
        QCOMPARE(form->Bookmarks()->Items().size(), std::size_t(1));
        form->OpenBookmark(form->Bookmarks()->Items()[0]);
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), page, kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), caption, kLoadTimeout);
        form->FormDestroy();
    }

    // The loader's lists, read anew into an empty cache and then from it on the next start, are those
    // of the shelf's references read one after another without a cache and merged in one go.
    void loadedListsEqualThoseReadAnewAndFromTheCache() {
        std::vector<javadoc::ShelfPart> parts;
        std::vector<std::string> problems;
        javadoc::FindShelfReferences(
            FShelf, [&](const std::string& path) { parts.push_back(javadoc::ReadShelfPart(path, nullptr)); },
            problems);
        const ShelfLists expected =
            ListsOf(*std::make_shared<javadoc::Shelf>(FShelf)->With(std::move(parts)));
        QVERIFY(expected.classes.size() > 100);

        TempDir dir;
        const std::string file = dir.file("shelf.sqlite");
        for (const char* start : {"first start", "next start"}) {
            const auto shelf = LoadShelf(FShelf, javadoc::OpenShelfCache(file));
            QVERIFY2(shelf, start);
            QVERIFY2(ListsOf(*shelf) == expected, start);
            if (start[0] == 'n')
                for (std::size_t i = 0; i < shelf->PartCount(); ++i)
                    QVERIFY2(shelf->Part(i).kept, shelf->Part(i).book.path.c_str());
        }
    }

    // "#" finds a member in a jar of the shelf and Enter opens it there: a jar: address in the box.
    void memberInAJarOpensWithEnter() {
        auto form = CreateForm(IniWithManual(FShelf));
        QVERIFY(WaitForShelf(*form));
        form->show();
        form->QuickSearch->setFocus();
        form->QuickSearch->setText(QStringLiteral("FetchDirection#REVERSE"));
        QTRY_VERIFY_WITH_TIMEOUT(form->ClassesModel()->rowCount() > 0, kLoadTimeout);
        const QModelIndex first = form->ClassesModel()->index(0);
        QVERIFY(first.data(Qt::DisplayRole).toString().startsWith(QStringLiteral("FetchDirection#REVERSE")));
        QCOMPARE(first.data(ClassListModel::SourceLabelRole).toString(), QStringLiteral("dalesbred 1.3.5"));
        QTest::keyClick(form->QuickSearch, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ShownUrl(*form).adjusted(QUrl::RemoveFragment) ==
                                     JarUrl(FDalesbredNew, "org/dalesbred/query/FetchDirection.html"),
                                 kLoadTimeout);
        QCOMPARE(ShownUrl(*form).fragment(), QStringLiteral("REVERSE"));
        // The page itself, served from the jar (not the engine's page for an address it could not load).
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(FetchDirection (dalesbred 1.3.5 API))"),
                                  kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            form->URLCombo->currentText().startsWith(QStringLiteral("jar:file://") +
                                                     QString::fromStdString(FDalesbredNew) + "!/"),
            kLoadTimeout);
        // The copied name is the class's own, without the shelf's numbering.
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(0));
        QVERIFY(form->SelectedQualifiedName().startsWith(QStringLiteral("org.dalesbred.query.FetchDirection#REVERSE")));
    }

    // The class named on the command line opens from the newest reference that has it, once the
    // shelf is read; double click works as Enter.
    void commandLineClassAcrossTheShelf() {
        auto form = CreateForm(IniWithManual(FShelf), {"comparisonfailure"});
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), JarUrl(FJunitNew, "org/junit/ComparisonFailure.html"),
                                  kLoadTimeout);

        form->QuickSearch->setText(QStringLiteral("CsvClient"));
        QVERIFY(form->ClassesModel()->rowCount() >= 1);
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(0));
        form->ClassesListDblClick();
        QTRY_VERIFY_WITH_TIMEOUT(
            ShownUrl(*form).toString().contains(QStringLiteral("csveed-0.7.1-javadoc.jar!/")), kLoadTimeout);
    }

    // A big shelf shows its progress while the user types; the list then holds what was typed for.
    void progressShownWhileTyping() {
        TempDir big;
        // Forty references: one jar copied under forty names, and the fixtures' own.
        testsupport::MakeJarFolder(big.file("jars/"));
        for (int i = 0; i < 40; ++i)
            std::filesystem::copy_file(big.file("jars/csveed-0.7.1-javadoc.jar"),
                                       big.file("jars/copy" + std::to_string(i) + "-javadoc.jar"));
        auto form = CreateForm(IniWithManual(big.path()));
        form->show();
        QVERIFY(form->ShelfProgress->isVisible());
        QVERIFY(form->ShelfProgress->text().startsWith(QStringLiteral("読み込み中")));
        // Typed while the references are read: nothing is lost and nothing waits.
        QTest::keyClicks(form->QuickSearch, QStringLiteral("CsvCl"));
        QCOMPARE(form->QuickSearch->text(), QStringLiteral("CsvCl"));
        QStringList seen;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (form->ShelfProgress->isVisible() && !seen.contains(form->ShelfProgress->text()))
                    seen << form->ShelfProgress->text();
                return !form->ShelfProgress->isVisible();
            },
            kLoadTimeout));
        QVERIFY2(!seen.isEmpty(), "no progress was shown");
        QCOMPARE(form->QuickSearch->text(), QStringLiteral("CsvCl"));
        QCOMPARE(LabelsOf(*form, QStringLiteral("CsvClient")).size(), 41);
        const QRegularExpression progress(QStringLiteral("^読み込み中 \\d+ / \\d+$"));
        for (const QString& text : seen)
            QVERIFY2(progress.match(text).hasMatch(), qPrintable(text));
    }

    // What cannot be read (a broken archive, a link loop) is skipped and reported once in the
    // status bar; the rest of the shelf is there.
    void brokenArchiveAndLoopReported() {
        TempDir dir;
        testsupport::MakeJarFolder(dir.path());
        testsupport::AddBrokenArchiveAndLoop(dir.path());
        MessageBoxCatcher boxes;
        auto form = CreateForm(IniWithManual(dir.path()));
        QVERIFY(WaitForShelf(*form));
        QTRY_VERIFY_WITH_TIMEOUT(form->StatusPanel->text().startsWith(QStringLiteral("2 件")), kLoadTimeout);
        QVERIFY(
            form->StatusPanel->toolTip().contains(QString::fromStdString(dir.file("broken-javadoc.jar"))));
        QVERIFY(form->StatusPanel->toolTip().contains(QString::fromStdString(dir.file("loop/"))));
        QCOMPARE(LabelsOf(*form, QStringLiteral("CsvClient")).size(), 1);
        QVERIFY(boxes.texts.isEmpty());
    }

    // Entries left out of a shelf's archive (an unsafe name) are counted and named, as for a manual
    // archive; the archive's classes are there.
    void leftOutEntriesOfAnArchiveReported() {
        TempDir dir;
        testsupport::MakeJarFolder(dir.file("shelf/"));
        testsupport::MakeZip(dir.file("shelf/odd-javadoc.jar"),
                             {{"element-list", "p\n"},
                              {"allclasses-index.html",
                               "<button id=\"all-classes-table-tab1\">Interfaces</button><div class=\"col-first "
                               "all-classes-table-tab1\"><a href=\"p/OddOne.html\" title=\"x\">OddOne</a></div>"},
                              {"p/OddOne.html", "<title>OddOne</title>"},
                              {"../escape.html", "x"}});
        MessageBoxCatcher boxes;
        auto form = CreateForm(IniWithManual(dir.file("shelf/")));
        QVERIFY(WaitForShelf(*form));
        QTRY_VERIFY_WITH_TIMEOUT(form->StatusPanel->toolTip().contains(QStringLiteral("odd-javadoc.jar: 1 件")),
                                 kLoadTimeout);
        QCOMPARE(LabelsOf(*form, QStringLiteral("OddOne")).size(), 1);
        QVERIFY(boxes.texts.isEmpty());
    }

    // A folder that is itself a reference opens as that one reference: no shelf, no labels.
    void referenceFolderStaysOneReference() {
        auto form = CreateForm(IniWithManual(testsupport::Fixture("javadoc-17-dalesbred-1.3.5") + "/"));
        QVERIFY(!form->ShelfProgress->isVisibleTo(form.get()));
        QVERIFY(form->PackageList->count() > 1);
        QVERIFY(!form->PackageList->model()->index(1, 0).data(PackageListModel::HeaderRole).toBool());
        QCOMPARE(LabelsOf(*form, QStringLiteral("Database")), QStringList({QString()}));
    }
};

int main(int argc, char** argv) {
    // Nothing of the real user's is read or written.
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", home.file("cache").c_str(), 1);
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    ShelfTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ShelfTest.moc"
