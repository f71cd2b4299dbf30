#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"

#include "app/LanterraApplication.h"
#include "app/StartupMode.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>
#include <filesystem>

using namespace formtest;
using testsupport::TempDir;

namespace {

const int kLoadTimeout = 20000;
const QString kStartCaption = QStringLiteral("Lanterra(はじめに)");

QString PageText(const TLanterraMainForm& form) {
    return Script(form, QStringLiteral("document.body.innerText")).toString();
}

// Clicks the page's link of this text as the user does, with the mouse.
bool ClickLink(TLanterraMainForm& form, const QString& text) {
    const QString script =
        QStringLiteral("(function () { for (const a of document.links)"
                       " if (a.textContent === '%1') { a.scrollIntoView({block: 'center'}); const r = "
                       "a.getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; } return null; })()")
            .arg(text);
    const QVariantList at = Script(form, script).toList();
    if (at.size() != 2)
        return false;
    const double zoom = form.Browser->zoomFactor();
    const QPoint pos(int(at[0].toDouble() * zoom), int(at[1].toDouble() * zoom));
    // The engine takes a click where it has seen the pointer arrive.
    HoverAt(PageWidget(form), pos + QPoint(0, 40));
    QTest::qWait(50);
    HoverAt(PageWidget(form), pos);
    QTest::qWait(50);
    QTest::mouseClick(PageWidget(form), Qt::LeftButton, Qt::NoModifier, pos);
    return true;
}

// A home of the test's own, with a Maven repository that holds a reference, while it lives.
class FakeHome {
public:
    FakeHome() : FOldHome(qgetenv("HOME")) {
        std::filesystem::create_directories(FDir.file("home/.m2"));
        testsupport::CopyTree(std::string(LANTERRA_FIXTURES) + "/jgoodies-looks-2003",
                              FDir.file("home/.m2/repository"));
        qputenv("HOME", QByteArray::fromStdString(FDir.file("home")));
    }
    ~FakeHome() { qputenv("HOME", FOldHome); }
    std::string Repository() const { return FDir.file("home/.m2/repository/"); }

private:
    TempDir FDir;
    QByteArray FOldHome;
};

} // namespace

class StartPageTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { RemoveIni(); }

    // The first start, with no manual: the start page in Japanese, with the places of this machine.
    void firstStartShowsTheStartPage() {
        FakeHome home;
        auto form = CreateForm("");
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), kStartCaption, kLoadTimeout);
        const QString text = PageText(*form);
        for (const QString& expected :
             {QStringLiteral("Lanterra へようこそ"), QStringLiteral("ツールボタン"),
              QStringLiteral("このコンピュータにあるリファレンスの場所"),
              QStringLiteral("Maven のローカルリポジトリ"), QString::fromStdString(home.Repository()),
              QStringLiteral("Alt+Home")})
            QVERIFY2(text.contains(expected), qPrintable(expected));
        QVERIFY(!text.contains(QStringLiteral("見つかりませんでした: "))); // no folder was chosen
        // Served as a page like any other, needing no script.
        QCOMPARE(Script(*form, QStringLiteral("document.scripts.length")).toInt(), 0);
        QCOMPARE(ShownUrl(*form).scheme(), QStringLiteral("file"));
        // The globe shows it again, as the top page of no reference.
        form->URLCombo->setEditText(QString());
        form->ToTopPage->click();
        QTRY_VERIFY_WITH_TIMEOUT(form->URLCombo->currentText() == ShownUrl(*form).toString(), kLoadTimeout);
    }

    // A place link opens the place as the manual, and its top page.
    void placeLinkOpensThePlace() {
        FakeHome home;
        auto form = CreateForm("");
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), kStartCaption, kLoadTimeout);
        const QUrl start = ShownUrl(*form);
        QVERIFY(ClickLink(*form, QStringLiteral("Maven のローカルリポジトリ")));
        QTRY_COMPARE_WITH_TIMEOUT(form->ManualPath(), home.Repository(), kLoadTimeout);
        QCOMPARE(form->PackageList->count(), 8);
        QTRY_VERIFY_WITH_TIMEOUT(
            ShownUrl(*form).toLocalFile().startsWith(QString::fromStdString(home.Repository())),
            kLoadTimeout);
        QVERIFY(ShownUrl(*form) != start);
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle() != kStartCaption && form->windowTitle() != "Lanterra",
                                 kLoadTimeout);
    }

    // Only the start page's own links open a place: the same address typed, or a link to it on any
    // other page, opens no manual.
    void onlyTheStartPagesLinksOpenPlaces() {
        FakeHome home;
        TempDir other;
        auto form = CreateForm("");
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), kStartCaption, kLoadTimeout);
        const QUrl link = ShownUrl(*form).resolved(QUrl(QStringLiteral("open/0")));
        testsupport::WriteFile(
            other.file("page.html"),
            "<html><head><meta charset=\"utf-8\"><title>Other</title></head><body><a href=\"" +
                link.toString().toStdString() + "\">Maven のローカルリポジトリ</a></body></html>");
        form->URLCombo->setEditText(QString::fromStdString(other.file("page.html")));
        form->URLComboClick();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Lanterra(Other)"), kLoadTimeout);
        QVERIFY(ClickLink(*form, QStringLiteral("Maven のローカルリポジトリ")));
        form->URLCombo->setEditText(link.toString());
        form->URLComboClick();
        QTest::qWait(1500); // a place opened would show by now
        QVERIFY(form->ManualPath().empty());
        QCOMPARE(form->PackageList->count(), 0);
    }

    // A folder that holds no reference shows the start page naming it; a reference chosen next
    // shows its top page at once.
    void folderWithoutReferenceShowsTheStartPage() {
        FakeHome home;
        TempDir empty;
        Reference ref("jgoodies-looks-2003");
        auto form = CreateForm(IniWithManual(empty.path()));
        QVERIFY(ShowActive(form.get()));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), kStartCaption, kLoadTimeout);
        QVERIFY(PageText(*form).contains(QString::fromStdString(empty.path())));

        AnswerFolderDialog(QString::fromStdString(ref.path()));
        form->SetHelpPathClick();
        QCOMPARE(form->ManualPath(), ref.path());
        QTRY_COMPARE_WITH_TIMEOUT(ShownUrl(*form),
                                  QUrl::fromLocalFile(QString::fromStdString(ref.file("api/index.html"))),
                                  kLoadTimeout);

        TempDir second;
        AnswerFolderDialog(QString::fromStdString(second.path()));
        form->SetHelpPathClick();
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), kStartCaption, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(PageText(*form).contains(QString::fromStdString(second.path())),
                                 kLoadTimeout);
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    StartPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StartPageTest.moc"
