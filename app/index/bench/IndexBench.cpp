// Loading a big all-classes page and refilling the class list per keystroke, each beside a floor:
// a plain pass over the same bytes that any implementation has to make.
#include "JdkApi.h"
#include "app/index/search/ClassFilter.h"
#include "app/index/reader/ClassEntry.h"
#include "util/Lines.h"
#include "app/index/reader/IndexFiles.h"
#include "app/index/search/MemberFilter.h"
#include "app/index/reader/MemberIndex.h"
#include "app/index/reader/MemberTable.h"
#include "app/index/reader/OpenReference.h"
#include "platform/Files.h"
#include "testsupport/TestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#ifdef LANTERRA_BENCH_GUI
#include "RefillBench.h"

#include <QApplication>
#endif

namespace {

const std::string kPage = std::string(LANTERRA_FIXTURES) + "/jgoodies-looks-2003/api/allclasses-frame.html";

// The fixture page with its anchor lines (and the lines between them) repeated until it holds
// anchorLines of them.
std::string RepeatedPage(int anchorLines) {
    const std::vector<std::string> lines = SplitLines(platform::ReadFileBytes(kPage));
    std::size_t first = lines.size(), last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("<A") != std::string::npos) {
            first = std::min(first, i);
            last = i;
        }
    }
    std::string page;
    for (std::size_t i = 0; i < first; ++i)
        page += lines[i] + '\n';
    for (int written = 0; written < anchorLines;) {
        for (std::size_t i = first; i <= last + 1 && written < anchorLines; ++i) {
            page += lines[i] + '\n';
            if (lines[i].find("<A") != std::string::npos)
                ++written;
        }
    }
    for (std::size_t i = last + 1; i < lines.size(); ++i)
        page += lines[i] + '\n';
    return page;
}

// The big pages are written once, to a folder that goes when the program ends.
const std::string& PagePath(int anchorLines) {
    static testsupport::TempDir dir;
    static std::map<int, std::string> paths;
    auto found = paths.find(anchorLines);
    if (found == paths.end()) {
        const std::string path = dir.file("allclasses-" + std::to_string(anchorLines) + ".html");
        testsupport::WriteFile(path, RepeatedPage(anchorLines));
        found = paths.emplace(anchorLines, path).first;
    }
    return found->second;
}

bool HaveJdk(benchmark::State& state) {
    if (platform::FileExists(JdkManual() + "api/element-list"))
        return true;
    state.SkipWithError("no JDK API reference (apt-get install openjdk-17-doc, or set LANTERRA_JDK_API)");
    return false;
}

