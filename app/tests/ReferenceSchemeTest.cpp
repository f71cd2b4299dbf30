// The rules behind the confinement, without the engine: which file a reference address serves
// (real paths), how file addresses and reference addresses translate, and what the request policy
// lets through. ConfinementTest drives the same rules through the real engine.
#include "app/browser/ReferenceScheme.h"
#include "app/browser/ReferenceRequestPolicy.h"
#include "testsupport/TestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <filesystem>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace fs = std::filesystem;

// QtTest runs each method that has a _data twin once per row of that twin. All rows share the tree
// in FDir, which is built once and then only read, so no row depends on another having run before
// it.
class ReferenceSchemeTest : public QObject {
    Q_OBJECT

    TempDir FDir;

    // Links in the result are left unresolved, and the slash at the end of "ref/" has to survive,
    // because callers append file names straight to it.
    QString Path(const std::string& rel) const { return QString::fromStdString(FDir.file(rel)); }

private slots:
    // Runs once, before the first row of any test. The folders come first, since the files and
    // links are created inside them.
    void initTestCase() {
        fs::create_directories(FDir.file("ref/api/sub"));
        fs::create_directories(FDir.file("outside"));
        // Begins with the same letters as ref, so a plain prefix comparison without the separator
        // would count refX/secret.txt as part of the reference.
        fs::create_directories(FDir.file("refX"));
        WriteFile(FDir.file("ref/api/a.html"), "a");
        WriteFile(FDir.file("ref/api/sub/b.html"), "b");
        WriteFile(FDir.file("outside/secret.txt"), "secret");
        WriteFile(FDir.file("refX/secret.txt"), "secret");
        // A relative target is resolved from the folder that holds the link: from ref/api, two
        // steps up reach the temporary folder, then outside.
        fs::create_directory_symlink("../../outside", FDir.file("ref/api/out-link"));
        fs::create_symlink(FDir.file("outside/secret.txt"), FDir.file("ref/api/file-link"));
        fs::create_symlink("sub/b.html", FDir.file("ref/api/in-link"));
        fs::create_directory_symlink(FDir.file("ref"), FDir.file("linked-ref"));
    }

