/*
 * Checks that a file's content is replaced as a whole, with its rights, its links and its folder
 * left as they should be. Most tests call ReplaceFileContents as root, then look at content, mode
 * and the folder's listing, where a leftover temporary file would show up. Permission refusals do
 * not bind root, so those tests make the call through RunUnprivileged after setting the modes of
 * file and folder. Together they cover the usual rename, the in-place fallback and the errors
 * raised before either.
 */
#include "platform/ReplaceFile.h"

#include "testsupport/FileTestHelpers.h"
#include "platform/Files.h"
#include "testsupport/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(ReplaceFileContentsTest, ReplacesTheFileAndKeepsItsPermissionBits) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    WriteFile(path, "old content that is longer than the new");
    ::chmod(path.c_str(), 0640);
    // Giving a file to another user needs root; without that the owner check below would mean
    // nothing, so the test stops here.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    // The old file still exists while the new one is made, so the two cannot share an inode
    // number; an in-place write would keep it.
    const ino_t inode = filetest::StatOf(path).st_ino;

    platform::ReplaceFileContents(path, "new");

    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(filetest::StatOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(filetest::StatOf(path).st_uid, 65534u); // the tests run as root, who may keep the owner
    EXPECT_NE(filetest::StatOf(path).st_ino, inode);  // a new file took the old one's name
    EXPECT_EQ(filetest::ListFolder(dir.path()), std::set<std::string>{"x.ini"});
}

TEST(ReplaceFileContentsTest, NewFileGetsTheUsualRights) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    // The create mode 0666 less the mask 027 gives 0640. The mask holds for the whole process, so
    // it is put back before the checks.
    const mode_t oldMask = ::umask(027);
    // With no bytes to write, the write loop never runs, yet the file must still come into being.
    platform::ReplaceFileContents(path, "");
    platform::ReplaceFileContents(dir.file("y.ini"), "y");
    ::umask(oldMask);

    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(filetest::StatOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(dir.file("y.ini")), "y");
    EXPECT_EQ(filetest::ListFolder(dir.path()), (std::set<std::string>{"x.ini", "y.ini"}));
}

TEST(ReplaceFileContentsTest, LinkStaysAndItsTargetIsReplaced) {
    TempDir dir;
    fs::create_directory(dir.file("app"));
    fs::create_directory(dir.file("real"));
    const std::string target = dir.file("real/settings.ini");
    WriteFile(target, "old");
    ::chmod(target.c_str(), 0604);
    // A chain: an absolute link to a relative one, which points into the other folder.
    fs::create_symlink("../real/settings.ini", dir.file("app/middle.ini"));
    // Two hops: this link leads to app/middle.ini, whose "../real" is then taken from app, the
    // folder holding it, and not from the current folder.
    fs::create_symlink(dir.file("app/middle.ini"), dir.file("app/lanterra.ini"));

    platform::ReplaceFileContents(dir.file("app/lanterra.ini"), "new");

    EXPECT_TRUE(fs::is_symlink(dir.file("app/lanterra.ini")));
    EXPECT_EQ(fs::read_symlink(dir.file("app/middle.ini")), "../real/settings.ini");
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(filetest::StatOf(target).st_mode & 07777, 0604u);
    EXPECT_EQ(filetest::ListFolder(dir.file("app")), (std::set<std::string>{"lanterra.ini", "middle.ini"}));
    // The temporary file is made beside the final target, so this is the folder where one could be
    // left over.
    EXPECT_EQ(filetest::ListFolder(dir.file("real")), std::set<std::string>{"settings.ini"});
}

TEST(ReplaceFileContentsTest, DanglingLinkCreatesItsTarget) {
    TempDir dir;
    fs::create_directory(dir.file("real"));
    // Following the link ends at a path that lstat cannot find; that path is returned as it is and
    // then created like any new file.
    fs::create_symlink("real/settings.ini", dir.file("lanterra.ini"));

    platform::ReplaceFileContents(dir.file("lanterra.ini"), "new");

    EXPECT_TRUE(fs::is_symlink(dir.file("lanterra.ini")));
    EXPECT_EQ(ReadFile(dir.file("real/settings.ini")), "new");
}

