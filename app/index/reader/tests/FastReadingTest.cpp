// The readings that take a shortcut for what javadoc writes (a plainly written search index object, an
// index page's first cell, the class entries made straight from the page, an anchor held once with its
// label) against a straightforward reading of the same bytes, on the fixtures and on odd inputs made
// to sit on each shortcut's edges.
#include "app/index/reader/ClassEntry.h"
#include "app/index/reader/IndexFiles.h"
#include "app/index/reader/ListedReference.h"
#include "app/index/reader/MemberIndex.h"
#include "app/index/reader/MemberTable.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// LANTERRA_FIXTURES has to be a macro that the build sets to the fixtures' folder. The slash added
// here lets callers append a fixture's name directly.
const std::string kFixtures = std::string(LANTERRA_FIXTURES) + "/";

// The fixtures' files of that name below api/, where they have one.
std::vector<std::string> FixtureFiles(const std::string& name) {
    // A fixture without the file is passed over silently, so the result may be empty and a loop
    // over it would then check nothing. The callers that need real files assert that it is not
    // empty. The files come back in the order of the list below.
    std::vector<std::string> files;
    for (const char* fixture :
         {"javadoc-9-asyncutil-0.0.2", "javadoc-10-joml-1.9.12", "javadoc-11-csveed-0.7.1",
          "javadoc-17-dalesbred-1.3.5", "javadoc-21-csveed-0.8.3-modules",
          "mixed-11-over-1.8-stringtemplate-4.3.4"}) {
        const std::string path = kFixtures + fixture + "/api/" + name;
        if (platform::FileExists(path))
            files.push_back(platform::ReadFileBytes(path));
    }
    return files;
}

// ---- Search index scripts

