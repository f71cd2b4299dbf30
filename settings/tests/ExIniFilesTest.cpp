/*
 * Checks rectangles, strings and integers kept in an INI object, the INI name derived from an
 * executable's path, and the string searches StrTok and FindSubStr. Accessors without a section
 * argument work on the object's Section field, so a test sets that before it reads or writes.
 * Nothing is flushed here, so the values pass through memory only. StrTok remembers its position
 * between calls: a text starts a scan, nullptr continues it, and an empty delimiter takes the
 * rest, which makes the order of calls in its tests matter.
 */
#include "settings/ExIniFiles.h"

#include "platform/CodePage.h"
#include "platform/ExecutablePath.h"
#include "testsupport/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// Found by the test framework through the argument's namespace, to print a rectangle that differs.
static void PrintTo(const TRect& r, std::ostream* out) {
    *out << "{Left " << r.Left << ", Top " << r.Top << ", Right " << r.Right << ", Bottom " << r.Bottom
         << "}";
}

namespace {

using testsupport::TempDir;

// Takes left, top, right, bottom, while the stored text runs top, left, bottom, right:
// "50,100,700,900" is Rect(100, 50, 900, 700).
TRect Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    TRect r;
    r.Left = left;
    r.Top = top;
    r.Right = right;
    r.Bottom = bottom;
    return r;
}

// ---- ReadRect and WriteRect ----

const TRect D = Rect(1000, 2000, 3000, 4000);

struct RectCase {
    std::optional<std::string> stored; // nullopt: the key is absent
    TRect expected;
};

class ReadRectTest : public testing::TestWithParam<RectCase> {};

TEST_P(ReadRectTest, ReadsFieldByField) {
    const RectCase& c = GetParam();
    TempDir dir;
    TMemIniFileEx ini(dir.file("x.ini"));
    ini.Section = "General";
    if (c.stored)
        ini.WriteStr("Size", *c.stored);
    // Puts the section in the object even when Size is absent, so that row tests a missing key and
    // not a missing section.
    ini.WriteStr("Other", "7,7,7,7");

    EXPECT_EQ(ini.ReadRect("Size", D), c.expected) << "stored '" << c.stored.value_or("<absent>") << "'";
    EXPECT_EQ(ini.ReadRect("General", "Size", D), c.expected);
    // The cut happens in a copy: the stored text stays as it was.
    EXPECT_EQ(ini.ReadStr("Size", "<absent>"), c.stored.value_or("<absent>"));
}

// Top, Left and Bottom need a comma after them; Right takes the rest. In "10,20" Top is 10, Left
// and Bottom find no comma and keep their defaults, and Right reads "20". In "1,2,3,4,5" Right
// gets "4,5", which is no integer, so D.Right stands. "1 ,2,3,4" loses only Top, as a space is
// skipped before the digits but refused after them. 2147483648 is one above the signed range,
// whereas $FFFFFFFF is a bit pattern and gives -1.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadRectTest,
    testing::Values(
        RectCase{std::nullopt, D}, RectCase{"", D}, RectCase{"50,100,700,900", Rect(100, 50, 900, 700)},
        RectCase{"-4,-4,1004,1288", Rect(-4, -4, 1288, 1004)},
        RectCase{"10,20", Rect(D.Left, 10, 20, D.Bottom)}, RectCase{"10,20,30", Rect(20, 10, 30, D.Bottom)},
        RectCase{"10", Rect(D.Left, D.Top, 10, D.Bottom)}, RectCase{",,,", D},
        RectCase{"1,2,,4", Rect(2, 1, 4, D.Bottom)}, RectCase{"a,20,30,40", Rect(20, D.Top, 40, 30)},
        RectCase{"1,2,3,4,5", Rect(2, 1, D.Right, 3)}, RectCase{"1, 2, 3, 4", Rect(2, 1, 4, 3)},
        RectCase{"1 ,2,3,4", Rect(2, D.Top, 4, 3)},
        RectCase{"$10,0x20,-$1,x7FFFFFFF", Rect(32, 16, INT32_MAX, -1)},
        RectCase{"2147483648,-2147483648,$FFFFFFFF,0x100000000", Rect(INT32_MIN, D.Top, D.Right, -1)},
        RectCase{"1;2;3;4", D}, RectCase{"1,,,", Rect(D.Left, 1, D.Right, D.Bottom)}));

