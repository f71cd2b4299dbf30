// Versions of one library side by side in the real window and browser engine: a Maven shelf with
// dalesbred 1.3.4 (javadoc 8) and 1.3.5 (17), csveed 0.7.1 (11) and 0.8.3 (21, module folders).
#include "FormTestSupport.h"

#include "app/ClassListModel.h"
#include "app/LanterraApplication.h"
#include "app/StartupMode.h"
#include "app/VersionSwitch.h"
#include "app/browser/BrowserEngineSetup.h"
#include "app/browser/ReferenceScheme.h"
#include "app/index/shelf/ShelfWalk.h"
#include "app/index/versions/VersionChanges.h"
#include "testsupport/ShelfMaker.h"
#include "testsupport/ZipMaker.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace formtest;
using testsupport::TempDir;

namespace {

// An upper bound only: the waits return as soon as their condition holds.
const int kLoadTimeout = 30000;

// Both conditions are needed: hidden progress alone does not show that the lists were filled.
// Returns false when the time runs out.
bool WaitForShelf(const TLanterraMainForm& form) {
    return QTest::qWaitFor(
        [&] { return !form.ShelfProgress->isVisibleTo(&form) && form.PackageList->count() > 0; },
        kLoadTimeout);
}

// Builds the address a page in a jar is expected to have. The anchor is given as it stands in an
// address, so "%3Cinit%3E()" keeps its escapes instead of having its percent signs escaped again.
// With no anchor the fragment is left unset, because QUrl holds an address with an empty fragment
// to be different from one with none.
QUrl JarUrl(const std::string& archive, const std::string& entry, const QString& anchor = {}) {
    QUrl url = ArchiveEntryUrl(QString::fromStdString(archive), QString::fromStdString(entry));
    if (!anchor.isEmpty())
        url.setFragment(anchor, QUrl::TolerantMode);
    return url;
}

// The shelf's page path of a class as the all-classes list holds it ("3/org/x/Y.html"), for the
// row whose label is label.
std::string ShelfPath(const TLanterraMainForm& form, const QString& name, const QString& label) {
    // The label is needed beside the name, since a class found in both versions has a row for
    // each.
    const ClassListModel& model = *form.ClassesModel();
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row).data(Qt::DisplayRole).toString() == name &&
            model.index(row).data(ClassListModel::SourceLabelRole).toString() == label) {
            // The path ends at the first '|'; an entry without one is returned whole, as find then
            // gives npos.
            const std::string& entry = model.Entry(row);
            return entry.substr(0, entry.find('|'));
        }
    // Empty means that no row matched, which callers check before opening the page where the row
    // is essential to the test.
    return {};
}

// Sends Alt+PageDown (older) or Alt+PageUp (newer) to the page, as the reader presses it there.
void StepVersion(TLanterraMainForm& form, bool older) {
    // The key is sent to the page's widget and not to the window, and nothing is waited for here:
    // callers wait for the address or the status text to change.
    QTest::keyClick(PageWidget(form), older ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::AltModifier);
}

// The page's element the address's anchor names exists: the engine is at the member.
bool AnchorOnPage(const TLanterraMainForm& form) {
    // javadoc 8 names its places, later ones give them ids.
    return Script(form,
                  QStringLiteral("(() => { const place = decodeURIComponent(location.hash.slice(1));"
                                 " return place.length > 0 && (document.getElementById(place) !== null ||"
                                 " document.getElementsByName(place).length > 0); })()"))
        .toBool();
}

} // namespace

// The shelf of jars is made once and shared by the tests, which only read it; each test opens a
// window of its own on it. A test that needs other versions makes its own shelf, because the
// counts checked here rest on two versions of each library.
class VersionsTest : public QObject {
    Q_OBJECT

    TempDir FDir;
    // Ends with a slash, so the jars' paths are made by appending to it.
    std::string FShelf;
    // The jars of each library's two versions, set once in initTestCase and used to build the
    // expected addresses.
    std::string FDalesbredOld, FDalesbredNew, FCsveedOld, FCsveedNew;