bool IsBlankOrComma(char c) {
    return c == ' ' || c == ',' || c == '\n' || c == '\r' || c == '\t';
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, so the caller can tell
// "0" from a byte that is no digit. 'c' gives 99 - 97 + 10 = 12.
int Hex(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

long Hex4At(const std::string& text, std::size_t pos) {
    // Four whole digits must be left before the end of the text; a text cut inside an escape gives
    // -1, as a byte that is no hex digit does below.
    if (pos + 4 > text.size())
        return -1;
    long value = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        if (Hex(text[i]) < 0)
            return -1;
        // Each digit moves the earlier ones up by four bits: "00e9" runs through 0, 0, 14 and ends
        // at 14 * 16 + 9 = 233.
        value = value * 16 + Hex(text[i]);
    }
    return value;
}

// A JSON string at its opening quote, a byte at a time; pos moves past its closing quote.
std::string PlainString(const std::string& text, std::size_t& pos) {
    // The caller must stand on the opening quote, which is skipped unchecked. Bytes other than a
    // backslash are copied as they are, NUL and bytes that are not valid UTF-8 included, and a
    // string that never closes gives what was read up to the end of the text.
    std::string out;
    ++pos;
    while (pos < text.size() && text[pos] != '"') {
        if (text[pos] != '\\') {
            out += text[pos++];
            continue;
        }
        // A backslash as the very last byte has nothing to escape: the string ends here without
        // it, and pos stands at the end of the text.
        if (++pos >= text.size())
            break;
        const char e = text[pos++];
        // The two strings run in parallel: the letter at index i of the first stands for the
        // control character at index i of the second, so 'n' at index 2 gives the newline at index
        // 2. Their order must stay the same.
        const char* const plain = "bfnrt";
        const char* const meant = "\b\f\n\r\t";
        bool done = false;
        for (int i = 0; i < 5; ++i)
            if (e == plain[i]) {
                out += meant[i];
                done = true;
            }
        if (done)
            continue;
        if (e != 'u') {
            out += e;
            continue;
        }
        long code = Hex4At(text, pos);
        if (code < 0)
            continue;
        pos += 4;
        if (code >= 0xD800 && code < 0xDC00 && pos + 1 < text.size() && text[pos] == '\\' &&
            text[pos + 1] == 'u') {
            const long low = Hex4At(text, pos + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                pos += 6;
            }
        }
        javadoc::AppendUtf8(out, static_cast<std::uint32_t>(code));
    }
    // Only a closing quote is stepped over. At the end of the text pos stays equal to its size,
    // which the callers' bounds checks rely on.
    if (pos < text.size())
        ++pos;
    return out;
}

// Every closed object of the first array, read a byte at a time: p|c|l|u|m.
std::vector<std::string> PlainSearchItems(const std::string& text) {
    std::vector<std::string> items;
    // Whatever stands before the first "[" is ignored, objects included, so in x = {"p":"before
    // the array"}; [...] the first object gives no item.
    std::size_t pos = text.find('[');
    if (pos == std::string::npos)
        return items;
    // The search goes on from where the last object's reading stopped, not from its end. An object
    // that breaks off is dropped, and the next "{" after that point starts a fresh one.
    while ((pos = text.find('{', pos)) != std::string::npos) {
        ++pos;
        // The sixth slot takes the values of unknown keys, so they are read past like the others
        // but never reach an item. The array is new for each object, so a key that is absent
        // leaves an empty field and nothing carries over from the object before.
        std::string fields[6];
        bool closed = false;
        while (pos < text.size()) {
            // Commas count as blanks here, so doubled ones, or none at all between two pairs, do
            // no harm.
            while (pos < text.size() && IsBlankOrComma(text[pos]))
                ++pos;
            if (pos >= text.size())
                break;
            if (text[pos] == '}') {
                ++pos;
                closed = true;
                break;
            }
            if (text[pos] != '"')
                break;
            const std::string key = PlainString(text, pos);
            const int field = key == "p"                   ? 0
                              : key == "c"                 ? 1
                              : key == "l"                 ? 2
                              : key == "u" || key == "url" ? 3
                              : key == "m"                 ? 4
                                                           : 5;
            // The colon must follow the key's closing quote at once. In {"p" : "a", "l":"x"} the
            // blank ends the reading, so that object gives no item.
            if (pos >= text.size() || text[pos] != ':')
                break;
            ++pos;
            if (pos < text.size() && text[pos] == '"') {
                fields[field] = PlainString(text, pos);
            } else {
                // A bare value such as 9 or true is skipped and its field keeps what it had, which
                // is empty for {"p":"c","l":true}. Stopping at "{" or a quote keeps a malformed
                // value from swallowing the next object or string.
                while (pos < text.size() && text[pos] != ',' && text[pos] != '}' && text[pos] != '{' &&
                       text[pos] != '"')
                    ++pos;
            }
        }
        // An object counts only once its "}" has been reached, so one cut off by the end of the
        // text is left out even when all its pairs were whole.
        if (closed)
            items.push_back(fields[0] + "|" + fields[1] + "|" + fields[2] + "|" + fields[3] + "|" +
                            fields[4]);
    }
    return items;
}

// The items are joined in the same p|c|l|u|m form as those of PlainSearchItems, so the two lists
// can be compared directly, order included.
std::vector<std::string> SearchItems(const std::string& text) {
    std::vector<std::string> items;
    javadoc::ReadSearchIndex(text, [&](const javadoc::SearchItem& item) {
        items.push_back(std::string(item.p) + "|" + std::string(item.c) + "|" + std::string(item.l) + "|" +
                        std::string(item.u) + "|" + std::string(item.m));
    });
    return items;
}

// An array rather than a pointer, because the text holds a NUL: a std::string made from a plain
// char pointer would end there. Its user below passes sizeof less one, which keeps the inner NUL
// and drops only the terminating one.
const char kNul[] = "[{\"p\":\"nul\0inside\",\"l\":\"x\"},{\"l\":\"\xff\xfe\"}]";

TEST(SearchIndexReading, GivesWhatAByteAtATimeReadingGives) {
    // Objects on the edges of the plain one: what leaves it for the general reading, and what a
    // plain reading of it would get wrong.
    const std::vector<std::string> odd = {
        R"js([{"p":"a","c":"B","l":"m()","u":"m()"},{"p":"a","c":"B","l":"f"}])js",
        R"js([{"p":"a","l":"Say\"Hi\"\\\u00e9\ud83d\ude00","url":"u\/v"}])js",    // escapes; a long key
        R"js([{"p" : "a", "l":"x"} ,  {"l":"y"}])js",                             // blanks around the colon
        R"js([{"p":"a",,"l":"x"},{"p":"b","k":9,"l":"y"},{"p":"c","l":true}])js", // doubled comma, bare
                                                                                  // values
        R"js([{"":"e","p":"a","l":"x"},{"pp":"no","l":"x","l":"again"}])js", // empty and unknown keys, a key
                                                                             // twice
        R"js([{"\u0070":"escaped key","l":"x"},{"p\\":"a","l":"x"}])js",
        R"js([{"l":"a\}"},{"l":"b\,"},{"l\}":"c"}])js", // an escape right before what ends a plain object
        R"js([{},{"p":"a"}{"l":"no comma"}])js",
        R"js([{"p":"a","l":"x"]},{"p":"b","l":"never closed")js",
        R"js([{"p":"a","l":"x"},{"p":"b","l":"cut)js",
        R"js([{"p":"a","l":"x"},{"p")js",
        R"js([{"p":"a","l":"x"},{")js",
        R"js(x = {"p":"before the array"}; [{"p":"a","l":"x\"}"},{"p":"b"}])js",
        R"js([{"p":"\u12","l":"broken escape"},{"p":"\ud800","l":"lone surrogate"},{"l":"a\)js",
        std::string(kNul, sizeof kNul - 1),
        R"js([{"p":"0123456789abcdef0123456789abcdef","l":"0123456789abcdef"}])js", // strings a block long
        R"js([{"p":"a","l":"x"}])js",
        "",
        "[",
        "[{",
    };
    // Both readings are run on the same text, so the cases need no expected lists. What an odd
    // text gives is settled by PlainSearchItems alone, and a change of the rules has to be made
    // there too.
    for (const std::string& text : odd)
        EXPECT_EQ(SearchItems(text), PlainSearchItems(text)) << text;
    // Every cut of one index: a plain object may end anywhere.
    const std::string whole =
        R"js(memberSearchIndex = [{"p":"a.b","c":"C","l":"m(int)","u":"m(int)"},{"p":"a","c":"D","l":"f"}];)js";
    // The bound is inclusive: cut 0 is the empty text and the last cut is the whole index.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut)
        EXPECT_EQ(SearchItems(whole.substr(0, cut)), PlainSearchItems(whole.substr(0, cut))) << cut;
    for (const char* name : {"type-search-index.js", "member-search-index.js", "package-search-index.js"}) {
        const std::vector<std::string> files = FixtureFiles(name);
        // Two empty results would compare equal, so this check and the one on the items below make
        // sure that something was really read.
        EXPECT_FALSE(files.empty()) << name;
        for (const std::string& text : files) {
            const std::vector<std::string> items = SearchItems(text);
            EXPECT_FALSE(items.empty()) << name;
            EXPECT_EQ(items, PlainSearchItems(text)) << name;
        }
    }
}

