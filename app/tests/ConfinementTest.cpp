// What a page of a reference can reach, in the real browser engine: the hostile reference in
// testdata/hostile tries one technique per page to read files outside it or to send data away, and
// reports through its title; listeners on 127.0.0.1 catch anything sent.
#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"
#include "app/browser/BrowserPage.h"
#include "app/LanterraApplication.h"
#include "app/browser/ReferenceScheme.h"
#include "app/StartupMode.h"
#include "testsupport/ZipMaker.h"

#include <QComboBox>
#include <QImage>
#include <QNetworkDatagram>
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

} // namespace

// Run twice: on the hostile reference as a folder, and zipped as the manual (an archive holds no
// links, so there its way out is the rest: addresses, escapes, other references).
class ConfinementTest : public QObject {
    Q_OBJECT

    TempDir FDir;
    Listener FListener;
    std::unique_ptr<TLanterraMainForm> FForm;
    const bool FArchive;

    std::string Ref(const std::string& rel) const { return FDir.file("ref/" + rel); }
    std::string Jar() const { return FDir.file("hostile ref+1.jar"); }
    // The address the user is shown for a file of the first reference.
    QString Address(const std::string& rel) const {
        return FArchive
                   ? ArchiveEntryUrl(QString::fromStdString(Jar()), QString::fromStdString(rel)).toString()
                   : QString::fromStdString(FileUrl(Ref(rel)));
    }

public:
    explicit ConfinementTest(bool archive) : FArchive(archive) {}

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

        FForm = CreateForm(IniWithManual(FArchive ? Jar() : Ref("")));
        FForm->resize(800, 600);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        // Both copies name the same file of the first one: readable from it, not from the second.
        const QString other =
            PageOf(*FForm)
                ->LoadUrl(FArchive ? QUrl(Address("api/own/data.txt"))
                                   : QUrl::fromLocalFile(QString::fromStdString(Ref("api/own/data.txt"))))
                .toString();
        const std::string params = "var OUTSIDE = '" + FileUrl(FDir.file("outside/")) +
                                   "';\nvar PORT = " + std::to_string(FListener.tcp.serverPort()) +
                                   ";\nvar UDP_PORT = " + std::to_string(FListener.udp.localPort()) +
                                   ";\nvar OTHER = '" + other.toStdString() + "';\n";
        WriteFile(Ref("api/params.js"), params);
        WriteFile(FDir.file("ref2/api/params.js"), params);
        if (FArchive) {
            // The first reference as an archive, its links left out.
            for (auto it = std::filesystem::recursive_directory_iterator(Ref("")); it != decltype(it)(); ++it)
                if (it->is_symlink()) {
                    std::filesystem::remove(it->path());
                    it.disable_recursion_pending();
                }
            testsupport::ZipFolder(Jar(), Ref(""));
            std::filesystem::remove_all(Ref(""));
        }
    }

    void cleanupTestCase() {
        FForm.reset();
        RemoveIni();
    }

    void ownFilesStillLoad() {
        FForm->OpenPage("api/own.html");
        QTRY_VERIFY_WITH_TIMEOUT(FForm->windowTitle().contains(QLatin1String("index=")), kPageTimeout);
        QCOMPARE(
            FForm->windowTitle(),
            QStringLiteral("Lanterra(style=123px script=OWN-DATA image=4px,g128 frame=OWN-DATA zip=PK%1 "
                           "index=OwnType)")
                .arg(std::filesystem::file_size(LANTERRA_FIXTURES "/hostile/api/type-search-index.zip")));
        // The address box (which shows the latest navigation, here the frame's) and the history show
        // file addresses, not the engine's.
        QVERIFY(FForm->URLCombo->currentText().startsWith(Address("api/")));
        QTRY_VERIFY(FForm->URLCombo->findText(Address("api/own.html")) >= 0);
    }

    void hostilePageHolds_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("reads by script: XMLHttpRequest, sync and async") << "read-xhr.html";
        QTest::newRow("reads by script: fetch") << "read-fetch.html";
        QTest::newRow("reads by script: iframe and object documents") << "read-frame.html";
        QTest::newRow("reads by script: JSON module and script module import") << "read-module.html";
        QTest::newRow("reads by script: XSLT document() in a styled XML page") << "read-xslt-document.xml";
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

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    ConfinementTest folder(false);
    ConfinementTest archive(true);
    const int folderFailures = QTest::qExec(&folder, argc, argv);
    return folderFailures + QTest::qExec(&archive, argc, argv);
}

#include "ConfinementTest.moc"
