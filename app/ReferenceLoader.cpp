#include "ReferenceLoader.h"
#include "app/index/reader/OpenReference.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

ReferenceLoader::ReferenceLoader(QObject* parent) : QObject(parent) {}

ReferenceLoader::Result ReferenceLoader::Load(const std::string& manualPath) {
    Result result;
    try {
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

void ReferenceLoader::Start(const std::string& manualPath) {
    auto* watcher = new QFutureWatcher<Result>(this);
    FWatcher = watcher;
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher != FWatcher)
            return;
        FWatcher = nullptr;
        emit loaded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([manualPath] { return Load(manualPath); }));
}

void ReferenceLoader::Cancel() {
    FWatcher = nullptr;
}