// ---- Index pages of javadoc 16 on

std::vector<std::string> EntriesOfLinks(std::vector<javadoc::TypeLink> links) {
    // The links are taken by value because EntryOf is given each one by move. A caller that passes
    // a named vector keeps its own links whole and can go on using them, as the search-only tests
    // do.
    std::vector<std::string> entries;
    for (javadoc::TypeLink& link : links)
        entries.push_back(javadoc::EntryOf(std::move(link)));
    return entries;
}

// The tab numbers carry no kind by themselves; the button's text gives it. Here tab 1 means
// interfaces, tab 2 classes and tab 5 exceptions, while tab 7 ("Other") names no kind, so the link
// itself has to tell.
const std::string kButtons =
    R"(<div class="table-tabs"><button id="all-classes-table-tab0" class="active-table-tab">All Classes</button>)"
    R"(<button id="all-classes-table-tab1" class="table-tab">Interfaces</button>)"
    R"(<button id="all-classes-table-tab2" class="table-tab">Classes</button>)"
    R"(<button id="all-classes-table-tab5" class="table-tab">Exceptions</button>)"
    R"(<button id="all-classes-table-tab7" class="table-tab">Other</button></div>)";
// The header cell also has "col-first" among its classes, but not first and with no link inside,
// and no case below expects an entry for it.
const std::string kHeader = R"(<div id="all-classes-table"><div class="table-header col-first">Class</div>)";
// Built from the two strings above, which must stay defined before it: globals of one file are
// initialised in the order they are written.
const std::string kTabs = kButtons + kHeader;

std::string Cell(const std::string& classes, const std::string& rest) {
    return "<div class=\"col-first " + classes + "\">" + rest +
           "</div>\n<div class=\"col-last\">Text</div>\n";
}

