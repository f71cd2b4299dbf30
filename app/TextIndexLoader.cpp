#include "TextIndexLoader.h"

#include "app/index/shelf/ShelfWalk.h"

#include <QMetaObject>
#include <algorithm>
#include <QRunnable>
#include <QThread>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using javadoc::text::TextIndex;
using javadoc::text::TextSource;

TextIndexLoader::TextIndexLoader(std::shared_ptr<TextIndex> index, QObject* parent)
    : QObject(parent), index_(std::move(index)), pool_(new QThreadPool),
      mailbox_(std::make_shared<Mailbox>(this)), running_(std::make_shared<std::atomic<int>>(0)) {
    // Two workers, each on a reference of its own; more would only take cores from the window.
    pool_->setMaxThreadCount(2);
    pool_->setExpiryTimeout(2000);
}

TextIndexLoader::~TextIndexLoader() {
    Stop();
    mailbox_->Close();
    // A worker stops after the page it reads; one that takes longer (it gets no time beside a busy
    // page, a file does not answer) is left to end with the program rather than hold the window's
    // exit: it touches only what it shares, and what it had not committed is read again at the next
    // start.
    if (!pool_->waitForDone(kExitWaitMs))
        (void)pool_.release();
}

QString TextIndexLoader::ProgressText(int done, int total) {
    return QStringLiteral("本文索引 %1 / %2").arg(done).arg(total);
}

void TextIndexLoader::Stop() {
    if (stop_)
        *stop_ = true;
}

void TextIndexLoader::Wait() { pool_->waitForDone(); }

void TextIndexLoader::Start(std::vector<TextSource> sources) {
    Stop();
    stop_ = std::make_shared<std::atomic<bool>>(false);
    const int generation = ++generation_;
    shown_ = 0;
    const auto stop = stop_;
    const auto index = index_;
    const int total = int(sources.size());
    // The references are handed out one at a time to whichever worker is free.
    struct Run {
        std::vector<TextSource> sources;
        std::atomic<std::size_t> next{0};
        std::atomic<int> done{0};
        std::atomic<int> workers{0};
        std::atomic<bool> off{false};
    };
    auto run = std::make_shared<Run>();
    run->sources = std::move(sources);
    const int workers = std::max(1, std::min(pool_->maxThreadCount(), total));
    // Shown before any worker can report a count of its own.
    emit progress(0, total);
    run->workers = workers;
    *running_ += workers;
    const std::shared_ptr<Mailbox> mailbox = mailbox_;
    const std::shared_ptr<std::atomic<int>> running = running_;
    // The workers touch only what they share: the calls they post run on the GUI thread, and only
    // while this loader is there.
    for (int w = 0; w < workers; ++w) {
        pool_->start(QRunnable::create([this, mailbox, running, run, stop, index, generation, total,
                                        first = w == 0] {
            QThread::currentThread()->setPriority(QThread::IdlePriority);
            ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
            auto post = [&mailbox](auto f) { mailbox->Post(std::move(f)); };
            if (first && index->Usable())
                index->ForgetMissing();
            while (!stop->load() && !run->off) {
                const std::size_t at = run->next++;
                if (at >= run->sources.size())
                    break;
                std::vector<std::string> problems;
                TextIndex::Outcome outcome = TextIndex::Outcome::Off;
                TextSource& source = run->sources[at];
                if (source.stamp == javadoc::SourceStamp()) // not taken yet: a stat, here off the GUI thread
                    source.stamp = javadoc::StampOf(source.path);
                // The last reference handed out (the only one, when one is open) has its pages read
                // on two threads: the other worker has nothing more to take.
                const unsigned threads = at + 1 >= run->sources.size() ? 2 : 1;
                try {
                    outcome = index->Index(run->sources[at], stop.get(), nullptr, &problems, threads);
                } catch (const std::exception& error) {
                    problems.push_back(run->sources[at].path + ": " + error.what());
                    outcome = TextIndex::Outcome::Indexed; // nothing more to do for it
                }
                for (const std::string& p : problems)
                    post([this, text = QString::fromStdString(p)] { emit problem(text); });
                if (outcome == TextIndex::Outcome::Off) {
                    run->off = true;
                    post([this, reason = QString::fromStdString(index->Problem())] {
                        if (!saidUnavailable_) {
                            saidUnavailable_ = true;
                            emit unavailable(reason);
                        }
                    });
                    break;
                }
                if (outcome == TextIndex::Outcome::Stopped)
                    break;
                const int done = ++run->done;
                // Two workers post their counts in either order: only a higher one is shown.
                post([this, done, total, generation] { // runs on the GUI thread
                    if (generation == generation_ && done > shown_) {
                        shown_ = done;
                        emit progress(done, total);
                    }
                });
            }
            --*running;
            if (--run->workers == 0) {
                const bool complete = run->done == total;
                post([this, generation, complete] { Finish(generation, complete); });
            }
        }));
    }
}

void TextIndexLoader::Finish(int generation, bool complete) {
    if (generation == generation_)
        emit finished(complete);
}
