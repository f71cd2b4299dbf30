// The JDK 17 API as one archive (its api/ folder zipped at the first run, as a -javadoc.jar holds
// it): opening it with its index, reading the search indexes whole and streaming a big page, each
// beside floors: the same bytes read from the folder, and plain inflation of the packed bytes.
#include "JdkApi.h"
#include "app/index/store/ArchiveStore.h"
#include "app/index/reader/OpenReference.h"
#include "platform/Files.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZipMaker.h"
#ifdef LANTERRA_BENCH_GUI
#include "app/ReferenceLoader.h"
#include "app/index/shelf/ShelfCache.h"
#endif

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace {

// The jar of the JDK API, made once per run; "" with the benchmark skipped when there is no API.
const std::string& JdkJar(benchmark::State& state) {
    static testsupport::TempDir dir;
    static std::string jar;
    if (jar.empty() && platform::FileExists(JdkManual() + "api/element-list")) {
        jar = dir.file("jdk-17-api-javadoc.jar");
        testsupport::ZipFolder(jar, JdkManual() + "api");
    }
    if (jar.empty())
        state.SkipWithError("no JDK API reference (apt-get install openjdk-17-doc, or set LANTERRA_JDK_API)");
    return jar;
}

const char* const kIndexes[] = {"type-search-index.js", "member-search-index.js"};
const char* const kBigPage = "java.base/java/lang/class-use/String.html";

void SetBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// An entry's packed bytes as the archive holds them.
std::string Packed(const std::string& jar, const std::string& name) {
    int error = 0;
    zip_t* zip = zip_open(jar.c_str(), ZIP_RDONLY, &error);
    zip_file_t* file = zip_fopen(zip, name.c_str(), ZIP_FL_COMPRESSED);
    zip_stat_t st;
    zip_stat(zip, name.c_str(), 0, &st);
    std::string bytes(st.comp_size, '\0');
    zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    zip_discard(zip);
    return bytes;
}

// Raw deflate data inflated in 64 KiB blocks, nothing kept: what unpacking costs at the least.
std::size_t Inflate(const std::string& packed) {
    z_stream stream{};
    inflateInit2(&stream, -MAX_WBITS);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    static char block[65536];
    std::size_t total = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        result = inflate(&stream, Z_NO_FLUSH);
        total += sizeof block - stream.avail_out;
    }
    inflateEnd(&stream);
    return total;
}

// As the program does at start: without TZ every entry's date makes the C library read
// /etc/localtime again.
const bool kTimeZoneSet = [] {
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    return true;
}();

// ---- The reference in the archive: what the window waits for, and the member index

// What the worker does before the lists fill: the archive opened, its root and generation found,
// the package list and the entries of all classes read.
void BM_JdkArchiveClassList(benchmark::State& state) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    std::size_t entries = 0;
    for (auto _ : state) {
        const auto reference = javadoc::OpenReference(jar);
        benchmark::DoNotOptimize(reference->PackageListBytes());
        entries = reference->ClassEntries(true, {})->size();
    }
    state.counters["entries"] = static_cast<double>(entries);
}

#ifdef LANTERRA_BENCH_GUI
// The worker's read on the next start, the archive's book in the shelves' cache: the lists from the
// cache (what the lists wait for), and with the archive opened after them (what the first page
// waits for). Argument 1: the cache file opened anew for each run, as at a start.
void JdkArchiveFromCache(benchmark::State& state, bool opened) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    testsupport::TempDir dir;
    const std::string file = dir.file("shelf.sqlite");
    ReferenceLoader::Keep(jar, ReferenceLoader::Load(jar, javadoc::OpenShelfCache(file).get()),
                          *javadoc::OpenShelfCache(file));
    std::shared_ptr<javadoc::ShelfBookCache> cache = javadoc::OpenShelfCache(file);
    std::size_t entries = 0;
    for (auto _ : state) {
        if (state.range(0) == 1)
            cache = javadoc::OpenShelfCache(file);
        ReferenceLoader::Result result = ReferenceLoader::List(jar, cache.get());
        if (!result.fromCache) {
            state.SkipWithError("not kept in the cache");
            return;
        }
        entries = result.allEntries->size();
        if (opened) {
            ReferenceLoader::Open(result);
            if (!result.reference) {
                state.SkipWithError(result.error.c_str());
                return;
            }
        }
    }
    state.counters["entries"] = static_cast<double>(entries);
}
void BM_JdkArchiveClassListFromCache(benchmark::State& state) {
    JdkArchiveFromCache(state, false);
}
void BM_JdkArchiveOpenedFromCache(benchmark::State& state) {
    JdkArchiveFromCache(state, true);
}
BENCHMARK(BM_JdkArchiveClassListFromCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JdkArchiveOpenedFromCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

// The same from the folder, for comparison.
void BM_JdkFolderClassList(benchmark::State& state) {
    if (JdkJar(state).empty())
        return;
    for (auto _ : state) {
        const auto reference = javadoc::OpenReference(JdkManual());
        benchmark::DoNotOptimize(reference->PackageListBytes());
        benchmark::DoNotOptimize(reference->ClassEntries(true, {})->size());
    }
}

// The member loader's read: the archive opened again on its own thread, every member made.
void BM_JdkArchiveMembers(benchmark::State& state) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    std::size_t members = 0;
    for (auto _ : state)
        members = javadoc::OpenReference(jar)->Members().Size();
    state.counters["members"] = static_cast<double>(members);
}

