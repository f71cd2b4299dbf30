/*
 * Checks where the settings file and the shelf's cache are placed, and that settings written to
 * the user's folder can be read back. The location table and the two flush tests build a
 * ProgramFolder with chosen modes, then do the work without privilege, since root would pass the
 * permission checks those modes are meant to fail. Only a text comes back from there, and the
 * parent compares it. The environment and cache tables run in the test process itself and change
 * its variables through EnvVar, which puts them back afterwards.
 */
#include "settings/SettingsLocation.h"
#include "settings/ExIniFiles.h"

#include "platform/Files.h"
#include "testsupport/TestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;

// Has to be the user RunUnprivileged switches to when the tests run as root, because the flush
// test compares the owner of the new folders with it. MakeFolder and MakeFile also pass it as the
// group.
constexpr uid_t kNobody = 65534;

// Runs body without privilege (see RunUnprivileged) and hands back the text it returns, or
// "<child failed>".
std::string UnprivilegedResult(const std::function<std::string()>& body) {
    int fds[2];
    // The pipe is needed because body runs in another process: what it changes in captured
    // variables is lost to the caller, and only the text gets across.
    if (::pipe(fds) != 0)
        return "<pipe failed>";
    const int status = testsupport::RunUnprivileged([&] {
        ::close(fds[0]);
        const std::string text = body();
        // The parent starts reading only after RunUnprivileged has returned, so the text must fit
        // into the pipe's buffer. A longer one would block here. A short write counts as failure.
        const bool written = ::write(fds[1], text.data(), text.size()) == ssize_t(text.size());
        ::close(fds[1]);
        return written ? 0 : 1;
    });
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    // The read ends at 0, which comes only once no write end is open. That is why the parent
    // closes its own copy first; otherwise this loop would wait forever.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(fds[0]);
    return status == 0 ? text : "<child failed>";
}

