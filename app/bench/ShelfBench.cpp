// Times a shelf's reading as the window does it: references found and read on the loader's workers,
// each batch merged into the shelf on this thread, until every class list is ready. The first start
// reads with an empty cache file; the next start reads from it.
//
//   shelf_bench SHELF_FOLDER [RUNS]

#include "app/ShelfLoader.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/shelf/ShelfCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Times {
    double first = 0; // the first part in the lists
    double all = 0;   // every part in the lists
    std::size_t parts = 0;
    std::size_t classes = 0;
};

Times ReadShelf(const std::string& folder, const std::shared_ptr<javadoc::ShelfBookCache>& cache) {
    Times times;
    ShelfLoader loader;
    auto shelf = std::make_shared<const javadoc::Shelf>(folder, cache);
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&loader, &ShelfLoader::partsRead, &loop, [&](std::vector<javadoc::ShelfPart> parts) {
        shelf = shelf->With(std::move(parts));
        times.classes = shelf->ClassEntries(true, {})->size();
        if (times.first == 0)
            times.first = clock.nsecsElapsed() / 1e6;
    });
    QObject::connect(&loader, &ShelfLoader::finished, &loop, [&] {
        times.all = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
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
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: shelf_bench SHELF_FOLDER [RUNS]\n");
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/')
        folder += '/';
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<double> coldFirst, coldAll, warmFirst, warmAll;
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
    }
    std::printf("%zu references, %zu classes; medians of %d runs\n", last.parts, last.classes, runs);
    std::printf("first start (empty cache): first part %.1f ms, all class lists %.1f ms\n", Median(coldFirst),
                Median(coldAll));
    std::printf("next start (from the cache): first part %.1f ms, all class lists %.1f ms\n",
                Median(warmFirst), Median(warmAll));
    return 0;
}
