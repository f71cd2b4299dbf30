// The pages' text of a shelf indexed from nothing by the real window, and how long the window's
// thread goes without answering meanwhile: a timer beats every few milliseconds on the GUI thread,
// and the longest gap between two beats is the longest stall. Each run has empty cache and settings
// folders of its own, so the shelf's lists and the text index are both made from nothing. Every
// event the GUI thread dispatches while indexing is timed: the slowest ones of a run are printed with
// what received them, so that a burst of the thread's own work can be told apart from time the
// machine did not give it.
//
//   text_index_window_bench SHELF_FOLDER [RUNS]      (under a display, e.g. xvfb-run)
//   text_index_window_bench SHELF_FOLDER RUNS SECONDS   the same window without a text index, its
//                                                     beats counted for SECONDS: the machine's own stalls

#include "app/LanterraApplication.h"
#include "app/LanterraMainForm.h"
#include "app/StartupMode.h"
#include "app/browser/BrowserEngineSetup.h"
#include "platform/ExecutablePath.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBeatMs = 5;

// A line of /proc/self/status, in KB ("VmRSS", "VmHWM").
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, std::strlen(key), key) == 0 && line[std::strlen(key)] == ':')
            return std::atol(line.c_str() + std::strlen(key) + 1);
    return 0;
}

// Resets the peak resident size to the current one, so that VmHWM gives the peak from now on.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double ThreadCpuMs();
double MonotonicMs();

std::string TypeName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : type.name();
    std::free(name);
    return text;
}

// One event's dispatch on the GUI thread: what received it and how long it took.
struct Dispatch {
    std::string what; // "receiver class 'object name' (parent class): event type"
    int depth = 0;    // 0: from the event loop; more: sent from within another dispatch
    double wallMs = 0;
    double cpuMs = 0; // the GUI thread's CPU within it
    double atMs = 0;  // when it began, CLOCK_MONOTONIC (as perf's timestamps with -k CLOCK_MONOTONIC)
};

// Times every event dispatched on the GUI thread while on; keeps those over a threshold.
class WatchedApplication : public LanterraApplication {
public:
    using LanterraApplication::LanterraApplication;

    static constexpr double kKeepMs = 15; // wall or CPU time of a dispatch worth naming

    // A dispatch as seen before it ran: described only when it is kept.
    struct Seen {
        const std::type_info* type = nullptr;
        const std::type_info* parentType = nullptr;
        QString name;
        QEvent::Type eventType = QEvent::None;
        double cpuMs = 0;
    };

    static std::string Describe(const Seen& seen) {
        if (!seen.type)
            return "none";
        const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(seen.eventType);
        std::string what = TypeName(*seen.type);
        if (!seen.name.isEmpty())
            what += " '" + seen.name.toStdString() + "'";
        if (seen.parentType)
            what += " (in " + TypeName(*seen.parentType) + ")";
        return what + ": " + (key ? std::string(key) : std::to_string(int(seen.eventType)));
    }

    void Watch(bool on) {
        watching_ = on;
        slow_.clear();
        topCpuMs_ = 0;
        tally_.clear();
    }
    // From now on, every dispatch from the event loop is counted by its receiver's class and event type.
    void Tally(bool on) { tallying_ = on; }
    struct Kind {
        std::string what;
        int count = 0;
        double cpuMs = 0;
        double maxCpuMs = 0;
    };
    // The kinds of dispatch counted, the costliest first.
    std::vector<Kind> Kinds() const {
        std::vector<Kind> kinds;
        for (const auto& [key, kind] : tally_) {
            kinds.push_back(kind);
            kinds.back().what = Describe(Seen{key.first, nullptr, QString(), key.second, 0});
        }
        std::sort(kinds.begin(), kinds.end(), [](const Kind& a, const Kind& b) { return a.cpuMs > b.cpuMs; });
        return kinds;
    }
    const std::vector<Dispatch>& Slow() const { return slow_; }
    // The GUI thread's CPU within dispatches from the event loop since Watch: the rest of its CPU is
    // the event loop's own (polling, the X connection's reading, timers' bookkeeping).
    double TopCpuMs() const { return topCpuMs_; }

