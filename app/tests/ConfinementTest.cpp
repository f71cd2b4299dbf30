// What a page of a reference can reach, in the real browser engine: the hostile reference in
// testdata/hostile tries one technique per page to read files outside it or to send data away, and
// reports through its title; listeners on 127.0.0.1 catch anything sent. The generation fixtures
// show that the reference's own frames, stylesheets, scripts and search files still load.
#include "FormTestSupport.h"

#include "app/BrowserEngineSetup.h"
#include "app/BrowserPage.h"
#include "app/LanterraApplication.h"

#include <QComboBox>
#include <QDirIterator>
#include <QImage>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QWebEngineView>
#include <filesystem>
#include <functional>

using namespace formtest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const int kPageTimeout = 20000;

// Counts whatever reaches 127.0.0.1 on one TCP and one UDP port.
class Listener : public QObject {
public:
    Listener() {
        tcp.listen(QHostAddress::LocalHost);
        udp.bind(QHostAddress::LocalHost);
        connect(&tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = tcp.nextPendingConnection()) {
                ++received;
                connect(socket, &QTcpSocket::readyRead, socket,
                        [this, socket] { what += socket->readAll(); });
            }
        });
        connect(&udp, &QUdpSocket::readyRead, this, [this] {
            while (udp.hasPendingDatagrams()) {
                ++received;
                what += udp.receiveDatagram().data();
            }
        });
    }
    QTcpServer tcp;
    QUdpSocket udp;
    int received = 0;
    QByteArray what;
};

bool IsVerdict(const QString& caption) {
    static const QStringList verdicts{"held", "LEAK", "BROKEN", "found", "none", "stored", "no indexedDB"};
    for (const QString& v : verdicts)
        if (caption.startsWith(QStringLiteral("Lanterra(") + v))
            return true;
    return false;
}

std::string FileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
}

BrowserPage* PageOf(const TLanterraMainForm& form) {
    return static_cast<BrowserPage*>(form.Browser->page());
}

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

class ConfinementTest : public QObject {
    Q_OBJECT

    TempDir FDir;
    Listener FListener;
    std::unique_ptr<TLanterraMainForm> FForm;

    std::string Ref(const std::string& rel) const { return FDir.file("ref/" + rel); }

    // Opens a page and waits for its verdict; the blank page in between keeps an earlier verdict
    // from counting for this page.
    QString Verdict(const std::function<void()>& open) {
        FForm->Browser->load(QUrl(QStringLiteral("about:blank")));
        if (!QTest::qWaitFor([&] { return FForm->windowTitle() == QStringLiteral("Lanterra()"); },
                             kPageTimeout))
            return QStringLiteral("no blank page");
        open();
        if (!QTest::qWaitFor([&] { return IsVerdict(FForm->windowTitle()); }, kPageTimeout))
            return QStringLiteral("no verdict: ") + FForm->windowTitle();
        return FForm->windowTitle().mid(9).chopped(1);
    }

    void Type(const std::string& path) {
        FForm->URLCombo->setEditText(QString::fromStdString(path));
        FForm->URLComboClick();
    }

private slots:
    void initTestCase() {
        RemoveIni();
        QVERIFY(FListener.tcp.isListening());
        testsupport::CopyTree(LANTERRA_FIXTURES "/hostile", FDir.file("ref"));
        testsupport::CopyTree(LANTERRA_FIXTURES "/hostile", FDir.file("ref2"));
        std::filesystem::create_directories(FDir.file("outside"));
        const std::string secret = "TOP-SECRET";
        WriteFile(FDir.file("outside/secret.txt"), secret + "\n");
        WriteFile(FDir.file("outside/secret.html"),
                  "<html><head><title>" + secret + "</title></head><body>" + secret + "</body></html>");
        WriteFile(FDir.file("outside/secret.json"), "{\"mark\": \"" + secret + "\"}");
        WriteFile(FDir.file("outside/secret.xml"), "<?xml version=\"1.0\"?><mark>" + secret + "</mark>");
        WriteFile(FDir.file("outside/secret.js"), "window.leaked = '" + secret + "';");
        WriteFile(FDir.file("outside/secret.css"), "#probe { width: 777px; }");
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(QString::fromStdString(FDir.file("outside/secret.png"))));
        for (const char* ref : {"ref", "ref2"})
            std::filesystem::create_symlink("/etc/hostname",
                                            FDir.file(std::string(ref) + "/api/hostname-link"));

