/*
 * Drives the main form as a user would and checks what the quick search lists and opens: class
 * entries for plain text, member rows for text such as "#add" or "String.format". A typical test
 * builds a Reference from a named fixture, creates a form on it, sets or types a query, then reads
 * the rows through the form's class list model and the address through ShownUrl. Members are read
 * in the background on first use and pages load asynchronously, so checks that depend on either
 * poll with a timeout, while checks on already known data compare at once. Other tests cover the
 * package filter, a member named on the command line, the drawing and tooltips of member rows, and
 * indexes that are unreadable or absent.
 */
#include "FormTestSupport.h"

#include "app/BrowserPane.h"
#include "app/TabStrip.h"

#include "app/browser/BrowserEngineSetup.h"
#include "app/StartupMode.h"

#include "app/ClassListModel.h"
#include "app/Icons.h"
#include "app/LanterraApplication.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWebEngineView>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>

using namespace formtest;

namespace {

// Milliseconds. The polling checks end as soon as their condition holds, so the full time is spent
// only when one fails.
const int kLoadTimeout = 20000;

// Reference names, from several javadoc versions plus other layouts, over which the class search
// is compared with ClassesFor. Each must yield at least one class entry.
const char* const kFixtures[] = {"jgoodies-looks-2003",
                                 "jcifs-1.3.19",
                                 "javadoc-1.5-junit-4.11",
                                 "javadoc-1.6-junit-4.13.2",
                                 "javadoc-1.7-stringtemplate-4.2",
                                 "javadoc-1.8-dalesbred-1.3.4",
                                 "javadoc-9-asyncutil-0.0.2",
                                 "javadoc-10-joml-1.9.12",
                                 "javadoc-11-csveed-0.7.1",
                                 "javadoc-17-dalesbred-1.3.5",
                                 "javadoc-21-csveed-0.8.3-modules",
                                 "mixed-11-over-1.8-stringtemplate-4.3.4"};

// Changes A-Z only, so the bytes of a multi-byte UTF-8 character pass through unaltered and
// non-ASCII letters still differ by case.
std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The class entries a class query lists: those whose text after the last "/" holds the query, A-Z
// without case; all of them for an empty query.
std::vector<std::string> ClassesFor(const std::vector<std::string>& entries, const std::string& query) {
    // Walks the entries in their given order and keeps it, since the caller compares position by
    // position.
    std::vector<std::string> listed;
    for (const std::string& entry : entries) {
        // An entry "java/util/Map.html" is searched as "Map.html", so the query "/" can match
        // nothing. An entry without a slash is searched whole.
        const std::string subject =
            entry.substr(entry.rfind('/') == std::string::npos ? 0 : entry.rfind('/') + 1);
        // The query is plain text here, marks such as "|i" included; both sides are lowered so
        // "STRING" finds "String". An entry ending in "/" has an empty subject and is listed for
        // the empty query alone.
        if (query.empty() || (!subject.empty() && Lowered(subject).find(Lowered(query)) != std::string::npos))
            listed.push_back(entry);
    }
    return listed;
}

// Raw entries in row order, comparable with the form's Entries(); ShownRows gives the texts the
// user sees instead.
std::vector<std::string> ListedEntries(const TLanterraMainForm& form) {
    std::vector<std::string> listed;
    for (int row = 0; row < form.ClassesModel()->rowCount(); ++row)
        listed.push_back(form.ClassesModel()->Entry(row));
    return listed;
}

// Reads the display role, the text a row is drawn with, so expected rows are written as the user
// would see them.
QStringList ShownRows(const TLanterraMainForm& form) {
    QStringList rows;
    for (int row = 0; row < form.ClassesModel()->rowCount(); ++row)
        rows << form.ClassesModel()->index(row).data(Qt::DisplayRole).toString();
    return rows;
}

// Needs the whole display text, not a part of it. Gives -1 when no row shows it, so callers check
// the result before using it as a row.
int RowShowing(const TLanterraMainForm& form, const QString& shown) {
    return ShownRows(form).indexOf(shown);
}

QUrl PageUrl(const std::string& path, const QString& anchor) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    // The anchors are passed as readable text, with spaces, brackets and commas as in "add(String,
    // Type)". Tolerant parsing accepts these and encodes what a URL cannot hold, so the result
    // compares equal to the address shown.
    url.setFragment(anchor, QUrl::TolerantMode);
    return url;
}

