// Searching the pages' text over the JDK 17 API: taking the text out of the pages beside the floor
// (skipping tags only), indexing the whole reference, a keystroke's top 20 and the snippets of the
// rows in view. The index's size is given against the text it holds.
#include "JdkApi.h"
#include "app/index/reader/OpenReference.h"
#include "app/index/shelf/ShelfWalk.h"
#include "app/index/text/PageText.h"
#include "app/index/text/TextIndex.h"
#include "platform/Files.h"
#include "testsupport/TestSupport.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace javadoc::text;

bool HaveJdk() { return platform::FileExists(JdkManual() + "api/element-list"); }

TextSource JdkSource() {
    std::shared_ptr<const javadoc::Reference> reference = javadoc::OpenReference(JdkManual());
    const std::string path = reference->Files()->Location();
    return {path, javadoc::StampOf(path), "openjdk 17", reference};
}

// The bytes of the first 1,000 pages that are indexed, once.
const std::vector<std::string>& SamplePages() {
    static const std::vector<std::string> pages = [] {
        std::vector<std::string> bytes;
        if (!HaveJdk())
            return bytes;
        const TextSource source = JdkSource();
        for (const TextPage& page : TextPagesOf(*source.reference)) {
            if (auto b = ReadPageBytes(*source.reference->Files(), page.path))
                bytes.push_back(std::move(*b));
            if (bytes.size() == 1000)
                break;
        }
        return bytes;
    }();
    return pages;
}

template <typename Extract>
void RunExtract(benchmark::State& state, Extract extract) {
    if (SamplePages().empty())
        return state.SkipWithError("the JDK 17 API is not installed (openjdk-17-doc)");
    std::size_t bytes = 0, text = 0;
    for (auto _ : state) {
        for (const std::string& page : SamplePages()) {
            const std::size_t n = extract(page);
            text += n;
            bytes += page.size();
        }
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["text_share"] = double(text) / double(bytes);
}

void BM_TextExtractParser(benchmark::State& state) {
    RunExtract(state, [](const std::string& page) { return ExtractPageText(page).body.size(); });
}
BENCHMARK(BM_TextExtractParser)->Unit(benchmark::kMillisecond);

void BM_TextExtractFloorSkipTags(benchmark::State& state) {
    RunExtract(state, [](const std::string& page) { return SkipTags(page).size(); });
}
BENCHMARK(BM_TextExtractFloorSkipTags)->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::int64_t(st.st_size) : 0;
}

// The JDK API indexed from nothing, its pages read on one thread or on two.
void BM_TextIndexJdk(benchmark::State& state) {
    if (!HaveJdk())
        return state.SkipWithError("the JDK 17 API is not installed (openjdk-17-doc)");
    const TextSource source = JdkSource();
    std::size_t pages = 0;
    std::int64_t size = 0;
    double cpu = 0;
    for (auto _ : state) {
        testsupport::TempDir dir;
        const double cpuBefore = ProcessCpuSeconds();
        const std::string file = dir.file("text.sqlite");
        {
            TextIndex index(file);
            index.Index(source, nullptr, [&](std::size_t done, std::size_t) { pages = done; }, nullptr,
                        unsigned(state.range(0)));
        }
        cpu += ProcessCpuSeconds() - cpuBefore;
        size = FileSize(file) + FileSize(file + "-wal");
    }
    // The CPU of every thread of the process: the benchmark's own CPU time counts only its thread.
    state.counters["process_cpu_s"] = cpu / double(state.iterations());
    // The text the index holds, counted apart from the timing.
    std::size_t text = 0;
    for (const TextPage& page : TextPagesOf(*source.reference))
        if (auto b = ReadPageBytes(*source.reference->Files(), page.path))
            text += CutCjk(ExtractPageText(*b).body).size();
    state.counters["pages"] = double(pages);
    state.counters["text_MB"] = double(text) / 1e6;
    state.counters["index_MB"] = double(size) / 1e6;
    state.counters["index_over_text"] = double(size) / double(text);
}
BENCHMARK(BM_TextIndexJdk)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// An index of the JDK API made once for the queries; null without the JDK.
TextIndex* JdkIndex() {
    static testsupport::TempDir dir;
    static std::unique_ptr<TextIndex> index = [] {
        std::unique_ptr<TextIndex> made;
        if (!HaveJdk())
            return made;
        made = std::make_unique<TextIndex>(dir.file("text.sqlite"));
        made->Index(JdkSource());
        return made;
    }();
    return index.get();
}

void RunQuery(benchmark::State& state, const char* typed) {
    TextIndex* index = JdkIndex();
    if (!index)
        return state.SkipWithError("the JDK 17 API is not installed (openjdk-17-doc)");
    const TextQuery query = ParseTextQuery(typed);
    std::size_t hits = 0;
    for (auto _ : state)
        hits = index->Search(query, {}, 20).size();
    state.counters["hits"] = double(hits);
}

void BM_TextQuerySelective(benchmark::State& state) { RunQuery(state, "ISO-8601"); }
BENCHMARK(BM_TextQuerySelective)->Unit(benchmark::kMillisecond);
void BM_TextQueryCommon(benchmark::State& state) { RunQuery(state, "value"); }
BENCHMARK(BM_TextQueryCommon)->Unit(benchmark::kMillisecond);
void BM_TextQueryCommonClassName(benchmark::State& state) { RunQuery(state, "string"); }
BENCHMARK(BM_TextQueryCommonClassName)->Unit(benchmark::kMillisecond);
void BM_TextQueryPhrase(benchmark::State& state) { RunQuery(state, "\"returns the value\""); }
BENCHMARK(BM_TextQueryPhrase)->Unit(benchmark::kMillisecond);
void BM_TextQueryPrefix(benchmark::State& state) { RunQuery(state, "thread*"); }
BENCHMARK(BM_TextQueryPrefix)->Unit(benchmark::kMillisecond);

// The snippets of the 20 rows in view, each from its page.
void BM_TextSnippets20(benchmark::State& state) {
    TextIndex* index = JdkIndex();
    if (!index)
        return state.SkipWithError("the JDK 17 API is not installed (openjdk-17-doc)");
    const TextQuery query = ParseTextQuery("value");
    const std::vector<TextHit> hits = index->Search(query, {}, 20);
    SnippetMaker maker;
    std::size_t bytes = 0;
    for (auto _ : state)
        for (const TextHit& hit : hits)
            bytes += maker.Make(hit, query).text.size();
    benchmark::DoNotOptimize(bytes);
    state.counters["rows"] = double(hits.size());
}
BENCHMARK(BM_TextSnippets20)->Unit(benchmark::kMillisecond);

} // namespace
