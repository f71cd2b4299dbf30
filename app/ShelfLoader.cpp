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
};

ShelfLoader::ShelfLoader(QObject* parent) : QObject(parent) {
    // The walk takes one thread; the others read what it finds.
    FPool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() + 1, 3, 8));
    FBatch.setSingleShot(true);
    connect(&FBatch, &QTimer::timeout, this, &ShelfLoader::Deliver);
}

ShelfLoader::~ShelfLoader() {
    Cancel();
    FPool.clear();
    FPool.waitForDone();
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
    // Until the first part has come, at once; then at most every batch interval.
    if (!FSinceDelivery.isValid() || FSinceDelivery.elapsed() >= kBatchMs) {
        Deliver();
        return;
    }
    if (!FBatch.isActive())
        FBatch.start(static_cast<int>(kBatchMs - FSinceDelivery.elapsed()));
}

void ShelfLoader::Deliver() {
    if (!FState)
        return;
    const std::shared_ptr<State> state = FState;
    std::vector<javadoc::ShelfPart> parts;
    int read = 0;
    int found = 0;
    bool done = false;
    QStringList problems;
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        parts = std::move(state->ready);
        state->ready.clear();
        read = state->read;
        found = state->found;
        done = state->walked && read == found;
        if (done)
            for (const std::string& problem : state->problems)
                problems << QString::fromLocal8Bit(problem.c_str());
    }
    if (!parts.empty()) {
        FSinceDelivery.start();
        emit partsRead(std::move(parts));
    }
    if (state != FState) // a handler chose another manual
        return;
    emit progress(read, found);
    if (done) {
        FState.reset();
        FOpening = state; // a handler of finished that chooses another manual stops the opening
        FBatch.stop();
        emit finished(problems);
        if (state == FOpening)
            OpenKept(state);
    }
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
