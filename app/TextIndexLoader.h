#pragma once

#include "Mailbox.h"
#include "app/index/text/TextIndex.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <vector>

// Indexes the text of the pages of a list of references (the opened one, or a shelf's parts) on
// worker threads at low priority, after the lists are filled. Reports by queued signals, so the
// window never waits on it; stopping at exit keeps whatever was committed, and the next start goes
// on from there. The index itself may be searched from any thread meanwhile.
class TextIndexLoader : public QObject {
    Q_OBJECT
public:
    // index may be shared with whoever searches it.
    explicit TextIndexLoader(std::shared_ptr<javadoc::text::TextIndex> index, QObject* parent = nullptr);
    ~TextIndexLoader() override; // stops and waits for the page being read

    // Indexes the references (unchanged ones are passed over quickly; a source without a stamp has it
    // taken on the worker), after forgetting the rows of
    // references whose folder or archive is gone. Work of an earlier Start still running is stopped
    // first; its committed batches are kept.
    void Start(std::vector<javadoc::text::TextSource> sources);
    // Asks the workers to stop after the page each is reading; returns at once.
    void Stop();
    // Waits until the workers have stopped (at exit, after Stop).
    void Wait();
    bool Running() const { return *running_ > 0; }
    // How long the loader's end waits for its workers to finish their pages: on an idle machine a
    // page takes a millisecond, but idle-priority workers get no time while anything else runs.
    static constexpr int kExitWaitMs = 100;

    const std::shared_ptr<javadoc::text::TextIndex>& Index() const { return index_; }

    // "本文索引 37 / 137": references indexed of those given.
    static QString ProgressText(int done, int total);

signals:
    // done references of total are indexed (or were already).
    void progress(int done, int total);
    // All references indexed (complete), or stopped first.
    void finished(bool complete);
    // Text search is off: the index file is broken beyond repair, locked by another program or
    // read-only. Sent once.
    void unavailable(const QString& reason);
    // A page skipped or cut off, or a reference whose lists could not be read: "path: reason".
    void problem(const QString& text);

private:
    void Finish(int generation, bool complete);

    std::shared_ptr<javadoc::text::TextIndex> index_;
    std::unique_ptr<QThreadPool> pool_;
    std::shared_ptr<Mailbox> mailbox_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<std::atomic<int>> running_;
    int generation_ = 0;   // of the last Start, so that an older run's signals are not taken for its
    int shown_ = 0; // the highest count sent by progress in this run
    bool saidUnavailable_ = false;
};
