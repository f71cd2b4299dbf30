// The reference's own pages on every generation of Javadoc in testdata, served as the viewer serves
// them: frames, stylesheets, scripts and the files of the in-page search.
#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"
#include "app/LanterraApplication.h"
#include "app/StartupMode.h"
#include "testsupport/ZipMaker.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

using namespace formtest;

namespace {

const int kPageTimeout = 20000;

bool HasFrames(const QString& page) {
    QFile file(page);
    return file.open(QIODevice::ReadOnly) && file.readAll().toLower().contains("<frame ");
}

// The first class page of a Javadoc tree: a page inside a package folder that is not one of the
// package's or module's own pages.
QString FirstClassPage(const QString& api) {
    QStringList pages;
    QDirIterator it(api, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = it.next().mid(api.size());
        if (rel.contains(QLatin1Char('/')) && !rel.contains(QLatin1String("package-")) &&
            !rel.contains(QLatin1String("module-")) && !rel.contains(QLatin1String("class-use")) &&
            !rel.startsWith(QLatin1String("legal/")) && !rel.startsWith(QLatin1String("resources/")))
            pages << rel;
    }
    pages.sort();
    return pages.value(0);
}

} // namespace

// A .zip read by XMLHttpRequest is the search index of Javadoc 9 to 11, a script the one from 11 on.
class GenerationTest : public QObject {
    Q_OBJECT

    // Opens a page of the reference, runs the check, which sets the title to "checked <result>".
    static QString Run(TLanterraMainForm& form, const std::string& rel, const QString& check) {
        QSignalSpy loaded(form.Browser, &QWebEngineView::loadFinished);
        form.OpenPage(rel);
        if (!QTest::qWaitFor([&] { return !loaded.isEmpty(); }, kPageTimeout))
            return QStringLiteral("not loaded");
        form.Browser->page()->runJavaScript(check);
        if (!QTest::qWaitFor([&] { return form.Browser->title().startsWith(QLatin1String("checked ")); },
                             kPageTimeout))
            return QStringLiteral("no result: ") + form.Browser->title();
        return form.Browser->title().mid(8);
    }

private slots:
    void init() { RemoveIni(); }
    void cleanup() { RemoveIni(); }

    // Each tree as a folder, and zipped as the manual: the same pages come out of the archive.
    void ownPagesWork_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("archive");
        QDir fixtures(QStringLiteral(LANTERRA_FIXTURES));
        for (const QString& name : fixtures.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name != QLatin1String("hostile") && QFileInfo::exists(fixtures.filePath(name + "/api"))) {
                QTest::newRow(qPrintable(name)) << name << false;
                QTest::newRow(qPrintable(name + " zipped")) << name << true;
            }
    }

    void ownPagesWork() {
        QFETCH(QString, fixture);
        QFETCH(bool, archive);
        const QString manual = QStringLiteral(LANTERRA_FIXTURES "/") + fixture + QLatin1Char('/');
        const QString api = manual + QStringLiteral("api/");
        testsupport::TempDir dir;
        std::string manualPath = manual.toStdString();
        if (archive) {
            manualPath = dir.file(fixture.toStdString() + " docs+1.zip");
            testsupport::ZipFolder(manualPath, manual.toStdString());
        }
        auto form = CreateForm(IniWithManual(manualPath));
        form->show();

        // The frames of the top page show the reference's own pages.
        if (HasFrames(api + "index.html"))
            QCOMPARE(Run(*form, "api/index.html",
                         "document.title = 'checked ' + Array.from(frames).filter(f => "
                         "f.document.body && f.document.body.innerHTML.length > 0).length;"),
                     QString::number(QFileInfo::exists(api + "overview-frame.html") ? 3 : 2));

        // A class page: its stylesheet applies, its script runs.
        const QString page = FirstClassPage(api);
        QVERIFY(!page.isEmpty());
        QFile pageFile(api + page);
        QVERIFY(pageFile.open(QIODevice::ReadOnly));
        const bool script = pageFile.readAll().contains("script.js\"");
        QCOMPARE(Run(*form, "api/" + page.toStdString(),
                     "const rules = Array.from(document.styleSheets).reduce((n, s) => {"
                     "    try { return n + s.cssRules.length; } catch (e) { return n; } }, 0);"
                     "document.title = 'checked ' + (rules > 0) + ' ' + (typeof show === 'function');"),
                 QStringLiteral("true ") + (script ? "true" : "false"));

        // The search index files, loaded the ways the search loads them.
        if (QFileInfo::exists(api + "type-search-index.zip"))
            QCOMPARE(
                Run(*form, "api/" + page.toStdString(),
                    "const x = new XMLHttpRequest(); x.open('GET', pathtoroot + 'type-search-index.zip');"
                    "x.responseType = 'arraybuffer'; x.onload = () => { const b = new Uint8Array(x.response);"
                    "document.title = 'checked ' + String.fromCharCode(b[0], b[1]); };"
                    "x.onerror = () => document.title = 'checked error'; x.send();"),
                QStringLiteral("PK"));
        if (QFileInfo::exists(api + "type-search-index.js"))
            QCOMPARE(
                Run(*form, "api/" + page.toStdString(),
                    "const s = document.createElement('script'); s.src = pathtoroot + 'type-search-index.js';"
                    "s.onload = () => document.title = 'checked ' + Array.isArray(typeSearchIndex);"
                    "s.onerror = () => document.title = 'checked error'; document.head.appendChild(s);"),
                QStringLiteral("true"));
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    GenerationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "GenerationTest.moc"