// The class entries of anchorLines repeated anchor lines, or of the JDK API for 0.
const std::shared_ptr<const std::vector<std::string>>& Entries(int anchorLines) {
    static std::map<int, std::shared_ptr<const std::vector<std::string>>> entries;
    auto found = entries.find(anchorLines);
    if (found == entries.end() && anchorLines == 0)
        found = entries.emplace(0, javadoc::OpenReference(JdkManual())->ClassEntries(true, {})).first;
    if (found == entries.end())
        found = entries
                    .emplace(anchorLines, std::make_shared<const std::vector<std::string>>(
                                              LoadClassEntries(PagePath(anchorLines))))
                    .first;
    return found->second;
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// ---- Loading a frame page, file read included

void BM_LoadClassEntries(benchmark::State& state) {
    const std::string& path = PagePath(static_cast<int>(state.range(0)));
    std::size_t count = 0;
    for (auto _ : state) {
        std::vector<std::string> entries = LoadClassEntries(path);
        count = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = static_cast<double>(count);
    SetBytes(state, platform::ReadFileBytes(path).size());
}

void BM_LoadLinesThenMakeClassEntries(benchmark::State& state) {
    const std::string& path = PagePath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> entries = MakeClassEntries(LoadLines(path));
        benchmark::DoNotOptimize(entries.data());
    }
    SetBytes(state, platform::ReadFileBytes(path).size());
}

// Floor: read the file and find every line end with memchr, keeping nothing.
void BM_LoadFloor(benchmark::State& state) {
    const std::string& path = PagePath(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string bytes = platform::ReadFileBytes(path);
        size = bytes.size();
        std::size_t lines = 0;
        for (const char* p = bytes.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', bytes.data() + bytes.size() - p))); ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    SetBytes(state, size);
}

// ---- Opening a real reference of a newer generation: detection, file reads and entries

void BM_OpenJdkReference(benchmark::State& state) {
    if (!HaveJdk(state))
        return;
    std::size_t count = 0;
    for (auto _ : state) {
        const auto reference = javadoc::OpenReference(JdkManual());
        const std::string packages = reference->PackageListBytes();
        const auto entries = reference->ClassEntries(true, {});
        count = entries->size();
        benchmark::DoNotOptimize(packages.data());
    }
    state.counters["entries"] = static_cast<double>(count);
}

// Floor: read the same files (package list, all-classes index, type search index) and find every
// line end with memchr.
void BM_OpenJdkFloor(benchmark::State& state) {
    if (!HaveJdk(state))
        return;
    std::size_t size = 0;
    for (auto _ : state) {
        size = 0;
        for (const char* file :
             {"api/element-list", "api/allclasses-index.html", "api/type-search-index.js"}) {
            const std::string bytes = platform::ReadFileBytes(JdkManual() + file);
            size += bytes.size();
            std::size_t lines = 0;
            for (const char* p = bytes.data();
                 (p = static_cast<const char*>(std::memchr(p, '\n', bytes.data() + bytes.size() - p))); ++p)
                ++lines;
            benchmark::DoNotOptimize(lines);
        }
    }
    SetBytes(state, size);
}

// ---- A keystroke in the quick search

const char* const kQueries[] = {"s", "theme"};

std::string Query(benchmark::State& state) {
    return kQueries[state.range(1)];
}

void BM_Filter(benchmark::State& state) {
    const auto& entries = Entries(static_cast<int>(state.range(0)));
    const std::string query = Query(state);
    ClassFilter filter;
    filter.Reset(*entries);
    std::vector<std::uint32_t> rows;
    for (auto _ : state) {
        filter.Filter(query, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel("'" + query + "'");
    state.counters["rows"] = static_cast<double>(rows.size());
}

// Floor: one memmem pass over the same lowered subjects, finding every occurrence of the query.
void BM_FilterFloor(benchmark::State& state) {
    const auto& entries = Entries(static_cast<int>(state.range(0)));
    const std::string query = Query(state);
    std::string subjects;
    for (const std::string& entry : *entries)
        subjects += LowerAscii(MatchSubject(entry));
    const char* end = subjects.data() + subjects.size();
    for (auto _ : state) {
        std::size_t hits = 0;
        for (const char* p = subjects.data();
             (p = static_cast<const char*>(::memmem(p, end - p, query.data(), query.size()))); ++p)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel("'" + query + "'");
    SetBytes(state, subjects.size());
}

// ---- Camel humps: a keystroke as the window runs it, over the JDK API's 4,672 types

const char* const kHumpQueries[] = {"CHM", "NPE", "LinkedHM", "s", "theme"};

void BM_FilterWithHumps(benchmark::State& state) {
    if (!HaveJdk(state))
        return;
    const auto& entries = Entries(0);
    const std::string query = kHumpQueries[state.range(0)];
    ClassFilter filter;
    filter.Reset(*entries);
    std::vector<std::uint32_t> rows;
    for (auto _ : state) {
        filter.FilterWithHumps(query, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel("'" + query + "'");
    state.counters["rows"] = static_cast<double>(rows.size());
}

// Floor: the substring rule alone (Filter), which the humps only add to.
void BM_FilterWithHumpsFloor(benchmark::State& state) {
    if (!HaveJdk(state))
        return;
    const auto& entries = Entries(0);
    const std::string query = kHumpQueries[state.range(0)];
    ClassFilter filter;
    filter.Reset(*entries);
    std::vector<std::uint32_t> rows;
    for (auto _ : state) {
        filter.Filter(query, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel("'" + query + "'");
    state.counters["rows"] = static_cast<double>(rows.size());
}

#ifdef LANTERRA_BENCH_GUI
// Filter, refill the model in one reset and let the attached list lay its rows out, as the
// window does before it paints again.
void BM_KeystrokeRefill(benchmark::State& state) {
    const std::string query = Query(state);
    refillbench::TimeClassRefills(state, Entries(static_cast<int>(state.range(0))), query);
    state.SetLabel("'" + query + "'");
}

// The same with the visible rows painted at once, with the default item delegate.
void BM_KeystrokeRefillPainted(benchmark::State& state) {
    const std::string query = Query(state);
    refillbench::TimeClassRefills(state, Entries(static_cast<int>(state.range(0))), query, true);
    state.SetLabel("'" + query + "'");
}
#endif

// ---- Members of a real reference

// The manual folder of the JDK API, or "" with the benchmark skipped when it is not there.
std::string JdkManual(benchmark::State& state) {
    return HaveJdk(state) ? ::JdkManual() : std::string();
}

const std::shared_ptr<const javadoc::MemberTable>& JdkMembers(const std::string& manual) {
    static const auto members =
        std::make_shared<const javadoc::MemberTable>(javadoc::OpenReference(manual)->Members());
    return members;
}

// Reading the member index as the window's loader does: the reference opened, the file read and
// every member made.
void BM_ReadMemberIndex(benchmark::State& state) {
    const std::string manual = JdkManual(state);
    if (manual.empty())
        return;
    std::size_t count = 0;
    for (auto _ : state) {
        const javadoc::MemberTable members = javadoc::OpenReference(manual)->Members();
        count = members.Size();
        benchmark::DoNotOptimize(&members);
    }
    state.counters["members"] = static_cast<double>(count);
    SetBytes(state, platform::ReadFileBytes(manual + "api/member-search-index.js").size());
}

// Floor: read the same bytes and count the objects with memchr.
void BM_ReadMemberIndexFloor(benchmark::State& state) {
    const std::string manual = JdkManual(state);
    if (manual.empty())
        return;
    const std::string path = manual + "api/member-search-index.js";
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string bytes = platform::ReadFileBytes(path);
        size = bytes.size();
        std::size_t objects = 0;
        for (const char* p = bytes.data();
             (p = static_cast<const char*>(std::memchr(p, '{', bytes.data() + bytes.size() - p))); ++p)
            ++objects;
        benchmark::DoNotOptimize(objects);
    }
    SetBytes(state, size);
}

const char* const kMemberQueries[] = {"#",    "#get",          "#computeifabsent|m", "string.html#format",
                                      "#cIA", "String.format", "java.util.Map#get"};

// The subjects of all members, made once after the index is read and after each package change.
void BM_MemberFilterReset(benchmark::State& state) {
    const std::string manual = JdkManual(state);
    if (manual.empty())
        return;
    const auto& members = JdkMembers(manual);
    for (auto _ : state) {
        MemberFilter filter;
        filter.Reset(*members, true, {});
        benchmark::DoNotOptimize(&filter);
    }
}

void BM_MemberFilter(benchmark::State& state) {
    const std::string manual = JdkManual(state);
    if (manual.empty())
        return;
    const auto& members = JdkMembers(manual);
    const std::string query = kMemberQueries[state.range(0)];
    MemberFilter filter;
    filter.Reset(*members, true, {});
    std::vector<std::uint32_t> rows;
    for (auto _ : state) {
        filter.Filter(query, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel("'" + query + "'");
    state.counters["rows"] = static_cast<double>(rows.size());
}

// Floor: one memmem pass over all members' lowered labels for the member part of the text (what
// follows its "#", "::" or last "."), finding every occurrence.
void BM_MemberFilterFloor(benchmark::State& state) {
    const std::string manual = JdkManual(state);
    if (manual.empty())
        return;
    const auto& members = JdkMembers(manual);
    const std::string query = kMemberQueries[state.range(0)];
    std::string part = query.substr(0, query.rfind('|'));
    const std::size_t hash = part.find('#');
    part = LowerAscii(part.substr(hash != std::string::npos ? hash + 1 : part.rfind('.') + 1));
    std::string labels;
    for (std::size_t i = 0; i < members->Size(); ++i)
        labels += LowerAscii(std::string(members->Label(i)));
    const char* end = labels.data() + labels.size();
    for (auto _ : state) {
        std::size_t hits = 0;
        if (!part.empty()) {
            for (const char* p = labels.data();
                 (p = static_cast<const char*>(::memmem(p, end - p, part.data(), part.size()))); ++p)
                ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel("'" + part + "'");
    SetBytes(state, labels.size());
}

// The command-line member: the first member of that type and name.
void BM_FindMemberByName(benchmark::State& state) {
    const std::string manual = JdkManual(state);
    if (manual.empty())
        return;
    const auto& members = JdkMembers(manual);
    int row = -1;
    for (auto _ : state) {
        row = FindMemberByName(*members, "String#format");
        benchmark::DoNotOptimize(row);
    }
    state.counters["row"] = row;
}

#ifdef LANTERRA_BENCH_GUI
// A keystroke in a member search: filter, refill the model in one reset and lay the list out.
void BM_MemberKeystrokeRefill(benchmark::State& state) {
    const std::string manual = JdkManual(state);
    if (manual.empty())
        return;
    const std::string query = kMemberQueries[state.range(0)];
    refillbench::TimeMemberRefills(state, JdkMembers(manual), query);
    state.SetLabel("'" + query + "'");
}
#endif

// ---- Hostile index files: every reader must stay linear in its input

// One pathological file per reader: a unit repeated to the size. Each once made a reader search
// back to the start of the file (or forward to its end) for every unit.
struct Pathological {
    const char* name;
    const char* head; // once, before the units
    const char* unit;
    std::size_t (*read)(std::string_view bytes); // what the reader found, so that it is not optimised away
};

const Pathological kPathological[] = {
    {"frame hrefs without <a>", "", "href=\"x\" ",
     [](std::string_view b) { return javadoc::ReadAnchors(b).size(); }},
    {"index cells of unquoted col-first", "<div class=\"all-classes-table\">", "col-first ",
     [](std::string_view b) { return javadoc::ReadIndexTabs(b).size(); }},
    {"index table rows without links", "var data = {\"i1\":1};", "<tr id=\"i1\">",
     [](std::string_view b) { return javadoc::ReadIndexTable(b).size(); }},
    {"package page hrefs without <a>", "", "href=\"p/package-summary.html\" ",
     [](std::string_view b) { return javadoc::ReadPackageLinks(b).size(); }},
    {"search index objects never closed", "memberSearchIndex = [", "{\"p\":\"a\",",
     [](std::string_view b) {
         std::size_t n = 0;
         javadoc::ReadSearchIndex(b, [&](const javadoc::SearchItem&) { ++n; });
         return n;
     }},
    {"member index items without links", "", "<dt>x",
     [](std::string_view b) {
         std::vector<javadoc::MemberEntry> members;
         javadoc::ReadIndexPageMembers(b, false, members);
         return members.size();
     }},
    {"upper-case frame anchors on one line", "", "<A HREF=\"x",
     [](std::string_view b) { return ReadClassEntries(b).size(); }},
    {"member index read in 64 KB blocks, one label never closed",
     "memberSearchIndex = [{\"c\":\"A\",\"l\":\"", "x",
     [](std::string_view b) {
         std::size_t at = 0;
         const auto read = [&](char* to, std::size_t room) {
             const std::size_t size = std::min({room, std::size_t(1) << 16, b.size() - at});
             b.copy(to, size, at);
             at += size;
             return size;
         };
         javadoc::MemberTable members;
         javadoc::ReadSearchIndexMembers(
             read, b.size(), javadoc::AnchorStyle::Html5,
             [](std::string_view package, std::string_view) { return std::string(package); }, members);
         return members.Size();
     }},
};

const std::string& PathologicalBytes(std::size_t reader, std::size_t megabytes) {
    static std::map<std::pair<std::size_t, std::size_t>, std::string> made;
    std::string& bytes = made[{reader, megabytes}];
    if (bytes.empty()) {
        const std::string unit = kPathological[reader].unit;
        const std::size_t size = megabytes << 20;
        bytes = kPathological[reader].head;
        while (bytes.size() + unit.size() <= size)
            bytes += unit;
    }
    return bytes;
}

// Time per MB (bytes_per_second) must not fall as the file grows from 1 to 8 MB.
void BM_PathologicalIndexFile(benchmark::State& state) {
    const std::size_t reader = static_cast<std::size_t>(state.range(0));
    const std::string& bytes = PathologicalBytes(reader, static_cast<std::size_t>(state.range(1)));
    std::size_t found = 0;
    for (auto _ : state) {
        found = kPathological[reader].read(bytes);
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(kPathological[reader].name);
    state.counters["found"] = static_cast<double>(found);
    SetBytes(state, bytes.size());
}

void PathologicalSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"reader", "MB"});
    for (std::size_t reader = 0; reader < std::size(kPathological); ++reader)
        for (int megabytes : {1, 2, 4, 8})
            b->Args({static_cast<std::int64_t>(reader), megabytes});
    b->Unit(benchmark::kMillisecond);
}

void MemberQueries(benchmark::internal::Benchmark* b) {
    b->ArgName("query")->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
}

void HumpQueries(benchmark::internal::Benchmark* b) {
    b->ArgName("query")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
}

void LoadSizes(benchmark::internal::Benchmark* b) {
    b->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

// entries 0 is the JDK API (4,672 types).
void KeystrokeSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"entries", "query"});
    for (int entries : {5000, 100000, 0})
        for (int query : {0, 1})
            b->Args({entries, query});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_LoadClassEntries)->Apply(LoadSizes);
BENCHMARK(BM_LoadLinesThenMakeClassEntries)->Apply(LoadSizes);
BENCHMARK(BM_LoadFloor)->Apply(LoadSizes);
BENCHMARK(BM_OpenJdkReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJdkFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter)->Apply(KeystrokeSizes);
BENCHMARK(BM_FilterFloor)->Apply(KeystrokeSizes);
BENCHMARK(BM_ReadMemberIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMemberIndexFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberFilterReset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterWithHumps)->Apply(HumpQueries);
BENCHMARK(BM_FilterWithHumpsFloor)->Apply(HumpQueries);
BENCHMARK(BM_MemberFilter)->Apply(MemberQueries);
BENCHMARK(BM_MemberFilterFloor)->Apply(MemberQueries);
BENCHMARK(BM_FindMemberByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathologicalIndexFile)->Apply(PathologicalSizes);
#ifdef LANTERRA_BENCH_GUI
BENCHMARK(BM_MemberKeystrokeRefill)->Apply(MemberQueries);
BENCHMARK(BM_KeystrokeRefill)->Apply(KeystrokeSizes);
BENCHMARK(BM_KeystrokeRefillPainted)->Apply(KeystrokeSizes);
#endif

} // namespace

int main(int argc, char** argv) {
#ifdef LANTERRA_BENCH_GUI
    // No display needed: the list is laid out and painted off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
