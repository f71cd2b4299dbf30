/*
 * Exercises BookmarkStore's round trip through its text file and its behaviour when that file is
 * damaged, unreadable or not writable. A store is built on a path, Load reads it, Add and Remove
 * change the list in memory, and Save writes it out; a second store on the same path then shows
 * what really reached the disk. Load returns the name a damaged file was moved to, or an empty
 * string when nothing was moved. The permission tests use the store inside RunUnprivileged,
 * because file modes do not hold root back, and report through an integer result.
 */
#include "settings/BookmarkStore.h"
#include "settings/SettingsLocation.h"

#include "platform/Files.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::vector<Bookmark> kAwkward = {
    {"DarkStar", "looks-2.0", "/refs/looks/", "file:///refs/looks/com/DarkStar.html"},
    // Member anchors, a tab, a line break, a backslash and a CR in fields; Japanese text; an archive.
    {"String#valueOf(char[])", "ラベル\tです", "/refs/jdk docs.zip",
     "jar:file:///refs/jdk%20docs.zip!/java/lang/String.html#valueOf(char%5B%5D)"},
    {"", "a\\b\nc\rd", "/x\\\\y/", "file:///x/package-summary.html"},
};

TEST(BookmarkStore, SavedBookmarksReadBackAsTheyWereInFoldersMadeOnTheWay) {
    TempDir dir;
    const std::string file = dir.file("data/lanterra/bookmarks.txt");
    BookmarkStore store(file);
    EXPECT_EQ(store.Load(), ""); // no file yet: no bookmarks, nothing set aside
    EXPECT_TRUE(store.Items().empty());
    // Added from last to first, since Add puts the newest in front; Items then has the order of
    // kAwkward and can be compared with it directly.
    for (auto it = kAwkward.rbegin(); it != kAwkward.rend(); ++it)
        store.Add(*it);
    store.Save();
    // One line a bookmark after the format's line: a field's tab or line break never splits one.
    const std::string bytes = ReadFile(file);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')), "Lanterra bookmarks 1");

    BookmarkStore again(file);
    EXPECT_EQ(again.Load(), "");
    EXPECT_EQ(again.Items(), kAwkward);
    struct stat folder {};
    ASSERT_EQ(::stat(dir.file("data/lanterra").c_str(), &folder), 0);
    // 0777 masks off the file type bits; what stays says that only the owner may enter the new
    // folder.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(BookmarkStore, NewestFirstAndOneAddressOnce) {
    BookmarkStore store("");
    store.Add({"A", "l", "/r/", "file:///r/A.html"});
    store.Add({"B", "l", "/r/", "file:///r/B.html"});
    store.Add({"A again", "l", "/r/", "file:///r/A.html"});
    // The second Add for A.html replaces the earlier entry, title included, and moves it to the
    // front, so three calls leave two items.
    ASSERT_EQ(store.Items().size(), 2u);
    EXPECT_EQ(store.Items()[0].title, "A again");
    EXPECT_EQ(store.Items()[1].title, "B");
    // A member anchor is a place of its own.
    store.Add({"A#m()", "l", "/r/", "file:///r/A.html#m()"});
    EXPECT_EQ(store.Items()[0].address, "file:///r/A.html#m()");
    store.Remove(0);
    store.Remove(9); // out of range: nothing
    EXPECT_EQ(store.Items()[0].title, "A again");
}

