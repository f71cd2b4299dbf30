/*
 * Tests TMemIniFile against real files: what its constructor reads, what lookups and changes do to
 * the copy in memory, and which bytes Flush writes. Changes reach the disk through Flush alone, so
 * the tests read the file again afterwards and compare its bytes. Written files have CRLF line
 * ends and an empty line after a section, and lose the comments and blank lines that were read.
 * The error tests set file modes or a size limit, use the object inside RunUnprivileged or
 * RunInChild, and report through an integer result.
 */
#include "settings/MemIniFile.h"

#include "testsupport/FileTestHelpers.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "testsupport/TestSupport.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(MemIniFileReadTest, StripsSkipsAndSplits) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    // The s suffix makes a std::string of the whole literal; a plain char pointer would end at the
    // zero byte. Reading stops at that byte, so Key stays "v" and neither [Hidden] nor "Key=w" is
    // seen. Blanks around names, values and headers go, control bytes such as \x01 count as
    // blanks, and a value starts after the first "=", so "a=b=c" gives "b=c".
    WriteFile(path, "above=dropped\r\n"
                    "[ General ]\n"
                    "  Manual = /opt/java docs/ \r"
                    "; comment\r\n"
                    "\t;indented comment\n"
                    "\n"
                    " \x01\x1f \r\n"
                    "plain line\r\n"
                    "Empty=\r\n"
                    "a=b=c\r\n"
                    "high=\xa0v\xff\r\n"
                    "[]\r\n"
                    "k=in unnamed\r\n"
                    "[Other]\r\n"
                    "Key=v\0[Hidden]\r\nKey=w\r\n"s);
    TMemIniFile ini(path);

    EXPECT_EQ(ini.GetString("General", "Manual", "D"), "/opt/java docs/");
    EXPECT_EQ(ini.GetString("General", "Empty", "D"), "");
    EXPECT_EQ(ini.GetString("General", "a", "D"), "b=c");
    EXPECT_EQ(ini.GetString("General", "high", "D"), "\xa0v\xff"); // bytes above 0x7F are not blanks
    EXPECT_EQ(ini.GetString("General", "above", "D"), "D");
    EXPECT_EQ(ini.GetString("General", "plain line", "D"), "D"); // kept, but not a key
    EXPECT_EQ(ini.GetString("", "k", "D"), "in unnamed");
    EXPECT_EQ(ini.GetString("Other", "Key", "D"), "v");
    EXPECT_EQ(ini.GetString("Hidden", "Key", "D"), "D"); // after the zero byte
    EXPECT_EQ(ini.GetString("Missing", "Key", "D"), "D");

    // Flush writes the tidied form: "[ General ]" comes out as "[General]", the line before the
    // first header is gone, and a line without "=" keeps its place.
    ini.Flush();
    EXPECT_EQ(ReadFile(path), "[General]\r\n"
                              "Manual=/opt/java docs/\r\n"
                              "plain line\r\n"
                              "Empty=\r\n"
                              "a=b=c\r\n"
                              "high=\xa0v\xff\r\n"
                              "\r\n"
                              "[]\r\n"
                              "k=in unnamed\r\n"
                              "\r\n"
                              "[Other]\r\n"
                              "Key=v\r\n"
                              "\r\n");
}

TEST(MemIniFileReadTest, EveryKindOfLineEnd) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    // Lone CR, lone LF, CRLF and runs such as "\n\r" and "\r\r\n" all separate lines, and e=5
    // counts though the text stops without a line end.
    WriteFile(path, "[s]\ra=1\nb=2\r\nc=3\n\rd=4\r\r\ne=5");
    TMemIniFile ini(path);
    for (const char* key : {"a", "b", "c", "d", "e"})
        EXPECT_NE(ini.GetString("s", key, "D"), "D") << key;
    EXPECT_EQ(ini.GetString("s", "e", "D"), "5");
}

TEST(MemIniFileCaseTest, OtherLetterCaseFindsTheSameKey) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    WriteFile(path, "[general]\r\nSIZE=1,2,3,4\r\n");
    TMemIniFile ini(path);
    EXPECT_EQ(ini.GetString("General", "Size", "D"), "1,2,3,4");

    // Names already in the file keep their spelling; only the value changes.
    ini.SetString("GENERAL", "size", "5");
    ini.Flush();
    EXPECT_EQ(ReadFile(path), "[general]\r\nSIZE=5\r\n\r\n");
}

