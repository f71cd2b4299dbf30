/*
 * Puts off opening a folder or archive until a call needs its files, then passes each such call on
 * to the real store. The location string alone decides which kind is opened and answers the calls
 * that need no files. The mutex guards the opening and the pointer to the opened store, not the
 * work done through it.
 */
#include "app/index/store/FileStore.h"

#include <mutex>

namespace javadoc {

namespace {

// A store opened on first use: a reference whose lists came from a cache touches its folder or
// archive only when a page, a package or the members are read.
class StoreOnFirstUse : public FileStore {
public:
    explicit StoreOnFirstUse(std::string location) : location_(std::move(location)) {}

    bool Exists(const std::string& path) const override { return Files().Exists(path); }
    bool FolderExists(const std::string& path) const override { return Files().FolderExists(path); }
    std::string ReadAll(const std::string& path) const override { return Files().ReadAll(path); }
    std::string ReadRange(const std::string& path, std::uint64_t offset, std::size_t size) const override {
        return Files().ReadRange(path, offset, size);
    }
    std::unique_ptr<FileReader> Open(const std::string& path) const override { return Files().Open(path); }
    std::vector<std::string> List(const std::string& folder) const override { return Files().List(folder); }
    std::string Describe(const std::string& path) const override {
        return IsArchive() ? location_ + "!/" + path : location_ + path;
    }
    const std::string& Location() const override { return location_; }
    // The trailing slash decides: "/x/api/" is a folder, "/x/api.jar" an archive. The empty test
    // comes first because back() needs at least one character.
    bool IsArchive() const override { return location_.empty() || location_.back() != '/'; }
    std::string Problems() const override { return Files().Problems(); }

private:
    const FileStore& Files() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        // When opening throws, files_ stays null, so the next call tries again.
        if (!files_)
            files_ = IsArchive() ? OpenArchiveStore(location_) : OpenFolderStore(location_);
        // The reference stays good after the lock is released, because files_ is never replaced
        // once set.
        return *files_;
    }

    std::string location_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<FileStore> files_;
};

} // namespace

std::shared_ptr<FileStore> OpenStoreOnFirstUse(const std::string& location) {
    return std::make_shared<StoreOnFirstUse>(location);
}

} // namespace javadoc
