// "?" in the quick search finds pages by their text, in the real window and browser engine: a word
// only in a page's body, a phrase, Japanese words in a Shift_JIS page and a UTF-8 one, on one
// reference and on a shelf; Enter shows the page with its first match found; typing goes on while
// the index is made; an index file that is broken or held by another program.
#include "FormTestSupport.h"

#include "app/ClassListModel.h"
#include "app/LanterraApplication.h"
#include "app/StartupMode.h"
#include "app/TextSearch.h"
#include "app/browser/BrowserEngineSetup.h"
#include "app/browser/FindBar.h"
#include "settings/SettingsLocation.h"
#include "testsupport/TestSupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace formtest;
using testsupport::TempDir;

namespace {

// Generous: the pages are indexed at idle priority, which a busy machine serves last.
const int kLoadTimeout = 60000;
const std::string kFixtures = LANTERRA_FIXTURES "/";

std::string TextIndexFile() {
    const std::string shelf = ShelfCacheFile(CurrentSettingsEnvironment());
    return shelf.substr(0, shelf.rfind('/') + 1) + "text.sqlite";
}

// The names and labels the class list shows, row by row.
QStringList Rows(const TLanterraMainForm& form) {
    QStringList rows;
    const ClassListModel* model = form.ClassesModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        const QString label = index.data(ClassListModel::SourceLabelRole).toString();
        rows << index.data(Qt::DisplayRole).toString() + (label.isEmpty() ? QString() : " " + label);
    }
    return rows;
}

// Types the text and waits until the list shows text-search rows for it (the index is made on
// workers, so the first answers may come before the pages are in).
bool FindsRows(TLanterraMainForm& form, const QString& typed, const QStringList& expected) {
    return QTest::qWaitFor(
        [&] {
            // Typed again until the index has the pages: each change asks anew.
            form.QuickSearch->setText(QString());
            form.QuickSearch->setText(typed);
            QTest::qWait(150);
            return form.ClassesModel()->ShowsTextRows() && Rows(form) == expected;
        },
        kLoadTimeout);
}

} // namespace

class TextSearchTest : public QObject {
    Q_OBJECT

private slots:
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    void findsPagesByTheirText_data() {
        QTest::addColumn<bool>("shelf");
        QTest::newRow("one reference") << false;
        QTest::newRow("a shelf of two") << true;
    }

    void findsPagesByTheirText() {
        QFETCH(bool, shelf);
        TempDir dir;
        std::string manual;
        if (shelf) {
            std::filesystem::create_directories(dir.file("shelf"));
            testsupport::CopyTree(kFixtures + "text-search/ja-utf8", dir.file("shelf/utf-docs/"));
            testsupport::CopyTree(kFixtures + "text-search/ja-sjis", dir.file("shelf/sjis-docs/"));
            manual = dir.file("shelf/");
        } else {
            testsupport::CopyTree(kFixtures + "text-search/ja-utf8", dir.file("ref/"));
            manual = dir.file("ref/");
        }
        MessageBoxCatcher boxes;
        auto form = CreateForm(IniWithManual(manual));
        QVERIFY(ShowActive(form.get()));
        const QString utf = shelf ? QStringLiteral(" utf-docs") : QString();
        // A word found only in the body text of one page, and a phrase of it.
        QVERIFY(FindsRows(*form, QStringLiteral("?whitespace"), {"Trimmer" + utf}));
        QVERIFY(FindsRows(*form, QStringLiteral("?\"returns null for empty\""), {"Trimmer" + utf}));
        QVERIFY(FindsRows(*form, QStringLiteral("?\"null returns\""), {}));
        // A Japanese word inside a Japanese sentence of the UTF-8 page.
        QVERIFY(FindsRows(*form, QStringLiteral("?並べ替える"), {"Hairetsu" + utf}));
        if (shelf) // and of the Shift_JIS page
            QVERIFY(FindsRows(*form, QStringLiteral("?空白"), {QStringLiteral("Mojiretsu sjis-docs")}));
        // Text typed as the query's syntax finds that text or nothing, never an error.
        QVERIFY(FindsRows(*form, QStringLiteral("?NEAR( \" * AND"), {}));
        // A snippet of the page's text around the match.
        QVERIFY(FindsRows(*form, QStringLiteral("?iso-8601"), {"Trimmer" + utf}));
        const QString snippet = form->ClassesModel()->index(0).data(Qt::ToolTipRole).toString();
        QVERIFY2(snippet.contains(QStringLiteral("<b>ISO-8601</b>"), Qt::CaseInsensitive) ||
                     snippet.contains(QStringLiteral("<b>ISO</b>"), Qt::CaseInsensitive),
                 qPrintable(snippet));

        // Enter opens the page with its first match found, as the find bar finds it.
        QTest::keyClick(form->QuickSearch, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Trimmer)"), kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(form->FindBarIfOpen() != nullptr, kLoadTimeout);
        QCOMPARE(form->FindBarIfOpen()->Text(), QStringLiteral("iso-8601"));
        QTRY_COMPARE_WITH_TIMEOUT(form->FindBarIfOpen()->CountText(), QStringLiteral("1/1"), kLoadTimeout);
        QVERIFY(boxes.texts.isEmpty());
    }