TEST(MemIniFileCaseTest, TrailBytesAreNotFolded) {
    // In code page 932, "\x82" leads a double-byte character, and "a" and "A" after it are
    // different trail bytes, not letters.
    platform::SetCodePage("CP932");
    TempDir dir;
    TMemIniFile ini(dir.file("x.ini"));
    ini.SetString("s",
                  "\x82"
                  "a",
                  "lower");
    // If the trail byte were folded, this call would overwrite "lower". The literals are split
    // because "\x82A" would be read as one longer hex escape.
    ini.SetString("s",
                  "\x82"
                  "A",
                  "upper");
    ini.SetString("s",
                  "k\x82"
                  "a",
                  "mixed");
    EXPECT_EQ(ini.GetString("s",
                            "\x82"
                            "a",
                            "D"),
              "lower");
    EXPECT_EQ(ini.GetString("s",
                            "\x82"
                            "A",
                            "D"),
              "upper");
    // The leading k is a letter and ignores case, while the a behind the lead byte has to match
    // exactly, so the next lookup, ending in A, finds nothing.
    EXPECT_EQ(ini.GetString("s",
                            "K\x82"
                            "a",
                            "D"),
              "mixed");
    EXPECT_EQ(ini.GetString("s",
                            "K\x82"
                            "A",
                            "D"),
              "D");
    // Set back because the code page is process-wide and later tests would otherwise run in CP932.
    platform::SetCodePage("UTF-8");
}

TEST(MemIniFileWriteTest, LastOccurrenceIsUsedAndEveryLineWrittenBack) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    WriteFile(path, "[A]\r\nk=1\r\nk=2\r\n; note\r\nj=x\r\n"
                    "[B]\r\nk=b\r\n\r\n"
                    "[a]\r\nk=3\r\nk=4\r\n");
    TMemIniFile ini(path);
    // The last of the sections named A is the one read, and within it the last k, so 4 wins over
    // 1, 2 and 3.
    EXPECT_EQ(ini.GetString("A", "k", "D"), "4");
    EXPECT_EQ(ini.GetString("A", "j", "D"), "D"); // only in the earlier [A]

    // Changes go where the reads come from: k=5 replaces the 4 in the last [a], j=y is added there
    // while the first section keeps j=x, K finds the k in [B], and C becomes a new section at the
    // end.
    ini.SetString("A", "k", "5");
    ini.SetString("A", "j", "y");
    ini.SetString("B", "new", "z");
    ini.SetInteger("C", "n", -12);
    ini.SetString("B", "K", "b2");
    ini.Flush();

    EXPECT_EQ(ReadFile(path), "[A]\r\nk=1\r\nk=2\r\nj=x\r\n\r\n"
                              "[B]\r\nk=b2\r\nnew=z\r\n\r\n"
                              "[a]\r\nk=3\r\nk=5\r\nj=y\r\n\r\n"
                              "[C]\r\nn=-12\r\n\r\n");
}

TEST(MemIniFileWriteTest, NothingReachesTheFileBeforeFlush) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    const std::string old = "[General]\r\nManual=/old/\r\n";
    WriteFile(path, old);
    {
        TMemIniFile ini(path);
        ini.SetString("General", "Manual", "/new/");
        ini.SetInteger("General", "LeftWidth", 180);
        EXPECT_EQ(ReadFile(path), old);
        // A second object sees the file, not the first one's changes.
        EXPECT_EQ(TMemIniFile(path).GetString("General", "Manual", "D"), "/old/");
    }
    EXPECT_EQ(ReadFile(path), old); // destroyed without Flush

    // A file that does not exist yet is an empty start and no error; Flush creates it.
    const std::string fresh = dir.file("fresh.ini");
    {
        TMemIniFile ini(fresh);
        ini.SetString("General", "Manual", "/new/");
        EXPECT_FALSE(platform::FileExists(fresh));
        ini.Flush();
    }
    EXPECT_EQ(ReadFile(fresh), "[General]\r\nManual=/new/\r\n\r\n");
}

TEST(MemIniFileWriteTest, ReadFlushReadKeepsEverything) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    // The earlier [General] is hidden by the later one, yet written back.
    WriteFile(path, "[General]\nManual=/opt/ドキュメント/\n"
                    "[Other]\nplain\n=empty key\nk=\n"
                    "[General]\nManual=/again/\nSize=-4,-4,1004,1288\nLeftWidth=$B4\n");
    TMemIniFile first(path);
    // The first flush may still change the form: LF becomes CRLF and blank lines appear. From then
    // on, reading and flushing must give the same bytes, which the second object checks.
    first.Flush();
    const std::string flushed = ReadFile(path);

    TMemIniFile second(path);
    EXPECT_EQ(second.GetString("General", "Manual", "D"), "/again/");
    EXPECT_EQ(second.GetString("General", "Size", "D"), "-4,-4,1004,1288");
    // $B4 is 11 * 16 + 4 = 180.
    EXPECT_EQ(second.GetInteger("General", "LeftWidth", 0), 180);
    // A line that starts with "=" is a key with an empty name.
    EXPECT_EQ(second.GetString("Other", "", "D"), "empty key");
    EXPECT_EQ(second.GetString("Other", "k", "D"), "");
    second.Flush();
    EXPECT_EQ(ReadFile(path), flushed);
    EXPECT_TRUE(Contains(flushed, "Manual=/opt/ドキュメント/\r\n"));
    EXPECT_TRUE(Contains(flushed, "\r\nplain\r\n"));
}

