#pragma once

#include "app/index/shelf/ShelfBook.h"

#include <memory>
#include <string>

namespace javadoc {

// The shelf's books and member indexes in one SQLite file. The file is opened (or made, with its
// missing folders at mode 0700) on first use; one that is not a cache of this version, or found
// broken, is made anew. Another process writing the file, a read-only file or folder, and an
// unreadable file only cost lookups and stores, never an exception. An empty name gives a cache
// that keeps nothing.
std::unique_ptr<ShelfBookCache> OpenShelfCache(const std::string& file);

// The schema version kept in the file's user_version: a file of any other version is made anew.
// Raised whenever the tables or the encoding of their rows change.
constexpr int kShelfCacheVersion = 2; // 2: labels from titles with their character references resolved

} // namespace javadoc