TEST(IndexTabEntries, AreTheEntriesOfTheTabsLinks) {
    struct Case {
        const char* what;
        std::string page;
        std::vector<std::string> entries;
    };
    // The title says "class" on purpose. Under tab 1 the entry must still end in "|i", which shows
    // that the tab is asked before the title.
    const std::string link = "<a href=\"p/A.html\" title=\"class in p\">A</a>";
    // An entry is the href, a "|" and the kind: "i" interface, "c" class, "e" exception. For an
    // href without a clean end, the closing quote ends it unless the cell's "</div>" comes first,
    // so p/A.html</div> x gives p/A.html, while p/A<b>.html stays whole. An href that runs into
    // the next row takes bytes from it, yet that row must still give its own entry.
    const std::vector<Case> cases = {
        {"a tab's kind wins over the title", kTabs + Cell("all-classes-table-tab1", link), {"p/A.html|i"}},
        {"a tab without a kind: the title and name tell",
         kTabs + Cell("all-classes-table-tab7",
                      "<a href=\"p/BadException.html\" title=\"class in p\">BadException</a>"),
         {"p/BadException.html|e"}},
        {"a tab the buttons do not name",
         kTabs + Cell("all-classes-table-tab9", "<a href=\"p/I.html\" title=\"interface in p\">I</a>"),
         {"p/I.html|i"}},
        {"no tab class", kTabs + Cell("even-row-color", link), {"p/A.html|c"}},
        {"a tab number past the small ones",
         kButtons + "<button id=\"all-classes-table-tab100\">Exceptions</button>" + kHeader +
             Cell("all-classes-table-tab100", link),
         {"p/A.html|e"}},
        {"the link not right after the tag",
         kTabs + Cell("all-classes-table-tab2", " <code>" + link + "</code>"),
         {"p/A.html|c"}},
        {"an upper-case link",
         kTabs + Cell("all-classes-table-tab5", "<A HREF=\"p/E.html\">E</A>"),
         {"p/E.html|e"}},
        {"a \"<\" in the href",
         kTabs + Cell("all-classes-table-tab2", "<a href=\"p/A<b>.html\">A</a>"),
         {"p/A<b>.html|c"}},
        {"the cell ends before the href's quote",
         kTabs + "<div class=\"col-first all-classes-table-tab1\"><a href=\"p/A.html</div> x\">A</a></div>",
         {"p/A.html|i"}},
        {"the href runs into the next row",
         kTabs + "<div class=\"col-first all-classes-table-tab1\"><a href=\"p/A.html<div class=\"col-first "
                 "all-classes-table-tab2\"><a href=\"p/B.html\">B</a></div>",
         {"p/A.html<div class=|i", "p/B.html|c"}},
        {"the href never closed",
         kTabs + "<div class=\"col-first all-classes-table-tab1\"><a href=\"p/A.html",
         {"p/A.html|i"}},
        {"a page that ends in the link's start",
         kTabs + "<div class=\"col-first all-classes-table-tab1\"><a href=\"",
         {"|i"}},
        {"a \"|\" in the href",
         kTabs + Cell("all-classes-table-tab2", "<a href=\"p/A|B.html\">A</a>"),
         {"p/A|B.html|c"}},
        {"no link", kTabs + Cell("all-classes-table-tab2", "A"), {}},
        {"not a div", kTabs + "<span class=\"col-first all-classes-table-tab2\">" + link + "</span>", {}},
        {"unquoted", kTabs + "<div class=col-first>" + link + "</div>", {}},
    };
    for (const Case& c : cases) {
        // The direct entries are held against the written list first and against the longer way
        // through links second, so a failure shows whether the two readings disagree or both
        // differ from what is expected.
        EXPECT_EQ(javadoc::ReadIndexTabEntries(c.page), c.entries) << c.what;
        EXPECT_EQ(javadoc::ReadIndexTabEntries(c.page), EntriesOfLinks(javadoc::ReadIndexTabs(c.page)))
            << c.what;
    }
    // Rows at every offset from a 16-byte block, and the last one at the page's very end: none is
    // missed by the search for "col-first".
    std::string page = kTabs;
    std::vector<std::string> expected;
    // Row n is preceded by n spaces, so the rows' starts drift against the block size. The tabs go
    // round 0, 1, 2 and only tab 1 is for interfaces: row 4 is in tab 1 and must give
    // "p/T4.html|i", row 5 in tab 2 "p/T5.html|c".
    for (int row = 0; row < 40; ++row) {
        page += std::string(static_cast<std::size_t>(row), ' ');
        const std::string href = "p/T" + std::to_string(row) + ".html";
        page += "<div class=\"col-first all-classes-table-tab" + std::to_string(row % 3) + "\"><a href=\"" +
                href + "\">T</a></div>";
        expected.push_back(href + (row % 3 == 1 ? "|i" : "|c"));
    }
    EXPECT_EQ(javadoc::ReadIndexTabEntries(page), expected);
    EXPECT_EQ(EntriesOfLinks(javadoc::ReadIndexTabs(page)), expected);
    for (const std::string& bytes : FixtureFiles("allclasses-index.html")) {
        // An index page without this id is not built of tabs, so there is nothing here for the two
        // tab readings to agree on.
        if (bytes.find("all-classes-table") == std::string::npos)
            continue;
        const std::vector<std::string> entries = javadoc::ReadIndexTabEntries(bytes);
        EXPECT_GT(entries.size(), 50u);
        EXPECT_EQ(entries, EntriesOfLinks(javadoc::ReadIndexTabs(bytes)));
    }
}

// ---- Types that only the search index names

