#pragma once

#include "app/index/store/FileStore.h"
#include "app/index/reader/Reference.h"

#include <string>
#include <vector>

// Which pages of a reference have their text indexed: the pages a person reads.
namespace javadoc::text {

enum class PageKind { Class = 0, Package = 1, Module = 2, Overview = 3 };

struct TextPage {
    std::string path; // as the reference's PagePath names it (relative to its folder or archive)
    std::string name; // the class ("Map.Entry"), package or module name; "" for the overview
    PageKind kind = PageKind::Class;
};

// The class pages of the reference's class entries, its package summaries, the module summaries of
// a module tree and its overview page, each once, in that order. Derived pages (class use, the
// index, trees, the lists, source pages, search and script files) are never among them. Entries
// whose page is missing stay in the list: reading them finds nothing. Throws platform::FileError.
std::vector<TextPage> TextPagesOf(const Reference& reference);

// Up to kMaxPageBytes + 1 bytes of a page (one more tells that it was cut), or nothing when the
// store has no such file (or it is no regular file). Throws platform::FileError.
std::optional<std::string> ReadPageBytes(const FileStore& files, const std::string& path);

} // namespace javadoc::text
