#pragma once

#include <string>

// The user's folders that decide where the settings go when they cannot stay beside the program.
struct SettingsEnvironment {
    // $XDG_CONFIG_HOME when it holds an absolute path; empty otherwise (a relative one is ignored).
    std::string configHome;
    // $XDG_CACHE_HOME when it holds an absolute path; empty otherwise.
    std::string cacheHome;
    // $HOME when it holds an absolute path, else the account's home folder; empty when neither is known.
    std::string home;
    // $XDG_DATA_HOME when it holds an absolute path; empty otherwise.
    std::string dataHome;
};

// Where the settings file is read and written.
struct SettingsLocation {
    std::string fileName;
    // True when the file lives in the user's configuration folder, whose folders may still have to
    // be made before the file is written.
    bool inUserFolder = false;

    bool operator==(const SettingsLocation& other) const {
        return fileName == other.fileName && inUserFolder == other.inUserFolder;
    }
};

// The environment of this process.
SettingsEnvironment CurrentSettingsEnvironment();

// Beside the executable (IniFileNameFor) when the file is there, writable or not, or when the folder
// lets this process create it and is not under /usr (an installed program, whose folder the package
// manager owns, even when root runs it). Otherwise the user's configuration folder:
// configHome/lanterra/lanterra.ini, or home/.config/lanterra/lanterra.ini; beside the executable
// after all when the environment names neither.
SettingsLocation ChooseSettingsLocation(const std::string& executablePath, const SettingsEnvironment& env);

// The shelf's cache: cacheHome/lanterra/shelf.sqlite, or home/.cache/lanterra/shelf.sqlite; empty
// when the environment names neither (the shelf then keeps no cache).
std::string ShelfCacheFile(const SettingsEnvironment& env);

// The bookmarks: dataHome/lanterra/bookmarks.txt, or home/.local/share/lanterra/bookmarks.txt; empty
// when the environment names neither (bookmarks then last as long as the program).
std::string BookmarksFile(const SettingsEnvironment& env);

// Makes the missing folders on the way to the file, each with mode 0700 (only the user reads them).
// Throws platform::FileError naming the file when one cannot be made.
void MakeSettingsFolder(const std::string& fileName);
