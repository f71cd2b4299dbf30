// An archive of any bytes, written to a file and opened as a store:
// - it opens or throws platform::FileError, and every read either gives bytes or throws FileError;
// - every name listed from the top down is a plain path below it (no "..", ".", empty step, "\" or
//   NUL), found by Exists or FolderExists as its kind says, and described inside the archive;
// - an entry read whole gives what the same entry gives streamed in odd-sized blocks, or both fail,
//   never more than the entry declares; a range gives the same bytes as the whole.
#include "app/index/store/ArchiveStore.h"
#include "platform/Files.h"
#include "util/fuzz/FuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& ArchivePath() {
    static const std::string path = "/tmp/lanterra-archive-fuzz-" + std::to_string(::getpid()) + ".zip";
    return path;
}

bool PlainPath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    const std::string body = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    const std::string steps = "/" + body + "/";
    return !body.empty() && steps.find("//") == std::string::npos && steps.find("/./") == std::string::npos &&
           steps.find("/../") == std::string::npos;
}

// The entry's bytes streamed, or false when reading failed.
bool Streamed(const javadoc::FileStore& store, const std::string& path, std::string& bytes) {
    try {
        const auto reader = store.Open(path);
        FUZZ_CHECK(reader != nullptr);
        char block[4099];
        while (const std::size_t got = reader->Read(block, sizeof block)) {
            FUZZ_CHECK(got <= sizeof block);
            bytes.append(block, got);
            FUZZ_CHECK(bytes.size() <= reader->Size());
        }
        FUZZ_CHECK(bytes.size() == reader->Size());
        return true;
    } catch (const platform::FileError&) {
        return false;
    }
}

void Check(const javadoc::FileStore& store, const std::string& folder, int depth) {
    FUZZ_CHECK(depth < 1000);
    for (const std::string& name : store.List(folder)) {
        const std::string path = folder + name;
        FUZZ_CHECK(PlainPath(path));
        FUZZ_CHECK(store.Describe(path) == platform::FullPath(ArchivePath()) + "!/" + path);
        if (name.back() == '/') {
            FUZZ_CHECK(name.find('/') == name.size() - 1);
            FUZZ_CHECK(store.FolderExists(path) && !store.Exists(path));
            Check(store, path, depth + 1);
            continue;
        }
        FUZZ_CHECK(name.find('/') == std::string::npos);
        FUZZ_CHECK(store.Exists(path));
        std::string whole;
        bool wholeRead = true;
        try {
            whole = store.ReadAll(path);
            FUZZ_CHECK(whole.size() <= javadoc::ArchiveLimits::kMaxReadAll);
        } catch (const platform::FileError&) {
            wholeRead = false;
        }
        std::string streamed;
        const bool streamedRead = Streamed(store, path, streamed);
        // The same data either way, or a failure either way.
        if (wholeRead || streamedRead)
            FUZZ_CHECK(wholeRead == streamedRead && whole == streamed);
        if (wholeRead && whole.size() > 2)
            FUZZ_CHECK(store.ReadRange(path, 1, whole.size() - 2) == whole.substr(1, whole.size() - 2));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(ArchivePath().c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
    std::shared_ptr<javadoc::FileStore> store;
    try {
        store = javadoc::OpenArchiveStore(ArchivePath());
    } catch (const platform::FileError&) {
    }
    if (store) {
        FUZZ_CHECK(store->IsArchive() && store->FolderExists(""));
        Check(*store, "", 0);
        store.reset();
    }
    ::unlink(ArchivePath().c_str());
    return 0;
}
