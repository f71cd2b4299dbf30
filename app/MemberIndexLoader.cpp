#include "MemberIndexLoader.h"

#include "app/index/reader/Reference.h"

#include <QThread>
#include <exception>
#include <utility>

MemberIndexLoader::MemberIndexLoader(QObject* parent) : QObject(parent) {}

MemberIndexLoader::~MemberIndexLoader() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void MemberIndexLoader::Start(std::shared_ptr<const javadoc::Reference> reference) {
    if (members_ || failed_)
        return;
    if (thread_) {
        if (!wanted_) { // an older reference's read: this one follows it
            requested_ = std::move(reference);
            pending_ = true;
        }
        return;
    }
    auto result = std::make_shared<Members>();
    auto filter = std::make_shared<MemberFilter>();
    auto error = std::make_shared<std::string>();
    result_ = result;
    resultFilter_ = filter;
    error_ = error;
    wanted_ = true;
    thread_ = QThread::create([reference, result, filter, error] {
        try {
            *result = reference->Members();
            filter->Reset(*result, true, {});
        } catch (const std::exception& e) {
            *error = e.what();
        }
    });
    connect(thread_, &QThread::finished, this, &MemberIndexLoader::Finished);
    thread_->start(QThread::LowPriority);
}

void MemberIndexLoader::Reset() {
    members_.reset();
    allFilter_.reset();
    failed_ = false;
    wanted_ = false;
    pending_ = false;
}

void MemberIndexLoader::Finished() {
    thread_->wait();
    thread_->deleteLater();
    thread_ = nullptr;
    const bool wanted = wanted_;
    wanted_ = false;
    if (pending_) {
        pending_ = false;
        Start(std::exchange(requested_, nullptr));
        return;
    }
    if (!wanted)
        return;
    if (!error_->empty()) {
        failed_ = true;
        emit failed(QString::fromLocal8Bit(error_->c_str()));
        return;
    }
    members_ = std::move(result_);
    allFilter_ = std::move(resultFilter_);
    emit loaded();
}