TEST(MemIniFileWriteTest, DeleteKeyTakesEveryOccurrenceOutOfTheSectionRead) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    // Duplicates within the section read, another letter case, and the same key elsewhere.
    WriteFile(path, "[General]\r\nZoom=1\r\n[Other]\r\nZoom=2\r\n"
                    "[GENERAL]\r\nzoom=3\r\nManual=/m/\r\nZoom=4\r\n");
    TMemIniFile ini(path);
    // Both zoom=3 and Zoom=4 leave the last [GENERAL]; removing just the later one would let the 3
    // show through. Zoom=1 in the first [General] stays, but lookups do not reach it, so the key
    // reads as missing.
    ini.DeleteKey("general", "ZOOM");
    EXPECT_EQ(ini.GetString("General", "Zoom", "D"), "D");
    // Neither call finds anything, and the expected file shows that no [Absent] section is made on
    // the way.
    ini.DeleteKey("General", "Absent");
    ini.DeleteKey("Absent", "Zoom");
    ini.Flush();
    EXPECT_EQ(ReadFile(path), "[General]\r\nZoom=1\r\n\r\n[Other]\r\nZoom=2\r\n\r\n"
                              "[GENERAL]\r\nManual=/m/\r\n\r\n");
}

// A section goes only when no occurrence of it holds a line: a key, or a line without "=".
TEST(MemIniFileWriteTest, EraseSectionIfEmptyKeepsASectionThatHoldsAnything) {
    struct Case {
        const char* what;
        std::string file;
        std::string written;
    };
    // Occurrences are judged together: two empty ones both go, but with Count=1 in the second, the
    // empty first one stays as well.
    const Case cases[] = {
        {"empty, between others", "[General]\r\nA=1\r\n[Tabs]\r\n[Last]\r\nB=2\r\n",
         "[General]\r\nA=1\r\n\r\n[Last]\r\nB=2\r\n\r\n"},
        {"empty twice, in another case", "[tabs]\r\n[General]\r\nA=1\r\n[TABS]\r\n",
         "[General]\r\nA=1\r\n\r\n"},
        {"a key", "[Tabs]\r\nCount=1\r\n", "[Tabs]\r\nCount=1\r\n\r\n"},
        {"a line without =", "[Tabs]\r\nplain\r\n", "[Tabs]\r\nplain\r\n\r\n"},
        {"one empty, one not", "[Tabs]\r\n[General]\r\nA=1\r\n[Tabs]\r\nCount=1\r\n",
         "[Tabs]\r\n\r\n[General]\r\nA=1\r\n\r\n[Tabs]\r\nCount=1\r\n\r\n"},
        {"absent", "[General]\r\nA=1\r\n", "[General]\r\nA=1\r\n\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("x.ini");
        WriteFile(path, c.file);
        TMemIniFile ini(path);
        ini.EraseSectionIfEmpty("Tabs");
        ini.Flush();
        EXPECT_EQ(ReadFile(path), c.written) << c.what;
    }
}

TEST(MemIniFileIntegerTest, ConvertsOrFallsBack) {
    TempDir dir;
    TMemIniFile ini(dir.file("x.ini"));
    ini.SetInteger("s", "min", INT32_MIN);
    ini.SetInteger("s", "max", INT32_MAX);
    // Read as a 32-bit pattern, so the result is -1. The empty and the non-numeric value below
    // give the caller's 9, not 0.
    ini.SetString("s", "hex", "0xFFFFFFFF");
    ini.SetString("s", "blank", "");
    ini.SetString("s", "word", "wide");
    EXPECT_EQ(ini.GetString("s", "min", ""), "-2147483648");
    EXPECT_EQ(ini.GetInteger("s", "min", 0), INT32_MIN);
    EXPECT_EQ(ini.GetInteger("s", "max", 0), INT32_MAX);
    EXPECT_EQ(ini.GetInteger("s", "hex", 0), -1);
    EXPECT_EQ(ini.GetInteger("s", "blank", 9), 9);
    EXPECT_EQ(ini.GetInteger("s", "word", 9), 9);
    EXPECT_EQ(ini.GetInteger("s", "missing", 9), 9);
}

// ---- Errors ----

TEST(MemIniFileErrorTest, UnreadableFileNamesPathAndReason) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    WriteFile(path, "[General]\r\nManual=/old/\r\n");
    ::chmod(path.c_str(), 0);
    testsupport::OpenPathForOthers(dir.path());
    // Root can read a file of any mode, hence the unprivileged run. Result 1 means that the
    // constructor did not throw, 2 that the message lacks the path or the system's text for
    // EACCES.
    const int result = testsupport::RunUnprivileged([&] {
        try {
            TMemIniFile ini(path);
            return 1;
        } catch (const platform::FileError& e) {
            return Contains(e.what(), path) && Contains(e.what(), std::strerror(EACCES)) ? 0 : 2;
        }
    });
    EXPECT_EQ(result, 0);
}