    // The class list answers each keystroke while the pages are indexed.
    void typingGoesOnWhileTheIndexIsMade() {
        TempDir dir;
        std::filesystem::create_directories(dir.file("shelf/bulk/api/p"));
        // A reference of many long pages, so that indexing it takes a while.
        const int classes = 300;
        std::string index = "<button id=\"all-classes-table-tab2\">Classes</button>";
        std::string words;
        for (int w = 0; w < 4000; ++w)
            words += "word" + std::to_string(w % 997) + " ";
        for (int c = 0; c < classes; ++c) {
            const std::string name = "Bulk" + std::to_string(c);
            index += "<div class=\"col-first all-classes-table-tab2\"><a href=\"p/" + name +
                     ".html\" title=\"class in p\">" + name + "</a></div>\n";
            testsupport::WriteFile(dir.file("shelf/bulk/api/p/" + name + ".html"),
                                   "<html><head><title>" + name + "</title></head><body><main>" + words +
                                       "</main></body></html>");
        }
        testsupport::WriteFile(dir.file("shelf/bulk/api/element-list"), "p\n");
        testsupport::WriteFile(dir.file("shelf/bulk/api/allclasses-index.html"), index);
        testsupport::CopyTree(kFixtures + "text-search/ja-utf8", dir.file("shelf/b/"));
        testsupport::CopyTree(kFixtures + "text-search/ja-utf8", dir.file("first/"));
        // The window starts on a small reference: the browser engine's start takes the GUI thread
        // for a while, and the shelf's indexing must not be over before the typing begins.
        auto form = CreateForm(IniWithManual(dir.file("first/")));
        QVERIFY(ShowActive(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!ShownUrl(*form).isEmpty() && form->PackageList->count() > 0, kLoadTimeout);
        form->OpenReferenceAt(QString::fromStdString(dir.file("shelf/")));
        QTRY_VERIFY_WITH_TIMEOUT(!form->ShelfProgress->isVisibleTo(form.get()) && form->PackageList->count() > 0,
                                 kLoadTimeout);
        QElapsedTimer sinceFilled;
        sinceFilled.start();
        // Class searches answer each keystroke at once, whatever the indexing does meanwhile: typed
        // from the lists' filling until the index is made, counting the keystrokes met by the pages'
        // reading itself (the start delay over; asked of the window, since a busy machine may show
        // the filled lists to this test late).
        int whileIndexing = 0;
        const QStringList typed = {"B", "Bu", "Bul", "Bulk", "Bulk1", "Bulk12", "T", "Tr", "Trim"};
        while (form->TextIndexing() && sinceFilled.elapsed() < kLoadTimeout) {
            for (const QString& text : typed) {
                if (form->TextIndexReadingPages())
                    ++whileIndexing;
                form->QuickSearch->setText(text);
                QVERIFY(!form->ClassesModel()->ShowsTextRows());
                QVERIFY2(form->ClassesModel()->rowCount() > 0, qPrintable(text));
                QTest::qWait(20);
            }
        }
        QVERIFY(whileIndexing > 0); // the keystrokes met the indexing
        QTRY_VERIFY_WITH_TIMEOUT(!form->TextIndexing(), kLoadTimeout);
        QVERIFY2(FindsRows(*form, QStringLiteral("?\"returns null for empty\""), {QStringLiteral("Trimmer b")}),
                 qPrintable(Rows(*form).join(QLatin1Char(','))));
        // The long pages are in too: as many as the list takes.
        form->QuickSearch->setText(QStringLiteral("?word996"));
        QTRY_VERIFY_WITH_TIMEOUT(form->ClassesModel()->ShowsTextRows() &&
                                     form->ClassesModel()->rowCount() == TextSearch::kMaxRows,
                                 kLoadTimeout);
    }

    // An index file that is not an index is made anew; one another program holds means no text
    // search, said in the status bar, and the window works as without it.
    void brokenOrHeldIndexFile_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("broken file") << false;
        QTest::newRow("held by another program") << true;
    }

    void brokenOrHeldIndexFile() {
        QFETCH(bool, held);
        TempDir dir;
        testsupport::CopyTree(kFixtures + "text-search/ja-utf8", dir.file("ref/"));
        const std::string file = TextIndexFile();
        testsupport::WriteFile(file, "this is no SQLite file, only some bytes");
        int lock = -1;
        if (held) {
            lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
            QVERIFY(lock >= 0);
            QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        }
        MessageBoxCatcher boxes;
        auto form = CreateForm(IniWithManual(dir.file("ref/")));
        QVERIFY(ShowActive(form.get()));
        if (held) {
            QTRY_VERIFY_WITH_TIMEOUT(form->StatusPanel->text().startsWith(QStringLiteral("本文検索は使えません")),
                                     kLoadTimeout);
            form->QuickSearch->setText(QStringLiteral("?whitespace"));
            QTest::qWait(1000);
            QCOMPARE(Rows(*form), QStringList());
            form->QuickSearch->setText(QStringLiteral("Trim"));
            QCOMPARE(Rows(*form), QStringList{QStringLiteral("Trimmer")});
            ::close(lock);
        } else {
            QVERIFY(FindsRows(*form, QStringLiteral("?whitespace"), {QStringLiteral("Trimmer")}));
        }
        QVERIFY(boxes.texts.isEmpty());
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    TextSearchTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "TextSearchTest.moc"
