#pragma once

#include "app/index/search/ClassFilter.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/shelf/ShelfWalk.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Finds the references below a shelf's folder and reads them on worker threads, and merges what
// has been read into the shelf on another worker, with the class filter over all its classes,
// handing each grown shelf to the window on its own thread: the first part at once, then at most
// every kBatchMs, so that the lists neither flicker nor hold up typing, and at once when the last
// has been read. The workers that read sort each part's
// entries, so that the merge only interleaves them. References whose books came from the cache open
// their files on the workers once all are in the lists, so that choosing one of their packages finds
// them open. The GUI thread never waits for a file; only the destructor waits for the workers to
// stop. Once a walk has ended, the cache forgets the references below the folder that it did not
// find.
class ShelfLoader : public QObject {
    Q_OBJECT
public:
    static const int kBatchMs = 100;

    explicit ShelfLoader(QObject* parent = nullptr);
    ~ShelfLoader() override;

    // What finds the references of a shelf, on a worker: hands each to found, names what it skipped in
    // problems, stops early once stop is set. The walk below the folder unless given another.
    using Finder = std::function<void(const std::string& folder, const std::function<void(const std::string&)>& found,
                                      std::vector<std::string>& problems, const std::atomic<bool>* stop)>;

    // Starts on the folder; a load still running is no longer wanted. cache may be null. With a
    // finder, its references need not lie below the folder, and the cache forgets nothing.
    void Start(const std::string& folder, std::shared_ptr<javadoc::ShelfBookCache> cache, Finder finder = {});
    void Cancel();
    bool Loading() const { return FState != nullptr; }

signals:
    // The shelf with the parts read since the last batch added, in the order they were read, and
    // the class filter made over all its classes (ClassEntries(true, {})).
    void grew(std::shared_ptr<const javadoc::Shelf> shelf, std::shared_ptr<const ClassFilter> filter);
    // How many references have been read (or skipped) of those found so far.
    void progress(int read, int found);
    // Every reference found has been read; problems names what was skipped ("path: reason").
    void finished(const QStringList& problems);
    // After finished: the references that came from the cache have opened their files (or failed to;
    // a failure shows when the reference is used).
    void opened();

private:
    struct State;
    void Wake();
    void Schedule();
    void Deliver();
    void Merged(const std::shared_ptr<State>& state, std::shared_ptr<const javadoc::Shelf> shelf,
                std::shared_ptr<const ClassFilter> filter, const std::string& error);
    void OpenKept(const std::shared_ptr<State>& state);

    QThreadPool FPool;
    QThreadPool FMergePool; // one thread: a shelf grows by one merge at a time
    std::shared_ptr<State> FState;
    std::shared_ptr<State> FOpening; // the finished load whose kept references are being opened
    QTimer FBatch;
    QElapsedTimer FSinceDelivery;
};
