#include "ReferenceLoader.h"
#include "app/index/reader/OpenReference.h"
#include "app/index/shelf/ShelfWalk.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

ReferenceLoader::ReferenceLoader(QObject* parent) : QObject(parent) {}

namespace {

// Books are kept by absolute path, as a shelf's are.
bool Keepable(const std::string& manualPath) {
    return !manualPath.empty() && manualPath.front() == '/';
}

} // namespace

ReferenceLoader::Result ReferenceLoader::Load(const std::string& manualPath, javadoc::ShelfBookCache* cache) {
    Result result = List(manualPath, cache);
    Open(result);
    return result;
}

void ReferenceLoader::Open(Result& result) {
    if (!result.fromCache || !result.reference)
        return;
    try {
        result.problems = result.reference->Problems(); // the archive's own, read again as it opens
    } catch (const std::exception& e) {
        result.error = e.what();
        result.reference.reset();
    }
}

ReferenceLoader::Result ReferenceLoader::List(const std::string& manualPath, javadoc::ShelfBookCache* cache) {
    Result result;
    try {
        if (cache && Keepable(manualPath)) {
            result.stamp = javadoc::StampOf(manualPath);
            if (std::optional<javadoc::ShelfBook> book = cache->FindBook(manualPath, result.stamp)) {
                // Its index pages were read on an earlier start: only the archive's directory is
                // left to read, when the reference is first used.
                result.reference =
                    javadoc::MakeReference(book->kind, javadoc::OpenStoreOnFirstUse(manualPath), book->root);
                result.hasPackages = book->hasPackages;
                result.packageList = std::move(book->packageList);
                result.allEntries = std::make_shared<const std::vector<std::string>>(std::move(book->entries));
                result.fromCache = true;
                return result;
            }
        }
        std::shared_ptr<javadoc::Reference> reference = javadoc::OpenReference(manualPath);
        result.hasPackages = reference->HasPackages();
        if (result.hasPackages) {
            result.packageList = reference->PackageListBytes();
            result.allEntries = reference->ClassEntries(true, {});
        }
        result.problems = reference->Problems();
        if (result.problems.empty() && (!result.allEntries || result.allEntries->empty()))
            result.problems = reference->Files()->Location() + ": 索引ページからクラスを一つも読み取れませんでした";
        result.reference = std::move(reference);
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

void ReferenceLoader::Keep(const std::string& manualPath, const Result& result, javadoc::ShelfBookCache& cache) {
    // Problems of the archive itself (entries left out) are found again by the next load; those
    // of its index pages would not be.
    if (result.fromCache || !result.reference || !result.hasPackages ||
        result.problems != result.reference->Files()->Problems() ||
        !Keepable(manualPath) || result.stamp == javadoc::SourceStamp{})
        return;
    try {
        // The lists as the load read them: not read from the archive again.
        javadoc::ShelfBook book =
            javadoc::BookOf(manualPath, result.stamp, *result.reference, result.packageList,
                            result.allEntries ? *result.allEntries : std::vector<std::string>());
        if (!book.entries.empty())
            cache.StoreBook(book);
    } catch (const std::exception&) {
        // Not kept: the next start reads it again.
    }
}

void ReferenceLoader::Start(const std::string& manualPath, std::shared_ptr<javadoc::ShelfBookCache> cache) {
    auto* watcher = new QFutureWatcher<Result>(this);
    FWatcher = watcher;
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, manualPath, cache] {
        watcher->deleteLater();
        if (watcher != FWatcher)
            return;
        const Result result = watcher->result();
        if (result.fromCache && result.reference) {
            emit listed(result);
            if (watcher == FWatcher) // no handler chose another manual
                OpenListed(result);
            return;
        }
        FWatcher = nullptr;
        emit loaded(result);
        if (cache) // after the lists are shown, on a worker
            (void)QtConcurrent::run([manualPath, result, cache] { Keep(manualPath, result, *cache); });
    });
    watcher->setFuture(QtConcurrent::run([manualPath, cache] { return List(manualPath, cache.get()); }));
}

void ReferenceLoader::OpenListed(Result result) {
    // The archive's directory is read on a worker while the lists show.
    auto* watcher = new QFutureWatcher<Result>(this);
    FWatcher = watcher;
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher != FWatcher)
            return;
        FWatcher = nullptr;
        emit loaded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([result = std::move(result)]() mutable {
        Open(result);
        return result;
    }));
}

void ReferenceLoader::Cancel() {
    FWatcher = nullptr;
}
