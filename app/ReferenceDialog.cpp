/*
 * Lets the user pick a reference, either a folder or an archive, in Qt's own file dialog. The
 * constructor adds this machine's reference places to the sidebar and the destructor takes them
 * out again, while accept records the choice in FChosen. ReferencePathOf separately turns a path
 * into the form used for a reference.
 */
#include "ReferenceDialog.h"

#include "util/AnsiText.h"
#include "app/index/reader/Reference.h"
#include "platform/ReferencePlaces.h"

#include <QDir>
#include <QFileInfo>

QString ReferencePathOf(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        QString folder = info.absoluteFilePath();
        // The root folder already ends in a slash and must not get a second.
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
    if (info.isFile() && javadoc::IsArchiveName(ToAnsi(path)))
        return info.absoluteFilePath();
    return QString();
}

ReferenceDialog::ReferenceDialog(QWidget* parent, const QString& start)
    : QFileDialog(parent, QStringLiteral("JAVAオンラインマニュアルのあるフォルダを指定します。")) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setNameFilter(QStringLiteral("Javadoc (*.jar *.zip *.JAR *.ZIP)"));
    // Where this machine keeps references, after the usual places.
    QList<QUrl> places = sidebarUrls();
    for (const platform::ReferencePlace& place : platform::FindReferencePlaces(platform::PlaceSearchOfEnvironment())) {
        const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(QFile::decodeName(place.path.c_str())));
        // Only places missing from the sidebar go into FPlaces, so the destructor leaves entries
        // that were there before.
        if (!places.contains(url)) {
            places << url;
            FPlaces << url;
        }
    }
    setSidebarUrls(places);
    const QFileInfo info(start);
    if (info.isDir()) {
        setDirectory(start);
    } else if (info.isFile()) {
        setDirectory(info.absolutePath());
        selectFile(info.fileName());
    }
}

ReferenceDialog::~ReferenceDialog() {
    // Qt keeps the sidebar for every program's dialogs; the places are found anew each time, so
    // one that goes away leaves no stale entry behind.
    QList<QUrl> kept = sidebarUrls();
    for (const QUrl& place : std::as_const(FPlaces))
        kept.removeAll(place);
    setSidebarUrls(kept);
}

void ReferenceDialog::accept() {
    const QStringList files = selectedFiles();
    // In Directory mode QFileDialog::accept does not close on a file, so an archive is taken here
    // and closed through QDialog::accept.
    if (files.size() == 1 && QFileInfo(files[0]).isFile() && javadoc::IsArchiveName(ToAnsi(files[0]))) {
        FChosen = files[0];
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
    // QFileDialog::accept may return with the dialog still open, for instance on a name that does
    // not exist; FChosen then stays as it was.
    if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
        FChosen = selectedFiles().first();
}
