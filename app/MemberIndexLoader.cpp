/*
 * Runs one background read at a time. Start launches the thread, Finished publishes the members
 * with their filter, or the error, and Reset merely disowns a running read. A Start after such a
 * Reset is parked until Finished launches it.
 */
#include "MemberIndexLoader.h"

#include "app/index/reader/Reference.h"

#include <QThread>
#include <exception>
#include <utility>

MemberIndexLoader::MemberIndexLoader(QObject* parent) : QObject(parent) {}

MemberIndexLoader::~MemberIndexLoader() {
    if (FThread) {
        FThread->wait();
        delete FThread;
    }
}

void MemberIndexLoader::Start(std::shared_ptr<const javadoc::Reference> reference) {
    if (FMembers || FFailed)
        return;
    if (FThread) {
        // Only the latest parked request survives: Start(A), Reset, Start(B), Reset, Start(C)
        // reads A, then C.
        if (!FWanted) { // an older reference's read: this one follows it
            FRequested = std::move(reference);
            FPending = true;
        }
        return;
    }
    // The thread writes through its own shared pointers, not through this object's fields.
    auto result = std::make_shared<Members>();
    auto filter = std::make_shared<MemberFilter>();
    auto error = std::make_shared<std::string>();
    FResult = result;
    FResultFilter = filter;
    FError = error;
    FWanted = true;
    FThread = QThread::create([reference, result, filter, error] {
        try {
            *result = reference->Members();
            filter->Reset(*result, true, {});
        } catch (const std::exception& e) {
            *error = e.what();
        }
    });
    connect(FThread, &QThread::finished, this, &MemberIndexLoader::Finished);
    FThread->start(QThread::LowPriority);
}

void MemberIndexLoader::Reset() {
    FMembers.reset();
    FAllFilter.reset();
    FFailed = false;
    FWanted = false;
    FPending = false;
}

void MemberIndexLoader::Finished() {
    // The signal comes shortly before the thread has really ended, so wait before letting it go.
    FThread->wait();
    FThread->deleteLater();
    FThread = nullptr;
    const bool wanted = FWanted;
    FWanted = false;
    if (FPending) {
        FPending = false;
        // FThread must already be null here, or Start would return without launching.
        Start(std::exchange(FRequested, nullptr));
        return;
    }
    if (!wanted)
        return;
    if (!FError->empty()) {
        FFailed = true;
        emit failed(QString::fromLocal8Bit(FError->c_str()));
        return;
    }
    FMembers = std::move(FResult);
    FAllFilter = std::move(FResultFilter);
    emit loaded();
}