TEST(SearchOnlyEntries, AreTheSearchOnlyTypesAsEntries) {
    // Package "p" is listed under two modules. A type of it that names no module of its own goes
    // to the first, "mod", as the expected "mod/p/Outer.Inner.html" shows.
    const std::vector<javadoc::PackageElement> packages = {{"p", "mod"}, {"q", ""}, {"p", "other"}};
    // "A" and "Q|R" are listed already and must not be added again, though the index names the
    // second twice. The object without a package and the one with an empty name add nothing.
    // "q/Given.html" is placed by its file name and not by its label "x", so it comes before "M".
    const std::string index =
        R"(typeSearchIndex = [{"p":"p","l":"A"},{"p":"p","l":"Outer.Inner"},{"p":"q","l":"ZedException"},)"
        R"({"p":"q","l":"Q|R"},{"p":"q","l":"Q|R"},{"p":"<Unnamed>","l":"Top"},{"p":"p","m":"m2","l":"M"},)"
        R"({"p":"q","l":"x","u":"q/Given.html"},{"l":"All Classes","u":"allclasses-index.html"},{"p":"p","l":""}])";
    std::vector<javadoc::TypeLink> links(3);
    links[0].href = "mod/p/A.html";
    links[1].href = "mod/p/Outer.html";
    links[1].interface = true;
    links[2].href = "q/Q|R.html";
    // The entries must be made before the links grow; made afterwards they would already hold the
    // added types, and the second call would have nothing to do.
    std::vector<std::string> entries = EntriesOfLinks(links);
    javadoc::AddSearchOnlyTypes(links, index, packages);
    javadoc::AddSearchOnlyEntries(entries, index, packages);
    EXPECT_EQ(entries, EntriesOfLinks(links));
    EXPECT_EQ(entries, (std::vector<std::string>{"mod/p/A.html|c", "q/Given.html|c", "m2/p/M.html|c",
                                                 "mod/p/Outer.html|i", "mod/p/Outer.Inner.html|c",
                                                 "q/Q|R.html|c", "Top.html|c", "q/ZedException.html|e"}));
    for (const char* fixture :
         {"javadoc-17-dalesbred-1.3.5", "javadoc-21-csveed-0.8.3-modules", "javadoc-11-csveed-0.7.1"}) {
        const std::string api = kFixtures + fixture + "/api/";
        const std::string page = platform::ReadFileBytes(api + "allclasses-index.html");
        const std::vector<javadoc::PackageElement> listed =
            javadoc::ReadPackageElements(platform::ReadFileBytes(api + "element-list"));
        const std::string search = platform::ReadFileBytes(api + "type-search-index.js");
        // The two layouts of the index page need different readers, and the table's id tells which
        // one this page has.
        std::vector<javadoc::TypeLink> some = page.find("all-classes-table") != std::string::npos
                                                  ? javadoc::ReadIndexTabs(page)
                                                  : javadoc::ReadIndexTable(page);
        // With the second half of the listed types gone, the search index surely has some to put
        // back, wherever the two sources name the same types.
        some.erase(some.begin() + static_cast<std::ptrdiff_t>(some.size() / 2),
                   some.end()); // half left to add
        std::vector<std::string> someEntries = EntriesOfLinks(some);
        javadoc::AddSearchOnlyTypes(some, search, listed);
        javadoc::AddSearchOnlyEntries(someEntries, search, listed);
        EXPECT_EQ(someEntries, EntriesOfLinks(some)) << fixture;
    }
}

