#include "ShelfLoader.h"

#include <QMetaObject>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

struct ShelfLoader::State {
    std::atomic<bool> stop{false};
    std::atomic<bool> wakePending{false};
    std::mutex mutex;
    // Guarded by mutex.
    std::vector<javadoc::ShelfPart> ready;
    std::vector<std::string> problems;
    std::vector<std::shared_ptr<const javadoc::Reference>> kept; // read from the cache, files not open
    int found = 0;
    int read = 0;
    bool walked = false;
    // GUI thread only.
    std::shared_ptr<const javadoc::Shelf> shelf; // as last handed over
    bool merging = false;                        // a merge runs on FMergePool
};

ShelfLoader::ShelfLoader(QObject* parent) : QObject(parent) {
    // The walk takes one thread; the others read what it finds.
    FPool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() + 1, 3, 8));
    FMergePool.setMaxThreadCount(1);
    FBatch.setSingleShot(true);
    connect(&FBatch, &QTimer::timeout, this, &ShelfLoader::Deliver);
}

ShelfLoader::~ShelfLoader() {
    Cancel();
    FPool.clear();
    FPool.waitForDone();
    FMergePool.waitForDone();
}

void ShelfLoader::Cancel() {
    for (const std::shared_ptr<State>& state : {FState, FOpening})
        if (state)
            state->stop = true;
    FState.reset();
    FOpening.reset();
    FBatch.stop();
}

void ShelfLoader::Start(const std::string& folder, std::shared_ptr<javadoc::ShelfBookCache> cache, Finder finder) {
    Cancel();
    auto state = std::make_shared<State>();
    state->shelf = std::make_shared<const javadoc::Shelf>(folder, cache);
    FState = state;
    FSinceDelivery.invalidate();
    // Workers report by a queued call; the loader outlives them (its destructor waits).
    auto wake = [this, state] {
        if (!state->wakePending.exchange(true))
            QMetaObject::invokeMethod(this, &ShelfLoader::Wake, Qt::QueuedConnection);
    };
    QThreadPool* pool = &FPool;
    const bool walk = !finder;
    if (walk)
        finder = [](const std::string& top, const std::function<void(const std::string&)>& found,
                    std::vector<std::string>& problems, const std::atomic<bool>* stop) {
            javadoc::FindShelfReferences(top, found, problems, stop);
        };
    (void)QtConcurrent::run(pool, [state, folder, cache, wake, pool, finder, walk] {
        std::vector<std::string> problems;
        std::vector<std::string> paths;
        finder(
            folder,
            [&](const std::string& path) {
                paths.push_back(path);
                {
                    const std::lock_guard<std::mutex> lock(state->mutex);
                    ++state->found;
                }
                (void)QtConcurrent::run(pool, [state, path, cache, wake] {
                    if (state->stop)
                        return;
                    std::optional<javadoc::ShelfPart> part;
                    std::string problem;
                    try {
                        part = javadoc::ReadShelfPart(path, cache.get());
                        // Entries left out of its archive, index files read in part.
                        if (!part->kept)
                            problem = part->reference->Problems();
                    } catch (const std::exception& e) {
                        problem = e.what();
                    }
                    {
                        const std::lock_guard<std::mutex> lock(state->mutex);
                        ++state->read;
                        if (part && part->kept)
                            state->kept.push_back(part->reference);
                        if (!part || !problem.empty())
                            state->problems.push_back(problem);
                        if (part)
                            state->ready.push_back(std::move(*part));
                    }
                    wake();
                });
                wake();
            },
            problems, &state->stop);
        // What the cache keeps of references below the folder that a whole walk no longer finds goes.
        if (walk && cache && !state->stop)
            cache->Forget(folder, paths);
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->problems.insert(state->problems.begin(), problems.begin(), problems.end());
            state->walked = true;
        }
        wake();
    });
}

void ShelfLoader::Wake() {
    if (!FState)
        return;
    FState->wakePending = false;
    Schedule();
}

