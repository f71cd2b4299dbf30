#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// Serves the files of references to the browser under a scheme of the program's own, one origin per
// reference folder: lanterra://<folder's id>/<path inside the folder>. The engine's own rules then
// keep a reference's pages from file: URLs and from the storage of other references; this handler
// serves only files whose real path lies inside the real path of the reference folder.
//
// The user sees file addresses: FileUrl and ReferenceUrl translate between the two forms.
class ReferenceScheme : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static const QByteArray kScheme;

    // Registers the scheme with the engine; before the engine starts (before the application object).
    static void Register();

    explicit ReferenceScheme(QObject* parent = nullptr);

    // The address under which a local file is served: inside the reference folder it belongs to that
    // reference; any other file (an address the user typed) forms a reference of its own folder.
    // Other addresses come back unchanged.
    QUrl ReferenceUrl(const QUrl& fileUrl, const QString& referenceFolder);
    // The file address of a served address; other addresses come back unchanged.
    QUrl FileUrl(const QUrl& url) const;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // The real path of the file to serve for a path inside a reference folder (decoded, starting
    // with "/"), or empty when there is none or its real path lies outside the folder's real path.
    static QString ServedFile(const QString& folder, const QString& path);

private:
    QString HostOf(const QString& folder);

    QHash<QString, QString> FFolders; // host -> reference folder as the user named it, ending with "/"
};
