#pragma once

#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <utility>

// How workers hand results to an object of the GUI thread that may be gone by then: Post queues a
// call to the owner while it is open; the owner closes it before it goes, and Qt drops calls queued
// for an object deleted since. Shared (std::shared_ptr) between the owner and its workers.
class Mailbox {
public:
    explicit Mailbox(QObject* owner) : FOwner(owner) {}

    template <class Call>
    void Post(Call&& call) {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FOwner)
            QMetaObject::invokeMethod(FOwner, std::forward<Call>(call), Qt::QueuedConnection);
    }

    // No call is queued after this returns.
    void Close() {
        const std::lock_guard<std::mutex> lock(FMutex);
        FOwner = nullptr;
    }

private:
    std::mutex FMutex;
    QObject* FOwner;
};
