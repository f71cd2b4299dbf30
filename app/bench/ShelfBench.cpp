// Times a shelf's reading as the window does it: references found and read on the loader's workers,
// each batch merged into the shelf on its merging worker and handed to this thread, until every
// class list is ready. The first start
// reads with an empty cache file; the next start reads from it. Beside the wall times: the CPU the
// whole process spent (every worker) and the GUI thread's own, and how many batches it merged. The
// walk that finds the references, alone on one thread, is the floor of the next start: the last
// reference cannot be read before it is found.
//
//   shelf_bench SHELF_FOLDER [RUNS]

#include "app/ShelfLoader.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/shelf/ShelfCache.h"
#include "app/index/shelf/ShelfWalk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

struct Times {
    double first = 0;      // the first part in the lists
    double all = 0;        // every part in the lists
    double processCpu = 0; // ms of CPU over all threads until then
    double guiCpu = 0;     // ms of CPU of this thread (the window's) until then
    int batches = 0;
    std::size_t parts = 0;
    std::size_t classes = 0;
};

double CpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

Times ReadShelf(const std::string& folder, const std::shared_ptr<javadoc::ShelfBookCache>& cache) {
    Times times;
    ShelfLoader loader;
    auto shelf = std::make_shared<const javadoc::Shelf>(folder, cache);
    QEventLoop loop;
    QElapsedTimer clock;
    double processStart = 0;
    double guiStart = 0;
    QObject::connect(&loader, &ShelfLoader::grew, &loop, [&](std::shared_ptr<const javadoc::Shelf> grown) {
        // The class filter comes made with it, as the window takes it.
        shelf = std::move(grown);
        times.classes = shelf->ClassEntries(true, {})->size();
        ++times.batches;
        if (times.first == 0)
            times.first = clock.nsecsElapsed() / 1e6;
    });
    QObject::connect(&loader, &ShelfLoader::finished, &loop, [&] {
        times.all = clock.nsecsElapsed() / 1e6;
        times.processCpu = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        times.guiCpu = CpuMs(CLOCK_THREAD_CPUTIME_ID) - guiStart;
        loop.quit();
    });
    processStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    guiStart = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    clock.start();
    loader.Start(folder, cache);
    loop.exec();
    times.parts = shelf->PartCount();
    return times;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // As the program does at start: without TZ every archive entry's date makes the C library read
    // /etc/localtime again (libzip's opening of each archive, in the first start).
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: shelf_bench SHELF_FOLDER [RUNS]\n");
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/')
        folder += '/';
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<double> coldFirst, coldAll, warmFirst, warmAll, coldCpu, warmCpu, coldGui, warmGui;
    int coldBatches = 0, warmBatches = 0;
    Times last;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        const std::string file = dir.filePath("shelf.sqlite").toStdString();
        std::shared_ptr<javadoc::ShelfBookCache> cold = javadoc::OpenShelfCache(file);
        const Times first = ReadShelf(folder, cold);
        cold.reset(); // closed as a program that ends closes it
        std::shared_ptr<javadoc::ShelfBookCache> warm = javadoc::OpenShelfCache(file);
        last = ReadShelf(folder, warm);
        coldFirst.push_back(first.first);
        coldAll.push_back(first.all);
        warmFirst.push_back(last.first);
        warmAll.push_back(last.all);
        coldCpu.push_back(first.processCpu);
        warmCpu.push_back(last.processCpu);
        coldGui.push_back(first.guiCpu);
        warmGui.push_back(last.guiCpu);
        coldBatches = first.batches;
        warmBatches = last.batches;
    }
    std::vector<double> walks;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::string> problems;
        javadoc::FindShelfReferences(
            folder, [](const std::string&) {}, problems);
        walks.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("%zu references, %zu classes; medians of %d runs\n", last.parts, last.classes, runs);
    std::printf("the walk alone (finding the references, one thread): %.1f ms\n", Median(walks));
    std::printf(
        "first start (empty cache): first part %.1f ms, all class lists %.1f ms; CPU %.1f ms, of it the "
        "GUI thread %.1f ms in %d batches\n",
        Median(coldFirst), Median(coldAll), Median(coldCpu), Median(coldGui), coldBatches);
    std::printf(
        "next start (from the cache): first part %.1f ms, all class lists %.1f ms; CPU %.1f ms, of it the "
        "GUI thread %.1f ms in %d batches\n",
        Median(warmFirst), Median(warmAll), Median(warmCpu), Median(warmGui), warmBatches);
    return 0;
}