TEST(MemIniFileErrorTest, NeitherFolderNorFileWritableKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    const std::string old = "[General]\r\nManual=/old/\r\n";
    WriteFile(path, old);
    ::chmod(path.c_str(), 0444);
    testsupport::OpenPathForOthers(dir.path());
    ::chmod(dir.path().c_str(), 0555);
    const int result = testsupport::RunUnprivileged([&] {
        // Mode 0444 still lets the constructor read, but both ways of saving are closed: a new
        // file in the 0555 folder and a write into the old file.
        TMemIniFile ini(path);
        ini.SetString("General", "Manual", "/new/");
        try {
            ini.Flush();
            return 1;
        } catch (const platform::FileError& e) {
            return Contains(e.what(), path) && Contains(e.what(), std::strerror(EACCES)) ? 0 : 2;
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), old);
    // No temporary file may stay behind in the folder.
    EXPECT_EQ(filetest::ListFolder(dir.path()), std::set<std::string>{"x.ini"});
}

TEST(MemIniFileErrorTest, FolderNotWritableFileWritableIsWrittenInPlace) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    // Longer than what replaces it, so bytes left over past the new end would show.
    WriteFile(path, "[General]\r\nManual=/a much longer old value than the new one/\r\n");
    ::chmod(path.c_str(), 0666);
    // The same inode afterwards shows that the existing file was written into; a replacement by
    // rename would bring another.
    const ino_t inode = filetest::StatOf(path).st_ino;
    testsupport::OpenPathForOthers(dir.path());
    ::chmod(dir.path().c_str(), 0555);
    const int result = testsupport::RunUnprivileged([&] {
        TMemIniFile ini(path);
        ini.SetString("General", "Manual", "/new/");
        ini.Flush();
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), "[General]\r\nManual=/new/\r\n\r\n");
    EXPECT_EQ(filetest::StatOf(path).st_ino, inode);
    EXPECT_EQ(filetest::ListFolder(dir.path()), std::set<std::string>{"x.ini"});
}

TEST(MemIniFileErrorTest, FullDiskKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    const std::string old = "[General]\r\nManual=/old/\r\n";
    WriteFile(path, old);
    // The limit is set in a child, so it does not bind the tests that follow. The 1000-byte value
    // goes past the 100 bytes allowed, and the write fails with EFBIG, which stands in for a full
    // disk. Result 3 means that the limit could not be set.
    const int result = filetest::RunInChild([&] {
        if (!filetest::LimitFileSize(100))
            return 3;
        TMemIniFile ini(path);
        ini.SetString("General", "Manual", std::string(1000, 'm'));
        try {
            ini.Flush();
            return 1;
        } catch (const platform::FileError& e) {
            return Contains(e.what(), path) && e.errorNumber() == EFBIG ? 0 : 2;
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(filetest::ListFolder(dir.path()), std::set<std::string>{"x.ini"});
}

TEST(MemIniFileErrorTest, FullDiskWhileWritingInPlaceRestoresTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    const std::string old = "[General]\r\nManual=/old/\r\n";
    WriteFile(path, old);
    ::chmod(path.c_str(), 0666);
    testsupport::OpenPathForOthers(dir.path());
    ::chmod(dir.path().c_str(), 0555);
    // The folder refuses new files here, so Flush has to write over the old content before it
    // meets the limit. Putting that content back fits under the same limit, since the old text is
    // only 25 bytes long.
    const int result = testsupport::RunUnprivileged([&] {
        if (!filetest::LimitFileSize(100))
            return 3;
        TMemIniFile ini(path);
        ini.SetString("General", "Manual", std::string(1000, 'm'));
        try {
            ini.Flush();
            return 1;
        } catch (const platform::FileError& e) {
            return e.errorNumber() == EFBIG ? 0 : 2;
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), old);
}

TEST(MemIniFileErrorTest, AFolderOfThatNameIsNoFile) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    std::filesystem::create_directory(path);
    // The constructor treats a folder of that name as a missing file and starts empty. The error
    // comes from Flush, which must leave the folder in place with nothing beside it.
    TMemIniFile ini(path);
    EXPECT_EQ(ini.GetString("General", "Manual", "D"), "D");
    ini.SetString("General", "Manual", "/new/");
    EXPECT_THROW(ini.Flush(), platform::FileError);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(filetest::ListFolder(dir.path()), std::set<std::string>{"x.ini"});
}

} // namespace