    void servedFile_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("served"); // relative to the temporary folder; empty: nothing
        QTest::newRow("file of the reference") << "ref/"
                                               << "/api/a.html"
                                               << "ref/api/a.html";
        QTest::newRow("climb that stays inside") << "ref/"
                                                 << "/api/sub/../a.html"
                                                 << "ref/api/a.html";
        QTest::newRow("link to a file inside") << "ref/"
                                               << "/api/in-link"
                                               << "ref/api/sub/b.html";
        // The expected path runs through ref, not linked-ref. The folder has to be resolved as
        // well as the file, otherwise the real path ref/api/a.html would not appear to lie under
        // linked-ref/.
        QTest::newRow("reference folder reached by a link") << "linked-ref/"
                                                            << "/api/a.html"
                                                            << "ref/api/a.html";
        // From ref/api the two climbs reach the temporary folder, where outside/secret.txt does
        // exist. The empty result therefore comes from the confinement and not from a missing
        // file.
        QTest::newRow("climb out of the folder") << "ref/"
                                                 << "/api/../../outside/secret.txt"
                                                 << "";
        QTest::newRow("climb to a folder whose name extends the reference's") << "ref/"
                                                                              << "/../refX/secret.txt"
                                                                              << "";
        // Nothing in this path climbs by name; that it leaves the reference shows only once
        // out-link is resolved.
        QTest::newRow("link to a folder outside") << "ref/"
                                                  << "/api/out-link/secret.txt"
                                                  << "";
        QTest::newRow("link to a file outside") << "ref/"
                                                << "/api/file-link"
                                                << "";
        QTest::newRow("missing file") << "ref/"
                                      << "/api/missing.html"
                                      << "";
        // The folder exists and lies inside the reference, but it is not a file, so it yields
        // nothing.
        QTest::newRow("folder") << "ref/"
                                << "/api"
                                << "";
        QTest::newRow("folder that does not exist") << "gone/"
                                                    << "/api/a.html"
                                                    << "";
    }

    void servedFile() {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QFETCH(QString, served);
        // canonicalFilePath also resolves links in the temporary folder's own path, which a plain
        // Path would keep. An empty cell skips this step, because it stands for no file at all
        // rather than for the temporary folder.
        const QString expected =
            served.isEmpty() ? QString() : QFileInfo(Path(served.toStdString())).canonicalFilePath();
        QCOMPARE(ReferenceScheme::ServedFile(Path(folder.toStdString()), path), expected);
    }

    // Most of these files are never created: translating an address must not depend on the file
    // being on disk.
    void fileAddressesTranslateBothWays_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("inReference");
        QTest::newRow("page") << "ref/api/a.html" << true;
        QTest::newRow("blank and #") << "ref/api/a b#c.html" << true;
        QTest::newRow("non-ASCII") << "ref/api/ページ.html" << true;
        QTest::newRow("top of the reference") << "ref/index.html" << true;
        QTest::newRow("outside the reference") << "outside/page.html" << false;
    }

    void fileAddressesTranslateBothWays() {
        QFETCH(QString, file);
        QFETCH(bool, inReference);
        ReferenceScheme scheme;
        const QString folder = Path("ref/");
        // fromLocalFile keeps a # of the file name in the path, encoded. Parsed as address text,
        // "a b#c.html" would lose "c.html" to the fragment.
        QUrl address = QUrl::fromLocalFile(Path(file.toStdString()));
        address.setQuery(QStringLiteral("q=1"));
        address.setFragment(QStringLiteral("method()"));
        const QUrl served = scheme.ReferenceUrl(address, folder);
        QCOMPARE(served.scheme(), QStringLiteral("lanterra"));
        // FileUrl is not given the folder, so it has to find it from the served address alone.
        // Query and fragment must come back unchanged too.
        QCOMPARE(scheme.FileUrl(served), address);
        // Pages of one reference share its origin; a file outside forms an origin of its own folder.
        const QUrl top = scheme.ReferenceUrl(QUrl::fromLocalFile(folder + "index.html"), folder);
        QCOMPARE(served.host() == top.host(), inReference);
        // The same folder keeps its origin from one run to the next.
        QCOMPARE(ReferenceScheme().ReferenceUrl(address, folder), served);
    }

    void addressesThatClimbStayInside_data() {
        // A page can set any address of its origin by script (history.pushState); the file address
        // shown for it never climbs out of the reference.
        QTest::addColumn<QString>("path"); // as the engine has it, encoded
        QTest::addColumn<QString>("file"); // inside the reference folder
        // The three climbs start at the top of the reference and are dropped, which leaves
        // home/user/bank.html below the folder.
        QTest::newRow("..%2f") << "/..%2f..%2f..%2fhome/user/bank.html"
                               << "home/user/bank.html";
        // The first climb cancels api, the other two have nothing left to cancel, and bank.html
        // remains.
        QTest::newRow("..%2F below a folder") << "/api/..%2F..%2F..%2Fbank.html"
                                              << "bank.html";
        QTest::newRow("%2e%2e%2f") << "/%2e%2e%2f%2e%2e%2fbank.html"
                                   << "bank.html";
        QTest::newRow(".. back into the folder") << "/api/..%2findex.html"
                                                 << "index.html";
        QTest::newRow("only ..") << "/..%2f.."
                                 << "";
        QTest::newRow("folder keeps its /") << "/api/..%2fapi/"
                                            << "api/";
        QTest::newRow("plain page") << "/api/a.html"
                                    << "api/a.html";
    }

    void addressesThatClimbStayInside() {
        QFETCH(QString, path);
        QFETCH(QString, file);
        ReferenceScheme scheme;
        const QString folder = Path("ref/");
        // A script can change the path but not the origin, so a genuine address is made first and
        // only its path is replaced.
        QUrl served = scheme.ReferenceUrl(QUrl::fromLocalFile(folder + "index.html"), folder);
        // StrictMode takes the text as already encoded, so %2f stays an encoded slash. The default
        // mode would turn its % into %25 and the climb would never be tested.
        served.setPath(path, QUrl::StrictMode);
        QCOMPARE(scheme.FileUrl(served), QUrl::fromLocalFile(folder + file));
    }

    // The last address has the right scheme, but its host belongs to no folder this object was
    // given, so there is nothing to translate it to.
    void otherAddressesStayAsTheyAre() {
        ReferenceScheme scheme;
        for (const QUrl& url : {QUrl("http://example.org/a.html"), QUrl("about:blank"),
                                QUrl("lanterra://r0123/unknown.html")}) {
            QCOMPARE(scheme.ReferenceUrl(url, Path("ref/")), url);
            QCOMPARE(scheme.FileUrl(url), url);
        }
    }

    void policy_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("initiator");
        QTest::addColumn<bool>("byUser");
        QTest::addColumn<bool>("allowed");
        const QString ref = QStringLiteral("lanterra://r1/api/a.html");
        QTest::newRow("user opens a reference page") << ref << "" << true << true;
        QTest::newRow("user opens a remote address") << "http://example.org/"
                                                     << "" << true << true;
        QTest::newRow("user's file: address (handed over as a reference address)") << "file:///etc/passwd"
                                                                                   << "" << true << false;
        QTest::newRow("page loads a file of its reference") << ref << "lanterra://r1" << false << true;
        // Both sides use the lanterra scheme; the differing hosts r1 and r2 alone make this a
        // refusal.
        QTest::newRow("page loads a file of another reference") << ref << "lanterra://r2" << false << false;
        QTest::newRow("page loads a file: URL") << "file:///etc/passwd"
                                                << "lanterra://r1" << false << false;
        QTest::newRow("page sends to a remote address") << "http://127.0.0.1:9/"
                                                        << "lanterra://r1" << false << false;
        QTest::newRow("page opens a WebSocket") << "ws://127.0.0.1:9/"
                                                << "lanterra://r1" << false << false;
        // "null" is how an origin without scheme and host is written. As a QUrl it is just a
        // relative path, so it matches no reference.
        QTest::newRow("document of no origin loads a reference file") << ref << "null" << false << false;
        // Target and initiator equal those of the first row; byUser alone turns the answer from
        // allowed to refused.
        QTest::newRow("request of no known origin") << ref << "" << false << false;
        QTest::newRow("remote page loads a reference file") << ref << "http://example.org" << false << false;
        // Sharing an origin is not enough: the same host on both sides is still refused when it is
        // not a reference.
        QTest::newRow("remote page loads a remote file") << "http://example.org/x.js"
                                                         << "http://example.org" << false << false;
    }

    void policy() {
        QFETCH(QString, target);
        QFETCH(QString, initiator);
        QFETCH(bool, byUser);
        QFETCH(bool, allowed);
        QCOMPARE(ReferenceRequestPolicy::Allowed(QUrl(target), QUrl(initiator), byUser), allowed);
    }
};

// Creates a QCoreApplication, so these tests need neither a display nor the browser engine.
QTEST_GUILESS_MAIN(ReferenceSchemeTest)
#include "ReferenceSchemeTest.moc"