// A folder owned by the unprivileged user (when we are root), with the given mode.
void MakeFolder(const std::string& path, mode_t mode) {
    // The mode given here is still cut by the umask, so the chmod at the end sets the exact one. A
    // failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The bytes are written before the mode is set, so that modes such as 0444 or 0000 do not stop the
// file from being made.
void MakeFile(const std::string& path, const std::string& bytes, mode_t mode) {
    testsupport::WriteFile(path, bytes);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// A program folder "prog" holding the executable's name, and the user's folders "home" and "xdg",
// all inside a temporary folder the unprivileged user can reach.
class ProgramFolder {
public:
    // The order matters when the tests do not run as root: "prog" starts as 0755 so that the ini
    // file can be created in it, and gets folderMode last. With 0555 from the start, making the
    // file would fail.
    ProgramFolder(mode_t folderMode, std::optional<mode_t> iniMode) {
        testsupport::OpenPathForOthers(dir_.path());
        MakeFolder(dir_.file("home"), 0755);
        MakeFolder(dir_.file("xdg"), 0755);
        MakeFolder(dir_.file("prog"), 0755);
        if (iniMode)
            MakeFile(Beside(), "[General]\r\nLeftWidth=1\r\n", *iniMode);
        ::chmod(dir_.file("prog").c_str(), folderMode);
    }
    // Gives back write and search permission before dir_ is destroyed, which happens after this
    // body. Without it an ordinary user could not delete the contents of a 0555 folder.
    ~ProgramFolder() { ::chmod(dir_.file("prog").c_str(), 0755); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    std::string Executable() const { return dir_.file("prog/lanterra"); }
    std::string Beside() const { return dir_.file("prog/lanterra.ini"); }
    std::string Home() const { return dir_.file("home"); }
    std::string ConfigHome() const { return dir_.file("xdg"); }
    std::string File(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
};

// ---- Where the settings file is chosen ----

enum class Where { Beside, ConfigHome, HomeConfig };

// One row of the table: the state of the disk and the environment, and the folder that must win.
// The name also becomes part of the test's name, so it must be unique.
struct LocationCase {
    const char* name;
    mode_t folderMode;             // of the program's folder
    std::optional<mode_t> iniMode; // of a lanterra.ini already beside the program; nullopt: none
    bool configHomeSet;
    bool homeKnown;
    Where expected;
};

// GoogleTest finds this overload by its name and prints the row with it, instead of dumping the
// raw bytes of the struct.
void PrintTo(const LocationCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsLocationTest : public testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocationTest, ChoosesTheFolder) {
    const LocationCase& c = GetParam();
    ProgramFolder prog(c.folderMode, c.iniMode);
    SettingsEnvironment env;
    if (c.configHomeSet)
        env.configHome = prog.ConfigHome();
    if (c.homeKnown)
        env.home = prog.Home();

    // The suffix carries inUserFolder through the text, so the single comparison below checks both
    // the path and the flag.
    const std::string chosen = UnprivilegedResult([&] {
        const SettingsLocation location = ChooseSettingsLocation(prog.Executable(), env);
        return location.fileName + (location.inUserFolder ? " (user folder)" : "");
    });

    // For "read-only folder, no XDG_CONFIG_HOME" only env.home is set, so the text must be the
    // home folder plus "/.config/lanterra/lanterra.ini (user folder)". With the config home set,
    // ".config" is not added.
    std::string expected;
    switch (c.expected) {
    case Where::Beside:
        expected = prog.Beside();
        break;
    case Where::ConfigHome:
        expected = prog.ConfigHome() + "/lanterra/lanterra.ini (user folder)";
        break;
    case Where::HomeConfig:
        expected = prog.Home() + "/.config/lanterra/lanterra.ini (user folder)";
        break;
    }
    EXPECT_EQ(chosen, expected) << c.name;
}

// An ini file already beside the program wins whatever its mode, even 0000 in a 0555 folder.
// Without one, the program's folder must allow a new file: 0666 grants writing but not searching,
// so nothing can be created there. When no user folder is known either, the choice falls back to
// the program's folder.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsLocationTest,
    testing::Values(
        LocationCase{"writable folder, no file yet", 0755, std::nullopt, true, true, Where::Beside},
        LocationCase{"writable file in a read-only folder", 0555, 0644, true, true, Where::Beside},
        LocationCase{"read-only file in a writable folder", 0755, 0444, true, true, Where::Beside},
        LocationCase{"read-only file in a read-only folder", 0555, 0444, true, true, Where::Beside},
        LocationCase{"unreadable file in a read-only folder", 0555, 0000, true, true, Where::Beside},
        LocationCase{"read-only folder, XDG_CONFIG_HOME set", 0555, std::nullopt, true, true,
                     Where::ConfigHome},
        LocationCase{"read-only folder, no XDG_CONFIG_HOME", 0555, std::nullopt, false, true,
                     Where::HomeConfig},
        LocationCase{"writable folder that may not be searched", 0666, std::nullopt, false, true,
                     Where::HomeConfig},
        LocationCase{"read-only folder, no home folder at all", 0555, std::nullopt, false, false,
                     Where::Beside}),
    [](const testing::TestParamInfo<LocationCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "read-only folder,
        // XDG_CONFIG_HOME set" becomes "read_only_folder__XDG_CONFIG_HOME_set". The cast keeps
        // isalnum defined for negative char values.
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// An installed program makes no file in its folder under /usr, even when it could (as root).
TEST(InstalledProgramTest, UsesTheUserFolder) {
    SettingsEnvironment env;
    env.configHome = "/x/config";
    env.home = "/x/home";
    for (const char* exe : {"/usr/bin/lanterra", "/usr/local/bin/lanterra"}) {
        // A precondition on the machine: an ini file lying there would be chosen, as in the table
        // above, and the test would fail for the wrong reason.
        ASSERT_FALSE(platform::FileExists(IniFileNameFor(exe))) << "a settings file lies beside " << exe;
        EXPECT_EQ(ChooseSettingsLocation(exe, env),
                  (SettingsLocation{"/x/config/lanterra/lanterra.ini", true}))
            << exe;
    }
    // Only /usr itself counts, not a folder of that name elsewhere.
    TempDir dir;
    // This folder is writable and holds no ini file, so the place beside the program is expected.
    // The executable itself is never created.
    ASSERT_EQ(::mkdir(dir.file("usr").c_str(), 0755), 0);
    EXPECT_EQ(ChooseSettingsLocation(dir.file("usr/lanterra"), env),
              (SettingsLocation{dir.file("usr/lanterra.ini"), false}));
}

// ---- The user's folders from the environment ----

// Sets or unsets a variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // The old value is copied, because setenv may invalidate the pointer from getenv. An empty
        // optional means the variable was unset, and the destructor then unsets it again instead
        // of setting it to an empty value.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    // Not copied, so the name must outlive the object; the tests pass string literals.
    const char* name_;
    std::optional<std::string> old_;
};

struct EnvCase {
    const char* xdgConfigHome; // nullptr: unset
    const char* home;          // nullptr: unset
    const char* configHome;    // expected
    const char* expectedHome;  // nullptr: the account's home folder
};

void PrintTo(const EnvCase& c, std::ostream* out) {
    *out << "XDG_CONFIG_HOME " << (c.xdgConfigHome ? c.xdgConfigHome : "unset") << ", HOME "
         << (c.home ? c.home : "unset");
}

class SettingsEnvironmentTest : public testing::TestWithParam<EnvCase> {};

TEST_P(SettingsEnvironmentTest, ReadsTheVariables) {
    const EnvCase& c = GetParam();
    EnvVar xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    EnvVar home("HOME", c.home);
    // The account entry supplies the expected home folder for rows whose HOME is missing or
    // unusable.
    const struct passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);

    const SettingsEnvironment env = CurrentSettingsEnvironment();
    EXPECT_EQ(env.configHome, c.configHome);
    EXPECT_EQ(env.home, c.expectedHome ? std::string(c.expectedHome) : std::string(account->pw_dir));
}

// The two variables are judged separately: in the last row the relative HOME "h" gives way to the
// account's folder, while "/x" is still taken.
INSTANTIATE_TEST_SUITE_P(Table, SettingsEnvironmentTest,
                         testing::Values(EnvCase{nullptr, "/h", "", "/h"},
                                         EnvCase{"/x/cfg", "/h", "/x/cfg", "/h"},
                                         // Relative paths are not to be trusted: they are ignored.
                                         EnvCase{"cfg", "/h", "", "/h"}, EnvCase{"", "/h", "", "/h"},
                                         EnvCase{nullptr, nullptr, "", nullptr},
                                         EnvCase{nullptr, "", "", nullptr},
                                         EnvCase{"/x", "h", "/x", nullptr}));

// ---- The shelf's cache ----

struct CacheCase {
    const char* xdgCacheHome; // nullptr: unset
    const char* home;
    const char* file; // expected
};

void PrintTo(const CacheCase& c, std::ostream* out) {
    *out << "XDG_CACHE_HOME " << (c.xdgCacheHome ? c.xdgCacheHome : "unset") << ", HOME " << c.home;
}

class ShelfCacheFileTest : public testing::TestWithParam<CacheCase> {};

TEST_P(ShelfCacheFileTest, FollowsXdgCacheHomeElseHome) {
    const CacheCase& c = GetParam();
    EnvVar xdg("XDG_CACHE_HOME", c.xdgCacheHome);
    EnvVar home("HOME", c.home);
    EXPECT_EQ(ShelfCacheFile(CurrentSettingsEnvironment()), c.file);
}

// A trailing slash must not be doubled: "/h/" and "/h" give the same file.
INSTANTIATE_TEST_SUITE_P(Table, ShelfCacheFileTest,
                         testing::Values(CacheCase{nullptr, "/h", "/h/.cache/lanterra/shelf.sqlite"},
                                         CacheCase{nullptr, "/h/", "/h/.cache/lanterra/shelf.sqlite"},
                                         CacheCase{"/x/cache", "/h", "/x/cache/lanterra/shelf.sqlite"},
                                         CacheCase{"/x/cache/", "/h", "/x/cache/lanterra/shelf.sqlite"},
                                         // A relative or empty XDG_CACHE_HOME is ignored.
                                         CacheCase{"cache", "/h", "/h/.cache/lanterra/shelf.sqlite"},
                                         CacheCase{"", "/h", "/h/.cache/lanterra/shelf.sqlite"}));

TEST(ShelfCacheFileTest, NoFolderKnownGivesNoFile) {
    EXPECT_EQ(ShelfCacheFile(SettingsEnvironment{}), "");
}

// ---- Reading and writing in the user's folder ----

TEST(UserFolderSettingsTest, FlushMakesThePrivateFolderAndWritesTheSameFormat) {
    // The 0555 folder without an ini file forces the user's folder, and two levels of
    // "xdg/not/yet" are still missing, so Flush has to make them as well as "lanterra".
    ProgramFolder prog(0555, std::nullopt);
    SettingsEnvironment env;
    env.configHome = prog.File("xdg/not/yet");
    const std::string result = UnprivilegedResult([&] {
        const SettingsLocation location = ChooseSettingsLocation(prog.Executable(), env);
        {
            // The inner block destroys this object before the second one is built, so the values
            // read back come from the file and not from memory.
            TMemIniFileEx ini(location);
            ini.Section = "General";
            ini.WriteStr("Manual", "/ref/");
            ini.WriteInt("LeftWidth", 123);
            try {
                ini.Flush();
            } catch (const std::exception& e) {
                // The message becomes the result, so a failed Flush shows its cause in the
                // comparison below.
                return std::string(e.what());
            }
        }
        TMemIniFileEx again(location);
        again.Section = "General";
        return again.ReadStr("Manual", "") + " " + std::to_string(again.ReadInt("LeftWidth", 0));
    });
    EXPECT_EQ(result, "/ref/ 123");

    const std::string file = prog.File("xdg/not/yet/lanterra/lanterra.ini");
    EXPECT_EQ(testsupport::ReadFile(file), "[General]\r\nManual=/ref/\r\nLeftWidth=123\r\n\r\n");
    for (const char* folder : {"xdg/not", "xdg/not/yet", "xdg/not/yet/lanterra"}) {
        struct stat st {};
        ASSERT_EQ(::stat(prog.File(folder).c_str(), &st), 0) << folder;
        // The mask keeps the setuid, setgid and sticky bits too, so the folders must be exactly
        // 0700, the newly made parents included.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(st.st_uid, ::geteuid() == 0 ? kNobody : ::geteuid()) << folder;
    }
    EXPECT_FALSE(platform::FileExists(prog.Beside()));
}

TEST(UserFolderSettingsTest, FolderThatCannotBeMadeIsAnErrorNamingTheFile) {
    ProgramFolder prog(0555, std::nullopt);
    // This folder exists but admits no new entries, so making "lanterra" inside it fails with
    // EACCES.
    MakeFolder(prog.File("xdg/closed"), 0555);
    SettingsEnvironment env;
    env.configHome = prog.File("xdg/closed");
    const std::string file = prog.File("xdg/closed/lanterra/lanterra.ini");
    const std::string message = UnprivilegedResult([&] {
        TMemIniFileEx ini(ChooseSettingsLocation(prog.Executable(), env));
        ini.WriteStr("Manual", "/ref/");
        try {
            ini.Flush();
        } catch (const platform::FileError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    });
    // The message must name both the full path and the system's reason. If Flush succeeded, "no
    // error" would fail both checks.
    EXPECT_NE(message.find(file), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EACCES)), std::string::npos) << message;
}

} // namespace
