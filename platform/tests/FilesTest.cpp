/*
 * Checks the file helpers against real folders, links and permission bits. Each test builds what
 * it needs in its own TempDir and compares either the result or the FileError raised, whose path,
 * error number and text are looked at separately. The permission test does its read through
 * RunUnprivileged, since root may read a file whatever its mode says.
 */
#include "platform/Files.h"
#include "testsupport/TestSupport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(FileExistsTest, OnlyRegularFilesPass) {
    TempDir dir;
    WriteFile(dir.file("file"), "x");
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink(dir.file("file"), dir.file("link-to-file"));
    std::filesystem::create_symlink(dir.file("folder"), dir.file("link-to-folder"));
    // A link to itself cannot be resolved, so the lookup fails with an error other than "not
    // found"; that too must come out as false.
    std::filesystem::create_symlink(dir.file("loop"), dir.file("loop"));

    EXPECT_TRUE(platform::FileExists(dir.file("file")));
    EXPECT_TRUE(platform::FileExists(dir.file("link-to-file")));
    EXPECT_FALSE(platform::FileExists(dir.file("folder")));
    EXPECT_FALSE(platform::FileExists(dir.file("link-to-folder")));
    EXPECT_FALSE(platform::FileExists(dir.file("loop")));
    EXPECT_FALSE(platform::FileExists(dir.file("missing")));
    EXPECT_FALSE(platform::FileExists(""));
}

TEST(ReadFileBytesTest, ReadsEveryByteIncludingNul) {
    TempDir dir;
    // The length is given because the constructor would otherwise stop at the NUL: a, NUL, b, CR,
    // LF and 0xFF make 6.
    std::string bytes("a\0b\r\n\xff", 6);
    bytes += std::string(200000, 'z'); // more than one read buffer
    WriteFile(dir.file("f"), bytes);
    EXPECT_EQ(platform::ReadFileBytes(dir.file("f")), bytes);
}

TEST(ReadFileBytesTest, MissingFileNamesFullPathAndReason) {
    TempDir dir;
    try {
        platform::ReadFileBytes(dir.file("missing"));
        FAIL() << "no error raised";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.path(), dir.file("missing"));
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_NE(std::string(e.what()).find(dir.file("missing")), std::string::npos);
        EXPECT_NE(std::string(e.what()).find(std::strerror(ENOENT)), std::string::npos);
    }
}

TEST(ReadFileBytesTest, UnreadableFileRaisesPermissionError) {
    TempDir dir;
    WriteFile(dir.file("secret"), "x");
    ::chmod(dir.file("secret").c_str(), 0);
    testsupport::OpenPathForOthers(dir.path());
    // The number tells the outcomes apart: 0 for the expected error, 1 when the read succeeded, 2
    // when the error lacks the path, the reason or EACCES.
    const int result = testsupport::RunUnprivileged([&] {
        try {
            platform::ReadFileBytes(dir.file("secret"));
            return 1;
        } catch (const platform::FileError& e) {
            const bool named = std::string(e.what()).find(dir.file("secret")) != std::string::npos;
            const bool reason = std::string(e.what()).find(std::strerror(EACCES)) != std::string::npos;
            return named && reason && e.errorNumber() == EACCES ? 0 : 2;
        }
    });
    EXPECT_EQ(result, 0);
}

TEST(ReadFileBytesTest, FolderCannotBeRead) {
    TempDir dir;
    // Linux lets a folder be opened for reading and fails only the read itself, so checking the
    // open alone would not catch this.
    EXPECT_THROW(platform::ReadFileBytes(dir.path()), platform::FileError);
}

TEST(FullPathTest, RelativePathIsJoinedToCurrentFolder) {
    TempDir dir;
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const std::string result = platform::FullPath("api/package-list");
    // The current folder belongs to the whole process, so it is put back before the result is
    // checked.
    ASSERT_EQ(::chdir(old), 0);
    // getcwd reports a path free of symbolic links; the temporary folder's path may contain some,
    // hence canonical.
    EXPECT_EQ(result, std::filesystem::canonical(dir.path()).string() + "/api/package-list");
    EXPECT_EQ(platform::FullPath("/x/y"), "/x/y");
}

} // namespace