TEST(SearchOnlyEntries, AreMadeAndPlacedAsTheirLinks) {
    // Both readings (entries made straight from the search index, and links made into entries)
    // against what each case must give. Listed types are classes whose names say nothing more.
    const std::vector<javadoc::PackageElement> packages = {{"p", "mod"},  {"q", ""}, {"p", "other"},
                                                           {"r.s", "m9"}, {"t", ""}, {"t", "late"}};
    struct Case {
        const char* what;
        std::vector<std::string> listed;
        std::string index; // the objects of the array
        std::vector<std::string> entries;
    };
    // The expected lists also fix the order. With M, C, Z listed, "N" passes both M and C and
    // lands before Z, while "D" and "E" stop before M though C stands further on. The listed types
    // are never reordered.
    const std::vector<Case> cases = {
        {"each before the first listed one whose name sorts after it",
         {"mod/p/B.html|c", "mod/p/D.html|c"},
         R"({"p":"p","l":"E"},{"p":"p","l":"C"},{"p":"p","l":"B"},{"p":"p","l":"A"})",
         {"mod/p/A.html|c", "mod/p/B.html|c", "mod/p/C.html|c", "mod/p/D.html|c", "mod/p/E.html|c"}},
        {"names compared with A-Z lowered; one that ties goes after the listed one",
         {"mod/p/b.html|c", "mod/p/c.html|c"},
         R"({"p":"p","l":"B"},{"p":"p","l":"a"},{"p":"p","l":"Bb"})",
         {"mod/p/a.html|c", "mod/p/b.html|c", "mod/p/B.html|c", "mod/p/Bb.html|c", "mod/p/c.html|c"}},
        {"listed out of order: placed by the first listed name after it, in their own order",
         {"mod/p/M.html|c", "mod/p/C.html|c", "mod/p/Z.html|c"},
         R"({"p":"p","l":"E"},{"p":"p","l":"D"},{"p":"p","l":"N"})",
         {"mod/p/D.html|c", "mod/p/E.html|c", "mod/p/M.html|c", "mod/p/C.html|c", "mod/p/N.html|c",
          "mod/p/Z.html|c"}},
        {"folders: the first module of a package, its own module, a given url, the root, dots, escapes",
         {},
         R"({"p":"p","l":"A"},{"p":"p","m":"m2","l":"B"},{"p":"q","l":"C","u":"x/Given.html"},)"
         R"({"p":"<Unnamed>","m":"m3","l":"D"},{"p":"r.s","l":"E"},{"p":"r.s","l":"F"},)"
         R"({"p":"t","l":"G"},{"p":"u.v","l":"H"},{"p":"p","l":"I"})",
         {"mod/p/A.html|c", "m2/p/B.html|c", "D.html|c", "m9/r/s/E.html|c", "m9/r/s/F.html|c",
          "late/t/G.html|c", "x/Given.html|c", "u/v/H.html|c", "mod/p/I.html|c"}},
        {"only whole hrefs count as listed; a type named twice comes twice",
         {"mod/p/AB.html|c", "mod/p/A.htm|c", "mod/p/Z.html|c"},
         R"({"p":"p","l":"A"},{"p":"p","l":"AB"},{"p":"p","l":"Y"},{"p":"p","l":"Y"})",
         {"mod/p/A.html|c", "mod/p/AB.html|c", "mod/p/A.htm|c", "mod/p/Y.html|c", "mod/p/Y.html|c",
          "mod/p/Z.html|c"}},
        {"kinds by name; objects without a package or a name left out",
         {"q/M.html|c"},
         R"({"p":"q","l":"ZedException"},{"l":"All Classes","u":"allclasses-index.html"},{"p":"q","l":""},)"
         R"({"p":"q","l":"Exceptions"})",
         {"q/Exceptions.html|e", "q/M.html|c", "q/ZedException.html|e"}},
        {"nothing to add", {"mod/p/A.html|c"}, R"({"p":"p","l":"A"})", {"mod/p/A.html|c"}},
    };
    for (const Case& c : cases) {
        // The call after the array is there so that reading has to stop making types at the
        // array's end, with script text still to come.
        const std::string index = "typeSearchIndex = [" + c.index + "];updateSearchResults();";
        std::vector<std::string> entries = c.listed;
        javadoc::AddSearchOnlyEntries(entries, index, packages);
        EXPECT_EQ(entries, c.entries) << c.what;
        std::vector<javadoc::TypeLink> links;
        for (const std::string& entry : c.listed) {
            links.emplace_back();
            // Cuts the two bytes "|c" off the entry to get the href back. This holds only while
            // every listed entry of the cases is a class.
            links.back().href = entry.substr(0, entry.size() - 2);
        }
        javadoc::AddSearchOnlyTypes(links, index, packages);
        EXPECT_EQ(EntriesOfLinks(links), c.entries) << c.what;
    }
}

// ---- Members

