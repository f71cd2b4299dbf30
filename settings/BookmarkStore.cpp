/*
 * Keeps the bookmark list in memory and stores it as text: a header line, then one line per
 * bookmark with four escaped fields parted by tabs. Load fills FItems through Parse, Add and
 * Remove change only that list, and Save writes it out through Format. A file that reads but does
 * not parse is renamed aside, so a later Save starts a new one. One that cannot be read or moved
 * sets FUnreadable, which makes Save refuse until another Load clears it.
 */
#include "BookmarkStore.h"

#include "SettingsLocation.h"
#include "platform/Files.h"
#include "platform/ReplaceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// Parse wants this text exactly; changing it would make existing files count as broken and be
// moved aside.
const char kHeader[] = "Lanterra bookmarks 1";

// Keeps raw tabs and line ends free to act as separators: a tab inside a title is stored as a
// backslash and a "t".
std::string Escaped(const std::string& field) {
    std::string out;
    for (const char c : field) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The fields of one line; false for a line that is not four well-escaped fields.
bool SplitLine(const std::string& line, std::vector<std::string>& fields) {
    // Starts with one empty field and each raw tab opens another, so three tabs make four fields
    // and an empty line fails the count.
    fields.assign(1, std::string());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\') {
            if (++i == line.size())
                return false;
            switch (line[i]) {
            case '\\': fields.back() += '\\'; break;
            case 't': fields.back() += '\t'; break;
            case 'n': fields.back() += '\n'; break;
            case 'r': fields.back() += '\r'; break;
            default: return false;
            }
        } else if (c == '\r' || c == '\0') {
            // Escaped never leaves a raw carriage return, so a file converted to CR LF line ends
            // is refused.
            return false;
        } else {
            fields.back() += c;
        }
    }
    return fields.size() == 4;
}

// Folders count too: one standing at the file's path must reach the read and fail there, not pass
// for an absent file.
bool Exists(const std::string& path) {
    return platform::FileExists(path) || platform::FolderExists(path);
}

} // namespace

std::string BookmarkStore::Format(const std::vector<Bookmark>& items) {
    std::string bytes = std::string(kHeader) + "\n";
    for (const Bookmark& b : items)
        bytes += Escaped(b.title) + '\t' + Escaped(b.label) + '\t' + Escaped(b.reference) + '\t' +
                 Escaped(b.address) + '\n';
    return bytes;
}

// On false, items may still hold the lines read before the bad one, so the caller has to clear it.
// An empty address makes a line bad; the other fields may be empty.
bool BookmarkStore::Parse(const std::string& bytes, std::vector<Bookmark>& items) {
    items.clear();
    const std::string header = std::string(kHeader) + "\n";
    if (bytes.compare(0, header.size(), header) != 0)
        return false;
    std::vector<std::string> fields;
    std::size_t start = header.size();
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) // a last line cut short: the file was not written whole
            return false;
        if (!SplitLine(bytes.substr(start, end - start), fields) || fields[3].empty())
            return false;
        items.push_back({fields[0], fields[1], fields[2], fields[3]});
        start = end + 1;
    }
    return true;
}

// Returns "" when the list was loaded or there is no file, otherwise the name the broken file was
// given.
std::string BookmarkStore::Load() {
    FItems.clear();
    FUnreadable = false;
    if (FFileName.empty() || !Exists(FFileName))
        return std::string();
    std::string bytes;
    try {
        bytes = platform::ReadFileBytes(FFileName);
    } catch (const platform::FileError&) {
        FUnreadable = true;
        throw;
    }
    if (Parse(bytes, FItems))
        return std::string();
    FItems.clear();
    // Set aside under a name no earlier broken file has, never over one.
    std::string aside = FFileName + ".broken";
    // Tries .broken, .broken-2, .broken-3 and so on, because rename would silently replace an
    // existing file.
    for (int n = 2; Exists(aside); ++n)
        aside = FFileName + ".broken-" + std::to_string(n);
    if (std::rename(FFileName.c_str(), aside.c_str()) != 0) {
        FUnreadable = true; // still there, unreadable to us: kept as it is
        throw platform::FileError(FFileName, "rename", errno);
    }
    return aside;
}

void BookmarkStore::Save() const {
    if (FFileName.empty())
        return;
    if (FUnreadable)
        throw platform::FileError(FFileName, "write", "the file could not be read, so it is left as it is");
    // Has to come first: ReplaceFileContents puts its temporary file in the target's folder and
    // makes no folder itself.
    MakeSettingsFolder(FFileName);
    platform::ReplaceFileContents(FFileName, Format(FItems));
}

// The address identifies a bookmark: adding a known one again drops the old entry and puts the new
// one, with its new title, at the front.
void BookmarkStore::Add(const Bookmark& bookmark) {
    FItems.erase(std::remove_if(FItems.begin(), FItems.end(),
                                [&](const Bookmark& b) { return b.address == bookmark.address; }),
                 FItems.end());
    FItems.insert(FItems.begin(), bookmark);
}

void BookmarkStore::Remove(std::size_t index) {
    // An index past the end is ignored, which covers an empty list too.
    if (index < FItems.size())
        FItems.erase(FItems.begin() + std::ptrdiff_t(index));
}