TEST(ReplaceFileContentsTest, LinkLoopIsAnError) {
    TempDir dir;
    fs::create_symlink("b.ini", dir.file("a.ini"));
    fs::create_symlink("a.ini", dir.file("b.ini"));
    try {
        platform::ReplaceFileContents(dir.file("a.ini"), "new");
        FAIL() << "no error raised";
    } catch (const platform::FileError& e) {
        // The two links point at each other, so the walk ends only at its limit of 40 hops. The
        // error names the path passed in, not the link reached by then.
        EXPECT_EQ(e.errorNumber(), ELOOP);
        EXPECT_EQ(e.path(), dir.file("a.ini"));
    }
    EXPECT_EQ(filetest::ListFolder(dir.path()), (std::set<std::string>{"a.ini", "b.ini"}));
}

TEST(ReplaceFileContentsTest, MissingFolderNamesPathAndReason) {
    TempDir dir;
    const std::string path = dir.file("missing/x.ini");
    try {
        platform::ReplaceFileContents(path, "new");
        FAIL() << "no error raised";
    } catch (const platform::FileError& e) {
        // ENOENT comes from creating the temporary file. It is not one of the errors that mean a
        // folder refuses new files, so no in-place write is tried.
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
}

TEST(ReplaceFileContentsTest, ReadOnlyFileIsNotReplaced) {
    // The folder would allow a rename over it, but the file's own bits forbid writing.
    TempDir dir;
    const std::string path = dir.file("x.ini");
    WriteFile(path, "old");
    ::chmod(path.c_str(), 0444);
    testsupport::OpenPathForOthers(dir.path());
    ::chmod(dir.path().c_str(), 0777);
    // Root would pass the write check whatever the mode. The check comes before the temporary file
    // is made, so a refusal leaves the folder untouched. The results are 0 for EACCES, 1 for no
    // error and 2 for another error.
    const int result = testsupport::RunUnprivileged([&] {
        try {
            platform::ReplaceFileContents(path, "new");
            return 1;
        } catch (const platform::FileError& e) {
            return e.errorNumber() == EACCES ? 0 : 2;
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(filetest::ListFolder(dir.path()), std::set<std::string>{"x.ini"});
}

TEST(ReplaceFileContentsTest, InPlaceWriteOfAWriteOnlyFile) {
    // Folder closed and the file writable but not readable: written in place, and shorter
    // content leaves no tail of the old behind.
    TempDir dir;
    const std::string path = dir.file("x.ini");
    WriteFile(path, "old content, rather long");
    ::chmod(path.c_str(), 0622);
    testsupport::OpenPathForOthers(dir.path());
    ::chmod(dir.path().c_str(), 0555);
    // The caller is not the owner, so mode 0622 lets it write but not read: opening for both fails
    // with EACCES and the write-only open follows. Writing "new" over the 24 old bytes gives "new
    // content, rather long" until the file is cut to 3 bytes.
    const int result = testsupport::RunUnprivileged([&] {
        platform::ReplaceFileContents(path, "new");
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), "new");
}

TEST(ReplaceFileContentsTest, FolderClosedAndFileAbsentCannotCreate) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    testsupport::OpenPathForOthers(dir.path());
    ::chmod(dir.path().c_str(), 0555);
    // The refused temporary file leads to the in-place write, which also has to create the file
    // here and meets the same EACCES.
    const int result = testsupport::RunUnprivileged([&] {
        try {
            platform::ReplaceFileContents(path, "new");
            return 1;
        } catch (const platform::FileError& e) {
            return e.errorNumber() == EACCES ? 0 : 2;
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(filetest::ListFolder(dir.path()).empty());
}

} // namespace