    // Since the last call: the CPU within dispatches from the event loop, and the costliest of them.
    struct Gap {
        double dispatchCpuMs = 0;
        int dispatches = 0;
        Seen top; // the costliest, described when the gap is kept
    };
    Gap TakeGap() {
        Gap gap;
        gap.dispatchCpuMs = std::exchange(gapCpuMs_, 0);
        gap.dispatches = std::exchange(gapDispatches_, 0);
        gap.top = std::exchange(gapTop_, {});
        return gap;
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (!watching_ || QThread::currentThread() != thread())
            return LanterraApplication::notify(receiver, event);
        // Taken before: the receiver may be gone after (a deferred delete).
        const std::type_info& type = typeid(*receiver);
        const QObject* parent = receiver->parent();
        const std::type_info* parentType = parent ? &typeid(*parent) : nullptr;
        const QString name = receiver->objectName();
        const QEvent::Type eventType = event->type();
        const double wallAt = MonotonicMs();
        const double cpuAt = ThreadCpuMs();
        const int depth = depth_++;
        bool result = false;
        try {
            result = LanterraApplication::notify(receiver, event);
        } catch (...) {
            --depth_;
            throw;
        }
        --depth_;
        const double wall = MonotonicMs() - wallAt;
        const double cpu = ThreadCpuMs() - cpuAt;
        const Seen seen{&type, parentType, name, eventType, cpu};
        if (depth == 0) {
            topCpuMs_ += cpu;
            gapCpuMs_ += cpu;
            ++gapDispatches_;
            if (cpu > gapTop_.cpuMs)
                gapTop_ = seen;
            if (tallying_) {
                Kind& kind = tally_[{&type, eventType}];
                ++kind.count;
                kind.cpuMs += cpu;
                kind.maxCpuMs = std::max(kind.maxCpuMs, cpu);
            }
        }
        if (wall >= kKeepMs || cpu >= kKeepMs) {
            Dispatch d;
            d.what = Describe(seen);
            d.depth = depth;
            d.wallMs = wall;
            d.cpuMs = cpu;
            d.atMs = wallAt;
            slow_.push_back(std::move(d));
        }
        return result;
    }

private:
    bool watching_ = false;
    bool tallying_ = false;
    std::map<std::pair<const std::type_info*, QEvent::Type>, Kind> tally_;
    int depth_ = 0;
    double topCpuMs_ = 0;
    double gapCpuMs_ = 0;
    int gapDispatches_ = 0;
    Seen gapTop_;
    std::vector<Dispatch> slow_;
};

// The GUI thread's own resource use: user and system CPU, page faults, preemptions.
struct Usage {
    double userMs = 0;
    double sysMs = 0;
    long minorFaults = 0;
    long majorFaults = 0;
    long preempted = 0; // involuntary context switches

    static Usage Now() {
        rusage u{};
        ::getrusage(RUSAGE_THREAD, &u);
        Usage usage;
        usage.userMs = double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3;
        usage.sysMs = double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3;
        usage.minorFaults = u.ru_minflt;
        usage.majorFaults = u.ru_majflt;
        usage.preempted = u.ru_nivcsw;
        return usage;
    }
    Usage operator-(const Usage& o) const {
        return {userMs - o.userMs, sysMs - o.sysMs, minorFaults - o.minorFaults, majorFaults - o.majorFaults,
                preempted - o.preempted};
    }
};

// What one gap between two beats held.
struct GapSeen {
    double ms = 0;    // the gap
    double atMs = 0;  // when it ended, from the indexing's start
    double cpuMs = 0; // the GUI thread's CPU within it
    Usage usage;      // of it: user and system, faults
    WatchedApplication::Gap dispatches;

    std::string Text(double startMono) const {
        char line[512];
        std::snprintf(
            line, sizeof line,
            "%.1f ms gap ending at %.2f s (%.3f s CLOCK_MONOTONIC): %.1f ms CPU (%.1f user, %.1f system; "
            "%ld minor and %ld major faults, %ld preemptions), %.1f ms of it in %d dispatches, the costliest "
            "%.1f ms: ",
            ms, atMs / 1000, (startMono + atMs) / 1000, cpuMs, usage.userMs, usage.sysMs, usage.minorFaults,
            usage.majorFaults, usage.preempted, dispatches.dispatchCpuMs, dispatches.dispatches,
            dispatches.top.cpuMs);
        return line + WatchedApplication::Describe(dispatches.top);
    }
};

