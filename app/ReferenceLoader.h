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
// What was read is kept in the shelves' cache: the next start reads only the archive's directory.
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
        bool fromCache = false;
        javadoc::SourceStamp stamp; // the archive's when it was read
    };

    explicit ReferenceLoader(QObject* parent = nullptr);

    // cache may be null: then nothing is kept.
    void Start(const std::string& manualPath, std::shared_ptr<javadoc::ShelfBookCache> cache = nullptr);
    // The load still running, if any, is no longer wanted.
    void Cancel();
    bool Loading() const { return FWatcher != nullptr; }

    // The reading done by Start, on the calling thread; from the cache where it keeps the archive's
    // book for the archive's present size and time.
    static Result Load(const std::string& manualPath, javadoc::ShelfBookCache* cache = nullptr);
    // Keeps what a load read in the cache, unless it came from there or was read only in part.
    static void Keep(const std::string& manualPath, const Result& result, javadoc::ShelfBookCache& cache);

signals:
    void loaded(const ReferenceLoader::Result& result);

private:
    QFutureWatcher<Result>* FWatcher = nullptr;
};