void BM_JdkFolderMembers(benchmark::State& state) {
    if (JdkJar(state).empty())
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(javadoc::OpenReference(JdkManual())->Members().Size());
}

// ---- Opening: the archive's directory read and every name indexed

void BM_OpenJdkArchive(benchmark::State& state) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    std::size_t files = 0;
    for (auto _ : state) {
        javadoc::ArchiveStore store(jar);
        files = store.FileCount();
        benchmark::DoNotOptimize(&store);
    }
    state.counters["files"] = static_cast<double>(files);
}

// Floor: libzip's own opening, which reads and parses the central directory, without our index.
void BM_OpenJdkArchiveLibzipFloor(benchmark::State& state) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    for (auto _ : state) {
        int error = 0;
        zip_t* zip = zip_open(jar.c_str(), ZIP_RDONLY, &error);
        benchmark::DoNotOptimize(zip_get_num_entries(zip, 0));
        zip_discard(zip);
    }
}

// Floor: the central directory's bytes read from the file, nothing parsed.
void BM_OpenJdkArchiveReadFloor(benchmark::State& state) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    const std::string bytes = testsupport::ReadFile(jar);
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    const auto directory = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[end + at + static_cast<std::size_t>(i)]);
        return value;
    };
    const std::size_t size = directory(12), offset = directory(16);
    std::string buffer(size, '\0');
    for (auto _ : state) {
        const int fd = ::open(jar.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::pread(fd, buffer.data(), size, static_cast<off_t>(offset)));
        ::close(fd);
    }
    SetBytes(state, size);
}

// ---- The search indexes read whole, as the readers take them

void BM_ArchiveReadAll(benchmark::State& state) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    const auto store = javadoc::OpenArchiveStore(jar);
    const std::string name = kIndexes[state.range(0)];
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string bytes = store->ReadAll(name);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetLabel(name);
    SetBytes(state, size);
}

// Floor: the same file from the folder.
void BM_ArchiveReadAllFolderFloor(benchmark::State& state) {
    const std::string path = JdkManual() + "api/" + kIndexes[state.range(0)];
    if (JdkJar(state).empty())
        return;
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string bytes = platform::ReadFileBytes(path);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetLabel(kIndexes[state.range(0)]);
    SetBytes(state, size);
}

// Floor: inflating the packed bytes, already in memory, with zlib.
void BM_ArchiveReadAllInflateFloor(benchmark::State& state) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    const std::string packed = Packed(jar, kIndexes[state.range(0)]);
    std::size_t size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(size = Inflate(packed));
    state.SetLabel(kIndexes[state.range(0)]);
    SetBytes(state, size);
}

// ---- A big page streamed as the page server sends it, 64 KiB at a time

std::size_t Stream(const javadoc::FileStore& store, const std::string& name) {
    const auto reader = store.Open(name);
    static thread_local char block[65536];
    std::size_t total = 0;
    while (const std::size_t got = reader->Read(block, sizeof block))
        total += got;
    return total;
}

void BM_ArchiveStreamPage(benchmark::State& state) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    const auto store = javadoc::OpenArchiveStore(jar);
    std::size_t size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(size = Stream(*store, kBigPage));
    state.SetLabel(kBigPage);
    SetBytes(state, size);
}

// Floor: the same page read from the folder in 64 KiB blocks.
void BM_ArchiveStreamPageFolderFloor(benchmark::State& state) {
    if (JdkJar(state).empty())
        return;
    const std::string path = JdkManual() + "api/" + kBigPage;
    static char block[65536];
    std::size_t size = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size = 0;
        for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
            size += static_cast<std::size_t>(got);
        ::close(fd);
    }
    SetBytes(state, size);
}

void BM_ArchiveStreamPageInflateFloor(benchmark::State& state) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    const std::string packed = Packed(jar, kBigPage);
    std::size_t size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(size = Inflate(packed));
    SetBytes(state, size);
}

// ---- Several threads: a small page read while another thread streams big pages, through the
// same archive (its lock is held one block at a time) or through a second handle of its own (no
// lock shared, as with a handle per reader: only the two cores are shared). Beside them the same
// read with no other reader; opening a second handle costs BM_OpenJdkArchiveLibzipFloor.

const char* const kSmallPage = "java.base/java/util/Optional.html";
const char* const kSmallPageLabels[] = {"alone", "beside a stream, one handle",
                                        "beside a stream, two handles"};

void BM_ArchiveSmallPage(benchmark::State& state) {
    const std::string& jar = JdkJar(state);
    if (jar.empty())
        return;
    const auto store = javadoc::OpenArchiveStore(jar);
    const auto other = state.range(0) == 2 ? javadoc::OpenArchiveStore(jar) : store;
    std::atomic<bool> stop{false};
    std::thread streamer;
    if (state.range(0))
        streamer = std::thread([&] {
            while (!stop)
                Stream(*other, kBigPage);
        });
    std::size_t size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(size = Stream(*store, kSmallPage));
    stop = true;
    if (streamer.joinable())
        streamer.join();
    state.SetLabel(kSmallPageLabels[state.range(0)]);
    SetBytes(state, size);
}

BENCHMARK(BM_JdkArchiveClassList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JdkFolderClassList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JdkArchiveMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JdkFolderMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJdkArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJdkArchiveLibzipFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJdkArchiveReadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveReadAll)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveReadAllFolderFloor)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveReadAllInflateFloor)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveStreamPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveStreamPageFolderFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveStreamPageInflateFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveSmallPage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