struct Run {
    double listsMs = 0;         // the shelf's class lists filled, from the window's creation
    double indexMs = 0;         // the text indexing, from its start to its end
    double stallMs = 0;         // the longest gap between two beats while indexing
    double stallAtMs = 0;       // when that gap ended, from the indexing's start
    double stallCpuMs = 0;      // the GUI thread's CPU time within that gap: about the gap when the thread
                                // was busy, about none when it waited or was not given a core
    GapSeen longest;            // the longest gap, what the thread did in it
    GapSeen busiest;            // the gap with the most CPU of the thread
    int over50 = 0;             // gaps over 50 ms while indexing
    double busiestMs = 0;       // the most CPU the GUI thread spent between two beats: its own work, which
                                // the machine's load does not lengthen
    long rssGrowthKb = 0;       // peak resident size while indexing over the size when it began
    double cpuS = 0;            // CPU of all the process's threads while indexing
    double busiestAtMs = 0;     // when the busiest gap ended
    double noticeAtMs = -1;     // when the status bar first named a page the index skipped or cut
    int notices = 0;            // how often the status bar's text changed while indexing
    double guiCpuMs = 0;        // the GUI thread's CPU while indexing
    double dispatchCpuMs = 0;   // of it, within dispatches from the event loop
    double startMono = 0;       // the indexing's start, CLOCK_MONOTONIC
    std::vector<Dispatch> slow; // dispatches over WatchedApplication::kKeepMs from the window's making
    std::vector<WatchedApplication::Kind> kinds; // every dispatch while indexing, by kind
};

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double MonotonicMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ProcessCpuS() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Wait(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    while (!done() && clock.elapsed() < timeoutMs) {
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// control: no text index (its file cannot be made), and the beats counted for controlMs after the
// lists are filled: the stalls the machine itself gives the window.
Run IndexShelf(WatchedApplication& app, const std::string& shelf, int controlMs) {
    QTemporaryDir home;
    for (const char* sub : {"home", "config", "cache"})
        QDir(home.path()).mkpath(sub);
    qputenv("HOME", (home.path() + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    if (controlMs > 0) // a folder where the index file would be
        QDir(home.path()).mkpath("cache/lanterra/text.sqlite");
    std::ofstream(platform::ExecutablePath() + ".ini") << "[General]\r\nManual=" << shelf << "\r\n";

    Run run;
    app.Watch(true); // from the window's making: what the start leaves queued shows too
    QElapsedTimer clock;
    clock.start();
    auto form = std::make_unique<TLanterraMainForm>(std::vector<std::string>{});
    form->FormCreate();
    form->show();
    Wait([&] { return !form->ShelfProgress->isVisibleTo(form.get()) && form->PackageList->count() > 0; },
         600000);
    run.listsMs = double(clock.nsecsElapsed()) / 1e6;
    if (controlMs == 0)
        Wait([&] { return form->TextIndexing(); }, 60000);

    QElapsedTimer indexing;
    indexing.start();
    run.startMono = MonotonicMs();
    const double guiCpuAtStart = ThreadCpuMs();
    const double dispatchCpuAtStart = app.TopCpuMs();
    app.Tally(true);
    ResetPeak();
    const long rssAtStart = StatusKb("VmRSS");
    const double cpuAtStart = ProcessCpuS();
    qint64 lastBeat = 0;
    double lastCpu = ThreadCpuMs();
    QString lastStatus = form->StatusPanel->text();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    Usage lastUsage = Usage::Now();
    app.TakeGap();
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = indexing.nsecsElapsed();
        const double gap = double(now - lastBeat) / 1e6;
        const double cpu = ThreadCpuMs();
        const Usage usage = Usage::Now();
        const WatchedApplication::Gap dispatches = app.TakeGap();
        const GapSeen seen{gap, double(now) / 1e6, cpu - lastCpu, usage - lastUsage, dispatches};
        if (gap > run.stallMs) {
            run.stallMs = gap;
            run.stallAtMs = double(now) / 1e6;
            run.stallCpuMs = cpu - lastCpu;
            run.longest = seen;
        }
        if (cpu - lastCpu > run.busiestMs) {
            run.busiestMs = cpu - lastCpu;
            run.busiestAtMs = double(now) / 1e6;
            run.busiest = seen;
        }
        const QString status = form->StatusPanel->text();
        if (status != lastStatus) {
            ++run.notices;
            if (run.noticeAtMs < 0)
                run.noticeAtMs = double(now) / 1e6;
            lastStatus = status;
        }
        lastCpu = cpu;
        lastUsage = usage;
        if (gap > 50)
            ++run.over50;
        lastBeat = now;
    });
    beat.start(kBeatMs);
    if (controlMs > 0)
        Wait([] { return false; }, controlMs);
    else
        Wait([&] { return !form->TextIndexing(); }, 3600000);
    run.indexMs = double(indexing.nsecsElapsed()) / 1e6;
    beat.stop();
    run.guiCpuMs = ThreadCpuMs() - guiCpuAtStart;
    run.dispatchCpuMs = app.TopCpuMs() - dispatchCpuAtStart;
    run.slow = app.Slow();
    app.Tally(false);
    run.kinds = app.Kinds();
    app.Watch(false);
    run.rssGrowthKb = StatusKb("VmHWM") - rssAtStart;
    run.cpuS = ProcessCpuS() - cpuAtStart;
    form->FormDestroy();
    form.reset();
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    ChooseStartupMode();
    PrepareBrowserEngine();
    WatchedApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: text_index_window_bench SHELF_FOLDER [RUNS [CONTROL_SECONDS]]\n");
        return 2;
    }
    std::string shelf = argv[1];
    if (shelf.back() != '/')
        shelf += '/';
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<double> lists, index, stall, busiest, growth;
    for (int i = 0; i < runs; ++i) {
        const Run run = IndexShelf(app, shelf, argc > 3 ? std::atoi(argv[3]) * 1000 : 0);
        std::printf("run %d: lists %.0f ms, text indexed in %.1f s (%.1f s CPU), longest stall %.1f ms (at "
                    "%.1f s, %.1f ms "
                    "of it on the CPU), %d over 50 ms, busiest gap %.1f ms of CPU (at %.1f s), status text "
                    "changed %d times (first at %.1f s), "
                    "peak memory +%.0f MB\n",
                    i + 1, run.listsMs, run.indexMs / 1000, run.cpuS, run.stallMs, run.stallAtMs / 1000,
                    run.stallCpuMs, run.over50, run.busiestMs, run.busiestAtMs / 1000, run.notices,
                    run.noticeAtMs / 1000, double(run.rssGrowthKb) / 1024);
        std::printf(
            "  GUI thread: %.0f ms of CPU while indexing, %.0f ms of it in dispatches from the event loop "
            "(thread %ld, indexing from %.3f s CLOCK_MONOTONIC)\n",
            run.guiCpuMs, run.dispatchCpuMs, long(::syscall(SYS_gettid)), run.startMono / 1000);
        std::printf("  longest: %s\n  busiest: %s\n", run.longest.Text(run.startMono).c_str(),
                    run.busiest.Text(run.startMono).c_str());
        std::printf("  while indexing, dispatches from the event loop by kind:\n");
        for (std::size_t k = 0; k < run.kinds.size() && k < 10; ++k)
            std::printf("  %6d x, %7.1f ms CPU, at most %5.1f ms: %s\n", run.kinds[k].count,
                        run.kinds[k].cpuMs, run.kinds[k].maxCpuMs, run.kinds[k].what.c_str());
        // The slowest dispatches by CPU, from the window's making (a negative time: before the indexing).
        std::vector<Dispatch> slow = run.slow;
        std::stable_sort(slow.begin(), slow.end(),
                         [](const Dispatch& a, const Dispatch& b) { return a.cpuMs > b.cpuMs; });
        for (std::size_t k = 0; k < slow.size() && k < 12; ++k)
            std::printf("  %6.1f ms CPU %6.1f ms wall at %6.2f s, depth %d: %s\n", slow[k].cpuMs,
                        slow[k].wallMs, (slow[k].atMs - run.startMono) / 1000, slow[k].depth,
                        slow[k].what.c_str());
        std::fflush(stdout);
        lists.push_back(run.listsMs);
        index.push_back(run.indexMs);
        stall.push_back(run.stallMs);
        busiest.push_back(run.busiestMs);
        growth.push_back(double(run.rssGrowthKb) / 1024);
    }
    std::printf("medians of %d runs: lists %.0f ms, text indexed in %.1f s, longest stall %.1f ms, busiest "
                "gap %.1f ms "
                "of CPU, peak memory +%.0f MB\n",
                runs, Median(lists), Median(index) / 1000, Median(stall), Median(busiest), Median(growth));
    std::remove((platform::ExecutablePath() + ".ini").c_str());
    return 0;
}
