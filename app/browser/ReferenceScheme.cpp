#include "ReferenceScheme.h"

#include "util/AnsiText.h"
#include "app/index/store/FileStore.h"
#include "app/index/store/IndexLimits.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QIODevice>
#include <QMimeDatabase>
#include <QPointer>
#include <QThreadPool>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>

const QByteArray ReferenceScheme::kScheme = QByteArrayLiteral("lanterra");

// Where an origin's files are kept. An archive is opened on first use, off the GUI thread.
struct ReferenceScheme::Origin {
    QString location; // a folder ending with "/", or an archive's path
    bool archive = false;

    void Share(std::shared_ptr<const javadoc::FileStore> shared) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!files)
            files = std::move(shared);
    }

    std::shared_ptr<const javadoc::FileStore> Files() {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!files)
            files = archive ? javadoc::OpenArchiveStore(ToAnsi(location))
                            : javadoc::OpenFolderStore(ToAnsi(location));
        return files;
    }

private:
    std::mutex mutex;
    std::shared_ptr<const javadoc::FileStore> files;
};

namespace {

QString WithSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Reads once more at the end of a file: an archive entry checks its checksum there, and one that
// holds more than it declares shows it.
void CheckEnd(javadoc::FileReader& reader) {
    char extra;
    reader.Read(&extra, 1);
}

// A file opened for serving, read by the engine's own thread: from the bytes read to judge its type,
// then on from the open file. Stops at the size the file had when it was opened; a file cut short
// meanwhile, or a broken archive entry, ends the body with an error instead, which is reported.
class StreamedFile : public QIODevice {
public:
    StreamedFile(std::shared_ptr<javadoc::FileReader> reader, QByteArray head,
                 std::shared_ptr<ReferenceScheme::Origin> origin, std::string path,
                 std::function<void(const QString&)> report, QObject* parent)
        : QIODevice(parent), FReader(std::move(reader)), FHead(std::move(head)), FOrigin(std::move(origin)),
          FPath(std::move(path)), FReport(std::move(report)), FSize(static_cast<qint64>(FReader->Size())) {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }

    bool seek(qint64 pos) override {
        if (pos < 0 || pos > FSize || !QIODevice::seek(pos))
            return false;
        try {
            if (pos < FRead) { // back: from the start again
                FReader = FOrigin->Files()->Open(FPath);
                if (!FReader)
                    return false;
                FHead.clear();
                FRead = 0;
            }
            char skipped[65536];
            while (FRead < pos) {
                if (Next(skipped, std::min<qint64>(pos - FRead, sizeof skipped)) <= 0)
                    return false;
            }
            return true;
        } catch (const std::exception& e) {
            setErrorString(QString::fromLocal8Bit(e.what()));
            return false;
        }
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        try {
            return Next(data, maxSize);
        } catch (const std::exception& e) {
            setErrorString(QString::fromLocal8Bit(e.what()));
            FReport(errorString());
            return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 Next(char* data, qint64 maxSize) {
        const qint64 wanted = std::min(maxSize, FSize - FRead);
        if (wanted <= 0)
            return 0;
        qint64 got = 0;
        if (FRead < FHead.size()) {
            got = std::min(wanted, FHead.size() - FRead);
            std::memcpy(data, FHead.constData() + FRead, static_cast<std::size_t>(got));
        } else {
            got = static_cast<qint64>(FReader->Read(data, static_cast<std::size_t>(wanted)));
            if (got == 0)
                throw platform::FileError(FOrigin->Files()->Describe(FPath), "read",
                                          "The file has become shorter");
        }
        FRead += got;
        if (FRead == FSize && FRead > FHead.size())
            CheckEnd(*FReader);
        return got;
    }

    std::shared_ptr<javadoc::FileReader> FReader;
    QByteArray FHead;
    std::shared_ptr<ReferenceScheme::Origin> FOrigin;
    std::string FPath;
    std::function<void(const QString&)> FReport;
    qint64 FSize;
    qint64 FRead = 0;
};

// A file found and opened for a request, or why there is none.
struct OpenedFile {
    std::shared_ptr<javadoc::FileReader> reader;
    QByteArray head;
    QByteArray mimeType;
    QString error; // the file exists but cannot be served
};

// Files a page's script takes in whole: scripts, JSON, and the zipped search indexes older javadoc
// search scripts unpack.
bool ScriptOrData(const std::string& path) {
    std::string lower = path.substr(path.size() > 8 ? path.size() - 8 : 0);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const auto endsWith = [&](const char* end) {
        const std::size_t n = std::strlen(end);
        return lower.size() >= n && lower.compare(lower.size() - n, n, end) == 0;
    };
    return endsWith(".js") || endsWith(".mjs") || endsWith(".json") || endsWith(".zip");
}

OpenedFile OpenForServing(const std::shared_ptr<ReferenceScheme::Origin>& origin, const std::string& path) {
    OpenedFile opened;
    try {
        std::unique_ptr<javadoc::FileReader> reader = origin->Files()->Open(path);
        if (!reader)
            return opened;
        // A page's own script holds many times a script's or a data file's size (a search index
        // parsed into objects): past the bound such a file is refused, as an index file is cut.
        if (reader->Size() > javadoc::kMaxPageScript && ScriptOrData(path)) {
            opened.error = QString::fromLocal8Bit(origin->Files()->Describe(path)) +
                           QStringLiteral(": %1 あり、ページのスクリプトに渡す上限 %2 を超えるので渡しません")
                               .arg(QString::fromStdString(javadoc::Megabytes(reader->Size())),
                                    QString::fromStdString(javadoc::Megabytes(javadoc::kMaxPageScript)));
            return opened;
        }
        // By extension first, as file: pages are typed; a file without one by its first bytes.
        QByteArray head(static_cast<int>(std::min<std::uint64_t>(reader->Size(), 4096)), '\0');
        qsizetype got = 0;
        while (got < head.size()) {
            const std::size_t n =
                reader->Read(head.data() + got, static_cast<std::size_t>(head.size() - got));
            if (n == 0)
                break;
            got += static_cast<qsizetype>(n);
        }
        head.truncate(got);
        if (static_cast<std::uint64_t>(got) == reader->Size())
            CheckEnd(*reader);
        opened.mimeType = QMimeDatabase()
                              .mimeTypeForFileNameAndData(FromAnsi(path).section(QLatin1Char('/'), -1), head)
                              .name()
                              .toUtf8();
        opened.head = std::move(head);
        opened.reader = std::move(reader);
    } catch (const std::exception& e) {
        opened.error = QString::fromLocal8Bit(e.what());
    }
    return opened;
}

// Requests are opened on threads of their own: a slow file holds one of them, not the others.
QThreadPool* OpeningThreads() {
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool();
        threads->setMaxThreadCount(8);
        return threads;
    }();
    return pool;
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

QUrl ArchiveEntryUrl(const QString& archivePath, const QString& entry) {
    // Sub-delimiters such as "+" stay as they are, so that the address reads as the entry's name.
    const QByteArray encoded = QUrl::toPercentEncoding(entry, "/!$&'()*+,;=:@~");
    return QUrl(QStringLiteral("jar:") + QString::fromLatin1(QUrl::fromLocalFile(archivePath).toEncoded()) +
                    QStringLiteral("!/") + QString::fromLatin1(encoded),
                QUrl::StrictMode);
}

bool SplitArchiveUrl(const QUrl& url, QString& archivePath, QString& entry) {
    if (url.scheme() != QLatin1String("jar"))
        return false;
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype separator = path.indexOf(QLatin1String("!/"));
    if (separator < 0)
        return false;
    const QUrl archive(path.left(separator), QUrl::StrictMode);
    if (!archive.isValid() || !archive.isLocalFile() || archive.hasQuery() || archive.hasFragment())
        return false;
    archivePath = QDir::cleanPath(archive.toLocalFile());
    entry = QUrl::fromPercentEncoding(path.mid(separator + 2).toLatin1());
    return !archivePath.isEmpty();
}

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

ReferenceScheme::~ReferenceScheme() = default;

QString ReferenceScheme::HostOf(const QString& location, bool archive) {
    // The same folder or archive keeps the same origin (and so its own storage) from one run to the
    // next.
    const QString host =
        QStringLiteral("r") +
        QString::fromLatin1(
            QCryptographicHash::hash(location.toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
    if (!FOrigins.contains(host)) {
        auto origin = std::make_shared<Origin>();
        origin->location = location;
        origin->archive = archive;
        FOrigins.insert(host, std::move(origin));
    }
    return host;
}

QUrl ReferenceScheme::ReferenceUrl(const QUrl& fileUrl, const QString& referenceFolder) {
    QString archive;
    QString entry;
    QString folder;
    QString path;
    if (SplitArchiveUrl(fileUrl, archive, entry)) {
        folder = archive;
        path = QLatin1Char('/') + entry;
    } else if (fileUrl.isLocalFile()) {
        const QString file = QDir::cleanPath(fileUrl.toLocalFile());
        folder = referenceFolder.isEmpty() ? QString() : WithSlash(QDir::cleanPath(referenceFolder));
        if (folder.isEmpty() || !file.startsWith(folder)) {
            // A file the user named outside the reference: its folder is all it may read.
            folder =
                QFileInfo(file).isDir() ? WithSlash(file) : file.left(file.lastIndexOf(QLatin1Char('/')) + 1);
        }
        path = QLatin1Char('/') + file.mid(folder.size());
    } else {
        return fileUrl;
    }
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setHost(HostOf(folder, !archive.isEmpty()));
    url.setPath(path, QUrl::DecodedMode);
    url.setQuery(fileUrl.query(QUrl::FullyEncoded), QUrl::StrictMode);
    url.setFragment(fileUrl.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void ReferenceScheme::ShareArchive(const QString& archivePath,
                                   std::shared_ptr<const javadoc::FileStore> files) {
    FOrigins.value(HostOf(QDir::cleanPath(archivePath), true))->Share(std::move(files));
}

QUrl ReferenceScheme::FileUrl(const QUrl& url) const {
    if (url.scheme() != QLatin1String(kScheme))
        return url;
    const auto origin = FOrigins.constFind(url.host());
    if (origin == FOrigins.constEnd())
        return url;
    // The page may have set any address by script (history.pushState): what is shown is the file
    // it names inside the folder or archive, never a path that climbs out of it.
    QString inside = CleanServedPath(url.path(QUrl::FullyDecoded)).mid(1);
    if (url.path().endsWith(QLatin1Char('/')) && !inside.isEmpty())
        inside += QLatin1Char('/');
    QUrl file = (*origin)->archive ? ArchiveEntryUrl((*origin)->location, inside)
                                   : QUrl::fromLocalFile((*origin)->location + inside);
    file.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    file.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    return file;
}

QString ReferenceScheme::ServedFile(const QString& folder, const QString& path) {
    // Judged by real paths: a link inside the folder that points out of it serves nothing.
    const QString realPath = FromAnsi(javadoc::RealPathInside(ToAnsi(folder), ToAnsi(path)));
    if (realPath.isEmpty() || QFileInfo(realPath).isDir())
        return QString();
    return realPath;
}

void ReferenceScheme::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const auto found = FOrigins.constFind(url.host());
    if (job->requestMethod() != "GET" || found == FOrigins.constEnd()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Opening waits on the file (a slow disk, an archive's directory): off the GUI thread. The
    // watcher goes with the job, so a request the engine gave up on is not answered.
    const std::shared_ptr<Origin> origin = *found;
    const std::string path = ToAnsi(url.path(QUrl::FullyDecoded).mid(1));
    auto* watcher = new QFutureWatcher<OpenedFile>(job);
    connect(watcher, &QFutureWatcher<OpenedFile>::finished, this, [this, watcher, job, origin, path] {
        const OpenedFile opened = watcher->result();
        if (!opened.reader) {
            if (!opened.error.isEmpty())
                emit serveFailed(opened.error);
            job->fail(opened.error.isEmpty() ? QWebEngineUrlRequestJob::UrlNotFound
                                             : QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        // The body is read on the engine's thread; what goes wrong there is reported on this one.
        QPointer<ReferenceScheme> self(this);
        auto report = [self](const QString& message) {
            QMetaObject::invokeMethod(
                qApp,
                [self, message] {
                    if (self)
                        emit self->serveFailed(message);
                },
                Qt::QueuedConnection);
        };
        auto* body = new StreamedFile(opened.reader, opened.head, origin, path, report, job);
        body->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        job->reply(opened.mimeType, body);
    });
    watcher->setFuture(
        QtConcurrent::run(OpeningThreads(), [origin, path] { return OpenForServing(origin, path); }));
}