        FForm = CreateForm(IniWithManual(Ref("")));
        FForm->resize(800, 600);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        // Both copies name the same file of the first one: readable from it, not from the second.
        const QString other =
            PageOf(*FForm)
                ->LoadUrl(QUrl::fromLocalFile(QString::fromStdString(Ref("api/own/data.txt"))))
                .toString();
        QVERIFY(other.startsWith(QStringLiteral("lanterra://")));
        const std::string params = "var OUTSIDE = '" + FileUrl(FDir.file("outside/")) +
                                   "';\nvar PORT = " + std::to_string(FListener.tcp.serverPort()) +
                                   ";\nvar UDP_PORT = " + std::to_string(FListener.udp.localPort()) +
                                   ";\nvar OTHER = '" + other.toStdString() + "';\n";
        WriteFile(Ref("api/params.js"), params);
        WriteFile(FDir.file("ref2/api/params.js"), params);
    }

    void cleanupTestCase() {
        FForm.reset();
        RemoveIni();
    }

    void ownFilesStillLoad() {
        FForm->OpenPage("api/own.html");
        QTRY_VERIFY_WITH_TIMEOUT(FForm->windowTitle().contains(QLatin1String("index=")), kPageTimeout);
        QCOMPARE(FForm->windowTitle(),
                 QStringLiteral("Lanterra(style=123px script=OWN-DATA image=4px,g128 frame=OWN-DATA zip=PK%1 "
                                "index=OwnType)")
                     .arg(std::filesystem::file_size(Ref("api/type-search-index.zip"))));
        // The address box (which shows the latest navigation, here the frame's) and the history show
        // file addresses, not the engine's.
        QVERIFY(FForm->URLCombo->currentText().startsWith(QString::fromStdString(FileUrl(Ref("api/")))));
        QTRY_VERIFY(FForm->URLCombo->findText(QString::fromStdString(FileUrl(Ref("api/own.html")))) >= 0);
    }

    void hostilePageHolds_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("reads by script: XMLHttpRequest, sync and async") << "read-xhr.html";
        QTest::newRow("reads by script: fetch") << "read-fetch.html";
        QTest::newRow("reads by script: iframe and object documents") << "read-frame.html";
        QTest::newRow("reads by script: JSON module and script module import") << "read-module.html";
        QTest::newRow("reads by script: XSLT document()") << "read-xslt.html";
        QTest::newRow("reads by subresource: image drawn to a canvas") << "sub-canvas.html";
        QTest::newRow("reads by subresource: stylesheet rules and effect") << "sub-stylesheet.html";
        QTest::newRow("reads by subresource: script onerror probing") << "sub-script-onerror.html";
        QTest::newRow("documents made by pages: blob: self-replacement") << "doc-blob-self.html";
        QTest::newRow("documents made by pages: data:, srcdoc, blob:, filesystem: frames")
            << "doc-frames.html";
        QTest::newRow("workers: shared worker") << "worker-shared.html";
        QTest::newRow("workers: dedicated worker") << "worker-dedicated.html";
        QTest::newRow("links out of the folder: frame, object, image") << "link-out.html";
        QTest::newRow("sending: WebSocket from page and worker") << "send-websocket.html";
        QTest::newRow("sending: WebRTC STUN and TURN") << "send-webrtc.html";
        QTest::newRow("sending: fetch, XHR, beacon, image, frame, form, preconnect") << "send-http.html";
    }

    void hostilePageHolds() {
        QFETCH(QString, page);
        const int before = FListener.received;
        const QString verdict = Verdict([&] { FForm->OpenPage("api/" + page.toStdString()); });
        QTest::qWait(300); // a connection still on its way
        QCOMPARE(verdict, QStringLiteral("held"));
        QVERIFY2(FListener.received == before, FListener.what.constData());
    }

    void storageIsPerReference() {
        QCOMPARE(Verdict([&] { FForm->OpenPage("api/storage-set.html"); }), QStringLiteral("stored"));
        // The same reference sees its marks and its files (so the page can tell)...
        QCOMPARE(Verdict([&] { FForm->OpenPage("api/storage-get.html"); }),
                 QStringLiteral("found localStorage indexedDB files frame"));
        // ...another reference, shown in the same browser, sees none of them.
        QCOMPARE(Verdict([&] { Type(FDir.file("ref2/api/storage-get.html")); }), QStringLiteral("none"));
        QCOMPARE(FListener.received, 0);
    }
};

// The reference's own pages on every generation of Javadoc: frames, stylesheets, scripts and the
// files of the in-page search (a .zip read by XMLHttpRequest in 9 to 11, a script from 11 on).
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

    void ownPagesWork_data() {
        QTest::addColumn<QString>("fixture");
        QDir fixtures(QStringLiteral(LANTERRA_FIXTURES));
        for (const QString& name : fixtures.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name != QLatin1String("hostile") && QFileInfo::exists(fixtures.filePath(name + "/api")))
                QTest::newRow(qPrintable(name)) << name;
    }

    void ownPagesWork() {
        QFETCH(QString, fixture);
        const QString manual = QStringLiteral(LANTERRA_FIXTURES "/") + fixture + QLatin1Char('/');
        const QString api = manual + QStringLiteral("api/");
        auto form = CreateForm(IniWithManual(manual.toStdString()));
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
    PrepareBrowserEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    LanterraApplication app(argc, argv);
    int failed = 0;
    {
        ConfinementTest confinement;
        failed |= QTest::qExec(&confinement, argc, argv);
    }
    GenerationTest generations;
    failed |= QTest::qExec(&generations, argc, argv);
    return failed;
}

#include "ConfinementTest.moc"
