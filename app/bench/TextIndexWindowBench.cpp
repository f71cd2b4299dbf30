// The pages' text of a shelf indexed from nothing by the real window, and how long the window's
// thread goes without answering meanwhile: a timer beats every few milliseconds on the GUI thread,
// and the longest gap between two beats is the longest stall. Each run has empty cache and settings
// folders of its own, so the shelf's lists and the text index are both made from nothing.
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
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <string>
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

struct Run {
    double listsMs = 0;     // the shelf's class lists filled, from the window's creation
    double indexMs = 0;     // the text indexing, from its start to its end
    double stallMs = 0;     // the longest gap between two beats while indexing
    double stallAtMs = 0;   // when that gap ended, from the indexing's start
    double stallCpuMs = 0;  // the GUI thread's CPU time within that gap: about the gap when the thread
                            // was busy, about none when it waited or was not given a core
    int over50 = 0;         // gaps over 50 ms while indexing
    double busiestMs = 0;   // the most CPU the GUI thread spent between two beats: its own work, which
                            // the machine's load does not lengthen
    long rssGrowthKb = 0;   // peak resident size while indexing over the size when it began
    double cpuS = 0;        // CPU of all the process's threads while indexing
    double busiestAtMs = 0; // when the busiest gap ended
    double noticeAtMs = -1; // when the status bar first named a page the index skipped or cut
    int notices = 0;        // how often the status bar's text changed while indexing
};

double ThreadCpuMs() {
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ProcessCpuS() {
    timespec t {};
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
Run IndexShelf(const std::string& shelf, int controlMs) {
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
    QElapsedTimer clock;
    clock.start();
    auto form = std::make_unique<TLanterraMainForm>(std::vector<std::string>{});
    form->FormCreate();
    form->show();
    Wait([&] { return !form->ShelfProgress->isVisibleTo(form.get()) && form->PackageList->count() > 0; }, 600000);
    run.listsMs = double(clock.nsecsElapsed()) / 1e6;
    if (controlMs == 0)
        Wait([&] { return form->TextIndexing(); }, 60000);

    QElapsedTimer indexing;
    indexing.start();
    ResetPeak();
    const long rssAtStart = StatusKb("VmRSS");
    const double cpuAtStart = ProcessCpuS();
    qint64 lastBeat = 0;
    double lastCpu = ThreadCpuMs();
    QString lastStatus = form->StatusPanel->text();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = indexing.nsecsElapsed();
        const double gap = double(now - lastBeat) / 1e6;
        const double cpu = ThreadCpuMs();
        if (gap > run.stallMs) {
            run.stallMs = gap;
            run.stallAtMs = double(now) / 1e6;
            run.stallCpuMs = cpu - lastCpu;
        }
        if (cpu - lastCpu > run.busiestMs) {
            run.busiestMs = cpu - lastCpu;
            run.busiestAtMs = double(now) / 1e6;
        }
        const QString status = form->StatusPanel->text();
        if (status != lastStatus) {
            ++run.notices;
            if (run.noticeAtMs < 0)
                run.noticeAtMs = double(now) / 1e6;
            lastStatus = status;
        }
        lastCpu = cpu;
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
    LanterraApplication app(argc, argv);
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
        const Run run = IndexShelf(shelf, argc > 3 ? std::atoi(argv[3]) * 1000 : 0);
        std::printf("run %d: lists %.0f ms, text indexed in %.1f s (%.1f s CPU), longest stall %.1f ms (at %.1f s, %.1f ms "
                    "of it on the CPU), %d over 50 ms, busiest gap %.1f ms of CPU (at %.1f s), status text changed %d times (first at %.1f s), "
                    "peak memory +%.0f MB\n",
                    i + 1, run.listsMs, run.indexMs / 1000, run.cpuS, run.stallMs, run.stallAtMs / 1000, run.stallCpuMs, run.over50,
                    run.busiestMs, run.busiestAtMs / 1000, run.notices, run.noticeAtMs / 1000,
                    double(run.rssGrowthKb) / 1024);
        std::fflush(stdout);
        lists.push_back(run.listsMs);
        index.push_back(run.indexMs);
        stall.push_back(run.stallMs);
        busiest.push_back(run.busiestMs);
        growth.push_back(double(run.rssGrowthKb) / 1024);
    }
    std::printf("medians of %d runs: lists %.0f ms, text indexed in %.1f s, longest stall %.1f ms, busiest gap %.1f ms "
                "of CPU, peak memory +%.0f MB\n",
                runs, Median(lists), Median(index) / 1000, Median(stall), Median(busiest), Median(growth));
    std::remove((platform::ExecutablePath() + ".ini").c_str());
    return 0;
}
