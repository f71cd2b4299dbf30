#pragma once

#include <string>
#include <string_view>
#include <vector>

// Reading a reference's index files: plain bytes, no GUI class.

// Splits file bytes into lines at CR LF, lone LF and lone CR. The text ends at the first NUL byte;
// a last line without a line end is a line; no empty line is added after a final line end.
std::vector<std::string> SplitLines(const std::string& bytes);

// The same lines as views into the bytes, for big files that are kept whole.
std::vector<std::string_view> SplitLineViews(std::string_view bytes);

// Reads a whole file and splits it as above. Throws platform::FileError when it cannot be read.
std::vector<std::string> LoadLines(const std::string& path);

// The class entry of one anchor line of a frame page: href, "|", kind letter ("i", "e" or "c").
std::string MakeClassEntry(std::string Line);

// The class entries of every line that holds "<A", in line order.
std::vector<std::string> MakeClassEntries(const std::vector<std::string>& lines);

// The same entries as MakeClassEntries(SplitLines(bytes)), made in one pass over the bytes without
// building a string per line: the way to load a big frame page.
std::vector<std::string> ReadClassEntries(std::string_view bytes);

// Reads a frame page and gives its class entries. Throws platform::FileError when it cannot be read.
std::vector<std::string> LoadClassEntries(const std::string& path);
