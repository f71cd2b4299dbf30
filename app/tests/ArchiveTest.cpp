// A -javadoc.jar or a documentation zip as the manual, in the real window and browser engine: read in
// place, its pages served from the archive and shown by jar: addresses.
#include "FormTestSupport.h"

#include "app/ClassListModel.h"
#include "app/LanterraApplication.h"
#include "app/ReferenceRegistry.h"
#include "app/StartupMode.h"
#include "app/browser/BrowserEngineSetup.h"
#include "app/browser/ReferenceScheme.h"
#include "app/index/shelf/ShelfCache.h"
#include "app/index/shelf/ShelfWalk.h"
#include "settings/SettingsLocation.h"
#include "testsupport/ZipMaker.h"

#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <filesystem>

using namespace formtest;
using testsupport::TempDir;

namespace {

const int kLoadTimeout = 20000;
const std::string kModules = std::string(LANTERRA_FIXTURES) + "/javadoc-21-csveed-0.8.3-modules";
const std::string kRowReport = "com.github.hazendaz.parent/org/csveed/report/RowReport.html";

QUrl JarUrl(const std::string& archive, const std::string& entry) {
    return ArchiveEntryUrl(QString::fromStdString(archive), QString::fromStdString(entry));
}

// The lists are filled once the archive has been read on its worker.
bool WaitForLists(const TLanterraMainForm& form) {
    return QTest::qWaitFor([&] { return form.PackageList->count() > 0; }, kLoadTimeout);
}

} // namespace

class ArchiveTest : public QObject {
    Q_OBJECT

