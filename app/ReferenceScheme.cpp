#include "ReferenceScheme.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

const QByteArray ReferenceScheme::kScheme = QByteArrayLiteral("lanterra");

namespace {

QString WithSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Whether the real path lies in the real folder (or is it).
bool Inside(const QString& realPath, const QString& realFolder) {
    return realPath == realFolder || realPath.startsWith(WithSlash(realFolder));
}

// A served path as the file it names: decoded ("%2f" is a "/" to the file system), with "." and
// ".." resolved; ".." above the top stays at the top, as for any address with a host.
QString CleanServedPath(const QString& path) {
    QString clean = QDir::cleanPath(QLatin1Char('/') + path);
    while (clean == QLatin1String("/..") || clean.startsWith(QLatin1String("/../")))
        clean = QDir::cleanPath(clean.mid(3));
    return clean.isEmpty() ? QStringLiteral("/") : clean;
}

} // namespace

void ReferenceScheme::Register() {
    QWebEngineUrlScheme scheme(kScheme);
    // A host makes every reference an origin of its own. Not secure and not local: such pages get
    // neither the APIs of secure contexts nor any access to file: URLs. Their own files may be
    // read by script (the search of Javadoc 9 and 10 loads .zip files that way).
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

ReferenceScheme::ReferenceScheme(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

QString ReferenceScheme::HostOf(const QString& folder) {
    // The same folder keeps the same origin (and so its own storage) from one run to the next.
    const QString host =
        QStringLiteral("r") +
        QString::fromLatin1(
            QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
    FFolders.insert(host, folder);
    return host;
}

QUrl ReferenceScheme::ReferenceUrl(const QUrl& fileUrl, const QString& referenceFolder) {
    if (!fileUrl.isLocalFile())
        return fileUrl;
    const QString path = QDir::cleanPath(fileUrl.toLocalFile());
    QString folder = referenceFolder.isEmpty() ? QString() : WithSlash(QDir::cleanPath(referenceFolder));
    if (folder.isEmpty() || !path.startsWith(folder)) {
        // A file the user named outside the reference: its folder is all it may read.
        folder =
            QFileInfo(path).isDir() ? WithSlash(path) : path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setHost(HostOf(folder));
    url.setPath(QLatin1Char('/') + path.mid(folder.size()), QUrl::DecodedMode);
    url.setQuery(fileUrl.query(QUrl::FullyEncoded), QUrl::StrictMode);
    url.setFragment(fileUrl.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

QUrl ReferenceScheme::FileUrl(const QUrl& url) const {
    if (url.scheme() != QLatin1String(kScheme))
        return url;
    const auto folder = FFolders.constFind(url.host());
    if (folder == FFolders.constEnd())
        return url;
    // The page may have set any address by script (history.pushState): what is shown is the file
    // it names inside the folder, never a path that climbs out of it.
    QString inside = CleanServedPath(url.path(QUrl::FullyDecoded)).mid(1);
    if (url.path().endsWith(QLatin1Char('/')) && !inside.isEmpty())
        inside += QLatin1Char('/');
    QUrl file = QUrl::fromLocalFile(*folder + inside);
    file.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    file.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    return file;
}

QString ReferenceScheme::ServedFile(const QString& folder, const QString& path) {
    // Judged by real paths: a link inside the folder that points out of it serves nothing.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(WithSlash(folder) + path.mid(1));
    const QString realPath = file.canonicalFilePath();
    if (realFolder.isEmpty() || realPath.isEmpty() || file.isDir() || !Inside(realPath, realFolder))
        return QString();
    return realPath;
}

void ReferenceScheme::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const auto folder = FFolders.constFind(url.host());
    const QString path =
        folder == FFolders.constEnd() ? QString() : ServedFile(*folder, url.path(QUrl::FullyDecoded));
    QFile file(path);
    if (job->requestMethod() != "GET" || path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(file.readAll());
    body->open(QIODevice::ReadOnly);
    // By extension first, as file: pages are typed; a file without one by its content.
    job->reply(QMimeDatabase().mimeTypeForFile(path).name().toUtf8(), body);
}
