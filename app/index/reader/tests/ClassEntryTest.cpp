/*
 * Tests how bytes of a frame page become lines, how an anchor line becomes an "href|kind" entry,
 * and how whole texts and files become lists of entries. Fixed tables state the expected cuts;
 * random inputs then compare each direct routine with a slower composition of simpler steps, so
 * both sides must be changed together. The code page set through platform::SetCodePage is state
 * that outlives a call, and the tests that change it do so through a scoped guard and otherwise
 * count on UTF-8.
 */
#include "app/index/reader/ClassEntry.h"
#include "util/Lines.h"

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "testsupport/TestSupport.h"
#include "util/StrToken.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

namespace {

using Lines = std::vector<std::string>;

const std::string kFixtures = LANTERRA_FIXTURES;

// Sets a code page for one test and puts UTF-8 back afterwards.
class CodePage {
public:
    explicit CodePage(const char* name) { platform::SetCodePage(name); }
    // Sets UTF-8 by name, not the page that was active before, so guards must not be nested: the
    // end of an inner one would leave the outer one's scope under UTF-8.
    ~CodePage() { platform::SetCodePage("UTF-8"); }
};

// ---- Splitting file bytes into lines

struct SplitCase {
    // Becomes part of the test's name, where googletest takes only letters, digits and
    // underscores, each name once per table.
    const char* name;
    std::string bytes;
    Lines lines;
};

// Found by googletest when it prints a parameter; without it a failure would show the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& os, const SplitCase& c) {
    return os << c.name;
}

class SplitLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, SplitsAtEveryKindOfLineEnd) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitLines(c.bytes), c.lines);
}

using namespace std::string_literals;

