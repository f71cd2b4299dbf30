#pragma once

#include "app/index/reader/IndexFiles.h"
#include "platform/CodePage.h"

#include <string>
#include <string_view>
#include <vector>

// Class entries: "href|kind" with one kind letter ("c", "i" or "e"). How they are made from index
// pages and what a list shows of them. Plain bytes, no GUI class.

// The class entry of one anchor line of a frame page: href, "|", kind letter ("i", "e" or "c").
std::string MakeClassEntry(std::string Line);

// The class entries of every line that holds "<A", in line order.
std::vector<std::string> MakeClassEntries(const std::vector<std::string>& lines);

// The same entries as MakeClassEntries(SplitLines(bytes)), made in one pass over the bytes without
// building a string per line: the way to load a big frame page.
std::vector<std::string> ReadClassEntries(std::string_view bytes);

// Reads a frame page and gives its class entries. Throws platform::FileError when it cannot be read.
std::vector<std::string> LoadClassEntries(const std::string& path);

// The match subject of an entry: the text after its last "/".
std::string MatchSubject(const std::string& entry);

// The name a list shows for an entry: the page file name of its href without folder and extension
// (java/util/Map.Entry.html|c shows Map.Entry); empty when the file name holds no ".".
std::string ShownName(const std::string& entry);

// The kind icon of an entry, from the first byte after its first "|": 2 for "e", 1 for "i", else 0.
int KindIndex(const std::string& entry);

// ShownName without copying, with the lead bytes given.
std::string_view ShownNameView(std::string_view entry, const platform::LeadByteSet& leads);

// The position of the first entry whose match subject contains Name + ".html" without regard to
// case (both upper-cased as UpperAnsi does), or -1.
int FindClassByName(const std::vector<std::string>& entries, const std::string& Name);

namespace javadoc {

// The entry of a link: href, "|", kind letter. The link's href becomes the entry.
std::string EntryOf(TypeLink&& link);

// The href of an entry: its text before the first "|".
std::string_view EntryHref(const std::string& entry);

} // namespace javadoc
