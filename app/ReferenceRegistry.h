#pragma once

#include "ReferenceLoader.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ClassFilter;
class QWidget;
class ShelfLoader;
class WaitDialog;
namespace javadoc {
namespace project {
struct Project;
}
class Reference;
class Shelf;
class ShelfBookCache;
struct ShelfPart;
} // namespace javadoc

// The reference the window shows and how it is opened: a folder at once, an archive (.jar, .zip) on
// a worker with a wait dialog when it is slow, a shelf (a folder of references, or a Java project's
// folder: its dependencies' references, found from its build files) on workers that hand its
// references over in batches, kept between starts in the shelf cache. It also keeps whether the
// window's first page, or a reference's top page, waits for an archive or shelf still being read.
//
// Threads: GUI thread; the loaders read on their workers and report here by queued signals, which
// this hands on as its own. Errors: an archive that cannot be read reports its error in the result;
// a shelf names what it skipped; an error raised while a report is handled is shown by RunHandler.
class ReferenceRegistry : public QObject {
    Q_OBJECT
public:
    enum class Kind { Folder, Archive, Shelf };

    // window parents the wait dialog.
    explicit ReferenceRegistry(QWidget* window);
    ~ReferenceRegistry() override;

    // Drops the loads still running and the pending flags; the shelf shown is forgotten.
    void Cancel();
    // Opens the reference at path (a folder, an archive or a shelf). A folder is open on return; an
    // archive holds an empty reference until archiveListed or archiveRead, a shelf fills by shelfGrew.
    Kind Open(const std::string& path);

    const std::shared_ptr<const javadoc::Reference>& Current() const { return FReference; }
    // Replaces the reference (an archive read); emits referenceChanged.
    void SetCurrent(std::shared_ptr<const javadoc::Reference> reference);
    // The reference while it is a shelf, else null.
    const javadoc::Shelf* CurrentShelf() const { return FShelf.get(); }
    // The label the current shelf gives the reference at folder (a folder or an archive of it), as
    // its lists show it; "" when it is none of the shelf's.
    QString ShelfLabelOf(const QString& folder) const;
    // The class filter the shelf's loader made for entries, where they are the current shelf's
    // classes (ClassEntries(true, {})), else null.
    std::shared_ptr<const ClassFilter> ClassFilterFor(const std::vector<std::string>& entries) const;
    // The shelf is a Java project's: its dependencies' references and the JDK's.
    bool ProjectOpen() const { return FProjectOpen; }
    // The project whose shelf is shown, once its dependencies are read (projectResolved); else null.
    const javadoc::project::Project* CurrentProject() const { return FProject.get(); }

    // An archive is being read, or opened while its lists show: its files are not to be read yet.
    bool ArchiveLoading() const;
    bool ShelfLoading() const;
    // A shelf whose walk has not yet handed over any reference: the engine's start waits for its first.
    bool WaitsForFirstShelfPart() const;

    // The top page of the reference at path, relative to it, or "" when it holds none.
    std::string TopPagePath(const std::string& path) const;
    // The reference at path is known to hold nothing to show (a shelf only once it has been walked).
    bool HoldsNoReference(const std::string& path) const;

    // The window's first page waits for the archive or shelf read at start.
    void SetStartPending() { FStartPending = true; }
    void DropStartPending() { FStartPending = false; }
    bool TakeStartPending() { return std::exchange(FStartPending, false); }
    // The archive chosen shows its top page once read.
    void ShowTopPageWhenRead() { FTopPageWhenRead = true; }
    bool TakeTopPageWhenRead() { return std::exchange(FTopPageWhenRead, false); }

signals:
    // The reference changed (a new one, an archive read, a shelf grown).
    void referenceChanged();
    // An archive's lists from the shelves' cache, before its archive is open: its reference is
    // current, and archiveRead follows once the archive is open (or could not be).
    void archiveListed(const ReferenceLoader::Result& result);
    void archiveRead(const ReferenceLoader::Result& result);
    // A shelf's references joined the reference.
    void shelfGrew();
    void shelfProgress(int read, int found);
    void shelfRead(const QStringList& problems);
    // The project's dependencies have been read; their references follow by shelfGrew.
    void projectResolved();

private:
    // The cache of books that shelves and archives opened alone share.
    const std::shared_ptr<javadoc::ShelfBookCache>& ShelfCache();
    void ArchiveListed(const ReferenceLoader::Result& result);
    void ArchiveLoaded(const ReferenceLoader::Result& result);
    void ShelfGrown(std::shared_ptr<const javadoc::Shelf> shelf, std::shared_ptr<const ClassFilter> filter);
    void StartProject(const std::string& path);

    QWidget* FWindow;
    std::shared_ptr<const javadoc::Reference> FReference;
    ReferenceLoader* FArchiveLoader;
    std::unique_ptr<WaitDialog> FArchiveWait; // up while a slow archive is read
    bool FArchiveListed = false;              // the archive's lists show (from the cache) while it opens
    ShelfLoader* FShelfLoader;
    std::shared_ptr<const javadoc::Shelf> FShelf; // FReference while it is a shelf
    std::shared_ptr<const ClassFilter> FShelfFilter; // over FShelf's classes, made by its loader
    // Keeps shelves' books and members between starts; opened on first use.
    std::shared_ptr<javadoc::ShelfBookCache> FShelfCache;
    std::shared_ptr<const javadoc::project::Project> FProject;
    bool FProjectOpen = false;
    int FProjectLoad = 0; // counts the opens: a project read for an earlier one is not taken
    bool FStartPending = false;
    bool FTopPageWhenRead = false;
};