// A CR LF pair is one line end, but LF CR is two: "a\n\rb" gives "a", "", "b". An end after the
// last line adds no empty line. A NUL ends the whole text, so "a\r\0\nb" gives only "a". The s
// suffix on those cases keeps the bytes after the NUL, which a plain literal converted to
// std::string would lose.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitLinesTest,
    testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"NoLineEnd", "abc", {"abc"}},
        SplitCase{"Lf", "a\nb\n", {"a", "b"}}, SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        SplitCase{"Cr", "a\rb\r", {"a", "b"}}, SplitCase{"LastLineWithoutEnd", "a\nb", {"a", "b"}},
        SplitCase{"Mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}}, SplitCase{"CrCr", "a\r\rb", {"a", "", "b"}},
        SplitCase{"LfCr", "a\n\rb", {"a", "", "b"}}, SplitCase{"CrLfCr", "a\r\n\rb", {"a", "", "b"}},
        SplitCase{"EmptyLines", "\n\n", {"", ""}}, SplitCase{"LoneCrAtEnd", "a\r", {"a"}},
        SplitCase{"OnlyCrLf", "\r\n", {""}}, SplitCase{"NulInTheMiddle", "a\nb\0c\nd"s, {"a", "b"}},
        SplitCase{"NulFirst", "\0a\nb"s, {}}, SplitCase{"NulSplitsCrLf", "a\r\0\nb"s, {"a"}},
        SplitCase{"DoubleByteKept", "\x83\x7C\r\n\x82\xA0", {"\x83\x7C", "\x82\xA0"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(LoadLinesTest, ReadsTheFileAsBytes) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("package-list"), "java.awt\r\njava.util\n\njavax.swing");
    EXPECT_EQ(LoadLines(dir.file("package-list")), (Lines{"java.awt", "java.util", "", "javax.swing"}));
}

TEST(LoadLinesTest, AFileThatCannotBeReadThrowsWithItsPath) {
    testsupport::TempDir dir;
    const std::string path = dir.file("allclasses-frame.html");
    testsupport::WriteFile(path, "<A HREF=\"A.html\">A</A>\n");
    // Root may read a file whatever its mode, so clearing the mode fails the reading only for the
    // unprivileged run below.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    testsupport::OpenPathForOthers(dir.path());
    // Each loader has its own bit, 1 for LoadLines and 2 for LoadClassEntries, set only when the
    // error carries the path. A result of 3 means both did; 1 or 2 tells which one alone passed.
    const int result = testsupport::RunUnprivileged([&] {
        int caught = 0;
        try {
            LoadLines(path);
        } catch (const platform::FileError& e) {
            caught |= e.path() == path ? 1 : 0;
        }
        try {
            LoadClassEntries(path);
        } catch (const platform::FileError& e) {
            caught |= e.path() == path ? 2 : 0;
        }
        return caught;
    });
    EXPECT_EQ(result, 3);
    EXPECT_THROW(LoadLines(dir.file("missing")), platform::FileError);
}

// ---- Class entries of anchor lines

struct EntryCase {
    const char* name;
    std::string line;
    std::string entry;
};

std::ostream& operator<<(std::ostream& os, const EntryCase& c) {
    return os << c.name;
}

class MakeClassEntryTest : public testing::TestWithParam<EntryCase> {};

// ASCII lines cut alike with and without lead bytes.
TEST_P(MakeClassEntryTest, CutsHrefAndKind) {
    const EntryCase& c = GetParam();
    EXPECT_EQ(MakeClassEntry(c.line), c.entry);
    // The guard lives to the end of the body, so the check above runs under UTF-8 and the one
    // below under CP932.
    CodePage cp932("CP932");
    EXPECT_EQ(MakeClassEntry(c.line), c.entry) << "CP932";
}

// The kind is looked for only after the href's closing quote, so an "Exception" inside the href or
// an <I> ahead of it does not count. It is looked for in all the rest of the line, though:
// One.html becomes an interface through the <I> of the second anchor. Without a closing quote the
// href takes the whole rest, which leaves "c" as the kind. Without the exact HREF=" marker the
// href is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, MakeClassEntryTest,
    testing::Values(
        EntryCase{
            "Interface",
            R"(<A HREF="java/util/List.html" title="interface in java.util" target="classFrame"><I>List</I></A>)",
            "java/util/List.html|i"},
        EntryCase{"Exception", R"(<A HREF="java/io/IOException.html" target="classFrame">IOException</A>)",
                  "java/io/IOException.html|e"},
        EntryCase{"Class", R"(<A HREF="Object.html">Object</A>)", "Object.html|c"},
        EntryCase{"NamedAnchor", R"(<A NAME="top"></A>)", "|c"},
        EntryCase{"LowerCaseHref", R"(<A href="x.html">X</A>)", "|c"},
        EntryCase{"SingleQuotes", R"(<A HREF='x.html'>X</A>)", "|c"},
        EntryCase{"BlanksAroundEquals", R"(<A HREF = "x.html">X</A>)", "|c"},
        EntryCase{"EmptyHref", R"(<A HREF="">Top</A>)", "|c"},
        EntryCase{"NoClosingQuote", R"(<A HREF="a/FooException.html><I>Foo</I></A>)",
                  "a/FooException.html><I>Foo</I></A>|c"},
        EntryCase{"SeveralAnchorsFirstWins",
                  R"(<A HREF="One.html">One</A> <A HREF="Two.html"><I>Two</I></A>)", "One.html|i"},
        EntryCase{"MarkerInAnotherTagAhead", R"(<LINK HREF="style.css"><A HREF="Real.html">Real</A>)",
                  "style.css|c"},
        EntryCase{"ItalicsBeforeHrefDoNotCount", R"(<I><A HREF="Iface.html">Iface</A>)", "Iface.html|c"},
        EntryCase{"LowerCaseItalicsDoNotCount", R"(<A HREF="Iface.html"><i>Iface</i></A>)", "Iface.html|c"},
        EntryCase{"InterfaceNamedException",
                  R"(<A HREF="ExceptionListener.html"><I>ExceptionListener</I></A>)",
                  "ExceptionListener.html|i"},
        EntryCase{"ExceptionOnlyInHref", R"(<A HREF="IOException.html">IO</A>)", "IOException.html|c"},
        EntryCase{"ExceptionIsCaseSensitive", R"(<A HREF="X.html">exception</A>)", "X.html|c"},
        EntryCase{"DoubleByteNamePassesThrough", "<A HREF=\"jp/\x83\x7C.html\">\x83\x7C</A>",
                  "jp/\x83\x7C.html|c"}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// Lead bytes make the byte after them part of the character, whatever its value.
TEST(MakeClassEntryTest, MarkerAndQuoteCountOnlyAsCharactersOfTheirOwn) {
    const std::string trailQuote = "<A HREF=\"a\x83\"b.html\">x</A>";
    const std::string trailMarker = "<A \x83HREF=\"a.html\" HREF=\"b.html\">x</A>";
    const std::string onlyTrailMarker = "<A \x83HREF=\"a.html\">x</A>";
    // Under UTF-8 the byte 0x83 leads no pair, so the quote and the H after it count as usual: the
    // first href ends at "a\x83".
    EXPECT_EQ(MakeClassEntry(trailQuote), "a\x83|c");
    EXPECT_EQ(MakeClassEntry(trailMarker), "a.html|c");
    EXPECT_EQ(MakeClassEntry(onlyTrailMarker), "a.html|c");

    // In CP932 0x83 takes the next byte into its character. The quote after it no longer closes
    // the href, and the H after it no longer starts a marker, so the second line yields b.html and
    // the third yields no href.
    CodePage cp932("CP932");
    EXPECT_EQ(MakeClassEntry(trailQuote), "a\x83\"b.html|c");
    EXPECT_EQ(MakeClassEntry(trailMarker), "b.html|c");
    EXPECT_EQ(MakeClassEntry(onlyTrailMarker), "|c");
}

// The entry as the token routines cut it, for comparison with the faster cut.
std::string EntryByTokens(std::string line) {
    CutTokenStr(line, "HREF=\"", TSysCharSet());
    const std::string href = CutToken(line, '"', TSysCharSet());
    // The order decides when both are present: <I> wins over "Exception", so ExceptionListener in
    // italics stays an interface.
    const char kind = line.find("<I>") != std::string::npos         ? 'i'
                      : line.find("Exception") != std::string::npos ? 'e'
                                                                    : 'c';
    return href + '|' + kind;
}

TEST(MakeClassEntryTest, EqualsTheTokenRoutinesOnRandomLines) {
    // Pieces that meet the markers in every way: lead bytes before, inside and after them.
    const std::vector<std::string> pieces = {"<A ", "HREF=\"",   "HREF=", "\"", "\x83", "\x83\x7C", "\xE0",
                                             "<I>", "Exception", "x",     "H",  "/",    "\x9F"};
    // The fixed seed repeats the same lines on every run. The generator is not seeded again for
    // the second code page, so CP932 gets other lines than UTF-8, and changing the first loop
    // changes them too.
    std::mt19937 rng(20240611);
    for (const char* codePage : {"UTF-8", "CP932"}) {
        CodePage cp(codePage);
        for (int n = 0; n < 20000; ++n) {
            std::string line;
            // Gives 0 to 11 pieces, so the empty line is covered as well.
            const int count = static_cast<int>(rng() % 12);
            for (int i = 0; i < count; ++i)
                line += pieces[rng() % pieces.size()];
            // Stops at the first difference, as one line is enough to follow a mismatch.
            ASSERT_EQ(MakeClassEntry(line), EntryByTokens(line)) << codePage << " line: " << line;
        }
    }
}

// ---- Entries of whole frame pages

TEST(MakeClassEntriesTest, UpperCaseFramePageGivesAnEntryPerAnchorLine) {
    const Lines lines = LoadLines(kFixtures + "/jgoodies-looks-2003/api/allclasses-frame.html");
    const Lines entries = MakeClassEntries(lines);
    // Has to be an ASSERT: front() and back() below are undefined on an empty list.
    ASSERT_EQ(entries.size(), 87u);
    EXPECT_EQ(entries.front(), "com/jgoodies/plaf/plastic/theme/AbstractSkyTheme.html|c");
    EXPECT_EQ(entries.back(), "com/jgoodies/plaf/plastic/theme/SkyYellow.html|c");
    Lines interfaces;
    for (const std::string& entry : entries) {
        // The kind is the last byte of an entry, after the '|'.
        if (entry.back() == 'i')
            interfaces.push_back(entry);
        EXPECT_NE(entry.back(), 'e') << entry;
    }
    EXPECT_EQ(interfaces, Lines{"com/jgoodies/clearlook/ClearLookPolicy.html|i"});
}

TEST(MakeClassEntriesTest, LowerCaseFramePageGivesNone) {
    EXPECT_TRUE(MakeClassEntries(LoadLines(kFixtures + "/jcifs-1.3.19/api/allclasses-frame.html")).empty());
}

// An "<A" anywhere in a line is enough, so "x <A" still gives "|c" although it has no href. Lines
// without one give nothing, not an empty entry.
TEST(MakeClassEntriesTest, OnlyLinesWithUpperCaseAnchorInOrder) {
    const Lines lines = {"<BR>", "<A HREF=\"B.html\">B</A>", "<a href=\"c.html\">c</a>", "",
                         "x <A", "<A HREF=\"A.html\">"};
    EXPECT_EQ(MakeClassEntries(lines), (Lines{"B.html|c", "|c", "A.html|c"}));
}

// Reading entries straight from the bytes gives what splitting and cutting line by line gives.
TEST(ReadClassEntriesTest, EqualsSplittingThenCutting) {
    // The short texts put line ends and a NUL where a reader working on the whole text could run
    // too far. The href opened before "d\r" has no closing quote and must stop at the CR, giving
    // "d|c"; the "Exception<I>" on the next line belongs to no anchor. The g.html anchor lies
    // behind a NUL and is not read.
    const std::vector<std::string> texts = {
        testsupport::ReadFile(kFixtures + "/jgoodies-looks-2003/api/allclasses-frame.html"),
        testsupport::ReadFile(kFixtures + "/jgoodies-looks-2003/api/com/jgoodies/plaf/package-frame.html"),
        testsupport::ReadFile(kFixtures + "/jcifs-1.3.19/api/allclasses-frame.html"),
        "",
        "<A",
        "<A HREF=\"a.html\">A</A>\r<A HREF=\"b.html\"><I>B</I>\r\n\r\n<A HREF=\"c.html\">Exception</A>",
        "x<A\r<A\n\n<A HREF=\"d\rException<I>\n<A HREF=\"e.html\">",
        "<A HREF=\"f.html\">\0<A HREF=\"g.html\">"s,
        "\r\n\r<A\r",
    };
    for (const char* codePage : {"UTF-8", "CP932"}) {
        CodePage cp(codePage);
        for (const std::string& text : texts)
            EXPECT_EQ(ReadClassEntries(text), MakeClassEntries(SplitLines(text))) << codePage << ": " << text;
    }
    EXPECT_EQ(LoadClassEntries(kFixtures + "/jgoodies-looks-2003/api/allclasses-frame.html"),
              MakeClassEntries(LoadLines(kFixtures + "/jgoodies-looks-2003/api/allclasses-frame.html")));
}

// Runs under UTF-8 only. Separate "\r" and "\n" pieces can also meet to form one CR LF, and "<A"
// can be cut off from its href by any line end.
TEST(ReadClassEntriesTest, EqualsSplittingThenCuttingOnRandomTexts) {
    const std::vector<std::string> pieces = {"<A", " HREF=\"", "x.html", "\"",   "\r",
                                             "\n", "\r\n",     "<I>",    "\x83", "A"};
    std::mt19937 rng(7);
    for (int n = 0; n < 5000; ++n) {
        std::string text;
        const int count = static_cast<int>(rng() % 16);
        for (int i = 0; i < count; ++i)
            text += pieces[rng() % pieces.size()];
        ASSERT_EQ(ReadClassEntries(text), MakeClassEntries(SplitLines(text))) << text;
    }
}

} // namespace
