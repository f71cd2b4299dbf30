#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits file bytes into lines at CR LF, lone LF and lone CR. The text ends at the first NUL byte;
// a last line without a line end is a line; no empty line is added after a final line end.
std::vector<std::string> SplitLines(const std::string& bytes);

// The same lines as views into the bytes, for big files that are kept whole.
std::vector<std::string_view> SplitLineViews(std::string_view bytes);

// Reads a whole file and splits it as above. Throws platform::FileError when it cannot be read.
std::vector<std::string> LoadLines(const std::string& path);

// The text up to its first NUL byte.
std::string_view UpToNul(std::string_view bytes);
