#pragma once

#include "app/index/reader/Reference.h"

#include <QObject>
#include <memory>
#include <string>

template <typename T> class QFutureWatcher;

// Opens a reference kept in an archive on a worker thread: the archive's directory, the Javadoc root,
// the generation, the package list and the entries of all classes are read there and handed to the
// window by a signal on its own thread. The result of a load that is no longer wanted is dropped.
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
    };

    explicit ReferenceLoader(QObject* parent = nullptr);

    void Start(const std::string& manualPath);
    // The load still running, if any, is no longer wanted.
    void Cancel();
    bool Loading() const { return FWatcher != nullptr; }

    // The reading done by Start, on the calling thread.
    static Result Load(const std::string& manualPath);

signals:
    void loaded(const ReferenceLoader::Result& result);

private:
    QFutureWatcher<Result>* FWatcher = nullptr;
};
