#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

// Serves the files of references to the browser under a scheme of the program's own, one origin per
// reference folder or archive: lanterra://<its id>/<path inside it>. The engine's own rules then
// keep a reference's pages from file: URLs and from the storage of other references; this handler
// serves only regular files whose real path lies inside the real path of the reference folder, or
// entries of the reference archive.
//
// Files are opened and read off the GUI thread: a request is answered from a worker once the file
// is open, and its body is streamed from there by the engine's own thread, never read whole.
//
// The user sees file addresses, and jar:file:///…/x.jar!/entry addresses for archives: FileUrl and
// ReferenceUrl translate between the forms.
namespace javadoc {
class FileStore;
}

class ReferenceScheme : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static const QByteArray kScheme;

    // Registers the scheme with the engine; before the engine starts (before the application object).
    static void Register();

    explicit ReferenceScheme(QObject* parent = nullptr);
    ~ReferenceScheme() override;

    // The address under which a local file or an archive entry (a jar: address) is served: inside
    // the reference folder or archive it belongs to that reference; any other file (an address the
    // user typed) forms a reference of its own folder, any other archive one of its own. Other
    // addresses come back unchanged.
    QUrl ReferenceUrl(const QUrl& url, const QString& referenceFolder);
    // The file or jar: address of a served address; other addresses come back unchanged.
    QUrl FileUrl(const QUrl& url) const;
    // Serves the archive's pages from a store already open (the window's), rather than opening the
    // archive once more on the first request.
    void ShareArchive(const QString& archivePath, std::shared_ptr<const javadoc::FileStore> files);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // The real path of the file to serve for a path inside a reference folder (decoded, starting
    // with "/"), or empty when there is none or its real path lies outside the folder's real path.
    static QString ServedFile(const QString& folder, const QString& path);

    struct Origin;

signals:
    // A file that exists could not be served (not a regular file, unreadable, a broken or too
    // large archive entry): the text names it and gives the reason.
    void serveFailed(const QString& message);

private:
    QString HostOf(const QString& location, bool archive);

    QHash<QString, std::shared_ptr<Origin>> FOrigins; // host -> where its files are kept
};

// jar:file:///…/x.jar!/entry for an entry of an archive ("" is the archive's top).
QUrl ArchiveEntryUrl(const QString& archivePath, const QString& entry);
// The archive's path and the entry of a jar: address of a local archive; false for any other address.
bool SplitArchiveUrl(const QUrl& url, QString& archivePath, QString& entry);