TEST(WriteRectTest, StoresTopLeftBottomRightAndReadsBack) {
    TempDir dir;
    TMemIniFileEx ini(dir.file("x.ini"));
    ini.Section = "General";
    ini.WriteRect("Size", Rect(100, 50, 900, 700));
    ini.WriteRect("General", "Negative", Rect(-4, -4, 1288, 1004));
    ini.WriteRect("Extremes", Rect(INT32_MIN, INT32_MAX, 0, -1));

    EXPECT_EQ(ini.GetString("General", "Size", ""), "50,100,700,900");
    EXPECT_EQ(ini.GetString("General", "Negative", ""), "-4,-4,1004,1288");
    EXPECT_EQ(ini.GetString("General", "Extremes", ""), "2147483647,-2147483648,-1,0");
    EXPECT_EQ(ini.ReadRect("Extremes", D), Rect(INT32_MIN, INT32_MAX, 0, -1));
    EXPECT_EQ(ini.ReadRect("General", "Negative", D), Rect(-4, -4, 1288, 1004));
}

TEST(TMemIniFileExTest, AccessorsWorkOnTheCurrentSection) {
    TempDir dir;
    TMemIniFileEx ini(dir.file("x.ini"));
    EXPECT_EQ(ini.Section, "");

    ini.Section = "General";
    ini.WriteStr("Manual", "/opt/jdk/docs/");
    ini.WriteInt("LeftWidth", -250);
    ini.WriteStr("Bad", "12px");
    ini.Section = "Other";
    ini.WriteInt("LeftWidth", 7);

    EXPECT_EQ(ini.GetString("General", "LeftWidth", ""), "-250");
    EXPECT_EQ(ini.ReadInt("LeftWidth", 0), 7);
    ini.Section = "general";
    EXPECT_EQ(ini.ReadStr("MANUAL", "none"), "/opt/jdk/docs/");
    EXPECT_EQ(ini.ReadInt("LeftWidth", 0), -250);
    // A value that is present but does not convert gives the default, just as a missing key does.
    EXPECT_EQ(ini.ReadInt("Bad", 180), 180);
    EXPECT_EQ(ini.ReadInt("Missing", 180), 180);
    EXPECT_EQ(ini.ReadStr("Missing", "none"), "none");
}

// ---- The file name beside the executable ----

struct NameCase {
    const char* codeset;
    const char* exePath;
    const char* expected;
};

class IniFileNameForTest : public testing::TestWithParam<NameCase> {
protected:
    // The code page is shared by the whole process, so a CP932 row would otherwise carry over into
    // later tests.
    void TearDown() override { platform::SetCodePage("UTF-8"); }
};

TEST_P(IniFileNameForTest, ReplacesTheExtension) {
    const NameCase& c = GetParam();
    platform::SetCodePage(c.codeset);
    EXPECT_EQ(IniFileNameFor(c.exePath), c.expected) << c.codeset << " '" << c.exePath << "'";
}

// Only a dot after the last slash starts an extension, and the last such dot counts:
// "/a/b.d/lanterra" gains ".ini", while "/a/x.tar.gz" becomes "/a/x.tar.ini". In CP932 the byte
// after 0x81 belongs to its character, so "/x.y\x81/z" has no second slash, everything from ".y"
// on is the extension, and the result is "/x.ini".
INSTANTIATE_TEST_SUITE_P(
    Table, IniFileNameForTest,
    testing::Values(
        NameCase{"UTF-8", "/a/b/lanterra", "/a/b/lanterra.ini"},
        NameCase{"UTF-8", "/a/b.d/lanterra", "/a/b.d/lanterra.ini"},
        NameCase{"UTF-8", "/a/x.exe", "/a/x.ini"}, NameCase{"UTF-8", "/a/x.tar.gz", "/a/x.tar.ini"},
        NameCase{"UTF-8", "/a/x.", "/a/x.ini"}, NameCase{"UTF-8", "lanterra", "lanterra.ini"},
        NameCase{"UTF-8", "/a/b:c.d", "/a/b:c.ini"},
        // 0x81 starts a double-byte character only in code page 932, where it hides what follows.
        NameCase{"UTF-8", "/a/x\x81.b", "/a/x\x81.ini"}, NameCase{"CP932", "/a/x\x81.b", "/a/x\x81.b.ini"},
        NameCase{"UTF-8", "/x.y\x81/z", "/x.y\x81/z.ini"}, NameCase{"CP932", "/x.y\x81/z", "/x.ini"},
        NameCase{"CP932", "/\x83\x65\x83\x58\x83\x67/lanterra.exe",
                 "/\x83\x65\x83\x58\x83\x67/lanterra.ini"}));