    // Returns null when the shelf is not filled in time or the window does not become active.
    // QVERIFY cannot be used here, since on failure it returns without a value, so each caller
    // verifies the pointer itself.
    std::unique_ptr<TLanterraMainForm> OpenShelf() {
        auto form = CreateForm(IniWithManual(FShelf));
        if (!WaitForShelf(*form) || !ShowActive(form.get()))
            return nullptr;
        return form;
    }

private slots:
    // Qt Test runs this once, before the first test. The paths follow Maven's layout of group,
    // artifact and version folders, and must name the jars that MakeVersionShelf puts there.
    void initTestCase() {
        FShelf = FDir.file("m2/");
        testsupport::MakeVersionShelf(FShelf);
        FDalesbredOld = FShelf + "org/dalesbred/dalesbred/1.3.4/dalesbred-1.3.4-javadoc.jar";
        FDalesbredNew = FShelf + "org/dalesbred/dalesbred/1.3.5/dalesbred-1.3.5-javadoc.jar";
        FCsveedOld = FShelf + "org/csveed/csveed/0.7.1/csveed-0.7.1-javadoc.jar";
        FCsveedNew = FShelf + "org/csveed/csveed/0.8.3/csveed-0.8.3-javadoc.jar";
    }
    // Qt Test calls init before and cleanup after each test function, and cleanup also runs when a
    // failed check has ended the test early.
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    // A class page and a member's place go to the other version and back, by the keys and by the
    // drop-down; anchors are rewritten between javadoc 8 and 17, module folders between 11 and 21.
    void classAndMemberSwitchBetweenVersionsAndBack() {
        auto form = OpenShelf();
        QVERIFY(form);
        QComboBox* versions = form->Versions()->Versions();
        QVERIFY(versions->isHidden()); // the start page belongs to no version

        // One place as both versions have it. Entries are paths inside the jars; anchors are
        // written as the address shows them, and an empty one stands for the class page itself.
        struct Case {
            const char* name;
            const char* newLabel;
            std::string newArchive, oldArchive;
            const char* newEntry;
            const char* oldEntry;
            QString newAnchor, oldAnchor;
        };
        // The anchors show the rewriting. A method is valueOf(java.lang.String) in javadoc 17 and
        // valueOf-java.lang.String- in 8. A constructor is <init>(), escaped, in 17, but carries
        // the class name in 8, as EmptyResultException--. In csveed the anchors are equal and only
        // the entry differs, by the leading module folder.
        const Case cases[] = {
            {"FetchDirection",
             "dalesbred 1.3.5",
             FDalesbredNew,
             FDalesbredOld,
             "org/dalesbred/query/FetchDirection.html",
             "org/dalesbred/query/FetchDirection.html",
             {},
             {}},
            {"FetchDirection", "dalesbred 1.3.5", FDalesbredNew, FDalesbredOld,
             "org/dalesbred/query/FetchDirection.html", "org/dalesbred/query/FetchDirection.html",
             QStringLiteral("valueOf(java.lang.String)"), QStringLiteral("valueOf-java.lang.String-")},
            {"EmptyResultException", "dalesbred 1.3.5", FDalesbredNew, FDalesbredOld,
             "org/dalesbred/result/EmptyResultException.html",
             "org/dalesbred/result/EmptyResultException.html", QStringLiteral("%3Cinit%3E()"),
             QStringLiteral("EmptyResultException--")},
            {"CsvException",
             "csveed 0.8.3",
             FCsveedNew,
             FCsveedOld,
             "com.github.hazendaz.parent/org/csveed/report/CsvException.html",
             "org/csveed/report/CsvException.html",
             {},
             {}},
            {"EncounteredSymbol", "csveed 0.8.3", FCsveedNew, FCsveedOld,
             "com.github.hazendaz.parent/org/csveed/token/EncounteredSymbol.html",
             "org/csveed/token/EncounteredSymbol.html", QStringLiteral("isCheckForSimilarEscapeAndQuote()"),
             QStringLiteral("isCheckForSimilarEscapeAndQuote()")},
        };
        for (const Case& c : cases) {
            // From the second round on, the window still shows the older page of the case before;
            // the label picks the row of the newer version.
            const std::string path =
                ShelfPath(*form, QString::fromLatin1(c.name), QString::fromLatin1(c.newLabel));
            QVERIFY2(!path.empty(), c.name);
            form->OpenPage(path, c.newAnchor.toStdString());
            const QUrl newer = JarUrl(c.newArchive, c.newEntry, c.newAnchor);
            const QUrl older = JarUrl(c.oldArchive, c.oldEntry, c.oldAnchor);
            // The address is awaited first, so that the checks of the drop-down below are about
            // this page and not the one before.
            QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), newer, kLoadTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(versions->isVisible(), kLoadTimeout);
            QCOMPARE(versions->count(), 2);
            // Versions are listed newest first, so index 0 is the newer one and index 1 the older.
            QCOMPARE(versions->currentIndex(), 0); // the newest is shown

            StepVersion(*form, true);
            QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), older, kLoadTimeout);
            // The drop-down has to follow a switch made by the keys, not only cause switches
            // itself.
            QTRY_COMPARE_WITH_TIMEOUT(versions->currentIndex(), 1, kLoadTimeout);
            // Without an anchor there is nothing to look for: AnchorOnPage answers false when the
            // address has no fragment.
            if (!c.oldAnchor.isEmpty())
                QTRY_VERIFY2_WITH_TIMEOUT(AnchorOnPage(*form), c.name, kLoadTimeout);
            StepVersion(*form, true); // nothing older: the page stays
            // The status text is awaited before the address is compared. Right after the key press
            // the address would still be the old one in any case, and the comparison would prove
            // nothing.
            QTRY_VERIFY_WITH_TIMEOUT(
                form->StatusPanel->text().contains(QStringLiteral("古いバージョンはありません")),
                kLoadTimeout);
            QCOMPARE(ShownUrl(*form), older);

            StepVersion(*form, false);
            QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), newer, kLoadTimeout);
            // The right address alone would not show that the rewritten anchor names a place that
            // exists on this page.
            if (!c.newAnchor.isEmpty())
                QTRY_VERIFY2_WITH_TIMEOUT(AnchorOnPage(*form), c.name, kLoadTimeout);

            // The drop-down, by keys as a reader uses it.
            versions->setFocus();
            // Down moves from index 0, the newer version, to index 1, the older.
            QTest::keyClick(versions, Qt::Key_Down);
            QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), older, kLoadTimeout);
        }
    }

    // A class that only the newer version has falls back to the older one's top page; a member it
    // lacks, to the class's page; the status text names what is missing.
    void missingClassOrMemberFallsBackWithStatusText() {
        auto form = OpenShelf();
        QVERIFY(form);
        // This class is in csveed 0.8.3 alone, so stepping back finds no page for it in 0.7.1.
        const std::string placeholder =
            ShelfPath(*form, QStringLiteral("Placeholder"), QStringLiteral("csveed 0.8.3"));
        QVERIFY(!placeholder.empty());
        form->OpenPage(placeholder);
        QTRY_VERIFY_WITH_TIMEOUT(form->Versions()->Versions()->isVisible(), kLoadTimeout);
        StepVersion(*form, true);
        // The address must be the older jar's top page, with no fragment left over.
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), JarUrl(FCsveedOld, "index.html"), kLoadTimeout);
        // Checked without waiting: the text must be there by the time the fallback page is shown.
        QVERIFY2(form->StatusPanel->text().contains(QStringLiteral("Placeholder")) &&
                     form->StatusPanel->text().contains(QStringLiteral("ありません")),
                 qPrintable(form->StatusPanel->text()));

        // The window now shows the older version's top page, but the list still holds the classes
        // of both versions, so the newer row can be looked up again.
        const std::string symbol =
            ShelfPath(*form, QStringLiteral("EncounteredSymbol"), QStringLiteral("csveed 0.8.3"));
        form->OpenPage(symbol, "BOM_SYMBOL");
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form),
                                  JarUrl(FCsveedNew,
                                         "com.github.hazendaz.parent/org/csveed/token/EncounteredSymbol.html",
                                         QStringLiteral("BOM_SYMBOL")),
                                  kLoadTimeout);
        StepVersion(*form, true);
        // The expected address has no fragment: the class page is there in 0.7.1, the member is
        // not.
        QTRY_COMPARE_WITH_TIMEOUT(
            ShownUrl(*form), JarUrl(FCsveedOld, "org/csveed/token/EncounteredSymbol.html"), kLoadTimeout);
        QVERIFY2(form->StatusPanel->text().contains(QStringLiteral("BOM_SYMBOL")),
                 qPrintable(form->StatusPanel->text()));
    }

    // The change page lists what changed from 0.7.1 to 0.8.3 as the comparison of the two gives it,
    // grouped by package; a link opens the page in the version that has it.
    void changePageListsTheChangesAndLinksToThem() {
        auto form = OpenShelf();
        QVERIFY(form);
        // The class is in both versions, so its page belongs to a version that has an older one to
        // be compared with.
        form->OpenPage(ShelfPath(*form, QStringLiteral("CsvException"), QStringLiteral("csveed 0.8.3")));
        QToolButton* changes = form->Versions()->ChangesButton();
        QTRY_VERIFY_WITH_TIMEOUT(changes->isVisible() && changes->isEnabled(), kLoadTimeout);
        QTest::mouseClick(changes, Qt::LeftButton);
        // Only the start of the file name is checked, so the test does not depend on how the rest
        // is formed.
        QTRY_VERIFY_WITH_TIMEOUT(ShownUrl(*form).fileName().startsWith(QStringLiteral("changes-")),
                                 kLoadTimeout);
        // The address can change before the document is complete, and the query below would then
        // see only part of the list.
        QTRY_VERIFY_WITH_TIMEOUT(Script(*form, QStringLiteral("document.readyState")).toString() ==
                                     QStringLiteral("complete"),
                                 kLoadTimeout);

        // The page's sections, as "heading|package|item" lines.
        const QStringList shown =
            Script(*form, QStringLiteral(R"(Array.from(document.querySelectorAll('li a')).map(a => {
                  let h3 = a.closest('ul').previousElementSibling, h2 = h3;
                  while (h2 && h2.tagName !== 'H2') h2 = h2.previousElementSibling;
                  return h3.textContent + '|' + h2.textContent + '|' + a.textContent; }))"))
                .toStringList();

        // What the comparison of the two versions gives, read here from the jars anew.
        std::vector<javadoc::ShelfPart> parts;
        // The older jar goes in first, so part 0 is the older version and part 1 the newer, as the
        // calls below count on.
        parts.push_back(javadoc::ReadShelfPart(FCsveedOld, nullptr));
        parts.push_back(javadoc::ReadShelfPart(FCsveedNew, nullptr));
        const auto shelf = std::make_shared<javadoc::Shelf>(FShelf)->With(std::move(parts));
        // ChangesBetween takes the member tables and the deprecated lists by pointer, so they are
        // kept in variables that outlast the call.
        const javadoc::MemberTable olderMembers = shelf->Part(0).reference->Members();
        const javadoc::MemberTable newerMembers = shelf->Part(1).reference->Members();
        const javadoc::DeprecatedApi olderDeprecated = javadoc::ReadDeprecatedApi(*shelf->Part(0).reference);
        const javadoc::DeprecatedApi newerDeprecated = javadoc::ReadDeprecatedApi(*shelf->Part(1).reference);
        const javadoc::VersionChanges expected = javadoc::ChangesBetween(
            *shelf, 0, 1, &olderMembers, &newerMembers, &olderDeprecated, &newerDeprecated);
        // Order counts, since the lists are compared item by item: by package, then by the five
        // headings in the order below, then by item. A heading without items adds no line here,
        // and none on the page side either, where only links are gathered.
        QStringList wanted;
        for (const javadoc::PackageChanges& package : expected.packages) {
            const QString name = QString::fromStdString(package.package);
            // The pairs hold pointers, so the lists are not copied. All five lists must have the
            // same type, or the braces would give the loop no single element type.
            for (const auto& [heading, items] :
                 {std::pair{QStringLiteral("追加されたクラス"), &package.addedClasses},
                  std::pair{QStringLiteral("削除されたクラス"), &package.removedClasses},
                  std::pair{QStringLiteral("追加されたメンバー"), &package.addedMembers},
                  std::pair{QStringLiteral("削除されたメンバー"), &package.removedMembers},
                  std::pair{QStringLiteral("非推奨になったもの"), &package.deprecated}})
                for (const javadoc::ChangedItem& item : *items)
                    wanted << heading + QLatin1Char('|') + name + QLatin1Char('|') +
                                  QString::fromStdString(item.name);
        }
        // Both sides rest on the same comparison, so two empty lists would be equal as well; the
        // fixed lines checked next rule that out.
        QCOMPARE(shown, wanted);
        // The fixtures' own differences are among them.
        QVERIFY(shown.contains(QStringLiteral("追加されたクラス|org.csveed.test.annotations|Placeholder")));
        // The member is written as class, dot, member, and the same text finds the link to click
        // further down.
        QVERIFY(shown.contains(
            QStringLiteral("追加されたメンバー|org.csveed.token|EncounteredSymbol.BOM_SYMBOL")));
        QVERIFY(shown.contains(
            QStringLiteral("削除されたメンバー|org.csveed.bean.conversion|ConversionUtil.ConversionUtil()")));

        // A link to a member added opens the newer version's page at it. The page that answers may
        // already be replaced by the one of the reference the link opens: its answer is not waited for.
        form->Browser->page()->runJavaScript(
            QStringLiteral("Array.from(document.querySelectorAll('li a')).find(a => a.textContent === "
                           "'EncounteredSymbol.BOM_SYMBOL').click()"));
        // The member was added in 0.8.3, so the address must lie in the newer jar, below its
        // module folder and at the member's anchor.
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form),
                                  JarUrl(FCsveedNew,
                                         "com.github.hazendaz.parent/org/csveed/token/EncounteredSymbol.html",
                                         QStringLiteral("BOM_SYMBOL")),
                                  kLoadTimeout);
    }

    // In the list of all classes, the classes a version added since the one before it are marked;
    // in the member search, the members.
    void listMarksClassesNewInTheirVersion() {
        auto form = OpenShelf();
        QVERIFY(form);
        const ClassListModel& model = *form->ClassesModel();
        // Finds the row by name and label and gives its mark; false also when there is no such
        // row.
        auto marked = [&](const QString& name, const QString& label) {
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.index(row).data(Qt::DisplayRole).toString() == name &&
                    model.index(row).data(ClassListModel::SourceLabelRole).toString() == label)
                    return model.index(row).data(ClassListModel::NewInVersionRole).toBool();
            return false;
        };
        // The marks may come after the lists are filled, so one that must appear is awaited first.
        // The checks for missing marks follow it, as they would hold too easily before any mark
        // was set.
        QTRY_VERIFY_WITH_TIMEOUT(marked(QStringLiteral("Placeholder"), QStringLiteral("csveed 0.8.3")),
                                 kLoadTimeout);
        // In both csveed versions, so not new in the later one.
        QVERIFY(!marked(QStringLiteral("CsvException"), QStringLiteral("csveed 0.8.3")));
        QVERIFY(!marked(QStringLiteral("CsvException"),
                        QStringLiteral("csveed 0.7.1"))); // the oldest: nothing before it
        // The same for the other library: the class is already in 1.3.4.
        QVERIFY(!marked(QStringLiteral("FetchDirection"), QStringLiteral("dalesbred 1.3.5")));

        // And in the member search, the members a version added.
        auto memberMarks = [&](const QString& search) {
            // Setting the text starts the search; each poll of a wait calls this again and reads
            // the rows as they are then.
            form->QuickSearch->setText(search);
            QStringList marks;
            for (int row = 0; row < model.rowCount(); ++row)
                marks << model.index(row).data(ClassListModel::SourceLabelRole).toString() +
                             QLatin1Char(' ') +
                             (model.index(row).data(ClassListModel::NewInVersionRole).toBool()
                                  ? QLatin1Char('+')
                                  : QLatin1Char('-'));
            // Sorted, so the comparison does not depend on the order in which the search lists the
            // versions.
            marks.sort();
            return marks;
        };
        QTRY_COMPARE_WITH_TIMEOUT(memberMarks(QStringLiteral("EncounteredSymbol#BOM_SYMBOL")),
                                  QStringList({QStringLiteral("csveed 0.8.3 +")}), kLoadTimeout);
        // This member is in both versions and gives two rows without a mark, where BOM_SYMBOL gave
        // one row with a mark.
        QCOMPARE(memberMarks(QStringLiteral("EncounteredSymbol#COMMENT_SYMBOL")),
                 QStringList({QStringLiteral("csveed 0.7.1 -"), QStringLiteral("csveed 0.8.3 -")}));
        // The labels contain no plus sign, so the filter counts just the marked rows.
        QCOMPARE(memberMarks(QStringLiteral("Placeholder#Placeholder")).filter(QStringLiteral("+")).size(),
                 3);
    }

    // With three versions, the change page offers the comparisons with the third; one opens.
    void changePageComparesOtherVersions() {
        // A shelf of its own, because a third version in the shared one would break the tests that
        // expect two.
        const TempDir dir;
        const std::string shelf = dir.file("m2/");
        testsupport::MakeVersionShelf(shelf);
        const std::string third = shelf + "org/dalesbred/dalesbred/1.3.3/dalesbred-1.3.3-javadoc.jar";
        // The version's folder is not on the shelf yet, and must exist before the jar is written
        // into it.
        std::filesystem::create_directories(std::filesystem::path(third).parent_path());
        // The jar named 1.3.3 is packed from the 1.3.4 fixture, so the two have the same pages and
        // differ in the version their paths give.
        testsupport::ZipFolder(third, testsupport::Fixture("javadoc-1.8-dalesbred-1.3.4") + "/api");
        auto form = CreateForm(IniWithManual(shelf));
        QVERIFY(WaitForShelf(*form) && ShowActive(form.get()));
        form->OpenPage(ShelfPath(*form, QStringLiteral("FetchDirection"), QStringLiteral("dalesbred 1.3.5")));
        QComboBox* versions = form->Versions()->Versions();
        QTRY_COMPARE_WITH_TIMEOUT(versions->count(), 3, kLoadTimeout);
        // The third version was added to the shelf last, but stands at the end of the drop-down
        // because it is the oldest.
        QCOMPARE(versions->itemText(2), QStringLiteral("1.3.3"));
        QTest::mouseClick(form->Versions()->ChangesButton(), Qt::LeftButton);
        // Gives an empty string while the page has no heading, so it can be polled while one page
        // replaces another.
        auto heading = [&] {
            return Script(*form, QStringLiteral("document.querySelector('h1') ? "
                                                "document.querySelector('h1').textContent : ''"))
                .toString();
        };
        // The button compares the shown version with the one just before it: 1.3.4, not 1.3.3.
        QTRY_COMPARE_WITH_TIMEOUT(heading(), QStringLiteral("dalesbred 1.3.4 から 1.3.5 への変更点"),
                                  kLoadTimeout);
        // Of the older versions only 1.3.3 is left to compare 1.3.5 with, so there is exactly one
        // link.
        QCOMPARE(Script(*form, QStringLiteral("Array.from(document.querySelectorAll('.others a')).map(a => "
                                              "a.textContent)"))
                     .toStringList(),
                 QStringList({QStringLiteral("1.3.3 → 1.3.5")}));
        // The click's answer is not waited for, as the page that would give it is being replaced;
        // the new heading shows that the click worked.
        form->Browser->page()->runJavaScript(QStringLiteral("document.querySelector('.others a').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(heading(), QStringLiteral("dalesbred 1.3.3 から 1.3.5 への変更点"),
                                  kLoadTimeout);
        // The offer has turned round: the pair now shown is left out and the one shown before is
        // back.
        QCOMPARE(Script(*form, QStringLiteral("Array.from(document.querySelectorAll('.others a')).map(a => "
                                              "a.textContent)"))
                     .toStringList(),
                 QStringList({QStringLiteral("1.3.4 → 1.3.5")}));
    }

    // One reference opened alone: the switch offers nothing and the keys change nothing.
    void singleReferenceOffersNoVersions() {
        // A folder and not a shelf of jars, so the page's address below is a local file's.
        auto form = CreateForm(IniWithManual(testsupport::Fixture("javadoc-17-dalesbred-1.3.5") + "/"));
        QVERIFY(ShowActive(form.get()));
        // The path has no leading part number, unlike the paths ShelfPath gives for a shelf.
        form->OpenPage("api/org/dalesbred/query/FetchDirection.html");
        const QUrl page =
            QUrl::fromLocalFile(QString::fromStdString(testsupport::Fixture("javadoc-17-dalesbred-1.3.5") +
                                                       "/api/org/dalesbred/query/FetchDirection.html"));
        // The page must be up before the hidden controls are checked, since they are hidden on a
        // start page in any case.
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), page, kLoadTimeout);
        QVERIFY(form->Versions()->Versions()->isHidden());
        QVERIFY(form->Versions()->ChangesButton()->isHidden());
        StepVersion(*form, true);
        // No change is expected, so there is nothing to wait for; the pause gives a wrong switch
        // time to show before the address is compared again.
        QTest::qWait(300);
        QCOMPARE(ShownUrl(*form), page);
    }
};

int main(int argc, char** argv) {
    // Nothing of the real user's is read or written.
    TempDir home;
    // The variables are set before any other call, so that whatever reads them later finds the
    // temporary folders. The folder object is declared before the application and so is removed
    // after it.
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", home.file("cache").c_str(), 1);
    ChooseStartupMode();
    // The browser engine is prepared before the application object is made, and the calls keep
    // that order.
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    VersionsTest test;
    // The exit code is the number of failed tests, so zero means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "VersionsTest.moc"