TEST(SearchIndexMembers, KindsAreThoseOfTheirLabelsAndTypes) {
    // Without "u" the kind is the label's alone: a constructor where the name before "(" is the
    // type's simple name (after its last "."), the type's key found once and used for the rest.
    const std::string index =
        R"js(memberSearchIndex = [{"p":"a","c":"Outer.Inner","l":"Inner(int)"},)js"
        R"js({"p":"a","c":"Outer.Inner","l":"Outer.Inner(int)"},{"p":"a","c":"Outer.Inner","l":"Inne(int)"},)js"
        R"js({"p":"a","c":"Outer.Inner","l":"Innerx(int)"},{"p":"a","c":"Outer.Inner","l":"Inner"},)js"
        R"js({"p":"a","c":"X.","l":"(int)"},{"p":"a","c":"X.","l":"X(int)"},{"p":"b","c":"Inner","l":"Inner()"},)js"
        R"js({"p":"b","c":"In\u006eer","l":"Inner(long)"},{"c":"Outer.Inner","l":"Inner()"},)js"
        R"js({"p":"a","m":"mod","c":"Outer.Inner","l":"Inner(int)"},{"p":"a","c":"Outer.Inner","l":"Inner(int"}])js";
    // The index is read once more by the general reader to get each label and type with escapes
    // decoded. The members are expected in the same order, so position i means the same object in
    // all three lists.
    std::vector<std::string> labels, types;
    javadoc::ReadSearchIndex(index, [&](const javadoc::SearchItem& item) {
        labels.emplace_back(item.l);
        types.emplace_back(item.c);
    });
    // The anchor style may change how anchors are written but not the kinds, labels or pages, so
    // the same checks run for both.
    for (const javadoc::AnchorStyle style : {javadoc::AnchorStyle::Html5, javadoc::AnchorStyle::Html4}) {
        javadoc::MemberTable members;
        javadoc::ReadSearchIndexMembers(
            index, style, [](std::string_view package, std::string_view) { return std::string(package); },
            members);
        // An assertion that stops the test, because the loop below uses the labels' positions to
        // index the table.
        ASSERT_EQ(members.Size(), labels.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(members.Kind(i), javadoc::KindOfLabel(labels[i], types[i]))
                << labels[i] << " of " << types[i];
            EXPECT_EQ(members.Label(i), labels[i]);
        }
        // One page per package and type.
        EXPECT_EQ(members.Href(0), "a/Outer.Inner.html");
        EXPECT_EQ(members.Href(7), "b/Inner.html");
        EXPECT_EQ(members.Href(8), "b/Inner.html");
        EXPECT_EQ(members.Href(9), "Outer.Inner.html");
        EXPECT_EQ(members.HrefId(10), members.HrefId(0)); // the module's folder is the package's here
    }
}

// The type of a member is looked up by its package, module and name as they stand in the item:
// names of every size up to past 32 bytes, each beside others that differ from it in one byte only
// (the first, one in the middle, the last), or that split the same bytes between package and name,
// must each keep their own page.
TEST(SearchIndexMembers, TypesDifferingInAnyOneByteKeepTheirOwnPages) {
    struct Item {
        std::string p, m, c;
    };
    std::vector<Item> items;
    for (std::size_t size = 1; size <= 41; ++size) {
        std::string name;
        for (std::size_t i = 0; i < size; ++i)
            name += static_cast<char>('a' + i % 26);
        // The rest of the name is a run of small letters that starts over after "z", so the
        // capital Z put in below always makes a different name.
        name[0] = 'T';
        items.push_back({"p", "", name});
        // For short names some of these positions coincide and the same item is added more than
        // once. That is harmless, since repeated types must share a page anyway.
        for (const std::size_t at : {std::size_t(0), size / 2, size - 1, std::min<std::size_t>(size - 1, 20)}) {
            std::string other = name;
            other[at] = other[at] == 'Z' ? 'Y' : 'Z';
            items.push_back({"p", "", other});
            items.push_back({other, "", "T"}); // the same in the package's name
            items.push_back({"p", other, "T"}); // and in the module's
        }
        // The same bytes split between package and name.
        if (size > 1) {
            items.push_back({name.substr(0, size / 2), "", name.substr(size / 2)});
            // Splits one byte further on: "Tbcd" gives "Tb" with "cd" above and "Tbc" with "d"
            // here. With two bytes nothing is left for the type, so "T" stands in to keep its name
            // from being empty.
            items.push_back({name.substr(0, size / 2 + 1), "", name.substr(size / 2 + 1).empty() ? "T" : name.substr(size / 2 + 1)});
        }
        items.push_back({"", "", name});          // the unnamed package
        items.push_back({"<Unnamed>", "", name}); // written as javadoc 9 wrote it
    }
    const auto folderOf = [](std::string_view package, std::string_view module) {
        return std::string(module) + "/" + std::string(package);
    };
    // The expected page of each, made without any lookup.
    const auto pageOf = [&](const Item& item) {
        // A type of the unnamed package lies at the root, without folderOf being asked, so the
        // empty and the "<Unnamed>" spelling lead to one page.
        if (item.p.empty() || item.p == "<Unnamed>")
            return item.c + ".html";
        return folderOf(item.p, item.m) + "/" + item.c + ".html";
    };
    // Every item twice, the second round backwards, so that each type is looked up again after
    // all the others are held.
    std::string index = "memberSearchIndex = [";
    std::vector<std::string> pages;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t k = 0; k < items.size(); ++k) {
            const Item& item = items[round == 0 ? k : items.size() - 1 - k];
            index += "{";
            if (!item.m.empty())
                index += "\"m\":\"" + item.m + "\",";
            if (!item.p.empty())
                index += "\"p\":\"" + item.p + "\",";
            // The label carries the member's running number, which later shows that no member was
            // lost or moved.
            index += "\"c\":\"" + item.c + "\",\"l\":\"f" + std::to_string(pages.size()) + "\"},";
            pages.push_back(pageOf(item));
        }
    }
    // Turns the comma left after the last object into the array's closing bracket.
    index.back() = ']';
    javadoc::MemberTable members;
    javadoc::ReadSearchIndexMembers(index, javadoc::AnchorStyle::Html5, folderOf, members);
    ASSERT_EQ(members.Size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(members.Href(i), pages[i]) << i;
        EXPECT_EQ(members.Label(i), "f" + std::to_string(i));
    }
    // One id per page.
    std::vector<std::string> distinct = pages;
    std::sort(distinct.begin(), distinct.end());
    // Sorting comes first because unique drops only equal neighbours. The count below then shows
    // that looking a type up again gave no second id, while the loop above showed that no two
    // types were given each other's page.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(members.HrefCount(), distinct.size());
}