TEST(TMemIniFileExTest, DefaultConstructorUsesTheExecutablesName) {
    TMemIniFileEx ini;
    const std::string exe = platform::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(ini.FileName(), exe + ".ini"); // the test program has no extension
    EXPECT_EQ(ini.Section, "");
}

// ---- StrTok and FindSubStr ----

TEST(StrTokTest, EmptyFieldsAndTheRest) {
    // The commas are at 1 and 2. The third call finds none from index 3 on, returns null and stays
    // there, so the empty delimiter still yields "b". That call moves to the terminating zero at
    // 4, where the next one gives an empty string.
    char text[] = "a,,b";
    EXPECT_STREQ(StrTok(text, ","), "a");
    EXPECT_STREQ(StrTok(nullptr, ","), "");
    EXPECT_EQ(StrTok(nullptr, ","), nullptr);
    const char* rest = StrTok(nullptr, "");
    EXPECT_STREQ(rest, "b");
    EXPECT_EQ(rest, text + 3);
    const char* end = StrTok(nullptr, "");
    EXPECT_STREQ(end, "");
    EXPECT_EQ(end, text + 4);
    // One zero byte per field, over each comma.
    EXPECT_EQ(std::memcmp(text, "a\0\0b", 5), 0);
}

TEST(StrTokTest, LongDelimiterZeroesOnlyItsFirstByte) {
    // The scan goes on after both colons, at index 3, although just the one at index 1 is
    // overwritten.
    char text[] = "a::b";
    EXPECT_STREQ(StrTok(text, "::"), "a");
    EXPECT_STREQ(StrTok(nullptr, ""), "b");
    EXPECT_EQ(std::memcmp(text, "a\0:b", 5), 0);
}

TEST(StrTokTest, MissingDelimiterLeavesThePosition) {
    char text[] = "x;y";
    EXPECT_EQ(StrTok(text, ","), nullptr);
    EXPECT_EQ(StrTok(nullptr, ","), nullptr);
    EXPECT_EQ(StrTok(nullptr, ""), text);
    EXPECT_STREQ(text, "x;y");

    char empty[] = "";
    EXPECT_EQ(StrTok(empty, ","), nullptr);
    EXPECT_EQ(StrTok(nullptr, ""), empty);
}

TEST(StrTokTest, NewTextStartsANewScan) {
    char first[] = "1,2";
    char second[] = "3,4";
    EXPECT_STREQ(StrTok(first, ","), "1");
    // Passing a text drops what was left of the previous one: the last call yields "4", not "2".
    EXPECT_STREQ(StrTok(second, ","), "3");
    EXPECT_STREQ(StrTok(nullptr, ""), "4");
}

// Exactly sized heap copies, so that the sanitizer sees a read past either terminating zero.
std::unique_ptr<char[]> Exact(const char* s) {
    const size_t n = std::strlen(s) + 1;
    auto copy = std::make_unique<char[]>(n);
    std::memcpy(copy.get(), s, n);
    return copy;
}

TEST(FindSubStrTest, FirstOccurrenceOrNull) {
    struct Case {
        const char* text;
        const char* sub;
        int offset; // -1: null
    };
    // "aab" in "aaab" fails at 0 on its third letter and must be tried again at 1, inside the part
    // already matched. An empty sub gives null, where strstr would give the start of the text.
    const Case cases[] = {
        {"ab", "abc", -1}, {"xabcab", "ab", 1}, {"xxab", "ab", 2}, {"aaab", "aab", 1}, {"abab", "bab", 1},
        {"xab", "AB", -1}, {"", "a", -1},       {"abc", "", -1},   {"", "", -1},       {"a::b", "::", 1},
        {"abc", "abc", 0}, {"abcd", "bcd", 1},  {"ab", "b", 1},    {"a,b", ",", 1},    {"\x81,", ",", 1},
    };
    for (const Case& c : cases) {
        const auto text = Exact(c.text);
        const auto sub = Exact(c.sub);
        const char* found = FindSubStr(text.get(), sub.get());
        if (c.offset < 0)
            EXPECT_EQ(found, nullptr) << "'" << c.sub << "' in '" << c.text << "'";
        else
            EXPECT_EQ(found, text.get() + c.offset) << "'" << c.sub << "' in '" << c.text << "'";
    }
}

} // namespace
