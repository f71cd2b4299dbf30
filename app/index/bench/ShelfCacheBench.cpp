// The shelf's cache: storing and finding 100 books the size of the JDK API, and a million members,
// each beside a floor: the same books or members copied from memory, which any list of strings costs.
#include "JdkApi.h"
#include "app/index/reader/OpenReference.h"
#include "app/index/shelf/ShelfCache.h"
#include "platform/Files.h"
#include "testsupport/TestSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBooks = 100;
// Twenty copies of the JDK's 50,000 members make a million, as a shelf of big libraries has.
constexpr int kMemberIndexes = 20;

std::string BookPath(int i) {
    return "/home/user/.m2/repository/lib" + std::to_string(i) + "/1.0/lib-1.0-javadoc.jar";
}

// The JDK API's book, once; empty when the JDK API is not installed.
const std::vector<javadoc::ShelfBook>& Books() {
    static const std::vector<javadoc::ShelfBook> books = [] {
        std::vector<javadoc::ShelfBook> made;
        if (!platform::FileExists(JdkManual() + "api/element-list"))
            return made;
        const auto reference = javadoc::OpenReference(JdkManual());
        javadoc::ShelfBook book;
        book.label = "openjdk 17";
        book.root = reference->Root();
        book.kind = reference->Kind();
        book.hasPackages = reference->HasPackages();
        book.packageList = reference->PackageListBytes();
        book.entries = *reference->ClassEntries(true, {});
        for (int i = 0; i < kBooks; ++i) {
            book.path = BookPath(i);
            book.stamp = {1000 + i, 1700000000000000000 + i};
            made.push_back(book);
        }
        return made;
    }();
    return books;
}

const javadoc::MemberTable& Members() {
    static const javadoc::MemberTable members = javadoc::OpenReference(JdkManual())->Members();
    return members;
}

bool HaveBooks(benchmark::State& state) {
    if (!Books().empty())
        return true;
    state.SkipWithError("no JDK API reference (apt-get install openjdk-17-doc, or set LANTERRA_JDK_API)");
    return false;
}

// One cache file for all runs, in a folder that goes when the program ends.
const std::string& CacheFile() {
    static testsupport::TempDir dir;
    static const std::string file = dir.file("shelf.sqlite");
    return file;
}

void StoreBooks() {
    auto cache = javadoc::OpenShelfCache(CacheFile());
    for (const javadoc::ShelfBook& book : Books())
        cache->StoreBook(book);
}

void StoreMembers() {
    auto cache = javadoc::OpenShelfCache(CacheFile());
    for (int i = 0; i < kMemberIndexes; ++i)
        cache->StoreMembers(BookPath(i), Books()[size_t(i)].stamp, Members());
}

void SetFigures(benchmark::State& state, std::size_t items, std::size_t bytes) {
    state.counters["items"] = double(items);
    state.counters["file MB"] = double(std::filesystem::file_size(CacheFile())) / 1e6;
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

std::size_t BookBytes() {
    std::size_t bytes = 0;
    for (const javadoc::ShelfBook& book : Books()) {
        bytes += book.packageList.size();
        for (const std::string& entry : book.entries)
            bytes += entry.size();
    }
    return bytes;
}

std::size_t MemberBytes() {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < Members().Size(); ++i)
        bytes += Members().Href(i).size() + Members().Anchor(i).size() + Members().Label(i).size() + 1;
    return bytes * kMemberIndexes;
}

// Storing 100 books over those of the last run, the cache opened anew.
void BM_ShelfCacheStoreBooks(benchmark::State& state) {
    if (!HaveBooks(state))
        return;
    for (auto _ : state)
        StoreBooks();
    SetFigures(state, Books().size(), BookBytes());
}

// Finding 100 books, the cache opened anew as at a start.
void BM_ShelfCacheFindBooks(benchmark::State& state) {
    if (!HaveBooks(state))
        return;
    StoreBooks();
    std::size_t found = 0;
    for (auto _ : state) {
        auto cache = javadoc::OpenShelfCache(CacheFile());
        found = 0;
        for (const javadoc::ShelfBook& book : Books()) {
            const auto kept = cache->FindBook(book.path, book.stamp);
            found += kept.has_value();
            benchmark::DoNotOptimize(kept);
        }
    }
    if (found != Books().size())
        state.SkipWithError("books missed");
    SetFigures(state, found, BookBytes());
}

// Floor: the same 100 books copied from memory.
void BM_ShelfCacheFindBooksFloor(benchmark::State& state) {
    if (!HaveBooks(state))
        return;
    for (auto _ : state) {
        for (const javadoc::ShelfBook& book : Books()) {
            javadoc::ShelfBook copy = book;
            benchmark::DoNotOptimize(copy);
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * BookBytes()));
}

void BM_ShelfCacheStoreMembers(benchmark::State& state) {
    if (!HaveBooks(state))
        return;
    for (auto _ : state)
        StoreMembers();
    SetFigures(state, Members().Size() * kMemberIndexes, MemberBytes());
}

// Finding a million members in twenty indexes, the cache opened anew.
void BM_ShelfCacheFindMembers(benchmark::State& state) {
    if (!HaveBooks(state))
        return;
    StoreMembers();
    std::size_t found = 0;
    for (auto _ : state) {
        auto cache = javadoc::OpenShelfCache(CacheFile());
        found = 0;
        for (int i = 0; i < kMemberIndexes; ++i) {
            const auto kept = cache->FindMembers(BookPath(i), Books()[size_t(i)].stamp);
            found += kept ? kept->Size() : 0;
            benchmark::DoNotOptimize(kept);
        }
    }
    if (found != Members().Size() * kMemberIndexes)
        state.SkipWithError("members missed");
    SetFigures(state, found, MemberBytes());
}

// Floor: the same million members copied from memory.
void BM_ShelfCacheFindMembersFloor(benchmark::State& state) {
    if (!HaveBooks(state))
        return;
    for (auto _ : state) {
        for (int i = 0; i < kMemberIndexes; ++i) {
            javadoc::MemberTable copy = Members();
            benchmark::DoNotOptimize(copy);
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * MemberBytes()));
}

BENCHMARK(BM_ShelfCacheStoreBooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShelfCacheFindBooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShelfCacheFindBooksFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShelfCacheStoreMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShelfCacheFindMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShelfCacheFindMembersFloor)->Unit(benchmark::kMillisecond);

} // namespace