    TempDir FDir;
    std::string FJar; // the module tree as a -javadoc.jar, with "+" and a blank in its name

private slots:
    void initTestCase() {
        FJar = FDir.file("csveed 0.8.3+b1-javadoc.jar");
        testsupport::ZipFolder(FJar, kModules + "/api");
    }
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    // From the settings file: the lists of the folder, Enter opens the page from the archive, and
    // the address box and history show its jar: address; the settings keep the archive.
    void archiveFromTheSettingsFile() {
        auto form = CreateForm(IniWithManual(FJar));
        QVERIFY(WaitForLists(*form));
        auto folder = CreateForm(IniWithManual(kModules + "/"));
        QCOMPARE(form->PackageList->count(), folder->PackageList->count());
        QCOMPARE(form->Entries(), folder->Entries());

        form->show();
        form->QuickSearch->setText(QStringLiteral("rowrep"));
        QCOMPARE(form->ClassesModel()->rowCount(), 1);
        form->ClassesList->setFocus();
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(0));
        QTest::keyClick(form->ClassesList, Qt::Key_Return);
        const QUrl page = JarUrl(FJar, kRowReport);
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), page, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle().contains(QStringLiteral("RowReport")), kLoadTimeout);
        const QString shown = QStringLiteral("jar:file://") + QString::fromStdString(FJar) + "!/" +
                              QString::fromStdString(kRowReport);
        QCOMPARE(form->URLCombo->currentText(), shown);
        QTRY_VERIFY_WITH_TIMEOUT(form->URLCombo->findText(shown) >= 0, kLoadTimeout);

        form->FormDestroy();
        QVERIFY(testsupport::ReadFile(IniPath()).find("Manual=" + FJar + "\r\n") != std::string::npos);
    }

    // On the next start the lists come from the shelves' cache before the archive is open: nothing
    // that reads the archive runs until it is. A package chosen meanwhile lists its classes once it
    // is open, and the top page follows then; an archive that turns out unreadable as it opens takes
    // the lists shown with it and is reported as one that could not be read at all.
    void listsFromTheCacheShowBeforeTheArchiveOpens() {
        const std::string jar = FDir.file("cached-javadoc.jar");
        std::filesystem::copy_file(FJar, jar, std::filesystem::copy_options::overwrite_existing);
        const std::string cacheFile = ShelfCacheFile(CurrentSettingsEnvironment());
        std::vector<std::string> all;
        std::vector<std::string> package;
        {
            auto first = CreateForm(IniWithManual(jar));
            QVERIFY(WaitForLists(*first));
            all = first->Entries();
            first->PackageList->setCurrentIndex(1);
            first->PackageListClick();
            package = first->Entries();
            QVERIFY(!package.empty() && package != all);
            // Kept on a worker once the lists show.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return javadoc::OpenShelfCache(cacheFile)
                        ->FindBook(jar, javadoc::StampOf(jar))
                        .has_value();
                },
                kLoadTimeout));
            first->FormDestroy();
        }

        struct Seen {
            bool listed = false;
            bool loading = false;
            std::vector<std::string> entries;
            std::vector<std::string> afterClick;
            QUrl shown;
        };
        {
            auto form = CreateForm(IniWithManual(jar));
            auto* references = form->findChild<ReferenceRegistry*>();
            QVERIFY(references);
            Seen seen;
            connect(references, &ReferenceRegistry::archiveListed, form.get(), [&] {
                seen.listed = true;
                seen.loading = references->ArchiveLoading();
                seen.entries = form->Entries();
                form->PackageList->setCurrentIndex(1);
                form->PackageListClick();
                seen.afterClick = form->Entries();
                seen.shown = ShownUrl(*form);
            });
            form->show();
            QTRY_VERIFY_WITH_TIMEOUT(!references->ArchiveLoading(), kLoadTimeout);
            QVERIFY(seen.listed);
            QVERIFY(seen.loading);
            QCOMPARE(seen.entries, all);
            QVERIFY(seen.afterClick.empty());
            QVERIFY(seen.shown.isEmpty());
            QCOMPARE(form->Entries(), package);
            QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), JarUrl(jar, "index.html"), kLoadTimeout);
        }

        {
            // The same size and time, other bytes: the cache still takes it for the archive kept.
            const auto stamp = javadoc::StampOf(jar);
            const auto time = std::filesystem::last_write_time(jar);
            MessageBoxCatcher boxes;
            auto form = CreateForm(IniWithManual(jar));
            auto* references = form->findChild<ReferenceRegistry*>();
            QVERIFY(references);
            bool listed = false;
            connect(references, &ReferenceRegistry::archiveListed, form.get(), [&] {
                listed = true;
                testsupport::WriteFile(jar, std::string(std::size_t(stamp.size), 'z'));
                std::filesystem::last_write_time(jar, time);
            });
            QTRY_VERIFY_WITH_TIMEOUT(!references->ArchiveLoading(), kLoadTimeout);
            QVERIFY(listed);
            QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, kLoadTimeout);
            QVERIFY2(boxes.texts[0].contains(QString::fromStdString(jar)), qPrintable(boxes.texts[0]));
            QCOMPARE(form->PackageList->count(), 0);
            QVERIFY(form->Entries().empty());
        }
    }

    // A jar: address typed into the address box opens the page from the archive.
    void typedJarAddressOpens() {
        auto form = CreateForm(IniWithManual(kModules + "/"));
        form->show();
        const QString typed = QStringLiteral("jar:file://") + QString::fromStdString(FJar) + "!/" +
                              QString::fromStdString(kRowReport);
        form->URLCombo->setEditText(typed);
        form->URLComboClick();
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle().contains(QStringLiteral("RowReport")), kLoadTimeout);
        QCOMPARE(ShownUrl(*form), JarUrl(FJar, kRowReport));
    }

    // A missing entry: the engine's error page is titled by its address, which the caption names
    // as the address box does.
    void missingEntryCaptionNamesItsJarAddress() {
        auto form = CreateForm(IniWithManual(FJar));
        form->show();
        QVERIFY(WaitForLists(*form));
        form->OpenPage("missing.html");
        const QUrl missing = JarUrl(FJar, "missing.html");
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), missing, kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), "Lanterra(" + form->URLCombo->currentText() + ")",
                                  kLoadTimeout);
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("Lanterra(jar:file://")));
    }

    // --manual PATH with a class: the archive and the class open; a lone "--manual" is a class name
    // as any single argument is.
    void manualFromTheCommandLine() {
        auto form = CreateForm(IniWithManual(kModules + "/"), {"--manual", FJar, "rowreport"});
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), JarUrl(FJar, kRowReport), kLoadTimeout);

        auto lone = CreateForm(IniWithManual(kModules + "/"), {"--manual"});
        QCOMPARE(lone->ManualPath(), kModules + "/");
    }

    // A file typed into the address box while an archive is shown is a file, not an archive entry:
    // it shows, and nothing reports it as a broken archive.
    void typedFileAddressIsNotTakenForAnArchive() {
        auto form = CreateForm(IniWithManual(FJar));
        QVERIFY(ShowActive(form.get()));
        QVERIFY(WaitForLists(*form));
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle() != QStringLiteral("Lanterra"), kLoadTimeout);
        const QString typed = QStringLiteral("file:///etc/passwd");
        form->URLCombo->setEditText(typed);
        form->URLComboClick();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form).toString(), typed, kLoadTimeout);
        QTest::qWait(1000); // a late report would show by now
        QVERIFY2(!form->StatusPanel->text().contains(QStringLiteral("zip"), Qt::CaseInsensitive),
                 qPrintable(form->StatusPanel->text()));
        QVERIFY2(!form->StatusPanel->text().contains(QStringLiteral("Cannot open")),
                 qPrintable(form->StatusPanel->text()));
    }

    // Typing while the archive is read keeps the command-line class: it opens once the lists fill,
    // whether the narrowed list shows it or not.
    void classArgumentOpensWhenTheUserTypedMeanwhile_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("list still shows it") << QStringLiteral("Row");
        QTest::newRow("list no longer shows it") << QStringLiteral("zzz");
    }

    void classArgumentOpensWhenTheUserTypedMeanwhile() {
        QFETCH(QString, typed);
        auto form = CreateForm(IniWithManual(FJar), {"rowreport"});
        form->show();
        form->QuickSearch->setText(typed); // before the archive's lists have come
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), JarUrl(FJar, kRowReport), kLoadTimeout);
        QCOMPARE(form->QuickSearch->text(), typed);
    }

    // A JDK-style documentation zip: the root is docs/api/, whose index.html is the top page.
    void documentationZipShowsItsRootTopPage() {
        const std::string zip = FDir.file("jdk-docs.zip");
        testsupport::ZipFolder(zip, kModules, "docs/");
        auto form = CreateForm(IniWithManual(zip));
        form->show();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), JarUrl(zip, "docs/api/index.html"), kLoadTimeout);
        QVERIFY(WaitForLists(*form));
        QCOMPARE(form->PackageList->count(), 12);
    }

    // A page opened while the archive is still read at start stays: the start's top page does not
    // follow it once the lists are filled.
    void pageOpenedWhileReadingStays() {
        const std::string zip = FDir.file("with-top.zip");
        testsupport::ZipFolder(zip, kModules, "");
        auto form = CreateForm(IniWithManual(zip));
        form->show();
        form->OpenPage("api/" + kRowReport); // before the event loop has handed over the lists
        QVERIFY(WaitForLists(*form));
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), JarUrl(zip, "api/" + kRowReport), kLoadTimeout);
        QTest::qWait(500);
        QCOMPARE(ShownUrl(*form), JarUrl(zip, "api/" + kRowReport));
    }

    // A file dropped on the window, and a file chosen in the folder dialog, open as the manual.
    void droppedAndChosenArchivesOpen() {
        auto form = CreateForm(IniWithManual(""));
        form->show();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(FJar))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        QCOMPARE(form->ManualPath(), FJar);
        QVERIFY(WaitForLists(*form));

        // Something that is neither a folder nor an archive is not taken.
        const std::string text = FDir.file("notes.txt");
        testsupport::WriteFile(text, "notes");
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(text))});
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &refused);
        QVERIFY(!refused.isAccepted());

        auto chooser = CreateForm(IniWithManual(""));
        chooser->show();
        QTimer::singleShot(0, chooser.get(), [this] {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            dialog->setDirectory(QString::fromStdString(FDir.path()));
            dialog->selectFile(QString::fromStdString(FJar));
            static_cast<QDialog*>(dialog)->accept(); // as the Choose button does
        });
        chooser->SetHelpPathClick();
        QCOMPARE(chooser->ManualPath(), FJar);
        QVERIFY(WaitForLists(*chooser));
    }

    // A page whose data does not match its checksum (found at its end: what was read is shown) and a
    // zip bomb (refused: the error page): the status bar names the entry and the reason. An archive
    // that is no zip is reported with its path.
    void brokenEntriesAndArchivesAreReported() {
        const std::string jar = FDir.file("broken-javadoc.jar");
        const std::string page =
            "<html><head><title>Fine</title></head><body>" + std::string(20000, 'x') + "</body></html>";
        testsupport::MakeZip(
            jar, {{"element-list", "p\n"},
                  {"index.html", page},
                  {"bad.html",
                   "<html><head><title>Bad</title></head><body>" + std::string(20000, 'x') + "</body></html>",
                   0, true},
                  {"bomb.html", {}, std::uint64_t(400) << 20}});
        testsupport::SetZipField(jar, "bad.html", testsupport::ZipField::kCrc, 0x12345678);
        auto form = CreateForm(IniWithManual(jar));
        form->show();
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle().contains(QStringLiteral("Fine")), kLoadTimeout);
        for (const char* entry : {"bad.html", "bomb.html"}) {
            form->StatusPanel->clear();
            form->OpenPage(entry);
            QTRY_VERIFY2_WITH_TIMEOUT(
                form->StatusPanel->text().contains(QString::fromStdString(jar) + "!/" + entry),
                qPrintable(entry + (": " + form->StatusPanel->text())), kLoadTimeout);
            QVERIFY2(form->StatusPanel->text().contains(QLatin1String(entry[1] == 'a' ? "CRC" : "bomb"),
                                                        Qt::CaseInsensitive),
                     qPrintable(form->StatusPanel->text()));
        }
        // The browser goes on showing the archive's good pages.
        form->OpenPage("index.html");
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle().contains(QStringLiteral("Fine")), kLoadTimeout);

        const std::string notZip = FDir.file("not-a-zip-javadoc.jar");
        testsupport::WriteFile(notZip, std::string(4096, 'z'));
        MessageBoxCatcher boxes;
        auto broken = CreateForm(IniWithManual(notZip));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, kLoadTimeout);
        QVERIFY2(boxes.texts[0].contains(QString::fromStdString(notZip)), qPrintable(boxes.texts[0]));
        QCOMPARE(broken->PackageList->count(), 0);
        // The window says it too, path and reason: in the status bar and on the start page.
        const QString reason = QStringLiteral("Not a zip archive");
        QVERIFY2(broken->StatusPanel->text().contains(QString::fromStdString(notZip)) &&
                     broken->StatusPanel->text().contains(reason),
                 qPrintable(broken->StatusPanel->text()));
        broken->show();
        QTRY_VERIFY2_WITH_TIMEOUT(
            Script(*broken, QStringLiteral("(document.querySelector('.notice') || {}).textContent || ''"))
                .toString()
                .contains(reason),
            "the start page does not give the reason", kLoadTimeout);

        // An archive whose index pages hold no class at all opens with a line that says so.
        const std::string empty = FDir.file("no-classes-javadoc.jar");
        testsupport::MakeZip(empty, {{"element-list", "p\n"},
                                     {"allclasses-index.html", "<html><body>nothing</body></html>"},
                                     {"index.html", page}});
        auto noClasses = CreateForm(IniWithManual(empty));
        noClasses->show();
        QTRY_VERIFY2_WITH_TIMEOUT(noClasses->StatusPanel->text().contains(QString::fromStdString(empty)),
                                  qPrintable(noClasses->StatusPanel->text()), kLoadTimeout);
    }

    // Member search reads the archive's member index.
    void membersOfAnArchive() {
        auto form = CreateForm(IniWithManual(FJar));
        QVERIFY(WaitForLists(*form));
        form->QuickSearch->setText(QStringLiteral("#|k"));
        QTRY_VERIFY_WITH_TIMEOUT(form->ClassesModel()->rowCount() > 0, kLoadTimeout);
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    ArchiveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ArchiveTest.moc"