void ShelfLoader::Schedule() {
    if (FState->merging) // Merged comes back here
        return;
    // Until the first part has come, at once; then at most every batch interval, and at once when
    // the last has been read: the lists are then complete, and nothing more follows to batch with.
    bool allRead = false;
    {
        const std::lock_guard<std::mutex> lock(FState->mutex);
        allRead = FState->walked && FState->read == FState->found;
    }
    if (allRead || !FSinceDelivery.isValid() || FSinceDelivery.elapsed() >= kBatchMs) {
        Deliver();
        return;
    }
    if (!FBatch.isActive())
        FBatch.start(static_cast<int>(kBatchMs - FSinceDelivery.elapsed()));
}

void ShelfLoader::Deliver() {
    if (!FState || FState->merging)
        return;
    const std::shared_ptr<State> state = FState;
    auto parts = std::make_shared<std::vector<javadoc::ShelfPart>>();
    int read = 0;
    int found = 0;
    bool done = false;
    QStringList problems;
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        *parts = std::move(state->ready);
        state->ready.clear();
        read = state->read;
        found = state->found;
        done = state->walked && read == found;
        if (done)
            for (const std::string& problem : state->problems)
                problems << QString::fromLocal8Bit(problem.c_str());
    }
    FBatch.stop();
    if (!parts->empty()) {
        // Merged off the GUI thread; what is read meanwhile waits for the next batch.
        state->merging = true;
        (void)QtConcurrent::run(&FMergePool, [this, state, parts, shelf = state->shelf] {
            std::shared_ptr<const javadoc::Shelf> grown;
            std::shared_ptr<ClassFilter> filter;
            std::string error;
            if (!state->stop) {
                try {
                    grown = shelf->With(std::move(*parts));
                    // Made here rather than by the window, for a shelf's tens of thousands of classes.
                    filter = std::make_shared<ClassFilter>();
                    filter->Reset(*grown->ClassEntries(true, {}));
                } catch (const std::exception& e) {
                    grown.reset();
                    filter.reset();
                    error = e.what();
                }
            }
            // The loader outlives the job: its destructor waits for the pool.
            QMetaObject::invokeMethod(
                this,
                [this, state, grown, filter = std::shared_ptr<const ClassFilter>(std::move(filter)), error] {
                    Merged(state, grown, filter, error);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    emit progress(read, found);
    if (state != FState) // a handler chose another manual
        return;
    if (done) {
        FState.reset();
        FOpening = state; // a handler of finished that chooses another manual stops the opening
        emit finished(problems);
        if (state == FOpening)
            OpenKept(state);
    }
}

void ShelfLoader::Merged(const std::shared_ptr<State>& state, std::shared_ptr<const javadoc::Shelf> shelf,
                         std::shared_ptr<const ClassFilter> filter, const std::string& error) {
    if (state != FState)
        return;
    state->merging = false;
    if (!error.empty()) {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->problems.push_back(error);
    }
    if (shelf) {
        state->shelf = shelf;
        FSinceDelivery.start();
        emit grew(std::move(shelf), std::move(filter));
    }
    if (state != FState) // a handler chose another manual
        return;
    int read = 0;
    int found = 0;
    bool waiting = false;
    bool allRead = false;
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        read = state->read;
        found = state->found;
        waiting = !state->ready.empty();
        allRead = state->walked && read == found;
    }
    emit progress(read, found);
    if (state == FState && (waiting || allRead))
        Schedule();
}

void ShelfLoader::OpenKept(const std::shared_ptr<State>& state) {
    std::vector<std::shared_ptr<const javadoc::Reference>> kept;
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        kept = std::move(state->kept);
        state->kept.clear();
    }
    if (kept.empty()) {
        FOpening.reset();
        emit opened();
        return;
    }
    auto left = std::make_shared<std::atomic<int>>(static_cast<int>(kept.size()));
    for (std::shared_ptr<const javadoc::Reference>& reference : kept) {
        (void)QtConcurrent::run(&FPool, [this, state, reference = std::move(reference), left] {
            if (!state->stop) {
                try {
                    reference->PackageListBytes(); // opens its folder or archive and reads its lists
                } catch (const std::exception&) {
                }
            }
            if (--*left == 0 && !state->stop)
                QMetaObject::invokeMethod(
                    this,
                    [this, state] {
                        if (state != FOpening)
                            return;
                        FOpening.reset();
                        emit opened();
                    },
                    Qt::QueuedConnection);
        });
    }
}
