/*
 * Checks that ExtractPageText gives the readable content of a javadoc page as valid UTF-8, with
 * navigation, scripts and footers left out. A table of fixture pages from many javadoc generations
 * lists phrases that must and must not be in the body. The later tests mostly build small pages in
 * memory to try declared and undeclared encodings, invalid bytes, very deep nesting, oversized
 * text and script content. The fixtures are found through the LANTERRA_FIXTURES macro, which the
 * build must define as a string literal.
 */
#include "app/index/text/PageText.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace javadoc::text;

// Adjacent string literals are joined by the compiler, so the macro must expand to a quoted path;
// the file names added to it start without a slash.
const std::string kFixtures = LANTERRA_FIXTURES "/";

struct PageCase {
    const char* file;
    std::vector<const char*> present; // in the page's text
    std::vector<const char*> absent;  // navigation, scripts, the frame around the content
};

class PageTextTable : public testing::TestWithParam<PageCase> {};

// Both lists are looked for as exact, case-sensitive substrings, which is why some rows name "PREV
// CLASS" and others "Prev Class". A new row needs phrases that stand in the page as one run of
// text with single spaces.
TEST_P(PageTextTable, MainContentOnly) {
    const PageCase& c = GetParam();
    const PageText text = ExtractPageText(testsupport::ReadFile(kFixtures + c.file));
    EXPECT_TRUE(IsValidUtf8(text.body));
    EXPECT_FALSE(text.cutOff);
    for (const char* word : c.present)
        EXPECT_NE(text.body.find(word), std::string::npos) << word << " missing from " << text.body.substr(0, 400);
    for (const char* word : c.absent)
        EXPECT_EQ(text.body.find(word), std::string::npos) << word << " kept in " << text.body.substr(0, 400);
    // Line breaks and indentation of the HTML source must have been folded into single spaces; a
    // phrase that wraps in the source could not be found otherwise.
    EXPECT_EQ(text.body.find("  "), std::string::npos);
}

// Every javadoc generation's class page, and the hand-written Japanese ones.
INSTANTIATE_TEST_SUITE_P(
    Generations, PageTextTable,
    testing::Values(
        PageCase{"jgoodies-looks-2003/api/com/jgoodies/clearlook/NetBeansClearLookPolicy.html",
                 {"An implementation of ClearLookPolicy for use in NetBeans based environments."},
                 {"Skip navigation", "PREV CLASS", "windowTitle", "All Classes"}},
        PageCase{"javadoc-1.5-junit-4.11/api/org/junit/ComparisonFailure.html",
                 {"Thrown when an assertEquals(String, String) fails.", "Class ComparisonFailure"},
                 {"Skip navigation", "PREV CLASS", "windowTitle", "All Classes"}},
        PageCase{"javadoc-1.7-stringtemplate-4.2/api/org/stringtemplate/v4/ModelAdaptor.html",
                 {"An object that knows how to convert property references"},
                 {"Skip navigation", "Prev Class", "allClassesLink", "All Classes"}},
        PageCase{"javadoc-1.8-dalesbred-1.3.4/api/org/dalesbred/annotation/DalesbredIgnore.html",
                 {"Annotation Type DalesbredIgnore", "Ignores given field, setter or constructor when instantiating."},
                 {"Skip navigation", "Prev Class", "allClassesLink", "All Classes"}},
        PageCase{"javadoc-9-asyncutil-0.0.2/api/com/ibm/asyncutil/util/StageSupport.html",
                 {"Utility methods for creating and composing CompletionStages"},
                 {"Skip navigation", "Prev Class", "allClassesLink", "SEARCH"}},
        PageCase{"javadoc-10-joml-1.9.12/api/org/joml/QuaterniondInterpolator.html",
                 {"Computes the weighted average of multiple rotations"},
                 {"Skip navigation", "allClassesLink", "SEARCH"}},
        PageCase{"javadoc-11-csveed-0.7.1/api/org/csveed/bean/conversion/BeanPropertyConversionException.html",
                 {"Class BeanPropertyConversionException"},
                 {"Skip navigation", "allClassesLink", "SEARCH"}},
        PageCase{"javadoc-17-dalesbred-1.3.5/api/org/dalesbred/annotation/DalesbredIgnore.html",
                 {"Ignores given field, setter or constructor when instantiating."},
                 {"Skip navigation", "SEARCH", "loadScripts"}},
        PageCase{"javadoc-21-csveed-0.8.3-modules/api/com.github.hazendaz.parent/org/csveed/bean/conversion/"
                 "ConversionException.html",
                 {"The Class ConversionException."},
                 {"Skip navigation", "SEARCH", "loadScripts"}},
        PageCase{"text-search/ja-sjis/api/jp/example/text/Mojiretsu.html",
                 {"クラス Mojiretsu", "文字列の前後の空白を取り除き、空の場合は null を返します。", "「ｶﾀｶﾅ」", "扱います。",
                  "導入されたバージョン:"},
                 {"navbaronlyword", "scriptonlyword", "footeronlyword", "文字列ライブラリ"}},
        PageCase{"text-search/ja-utf8/api/jp/example/utf/Hairetsu.html",
                 {"クラス Hairetsu", "スレッドセーフ (thread-safe)", "merge & insertion", "see <T> and café.",
                  "Sorts the specified array of objects into ascending order"},
                 {"navbaronlyword", "scriptonlyword", "styleonlyword", "footeronlyword", "&amp;", "&lt;"}}));

