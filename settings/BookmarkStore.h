#pragma once

#include <string>
#include <vector>

// A place in a reference the user marked to come back to.
struct Bookmark {
    std::string title;     // the page's title, the class name for a class page
    std::string label;     // the reference's label (its folder's or archive's name)
    std::string reference; // the folder or archive of the reference the page belongs to
    std::string address;   // the page's address as the address box shows it, anchor included

    bool operator==(const Bookmark& other) const {
        return title == other.title && label == other.label && reference == other.reference &&
               address == other.address;
    }
};

// The bookmarks and their file: a first line naming the format, then one bookmark a line, newest
// first, its four fields separated by tabs (a tab, a line break or a backslash in a field written
// as \t, \n, \\). A reference is kept by its path, so a bookmark into a shelf still leads to its page
// after the shelf is read again.
//
// Threads: none of its own; the window reads and writes on a worker. Errors: Load and Save throw
// platform::FileError naming the file; a file that is not a bookmarks file is no error of Load's:
// it is set aside (renamed, never removed) and Load says where.
class BookmarkStore {
public:
    explicit BookmarkStore(std::string fileName) : FFileName(std::move(fileName)) {}

    // Reads the file; an absent one is no bookmarks. Returns "" or, for a broken file, the name it was
    // set aside under. Throws FileError for a file that cannot be read; the store then refuses to
    // save, so that a file it could not read is never written over.
    std::string Load();
    // Writes every bookmark, replacing the file whole (never half-written), making its folders.
    void Save() const;

    const std::vector<Bookmark>& Items() const { return FItems; }
    // Puts a bookmark first; one of the same address moves there, not twice in the list.
    void Add(const Bookmark& bookmark);
    void Remove(std::size_t index);

    // The file's bytes for the bookmarks, and the bookmarks of such bytes (false when broken).
    static std::string Format(const std::vector<Bookmark>& items);
    static bool Parse(const std::string& bytes, std::vector<Bookmark>& items);

private:
    std::string FFileName;
    std::vector<Bookmark> FItems;
    bool FUnreadable = false;
};
