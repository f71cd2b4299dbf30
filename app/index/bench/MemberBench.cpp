// Members at a shelf's scale: every member index of a benchmark shelf read, a keystroke over all of
// their members, and the bytes the members are held in. The shelf is the folder LANTERRA_BENCH_SHELF
// names (made by scripts/bench-shelf.sh: javadoc jars in a Maven layout); without it the JDK API's
// members stand in, repeated under other type names to a million.
#include "JdkApi.h"
#include "app/index/search/ClassFilter.h"
#include "app/index/search/MemberFilter.h"
#include "app/index/reader/MemberTable.h"
#include "app/index/reader/OpenReference.h"
#include "platform/Files.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef LANTERRA_BENCH_GUI
#include "RefillBench.h"
#endif

namespace {

constexpr int kCopies = 20; // of the JDK's 50,357 members: 1,007,140

std::string ShelfFolder() {
    const char* folder = std::getenv("LANTERRA_BENCH_SHELF");
    return folder ? folder : "";
}

// The javadoc jars of the benchmark shelf, in path order.
const std::vector<std::string>& ShelfJars() {
    static const std::vector<std::string> jars = [] {
        std::vector<std::string> found;
        const std::string folder = ShelfFolder();
        if (folder.empty())
            return found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const std::string path = it->path().string();
            if (it->is_regular_file() && path.size() > 12 &&
                path.compare(path.size() - 12, 12, "-javadoc.jar") == 0)
                found.push_back(path);
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    return jars;
}

bool HaveJdkMembers(benchmark::State& state) {
    if (std::filesystem::exists(JdkManual() + "api/member-search-index.js"))
        return true;
    state.SkipWithError("no JDK API (install openjdk-17-doc or set LANTERRA_JDK_API)");
    return false;
}

// "java/util/Map.html" of copy 3 as "java/util/MapX3.html": another type of another name.
std::string RenamedType(std::string_view href, int copy) {
    std::string renamed(href.substr(0, href.size() - 5));
    renamed += 'X';
    renamed += std::to_string(copy);
    renamed += ".html";
    return renamed;
}

// The members of the whole shelf, hrefs prefixed by their jar as a shelf would keep them; or the
// JDK's repeated.
const std::shared_ptr<const javadoc::MemberTable>& AllMembers() {
    static const auto members = [] {
        auto table = std::make_shared<javadoc::MemberTable>();
        if (!ShelfJars().empty()) {
            for (const std::string& jar : ShelfJars())
                table->Append(javadoc::OpenReference(jar)->Members(), jar + "!/");
        } else if (std::filesystem::exists(JdkManual() + "api/member-search-index.js")) {
            const javadoc::MemberTable jdk = javadoc::OpenReference(JdkManual())->Members();
            for (int copy = 0; copy < kCopies; ++copy)
                table->Append(jdk, [copy](std::string_view href) { return RenamedType(href, copy); });
        }
        table->ShrinkToFit();
        return std::shared_ptr<const javadoc::MemberTable>(std::move(table));
    }();
    return members;
}

const char* Source() {
    return ShelfJars().empty() ? "JDK x20" : "shelf";
}

// Every member index of the shelf read, one after another as one worker would.
void BM_ReadShelfMembers(benchmark::State& state) {
    if (ShelfJars().empty()) {
        state.SkipWithError("LANTERRA_BENCH_SHELF not set");
        return;
    }
    std::size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (const std::string& jar : ShelfJars())
            count += javadoc::OpenReference(jar)->Members().Size();
    }
    state.counters["references"] = static_cast<double>(ShelfJars().size());
    state.counters["members"] = static_cast<double>(count);
}

// The member index read into the vector of entries that the window held before.
void BM_ReadMemberIndexAsEntries(benchmark::State& state) {
    if (!HaveJdkMembers(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(javadoc::OpenReference(JdkManual())->MemberEntries().size());
}

// The member index of the JDK, once the file is read: the reading alone.
void BM_ReadMemberIndexBytes(benchmark::State& state) {
    if (!HaveJdkMembers(state))
        return;
    const std::string bytes = platform::ReadFileBytes(JdkManual() + "api/member-search-index.js");
    const auto folderOf = [](std::string_view package, std::string_view) {
        std::string folder(package);
        std::replace(folder.begin(), folder.end(), '.', '/');
        return folder;
    };
    for (auto _ : state) {
        javadoc::MemberTable table;
        javadoc::ReadSearchIndexMembers(bytes, javadoc::AnchorStyle::Html5, folderOf, table);
        benchmark::DoNotOptimize(table.Size());
    }
}

// Floor of the same: one pass over the bytes that finds every item's label, and each label's end.
void BM_ReadMemberIndexBytesFloor(benchmark::State& state) {
    if (!HaveJdkMembers(state))
        return;
    const std::string bytes = platform::ReadFileBytes(JdkManual() + "api/member-search-index.js");
    for (auto _ : state) {
        std::size_t labels = 0;
        const char* end = bytes.data() + bytes.size();
        for (const char* p = bytes.data();
             (p = static_cast<const char*>(::memmem(p, end - p, "\"l\":\"", 5)));) {
            p += 5;
            p = static_cast<const char*>(std::memchr(p, '"', end - p));
            if (!p)
                break;
            ++labels;
        }
        benchmark::DoNotOptimize(labels);
    }
}

// Heap bytes in use by this thread's arena (and mmapped blocks), as glibc counts them.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What the JDK's members take on the heap, against the bytes of their strings (href, anchor and
// label of each member): as the vector of entries, as the table, and the filter's tables over them.
// Measured by glibc's count of bytes in use before and after building each (malloc's own headers
// included).
void BM_MemberHeldBytes(benchmark::State& state) {
    if (!HaveJdkMembers(state))
        return;
    const auto reference = javadoc::OpenReference(JdkManual());
    std::size_t strings = 0, vectorBytes = 0, tableBytes = 0, filterBytes = 0, counted = 0;
    for (auto _ : state) {
        std::size_t before = HeapInUse();
        auto entries = std::make_unique<std::vector<javadoc::MemberEntry>>(reference->MemberEntries());
        vectorBytes = HeapInUse() - before;
        strings = 0;
        for (const javadoc::MemberEntry& member : *entries)
            strings += member.href.size() + member.anchor.size() + member.label.size();
        entries.reset();
        before = HeapInUse();
        auto table = std::make_unique<javadoc::MemberTable>(reference->Members());
        tableBytes = HeapInUse() - before;
        counted = table->HeldBytes();
        before = HeapInUse();
        auto filter = std::make_unique<MemberFilter>();
        filter->Reset(*table, true, {});
        filterBytes = HeapInUse() - before;
    }
    state.counters["strings"] = static_cast<double>(strings);
    state.counters["vector"] = static_cast<double>(vectorBytes);
    state.counters["table"] = static_cast<double>(tableBytes);
    state.counters["table_counted"] = static_cast<double>(counted);
    state.counters["table_ratio"] = static_cast<double>(tableBytes) / static_cast<double>(strings);
    state.counters["vector_ratio"] = static_cast<double>(vectorBytes) / static_cast<double>(strings);
    state.counters["filter"] = static_cast<double>(filterBytes);
}

// The same for the million members of the shelf (or the JDK's repeated): the table's own count.
void BM_AllMembersHeldBytes(benchmark::State& state) {
    const auto& members = AllMembers();
    std::size_t strings = 0;
    for (auto _ : state) {
        strings = 0;
        for (std::size_t i = 0; i < members->Size(); ++i)
            strings += members->Href(i).size() + members->Anchor(i).size() + members->Label(i).size();
    }
    state.SetLabel(Source());
    state.counters["members"] = static_cast<double>(members->Size());
    state.counters["strings"] = static_cast<double>(strings);
    state.counters["table"] = static_cast<double>(members->HeldBytes());
    state.counters["table_ratio"] = static_cast<double>(members->HeldBytes()) / static_cast<double>(strings);
}

const char* const kQueries[] = {"#",    "#get",          "#computeifabsent|m",
                                "#cIA", "String.format", "java.util.Map#get"};

void Queries(benchmark::internal::Benchmark* b) {
    b->ArgName("query");
    for (int i = 0; i < static_cast<int>(std::size(kQueries)); ++i)
        b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

// The filter's tables over all members, made once after reading.
void BM_AllMembersFilterReset(benchmark::State& state) {
    const auto& members = AllMembers();
    for (auto _ : state) {
        MemberFilter filter;
        filter.Reset(*members, true, {});
        benchmark::DoNotOptimize(&filter);
    }
    state.SetLabel(Source());
    state.counters["members"] = static_cast<double>(members->Size());
}

void BM_AllMembersFilter(benchmark::State& state) {
    const auto& members = AllMembers();
    const std::string query = kQueries[state.range(0)];
    MemberFilter filter;
    filter.Reset(*members, true, {});
    std::vector<std::uint32_t> rows;
    for (auto _ : state) {
        filter.Filter(query, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel(std::string(Source()) + " '" + query + "'");
    state.counters["rows"] = static_cast<double>(rows.size());
}

// A keystroke that extends the text: the filter looks among the last text's rows only.
const char* const kExtended[][2] = {{"#ge", "#get"},
                                    {"#computeifabsen", "#computeifabsent"},
                                    {"#cI", "#cIA"},
                                    {"java.util.Map#ge", "java.util.Map#get"},
                                    {"#get", "#getC"}};

void ExtendedQueries(benchmark::internal::Benchmark* b) {
    b->ArgName("query");
    for (int i = 0; i < static_cast<int>(std::size(kExtended)); ++i)
        b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

void BM_AllMembersFilterExtended(benchmark::State& state) {
    const auto& members = AllMembers();
    const std::string before = kExtended[state.range(0)][0];
    const std::string query = kExtended[state.range(0)][1];
    MemberFilter filter;
    filter.Reset(*members, true, {});
    std::vector<std::uint32_t> rows;
    FilterMemo last;
    filter.Filter(before, rows, last);
    state.counters["before"] = static_cast<double>(rows.size());
    FilterMemo memo;
    for (auto _ : state) {
        memo = last; // a copy of the rows, a small part of the time
        filter.Filter(query, rows, memo);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel(std::string(Source()) + " '" + before + "' -> '" + query + "'");
    state.counters["rows"] = static_cast<double>(rows.size());
}

#ifdef LANTERRA_BENCH_GUI
// A keystroke over all members: the filter, the model's one reset and the list's layout.
void BM_AllMembersKeystrokeRefill(benchmark::State& state) {
    const std::string query = kQueries[state.range(0)];
    refillbench::TimeMemberRefills(state, AllMembers(), query);
    state.SetLabel(std::string(Source()) + " '" + query + "'");
}

// The class entries of every reference of the shelf (or the JDK's repeated under other names).
const std::shared_ptr<const std::vector<std::string>>& AllClassEntries() {
    static const auto entries = [] {
        auto all = std::make_shared<std::vector<std::string>>();
        if (!ShelfJars().empty()) {
            for (const std::string& jar : ShelfJars()) {
                const javadoc::Reference::Entries entries =
                    javadoc::OpenReference(jar)->ClassEntries(true, {});
                for (const std::string& entry : *entries)
                    all->push_back(jar + "!/" + entry);
            }
        } else if (std::filesystem::exists(JdkManual() + "api/allclasses-index.html")) {
            const auto jdk = javadoc::OpenReference(JdkManual())->ClassEntries(true, {});
            for (int copy = 0; copy < kCopies; ++copy) {
                for (const std::string& entry : *jdk) {
                    const std::size_t bar = entry.find('|');
                    all->push_back(RenamedType(std::string_view(entry).substr(0, bar), copy) +
                                   entry.substr(bar));
                }
            }
        }
        return std::shared_ptr<const std::vector<std::string>>(std::move(all));
    }();
    return entries;
}

const char* const kClassQueries[] = {"", "Map", "HM", "Exception"};

void ClassQueries(benchmark::internal::Benchmark* b) {
    b->ArgName("query");
    for (int i = 0; i < static_cast<int>(std::size(kClassQueries)); ++i)
        b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

// A keystroke over the classes of all references.
void BM_AllClassesKeystrokeRefill(benchmark::State& state) {
    const auto& entries = AllClassEntries();
    const std::string query = kClassQueries[state.range(0)];
    refillbench::TimeClassRefills(state, entries, query);
    state.SetLabel(std::string(Source()) + " '" + query + "'");
    state.counters["entries"] = static_cast<double>(entries->size());
}

// The class filter's subjects, names, word starts and kinds, made for the class list's entries
// whenever it changes: for a shelf each time it grows.
void BM_AllClassesFilterReset(benchmark::State& state) {
    const auto& entries = AllClassEntries();
    for (auto _ : state) {
        ClassFilter filter;
        filter.Reset(*entries);
        benchmark::DoNotOptimize(filter);
    }
    state.SetLabel(Source());
    state.counters["entries"] = static_cast<double>(entries->size());
}
#endif

BENCHMARK(BM_ReadShelfMembers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadMemberIndexAsEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMemberIndexBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMemberIndexBytesFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberHeldBytes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AllMembersHeldBytes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AllMembersFilterReset)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllMembersFilter)->Apply(Queries);
BENCHMARK(BM_AllMembersFilterExtended)->Apply(ExtendedQueries);
#ifdef LANTERRA_BENCH_GUI
BENCHMARK(BM_AllMembersKeystrokeRefill)->Apply(Queries);
BENCHMARK(BM_AllClassesKeystrokeRefill)->Apply(ClassQueries);
BENCHMARK(BM_AllClassesFilterReset)->Unit(benchmark::kMillisecond);
#endif

} // namespace