// The part in brackets is also listed as absent from this page's body in the table above, so the
// title has to be returned apart and not be repeated in the text.
TEST(PageText, TitleComesApart) {
    const PageText text = ExtractPageText(testsupport::ReadFile(kFixtures + "text-search/ja-sjis/api/jp/example/text/Mojiretsu.html"));
    EXPECT_EQ(text.title, "Mojiretsu (文字列ライブラリ)");
}

// ---- Encodings ----

struct EncodingCase {
    std::string head;
    std::string declared;
};

// Names are expected in lower case however the page writes them. A byte order mark is enough by
// itself. The last two cases declare nothing: a meta name that merely contains "charset" and the
// word in a paragraph must not be taken for a declaration.
TEST(PageText, DeclaredEncodingFromEachPlace) {
    const std::vector<EncodingCase> cases = {
        {"\xEF\xBB\xBF<html>", "utf-8"},
        {"\xFF\xFE<\0h\0", "utf-16le"},
        {"<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">", "shift_jis"},
        {"<meta charset=\"EUC-JP\">", "euc-jp"},
        {"<meta charset='windows-31j'>", "windows-31j"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html\" charset=\"UTF-8\">", "utf-8"}, // javadoc 1.7
        {"<meta name=\"charset-less\" content=\"x\"><p>charset=koi8-r</p>", ""},
        {"<html><head><title>none</title>", ""},
    };
    for (const EncodingCase& c : cases)
        EXPECT_EQ(DeclaredEncoding(c.head), c.declared) << c.head;
}

TEST(PageText, JapaneseEncodingsBecomeUtf8) {
    // "文字列" in Shift_JIS, EUC-JP and UTF-16LE.
    const std::string sjis = "<meta charset=\"Shift_JIS\"><p>\x95\xB6\x8E\x9A\x97\xF1</p>";
    const std::string eucjp = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\"><p>\xCA\xB8\xBB\xFA\xCE\xF3</p>";
    // The length is given because the literal holds NUL bytes: two for the mark, six for "<p>" and
    // six for the three characters make 14.
    const std::string utf16("\xFF\xFE<\0p\0>\0\x87\x65\x57\x5B\x17\x52", 14);
    EXPECT_EQ(ExtractPageText(sjis).body, "文字列");
    EXPECT_EQ(ExtractPageText(eucjp).body, "文字列");
    EXPECT_EQ(ExtractPageText(utf16).body, "文字列");
    // A page without any declaration: UTF-8 where the bytes are, else windows-1252.
    EXPECT_EQ(ExtractPageText("<p>caf\xC3\xA9</p>").body, "café");
    // E9 followed by a space is not valid UTF-8, so the page falls back to windows-1252, where 93
    // and 94 are the curly quotes.
    EXPECT_EQ(ExtractPageText("<p>caf\xE9 \x93quoted\x94</p>").body, "café “quoted”");
}

TEST(PageText, InvalidBytesInEveryEncodingGiveValidUtf8) {
    // Holds stray continuation bytes, a NUL, cut sequences, an encoded surrogate (ED A0 80) and a
    // value above U+10FFFF (F4 90 80 80). The last byte, 8E, opens a two-byte character in
    // Shift_JIS and EUC-JP, so a decoder may swallow the space behind it but must not lose the
    // word "after".
    const std::string junk("\x80\xFF\xFE\x00\xC3\x28\xE3\x81\xED\xA0\x80\xF4\x90\x80\x80\x82\xA0\x8E", 18);
    for (const char* charset : {"", "utf-8", "shift_jis", "euc-jp", "iso-8859-1", "utf-16", "x-unknown-charset"}) {
        const std::string page = std::string("<meta charset=\"") + charset + "\"><p>before " + junk + " after</p>";
        const PageText text = ExtractPageText(page);
        EXPECT_TRUE(IsValidUtf8(text.body)) << charset;
        EXPECT_EQ(text.body.find('\0'), std::string::npos) << charset;
        EXPECT_NE(text.body.find("before"), std::string::npos) << charset;
        EXPECT_NE(text.body.find("after"), std::string::npos) << charset;
    }
}

// ---- Hostile pages ----

TEST(PageText, DeepNestingIsReadToTheEnd) {
    // Makes 400000 elements open at once, which a reader calling itself for each level could not
    // survive on an ordinary stack. The word behind the closing main tag shows that the nesting is
    // still tracked correctly on the way out.
    std::string page = "<html><body><main>";
    for (int i = 0; i < 200000; ++i)
        page += "<div><span>";
    page += "deepword";
    for (int i = 0; i < 200000; ++i)
        page += "</span></div>";
    page += "</main><p>tailword</p></body></html>";
    const PageText text = ExtractPageText(page);
    EXPECT_NE(text.body.find("deepword"), std::string::npos);
    EXPECT_EQ(text.body.find("tailword"), std::string::npos);
}

TEST(PageText, HugeTextIsCutAtTheBound) {
    std::string page = "<html><body><main><p>";
    // Each line has 12 bytes, two three-byte characters among them, so a cut made by byte count
    // alone could split a character; the UTF-8 check below would show it.
    const std::string line = "word \xE6\x96\x87\xE5\xAD\x97 ";
    while (page.size() < kMaxPageBytes + 1000)
        page += line;
    const PageText text = ExtractPageText(page);
    EXPECT_TRUE(text.cutOff);
    EXPECT_LE(text.body.size(), kMaxTextBytes);
    // The cut may give up only a few bytes: losing much more than the last word would fail here.
    EXPECT_GT(text.body.size(), kMaxTextBytes - 64);
    EXPECT_TRUE(IsValidUtf8(text.body));
}

TEST(PageText, ScriptNeverLeaks) {
    // An unclosed script, a script that looks like it closes inside a string, comments and CDATA.
    const std::vector<std::string> pages = {
        "<main><p>kept</p><script>var secret = 'secretword';",
        "<main><p>kept</p><script>document.write('</scr' + 'ipt>secretword')</script></main>",
        "<main><p>kept</p><style>p:after{content:'secretword'}</style><noscript>secretword</noscript></main>",
        "<main><p>kept</p><!-- secretword --><![CDATA[ x ]]></main>",
        "<main><p>kept</p><SCRIPT type=\"text/javascript\">secretword</SCRIPT></main>",
        "<main><p>kept</p><script>document.write('</b>secretword')</script></main>",
    };
    // Looking for "kept" as well stops an extractor that returns nothing from passing.
    for (const std::string& page : pages) {
        const PageText text = ExtractPageText(page);
        EXPECT_NE(text.body.find("kept"), std::string::npos) << page;
        EXPECT_EQ(text.body.find("secretword"), std::string::npos) << page;
    }
}

// Calls SkipTags directly: the tags vanish, and the two line ends and the space before "c" shrink
// to one space.
TEST(PageText, FloorSkipsTags) { EXPECT_EQ(SkipTags("<p>a <b>b</b>\n\n c</p>"), "a b c"); }

} // namespace