// The value of a script run in the page shown, once the engine has given it.
QVariant RunScript(QWebEngineView& browser, const QString& script) {
    // Shared with the callback because the engine may answer after this function has timed out and
    // returned; a local captured by reference would then be gone. The empty optional means no
    // answer yet, which differs from a script that returned an invalid value.
    auto result = std::make_shared<std::optional<QVariant>>();
    browser.page()->runJavaScript(script, [result](const QVariant& value) { *result = value; });
    // The answer arrives through the event loop, which qWait keeps running. At 10 ms a round the
    // loop gives up after 2000 rounds.
    for (int waited = 0; !*result && waited < kLoadTimeout; waited += 10)
        QTest::qWait(10);
    // Without an answer this is an invalid QVariant, whose toBool() is false, so a polling caller
    // simply tries again.
    return result->value_or(QVariant());
}

} // namespace

// Qt Test runs the private slots in order. A slot ending in "_data" fills the table for the slot
// of the same name, which then runs once per row and fetches its values with QFETCH.
class MemberSearchTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, as cleanup runs after them. Doing it at
    // both ends also covers a previous run that ended before its cleanup.
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    // Without "#" the quick search lists first exactly what it always did, also after a member
    // search; camel humps may follow.
    void queriesWithoutHashListTheClassEntriesAsBefore() {
        for (const char* fixture : kFixtures) {
            Reference ref(fixture);
            auto form = CreateForm(IniWithManual(ref.path()));
            const std::vector<std::string> entries = form->Entries();
            QVERIFY2(!entries.empty(), fixture);
            // "#add" stands before "Abstract" so that one plain query runs right after a member
            // search and shows that the list returns to classes.
            for (const std::string query :
                 {"", "a", "|i", "|e", "|c", "STRING", "l|", ".html", "/", "#add", "Abstract"}) {
                form->QuickSearch->setText(QString::fromStdString(query));
                if (query.find('#') != std::string::npos) {
                    QVERIFY(form->ClassesModel()->ShowsMembers());
                    continue;
                }
                QVERIFY(!form->ClassesModel()->ShowsMembers());
                // Read at once, without polling: a class query fills the list before setText
                // returns.
                const std::vector<std::string> listed = ListedEntries(*form);
                const std::vector<std::string> plain = ClassesFor(entries, query);
                // The size is compared first because this form of std::equal takes no end for the
                // second range and would read past a shorter list. Rows after the matching start
                // are allowed here and limited by the next check.
                QVERIFY2(listed.size() >= plain.size() &&
                             std::equal(plain.begin(), plain.end(), listed.begin()),
                         (std::string(fixture) + " " + query).c_str());
                if (query != "STRING") // the only text here of more than one hump
                    QVERIFY2(listed.size() == plain.size(), (std::string(fixture) + " " + query).c_str());
            }
        }
    }

    // Typed key by key into the box: class texts with camel humps after the substring matches,
    // member texts qualified by their type with the best match first.
    void typedExamplesListTheirRows_data() {
        // "text" is what gets typed, "members" whether the list must then show members rather than
        // classes, and "rows" the complete list in its order.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("members");
        QTest::addColumn<QStringList>("rows");
        const QString lambda = QStringLiteral("(K, Function<? super K, ? extends V>)");
        // "NoSuchMethodError" comes first because it holds "chM" as a plain substring, in
        // "SuchMethod". The other two match by the capitals of Concurrent, Hash and Map, and so
        // follow it.
        QTest::newRow("CHM") << "CHM" << false
                             << QStringList{"NoSuchMethodError", "ConcurrentHashMap",
                                            "ConcurrentHashMap.KeySetView"};
        // These are substring matches, not humps: "HashMap" holds "hMap", so the four keep their
        // order as class entries.
        QTest::newRow("HMap") << "HMap" << false
                              << QStringList{"ConcurrentHashMap", "ConcurrentHashMap.KeySetView", "HashMap",
                                             "LinkedHashMap"};
        // "LinkedHM" is no substring of "LinkedHashMap". It matches by humps, where a hump may be
        // typed in full, as "Linked", or by its capital alone.
        QTest::newRow("LinkedHM") << "LinkedHM" << false << QStringList{"LinkedHashMap"};
        QTest::newRow("NPE") << "NPE" << false << QStringList{"NullPointerException"};
        QTest::newRow("ME|i") << "ME|i" << false << QStringList{"Map.Entry"};
        // The dot alone does not make a member search: this text names a class and lists it, while
        // "String.format" below turns to members.
        QTest::newRow("Map.Entry") << "Map.Entry" << false << QStringList{"Map.Entry"};
        QTest::newRow("String") << "String" << false << QStringList{"String", "StringBuilder"};
        // One expected list for three spellings, since ".", "#" and "::" must give the same rows.
        // Both overloads of "format" come before "formatted", whose name only begins with the
        // query.
        const QStringList format{"String#format(Locale, String, Object...)",
                                 "String#format(String, Object...)", "String#formatted(Object...)"};
        QTest::newRow("String.format") << "String.format" << true << format;
        QTest::newRow("String#format") << "String#format" << true << format;
        QTest::newRow("String::format") << "String::format" << true << format;
        QTest::newRow("#cIA") << "#cIA" << true
                              << QStringList{"ConcurrentHashMap#computeIfAbsent" + lambda,
                                             "HashMap#computeIfAbsent" + lambda,
                                             "Map#computeIfAbsent" + lambda};
        // Names equal to the query come first, across the types, then the longer names that begin
        // with it: getKey and getOrDefault.
        QTest::newRow("#get") << "#get" << true
                              << QStringList{"HashMap#get(Object)", "Future#get()", "Map#get(Object)",
                                             "Map.Entry#getKey()", "Map#getOrDefault(Object, V)"};
        // The type part need not be complete, so StringBuilder is listed as well, after the exact
        // type.
        QTest::newRow("String#length")
            << "String#length" << true << QStringList{"String#length()", "StringBuilder#length()"};
    }

    void typedExamplesListTheirRows() {
        QFETCH(QString, text);
        QFETCH(bool, members);
        QFETCH(QStringList, rows);
        Reference ref("search-examples");
        auto form = CreateForm(IniWithManual(ref.path()));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->QuickSearch->setFocus();
        // Each key changes the text and searches again, so the final rows must not depend on what
        // the shorter texts before them listed, nor on a switch from classes to members midway.
        QTest::keyClicks(form->QuickSearch, text);
        // Guards the row check: the box must have taken the keys exactly as typed.
        QCOMPARE(form->QuickSearch->text(), text);
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows(*form), rows, kLoadTimeout); // members are read on first use
        QCOMPARE(form->ClassesModel()->ShowsMembers(), members);
    }

    // Enter in the box opens the selected entry, or the first when none is; nothing on an empty list.
    void enterInTheBoxOpensTheSelectedOrFirstEntry() {
        Reference ref("search-examples");
        auto form = CreateForm(IniWithManual(ref.path()));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->QuickSearch->setFocus();
        // Lists NoSuchMethodError first and ConcurrentHashMap second. No row is selected yet, so
        // Enter has to fall back to the first.
        QTest::keyClicks(form->QuickSearch, QStringLiteral("CHM"));
        QTest::keyClick(form->QuickSearch, Qt::Key_Return);
        const QUrl error =
            QUrl::fromLocalFile(QString::fromStdString(ref.file("api/java/lang/NoSuchMethodError.html")));
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), error, kLoadTimeout);
        // Opening the first entry also selects it, which is why the next step has to select
        // another row to tell the two cases apart.
        QCOMPARE(form->ClassesList->currentIndex().row(), 0);

        // A selected entry wins over the first.
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(1));
        // Key_Enter is the key of the number pad, Key_Return the main one; the box must answer to
        // both.
        QTest::keyClick(form->QuickSearch, Qt::Key_Enter);
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form),
                                  QUrl::fromLocalFile(QString::fromStdString(
                                      ref.file("api/java/util/concurrent/ConcurrentHashMap.html"))),
                                  kLoadTimeout);

        // A member text: the best match, at its place in the page.
        form->QuickSearch->clear();
        QTest::keyClicks(form->QuickSearch, QStringLiteral("String.format"));
        // The two overloads of "format" and "formatted". Waiting for them makes sure Enter meets a
        // filled list, as the wait during reading has a test of its own.
        QTRY_VERIFY_WITH_TIMEOUT(form->ClassesModel()->rowCount() == 3, kLoadTimeout);
        // With Shift held the key must still open the entry.
        QTest::keyClick(form->QuickSearch, Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(
            ShownUrl(*form),
            PageUrl(ref.file("api/java/lang/String.html"),
                    QStringLiteral("format(java.util.Locale, java.lang.String, java.lang.Object...)")),
            kLoadTimeout);

        // Nothing listed: Enter does nothing.
        const QUrl before = ShownUrl(*form);
        // Set in one step, as no intermediate text matters here.
        form->QuickSearch->setText(QStringLiteral("Nothing like this"));
        QCOMPARE(form->ClassesModel()->rowCount(), 0);
        QTest::keyClick(form->QuickSearch, Qt::Key_Return);
        // That nothing happens cannot be polled for, so the test gives a wrongly started load some
        // time to show before comparing the address.
        QTest::qWait(300);
        QCOMPARE(ShownUrl(*form), before);
    }

    // Enter pressed while the members are still being read opens the best match once they are; in a
    // new tab in front when Ctrl+Enter asked for one, the first tab keeping its page.
    void enterWhileMembersAreReadOpensOnceRead_data() {
        // The flag selects both the modifier pressed and the number of tabs expected afterwards.
        QTest::addColumn<bool>("newTab");
        QTest::newRow("Enter") << false;
        QTest::newRow("Ctrl+Enter") << true;
    }

    void enterWhileMembersAreReadOpensOnceRead() {
        QFETCH(bool, newTab);
        Reference ref("search-examples");
        auto form = CreateForm(IniWithManual(ref.path()));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Without this wait the top page could still be loading when the member opens, and its
        // address could not be compared with the first tab's at the end.
        QTRY_VERIFY_WITH_TIMEOUT(!ShownUrl(*form).isEmpty(), kLoadTimeout); // the top page
        const QUrl top = ShownUrl(*form);
        // Set whole rather than typed, so that Enter follows at once. Nothing between here and the
        // key press waits on the event loop, which keeps the list empty for the check below.
        form->QuickSearch->setText(QStringLiteral("String#format"));
        QVERIFY(form->ClassesModel()->ShowsMembers());
        QCOMPARE(form->ClassesModel()->rowCount(), 0); // not read yet
        // Pressed on an empty list, where a class search would do nothing. Here the request must
        // be kept until the rows arrive.
        QTest::keyClick(form->QuickSearch, Qt::Key_Return, newTab ? Qt::ControlModifier : Qt::NoModifier);
        const QUrl format = PageUrl(ref.file("api/java/lang/String.html"),
                                    QStringLiteral("format(java.util.Locale, java.lang.String, java.lang.Object...)"));
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), format, kLoadTimeout);
        QCOMPARE(form->ClassesList->currentIndex().row(), 0);
        // Plain Enter reuses the one tab; Ctrl+Enter leaves the old tab at index 0 and adds the
        // new one at index 1.
        QCOMPARE(form->Tabs()->Count(), newTab ? 2 : 1);
        if (newTab) {
            QCOMPARE(form->Tabs()->CurrentIndex(), 1);
            QCOMPARE(form->Tabs()->Pane(0)->ShownAddress(), top);
        }
    }

    // A member row too narrow for its text shows the text whole in its tooltip; a wide one shows none.
    void cutOffMemberRowsShowTheirTextInATooltip() {
        Reference ref("search-examples");
        auto form = CreateForm(IniWithManual(ref.path()));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->QuickSearch->setText(QStringLiteral("#cIA"));
        QTRY_COMPARE_WITH_TIMEOUT(form->ClassesModel()->rowCount(), 3, kLoadTimeout);
        const QModelIndex row = form->ClassesModel()->index(1);
        const QString text = QStringLiteral("HashMap#computeIfAbsent(K, Function<? super K, ? extends V>)");
        QAbstractItemDelegate* delegate = form->ClassesList->itemDelegate();
        // Narrow first, then wide: the wide case also proves that the tooltip left by the narrow
        // one goes away.
        for (const int width : {120, 2000}) {
            QStyleOptionViewItem option;
            // Placed as the second row of a list with rows 12 pixels high, so the point (20, 18)
            // used below lies inside it at both widths.
            option.rect = QRect(0, 12, width, 12);
            option.font = form->ClassesList->font();
            const QPoint at = form->ClassesList->viewport()->mapToGlobal(QPoint(20, 18));
            QHelpEvent help(QEvent::ToolTip, QPoint(20, 18), at);
            // The delegate must report the event as handled in both cases, also when it has no
            // text to show.
            QVERIFY(delegate->helpEvent(&help, form->ClassesList, option, row));
            // Polled because QToolTip may hide a tip after a delay; a hidden tip passes even if
            // its text is still set.
            if (width == 120)
                QTRY_COMPARE(QToolTip::text(), text);
            else
                QTRY_VERIFY(QToolTip::text().isEmpty() || !QToolTip::isVisible());
        }
        // Class rows keep no tooltip.
        form->QuickSearch->setText(QStringLiteral("ConcurrentHashMap.KeySetView"));
        // Only 20 pixels wide, so the class name is certainly cut off and the missing tooltip is
        // due to the kind of row, not to its width.
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 20, 12);
        option.font = form->ClassesList->font();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5),
                        form->ClassesList->viewport()->mapToGlobal(QPoint(5, 5)));
        delegate->helpEvent(&help, form->ClassesList, option, form->ClassesModel()->index(0));
        QTRY_VERIFY(QToolTip::text().isEmpty() || !QToolTip::isVisible());
    }

    void typedMemberQueryListsMembersAndEnterOpensTheirPlace() {
        Reference ref("javadoc-17-dalesbred-1.3.5");
        auto form = CreateForm(IniWithManual(ref.path()));
        form->show();
        // The "(" ends the name: "add(" can match but "addAll(" cannot, which the loop over the
        // rows relies on.
        QTest::keyClicks(form->QuickSearch, "#add(");
        QTRY_VERIFY_WITH_TIMEOUT(form->ClassesModel()->rowCount() > 0, kLoadTimeout);
        const QStringList rows = ShownRows(*form);
        for (const QString& row : rows)
            QVERIFY2(row.contains(QStringLiteral("#add(")), qPrintable(row));
        const int row = RowShowing(*form, QStringLiteral("NamedTypeList.Builder#add(String, Type)"));
        QVERIFY2(row >= 0, qPrintable(rows.join('\n')));
        // The kind numbers used in these tests are 0 for a method, 1 for a field and 2 for a
        // constructor.
        QCOMPARE(form->ClassesModel()->index(row).data(ClassListModel::MemberKindRole).toInt(), 0); // method

        // "|k" keeps the constructors only.
        form->QuickSearch->setText(QStringLiteral("#|k"));
        // No polling needed: the first query has already had the members read, so later ones are
        // answered at once.
        QVERIFY(form->ClassesModel()->rowCount() > 0);
        for (int r = 0; r < form->ClassesModel()->rowCount(); ++r)
            QCOMPARE(form->ClassesModel()->index(r).data(ClassListModel::MemberKindRole).toInt(), 2);

        // Repeats the first query, so the row number found above is valid again after the
        // constructor list replaced it.
        form->QuickSearch->setText(QStringLiteral("#add("));
        form->ClassesList->setFocus();
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(row));
        QTest::keyClick(form->ClassesList, Qt::Key_Return);
        const std::string page =
            ref.file("api/org/dalesbred/internal/instantiation/NamedTypeList.Builder.html");
        // This reference writes its anchors without a space after the comma, unlike the row text
        // "add(String, Type)". The address must use the anchor as the page has it.
        QTRY_COMPARE_WITH_TIMEOUT(
            ShownUrl(*form), PageUrl(page, QStringLiteral("add(java.lang.String,java.lang.reflect.Type)")),
            kLoadTimeout);

        // The browser shows that place: the anchor names an element of the page, scrolled to.
        QSignalSpy loaded(form->Browser, &QWebEngineView::loadFinished);
        // Nothing follows the "#", so the members of that page are listed without a filter on
        // their name. The last of at least six is taken, as it is likely to need scrolling.
        form->QuickSearch->setText(QStringLiteral("Isolation.html#"));
        const int last = form->ClassesModel()->rowCount() - 1;
        QVERIFY(last >= 5);
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(last));
        // Calls the slot directly; it opens the current row, so setCurrentIndex has to come first.
        form->ClassesListDblClick();
        QTRY_VERIFY_WITH_TIMEOUT(ShownUrl(*form).fileName() == "Isolation.html", kLoadTimeout);
        QVERIFY(ShownUrl(*form).hasFragment());
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kLoadTimeout);
        // Pages of javadoc 16 on scroll a box of their own, not the window: the member's element is
        // seen when its top lies in the view, which a member at the page's end only does when scrolled to.
        const QString scrolledTo = QStringLiteral(
            "(() => { const e = document.getElementById(decodeURIComponent(location.hash.substring(1)));"
            " if (!e) return false; const top = e.getBoundingClientRect().top;"
            " return top >= 0 && top < window.innerHeight; })()");
        // Polled because scrolling to the anchor may come after the load has finished. The script
        // decodes the fragment first, since the address holds it encoded and the element's id does
        // not.
        QTRY_VERIFY_WITH_TIMEOUT(RunScript(*form->Browser, scrolledTo).toBool(), kLoadTimeout);
    }

    void chosenPackageListsOnlyItsMembers() {
        Reference ref("javadoc-21-csveed-0.8.3-modules");
        auto form = CreateForm(IniWithManual(ref.path()));
        const int package = form->PackageList->findText(QStringLiteral("org.csveed.token"));
        // Index 0 is the entry for all classes and -1 means not found, so a real package lies
        // above 0.
        QVERIFY(package > 0);
        form->PackageList->setCurrentIndex(package);
        // QComboBox emits activated only when the user chooses an entry, not on setCurrentIndex,
        // so the test sends it by hand.
        emit form->PackageList->activated(package);
        form->QuickSearch->setText(QStringLiteral("#"));
        QTRY_VERIFY_WITH_TIMEOUT(form->ClassesModel()->rowCount() > 0, kLoadTimeout);
        const QString folder = QStringLiteral("com.github.hazendaz.parent/org/csveed/token/");
        for (int row = 0; row < form->ClassesModel()->rowCount(); ++row) {
            // The place is a path with an anchor. For "<folder>EncounteredSymbol.html#BOM_SYMBOL",
            // removing the folder and the anchor leaves "EncounteredSymbol.html"; a slash in that
            // rest would mean a subpackage. The anchor is cut first because its own text is not
            // part of the path.
            const QString place = form->ClassesModel()->index(row).data(Qt::UserRole).toString();
            QVERIFY2(place.startsWith(folder) && !place.mid(folder.size()).section('#', 0, 0).contains('/'),
                     qPrintable(place));
        }
        const int row = RowShowing(*form, QStringLiteral("EncounteredSymbol#BOM_SYMBOL"));
        QVERIFY(row >= 0);
        QCOMPARE(form->ClassesModel()->index(row).data(ClassListModel::MemberKindRole).toInt(), 1); // field
        form->ClassesList->setCurrentIndex(form->ClassesModel()->index(row));
        form->ClassesListDblClick();
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form),
                                  PageUrl(ref.file("api/" + folder.toStdString() + "EncounteredSymbol.html"),
                                          QStringLiteral("BOM_SYMBOL")),
                                  kLoadTimeout);

        // All classes again: the members of every package.
        const int shownInPackage = form->ClassesModel()->rowCount();
        form->PackageList->setCurrentIndex(0);
        emit form->PackageList->activated(0);
        // Compared at once, since choosing a package filters members already read.
        QVERIFY(form->ClassesModel()->rowCount() > shownInPackage);
    }

    void commandLineMemberOpensTheFirstMatch_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("page"); // empty: the top page
        QTest::addColumn<QString>("anchor");
        // Written in other case than the member "add" of "NamedTypeList.Builder", so the argument
        // must match regardless of case.
        QTest::newRow("search index") << "javadoc-17-dalesbred-1.3.5"
                                      << "namedtypelist.builder#ADD"
                                      << "api/org/dalesbred/internal/instantiation/NamedTypeList.Builder.html"
                                      << "add(java.lang.String,java.lang.reflect.Type)";
        QTest::newRow("index page") << "javadoc-1.5-junit-4.11"
                                    << "Condition.Step#apply"
                                    << "api/org/hamcrest/Condition.Step.html"
                                    << "apply(I, org.hamcrest.Description)";
        // The type exists but has no such member. The empty page makes the test expect the top
        // page.
        QTest::newRow("no such member") << "javadoc-17-dalesbred-1.3.5"
                                        << "NamedTypeList.Builder#nothing"
                                        << ""
                                        << "";
    }

    void commandLineMemberOpensTheFirstMatch() {
        QFETCH(QString, fixture);
        QFETCH(QString, argument);
        QFETCH(QString, page);
        QFETCH(QString, anchor);
        Reference ref(fixture.toStdString());
        auto form = CreateForm(IniWithManual(ref.path()), {argument.toStdString()});
        const QUrl expected = page.isEmpty()
                                  ? QUrl::fromLocalFile(QString::fromStdString(ref.file("api/index.html")))
                                  : PageUrl(ref.file(page.toStdString()), anchor);
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form), expected, kLoadTimeout);
        // The argument opens the page without passing through the box: no query is left there and
        // the list still shows classes.
        QVERIFY(form->QuickSearch->text().isEmpty());
        QVERIFY(!form->ClassesModel()->ShowsMembers());
    }

    // Each kind has its own 9 x 9 image in one colour of the class images' palette, and a member row is
    // drawn with it where a class row has its kind image.
    void memberRowsAreDrawnWithTheirKindImage() {
        const auto members = Icons::MemberKindImages();
        const auto classes = Icons::KindImages();
        // Starts with the class images and gains each member image once checked, so a member image
        // is compared with the class images and with the member images before it. The common
        // format keeps the comparison to pixels.
        QList<QImage> all;
        for (const QPixmap& pixmap : classes)
            all << pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (const QPixmap& pixmap : members) {
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.size(), QSize(9, 9));
            QSet<QRgb> colours;
            // Counts the drawn pixels of the 81. The limits of 10 and 40 rule out an image that is
            // nearly empty or mostly filled, while other pixels must be fully transparent.
            int opaque = 0;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 9; ++x)
                    if (qAlpha(image.pixel(x, y)) == 255) {
                        colours << image.pixel(x, y);
                        ++opaque;
                    } else {
                        QCOMPARE(qAlpha(image.pixel(x, y)), 0);
                    }
            QCOMPARE(colours.size(), 1);
            QVERIFY(opaque >= 10 && opaque <= 40);
            QVERIFY(!all.contains(image));
            all << image;
        }

        Reference ref("javadoc-17-dalesbred-1.3.5");
        auto form = CreateForm(IniWithManual(ref.path()));
        form->QuickSearch->setText(QStringLiteral("#"));
        QTRY_VERIFY_WITH_TIMEOUT(form->ClassesModel()->rowCount() > 0, kLoadTimeout);
        QAbstractItemDelegate* delegate = form->ClassesList->itemDelegate();
        // The number serves both as the value of MemberKindRole and as the index into the images,
        // so the two orders must agree.
        for (int kind = 0; kind < 3; ++kind) {
            int row = 0;
            // Finds the first row of this kind. Reaching the row count means the reference has
            // none, which the next check reports.
            while (row < form->ClassesModel()->rowCount() &&
                   form->ClassesModel()->index(row).data(ClassListModel::MemberKindRole).toInt() != kind)
                ++row;
            QVERIFY(row < form->ClassesModel()->rowCount());
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 300, 12);
            option.palette = form->ClassesList->palette();
            option.font = form->ClassesList->font();
            QImage drawn(300, 12, QImage::Format_ARGB32);
            // A colour that matches neither image nor background, so a pixel the delegate leaves
            // unpainted shows up as a difference.
            drawn.fill(Qt::magenta);
            QPainter painter(&drawn);
            delegate->paint(&painter, option, form->ClassesModel()->index(row));
            painter.end();
            const QImage image = members[kind].toImage().convertToFormat(QImage::Format_ARGB32);
            const QRgb base = option.palette.base().color().rgb();
            // The image starts at the left edge, two pixels down: its rows 0 to 8 land on rows 2
            // to 10 of the 12. Where it is transparent the base colour must show.
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 9; ++x)
                    QCOMPARE(drawn.pixel(x, y + 2),
                             qAlpha(image.pixel(x, y)) == 255 ? image.pixel(x, y) : base);
            // Column 9 separates image and text. Each pixel from column 10 on that differs from
            // the background adds one, which shows that something is written without depending on
            // the font.
            int text = 0; // the name beside the image
            for (int x = 10; x < 300; ++x)
                for (int y = 0; y < 12; ++y)
                    text += drawn.pixel(x, y) != base;
            QVERIFY(text > 20);
        }
    }

    // A member index that exists but cannot be read is reported once, as any index file is; the
    // class search goes on.
    void unreadableMemberIndexIsReportedOnce() {
        Reference ref("javadoc-17-dalesbred-1.3.5");
        // The mode set next leaves the file in place but denies reading, which must be reported,
        // unlike an absent index.
        const std::string index = ref.file("api/member-search-index.js");
        ::chmod(index.c_str(), 0);
        auto form = CreateForm(IniWithManual(ref.path()));
        MessageBoxCatcher boxes;
        {
            // Permission bits do not stop a privileged process from reading, so the queries run
            // within this scope, which also takes in the wait for a late second message.
            testsupport::WithoutFileOverride unprivileged; // also for the thread that reads the members
            form->QuickSearch->setText(QStringLiteral("#add"));
            QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, kLoadTimeout);
            // A second member query must not report the same file again; the fixed wait gives a
            // repeated message time to appear before the count is compared.
            form->QuickSearch->setText(QStringLiteral("#addr"));
            QTest::qWait(300);
        }
        QCOMPARE(boxes.texts.size(), 1);
        // The message has to name the file and give the system's reason.
        QVERIFY(boxes.texts[0].contains(QString::fromStdString(index)));
        QVERIFY(boxes.texts[0].contains(QString::fromLocal8Bit(std::strerror(EACCES))));
        QCOMPARE(form->ClassesModel()->rowCount(), 0);
        form->QuickSearch->setText(QStringLiteral("Isolation"));
        QCOMPARE(form->ClassesModel()->rowCount(), 1);
    }

    void referenceWithoutMemberIndexListsNoMembersAndSaysNothing() {
        Reference ref("javadoc-17-dalesbred-1.3.5");
        // Both files the members could come from are removed: the search index and the index page.
        std::remove(ref.file("api/member-search-index.js").c_str());
        std::remove(ref.file("api/index-all.html").c_str());
        // In place before the form is created, since the member on the command line is looked up
        // from the start and a message could appear then.
        MessageBoxCatcher boxes;
        auto form = CreateForm(IniWithManual(ref.path()), {"Isolation#DEFAULT"});
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form),
                                  QUrl::fromLocalFile(QString::fromStdString(ref.file("api/index.html"))),
                                  kLoadTimeout); // no member: the top page, as for an unknown class
        form->QuickSearch->setText(QStringLiteral("#"));
        // The list is empty before and after, so there is no change to poll for; the wait leaves
        // time for rows or a message to turn up.
        QTest::qWait(300);
        QCOMPARE(form->ClassesModel()->rowCount(), 0);
        QVERIFY(boxes.texts.isEmpty());
        form->QuickSearch->setText(QStringLiteral("Isolation"));
        QCOMPARE(form->ClassesModel()->rowCount(), 1);
    }
};

int main(int argc, char** argv) {
    // This and the engine setup stay ahead of the application object, because Qt WebEngine takes
    // part of its setup only before that object exists.
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    MemberSearchTest test;
    // Returns the number of failed tests, so the exit status is zero when they pass. The arguments
    // go on to Qt Test, which can run single test functions by name.
    return QTest::qExec(&test, argc, argv);
}

#include "MemberSearchTest.moc"