TEST(SearchIndexMembers, ReadInBlocksAsFromTheWholeIndex) {
    std::vector<std::string> indexes = FixtureFiles("member-search-index.js");
    ASSERT_FALSE(indexes.empty());
    const std::string big(300000, 'x'); // an object longer than the reading's window
    // Mixes what can straddle a block's edge: a blank before a colon, an escape, a bare value, an
    // object with only a type, and an end cut inside a string, with the long object in the middle.
    indexes.push_back(R"js(memberSearchIndex = [{"p":"a","c":"A","l":"m()"}, {"c" : "B", "l":"f\u00e9"},)js"
                      R"js({"p":"a","c":"A","l":")js" +
                      big + R"js(()"},{"c":"C","l":"n(int)","k":1},{"c":"D"},{"c":"E","l":"cut)js");
    indexes.push_back(
        R"js(memberSearchIndex = [{"p":"a","c":"A","l":"A()"},{"p":"a","c":"A","l":"A(int)")js");
    // Without a "[" there is no array, and the object must be treated alike whichever way the text
    // comes in.
    indexes.push_back("no array {\"c\":\"A\",\"l\":\"x\"}");
    const auto folderOf = [](std::string_view package, std::string_view module) {
        return std::string(module) + "/" + std::string(package);
    };
    for (const std::string& index : indexes) {
        javadoc::MemberTable whole;
        std::vector<std::size_t> wholeOpen;
        javadoc::ReadSearchIndexMembers(index, javadoc::AnchorStyle::Html5, folderOf, whole, &wholeOpen);
        for (const std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(4096), index.size()}) {
            if (block == 1 && index.size() > 200000)
                continue; // a byte at a time over the big object takes long and shows nothing more
            std::size_t at = 0;
            // Hands out at most one block, never more than there is room for, and returns 0 once
            // everything has been given. It moves "at" on by reference, so "at" must start from 0
            // again for each block size. A copy from the very end of a string is allowed and
            // copies nothing.
            const auto read = [&](char* to, std::size_t room) {
                const std::size_t size = std::min({room, block, index.size() - at});
                index.copy(to, size, at);
                at += size;
                return size;
            };
            javadoc::MemberTable blocks;
            std::vector<std::size_t> blocksOpen;
            javadoc::ReadSearchIndexMembers(read, 100, javadoc::AnchorStyle::Html5, folderOf, blocks,
                                            &blocksOpen);
            EXPECT_TRUE(blocks == whole) << block << " of " << index.substr(0, 60);
            EXPECT_EQ(blocksOpen, wholeOpen);
            // The reader has to ask until the source is used up, even when the array is cut short
            // or there is none.
            EXPECT_EQ(at, index.size());
        }
    }
}

TEST(MemberTable, AnAnchorThatIsItsLabelIsHeldOnce) {
    javadoc::MemberTable table;
    const std::uint32_t a = table.AddHref("A.html");
    table.Add(a, "field", "field", 'f');
    const std::string method = "m(int)";
    // Here both views are of the very same bytes, whereas the third member below has an anchor
    // that differs from its label and so needs both kept.
    table.Add(a, std::string_view(method), std::string_view(method), 'm');
    table.Add(a, "m(java.lang.String)", "m(String)", 'm');
    EXPECT_EQ(table.Anchor(0), "field");
    EXPECT_EQ(table.Anchor(1), "m(int)");
    EXPECT_EQ(table.Anchor(2), "m(java.lang.String)");
    EXPECT_EQ(table.Label(2), "m(String)");
    // Taking the table apart into entries and building it again must give an equal table, members
    // with a shared text and members with two texts alike.
    EXPECT_TRUE(javadoc::MemberTable::FromEntries(table.Entries()) == table);

    // Another anchor, then the label again, then a view of the table's own bytes.
    table.SetAnchor(0, "other");
    EXPECT_EQ(table.Anchor(0), "other");
    // Since the two shared one text, the new anchor must not be written over it: the label has to
    // stay "field".
    EXPECT_EQ(table.Label(0), "field");
    table.SetAnchor(0, "field");
    EXPECT_EQ(table.Anchor(0), "field");
    // The argument is a view into the table itself, so the call must still get the right bytes
    // when its own growth moves the store they lie in.
    for (int round = 0; round < 200; ++round) // enough to move the store
        table.SetAnchor(1, table.Label(2));
    EXPECT_EQ(table.Anchor(1), "m(String)");
    EXPECT_EQ(table.Label(1), "m(int)");
    // The same for Add, with both arguments viewing the table. The last round is 199, an odd
    // number, so the last member has label 1, "m(int)", and the one before it label 2,
    // "m(String)".
    for (int round = 0; round < 200; ++round)
        table.Add(a, table.Anchor(2), table.Label(round % 2 ? 1 : 2), 'm');
    EXPECT_EQ(table.Anchor(table.Size() - 1), "m(java.lang.String)");
    EXPECT_EQ(table.Label(table.Size() - 1), "m(int)");
    EXPECT_EQ(table.Label(table.Size() - 2), "m(String)");
    // An entry holds the page, the anchor, the label and the kind in that order, so the anchor set
    // above comes before the label that was left alone.
    EXPECT_EQ(table.Entry(1), (javadoc::MemberEntry{"A.html", "m(String)", "m(int)", 'm'}));
}

} // namespace