TEST(BookmarkStore, BrokenFileIsSetAsideWholeNeverOverwrittenAndANewOneStarts) {
    const std::string good = BookmarkStore::Format(kAwkward);
    const struct {
        const char* what;
        std::string bytes;
    } broken[] = {
        {"empty", ""},
        {"another format", "[General]\nManual=/x/\n"},
        {"three fields", "Lanterra bookmarks 1\nA\tl\tfile:///r/A.html\n"},
        {"five fields", "Lanterra bookmarks 1\nA\tl\t/r/\tfile:///r/A.html\tx\n"},
        {"unknown escape", "Lanterra bookmarks 1\nA\\q\tl\t/r/\tfile:///r/A.html\n"},
        {"no address", "Lanterra bookmarks 1\nA\tl\t/r/\t\n"},
        {"cut short", good.substr(0, good.size() - 5)},
        {"CR line ends", "Lanterra bookmarks 1\r\nA\tl\t/r/\tfile:///r/A.html\r\n"},
    };
    TempDir dir;
    const std::string file = dir.file("bookmarks.txt");
    std::vector<std::string> asides;
    for (const auto& c : broken) {
        SCOPED_TRACE(c.what);
        WriteFile(file, c.bytes);
        BookmarkStore store(file);
        const std::string aside = store.Load();
        ASSERT_FALSE(aside.empty());
        EXPECT_TRUE(store.Items().empty());
        EXPECT_FALSE(platform::FileExists(file));
        EXPECT_EQ(ReadFile(aside), c.bytes); // kept byte for byte
        for (const std::string& earlier : asides)
            EXPECT_NE(aside, earlier); // no earlier broken file is written over
        asides.push_back(aside);
        // Marking a page after that starts a good file.
        store.Add(kAwkward[0]);
        store.Save();
        BookmarkStore again(file);
        EXPECT_EQ(again.Load(), "");
        EXPECT_EQ(again.Items(), std::vector<Bookmark>{kAwkward[0]});
    }
    // Read once more after the last round, so that a later Load or Save that wrote over an earlier
    // copy shows up. Each round pushed one name, so asides and broken share their index.
    for (std::size_t i = 0; i < asides.size(); ++i)
        EXPECT_EQ(ReadFile(asides[i]), broken[i].bytes);
}

TEST(BookmarkStore, UnreadableFileIsNeitherSetAsideNorWrittenOver) {
    TempDir dir;
    const std::string file = dir.file("bookmarks.txt");
    const std::string bytes = BookmarkStore::Format(kAwkward);
    WriteFile(file, bytes);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    // The folder is writable for everyone, so file modes would not stop a rename or replacement of
    // the file; only the store's own refusal keeps it in place.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // As another user than the owner: the file may not be read.
    const int result = testsupport::RunUnprivileged([&] {
        // Result 1 means that Load did not throw, 2 that the error named another path, 3 that Save
        // went through.
        BookmarkStore store(file);
        try {
            store.Load();
            return 1;
        } catch (const platform::FileError& e) {
            if (e.path() != file)
                return 2;
        }
        // After a failed Load the store must not save this one new bookmark over a list it never
        // got to see.
        store.Add(kAwkward[1]);
        try {
            store.Save();
            return 3;
        } catch (const platform::FileError&) {
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_FALSE(platform::FileExists(file + ".broken"));
}

TEST(BookmarkStore, SaveThatCannotWriteSaysSoAndLeavesTheOldFile) {
    TempDir dir;
    const std::string folder = dir.file("locked");
    // Others may enter these folders but not create files in them, so the callback can neither put
    // a new file beside the old one nor write into it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/bookmarks.txt";
    const std::string bytes = BookmarkStore::Format({kAwkward[0]});
    WriteFile(file, bytes);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0); // owned by root: others read it, may not write it
    const int result = testsupport::RunUnprivileged([&] {
        BookmarkStore store(file);
        if (!store.Load().empty() || store.Items().size() != 1)
            return 1;
        store.Add(kAwkward[1]);
        try {
            store.Save();
            return 2;
        } catch (const platform::FileError& e) {
            return e.path() == file ? 0 : 3;
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(file), bytes);
}

TEST(BookmarkStore, FileLivesInTheUsersDataFolder) {
    // A data folder with or without a trailing slash gives the same path. Without a data folder
    // the home folder's .local/share is used, and with neither the result is empty.
    const struct {
        SettingsEnvironment env;
        const char* file;
    } cases[] = {
        {{"/c", "/k", "/home/u", "/data"}, "/data/lanterra/bookmarks.txt"},
        {{"/c", "/k", "/home/u", "/data/"}, "/data/lanterra/bookmarks.txt"},
        {{"/c", "/k", "/home/u", ""}, "/home/u/.local/share/lanterra/bookmarks.txt"},
        {{"", "", "", ""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookmarksFile(c.env), c.file) << c.env.dataHome;
}

} // namespace
