#pragma once

#include "app/index/reader/Reference.h"
#include "app/index/shelf/ShelfBook.h"

#include <QObject>
#include <memory>
#include <string>

template <typename T> class QFutureWatcher;

// Opens a reference kept in an archive on a worker thread: the archive's directory, the Javadoc root,
// the generation, the package list and the entries of all classes are read there and handed to the
// window by a signal on its own thread. The result of a load that is no longer wanted is dropped.
// What was read is kept in the shelves' cache. On the next start the lists come from there before
// the archive is open (listed), and the archive's directory is read on a worker while they show
// (loaded): what reads the archive waits for loaded, never on the GUI thread.
class ReferenceLoader : public QObject {
    Q_OBJECT
public:
    struct Result {
        std::shared_ptr<javadoc::Reference> reference; // null when it could not be opened
        bool hasPackages = false;
        std::string packageList;
        javadoc::Reference::Entries allEntries;
        std::string error; // why it could not be read: names the file and the reason
        // What was read only in part or left out (entries, index files beyond the bound or broken),
        // or why a reference that opened lists no class: for the status bar; "" when nothing.
        std::string problems;
        bool fromCache = false;     // the lists came from the cache: listed was emitted before loaded
        javadoc::SourceStamp stamp; // the archive's when it was read
    };

    explicit ReferenceLoader(QObject* parent = nullptr);

    // cache may be null: then nothing is kept.
    void Start(const std::string& manualPath, std::shared_ptr<javadoc::ShelfBookCache> cache = nullptr);
    // The load still running, if any, is no longer wanted.
    void Cancel();
    bool Loading() const { return FWatcher != nullptr; }

    // The reading done by Start, on the calling thread; from the cache where it keeps the archive's
    // book for the archive's present size and time. List and then Open.
    static Result Load(const std::string& manualPath, javadoc::ShelfBookCache* cache = nullptr);
    // The lists: from the cache with the archive not yet open (fromCache; its reference opens the
    // archive when first used), else read from the archive.
    static Result List(const std::string& manualPath, javadoc::ShelfBookCache* cache = nullptr);
    // Opens the archive of lists that came from the cache and takes its own problems; on failure
    // the reference is dropped and error says why. Nothing for any other result.
    static void Open(Result& result);
    // Keeps what a load read in the cache, unless it came from there or was read only in part.
    static void Keep(const std::string& manualPath, const Result& result, javadoc::ShelfBookCache& cache);

signals:
    // The lists from the cache, the archive still being opened: the reference must not be read
    // until loaded.
    void listed(const ReferenceLoader::Result& result);
    // The reference is open (or could not be read: error).
    void loaded(const ReferenceLoader::Result& result);

private:
    void OpenListed(Result result);

    QFutureWatcher<Result>* FWatcher = nullptr; // the step running: listing, or opening what was listed
};
