#pragma once

#include "app/index/search/MemberFilter.h"
#include "app/index/reader/MemberTable.h"
#include "app/index/reader/Reference.h"

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QThread;

// Reads a reference's member index on a thread of its own, so that the window neither waits for it
// at start nor stops answering while it is read. Only asked for when a member is looked for. The
// filter over all the members is made on that thread too: for a shelf's million members that takes
// longer than reading them.
class MemberIndexLoader : public QObject {
    Q_OBJECT
public:
    using Members = javadoc::MemberTable;

    explicit MemberIndexLoader(QObject* parent = nullptr);
    ~MemberIndexLoader() override; // waits for a read that is still running

    // Starts reading the members of the reference, unless they are read or being read, or reading
    // them failed (asked again after Reset). Its Members touches no state of the reference and
    // runs on the loader's thread.
    void Start(std::shared_ptr<const javadoc::Reference> reference);
    // Forgets the members: the reference has changed. A read still running is not used.
    void Reset();

    bool Loaded() const { return FMembers != nullptr; }
    // The members once loaded, else null.
    const std::shared_ptr<const Members>& Entries() const { return FMembers; }
    // The filter over all of them once loaded, else null.
    const std::shared_ptr<const MemberFilter>& AllFilter() const { return FAllFilter; }

signals:
    void loaded();
    // The member index exists but could not be read: the text names the file and the reason.
    void failed(const QString& error);

private:
    void Finished();

    std::shared_ptr<const Members> FMembers;
    std::shared_ptr<const MemberFilter> FAllFilter;
    QThread* FThread = nullptr;
    bool FWanted = false;                                 // the running read's result is still wanted
    std::shared_ptr<const javadoc::Reference> FRequested; // asked for while another read ran
    bool FPending = false;
    bool FFailed = false;
    // Filled by the thread, read once it has finished.
    std::shared_ptr<Members> FResult;
    std::shared_ptr<MemberFilter> FResultFilter;
    std::shared_ptr<std::string> FError;
};
