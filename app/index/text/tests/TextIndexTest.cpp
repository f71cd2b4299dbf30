/*
 * Exercises the text index from end to end. Fixture trees or generated ones are opened as
 * references, indexed into an SQLite file in a temporary folder and searched through
 * ParseTextQuery, and the page paths of the hits are compared. SourceOf, Find and WriteManyPages
 * serve most of the tests. Further tests cover snippets, stopping and going on, several callers at
 * once and replaced references. The rest put a broken, foreign, locked, linked or unwritable file
 * in the index's place and expect it to be made anew or text search to be off.
 */
#include "app/index/shelf/ShelfWalk.h"
#include "app/index/text/PageText.h"
#include "app/index/text/TextIndex.h"
#include "app/index/reader/OpenReference.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace javadoc::text;
using javadoc::OpenReference;
using javadoc::StampOf;
using testsupport::TempDir;

const std::string kFixtures = LANTERRA_FIXTURES "/";

// The path comes from the opened reference, not from the argument, and the stamp is taken at the
// moment of the call. A test that changes a reference on disk must therefore call this again; an
// old TextSource still carries the old stamp.
TextSource SourceOf(const std::string& manual, const std::string& label) {
    std::shared_ptr<const javadoc::Reference> reference = OpenReference(manual);
    const std::string path = reference->Files()->Location();
    return {path, StampOf(path), label, reference};
}

// Keeps the order of the hits, so comparing the result with a list also checks the ranking.
std::vector<std::string> Pages(const std::vector<TextHit>& hits) {
    std::vector<std::string> pages;
    for (const TextHit& hit : hits)
        pages.push_back(hit.page);
    return pages;
}

// An empty scope searches every reference in the index. Only page paths are returned, so equal
// paths in two references cannot be told apart here; tests that care look at the hits themselves.
std::vector<std::string> Find(TextIndex& index, const std::string& typed, const std::vector<std::string>& scope = {}) {
    return Pages(index.Search(ParseTextQuery(typed), scope));
}

// A reference of count class pages, written into folder (a manual folder): page i holds "uniqueI".
void WriteManyPages(const std::string& folder, int count) {
    ::mkdir((folder + "api").c_str(), 0755);
    ::mkdir((folder + "api/p").c_str(), 0755);
    // The package p is named but gets no summary page, so the reference counts one text page more
    // than can be read: 1500 classes make 1501 pages, a number the tests below rely on.
    testsupport::WriteFile(folder + "api/package-list", "p\n");
    std::string list = "<HTML><BODY>\n";
    for (int i = 0; i < count; ++i) {
        const std::string name = "C" + std::to_string(i);
        list += "<A HREF=\"p/" + name + ".html\" title=\"class in p\" target=\"classFrame\">" + name + "</A>\n";
        // Content starts after the navbar comment, as in the older page layout. The number is part
        // of the word, so a search for "unique1" finds page 1 and not page 10, while "shared
        // words" finds them all.
        testsupport::WriteFile(folder + "api/p/" + name + ".html",
                               "<HTML><BODY><!-- END OF TOP NAVBAR --><P>unique" + std::to_string(i) +
                                   " shared words of every page</P></BODY></HTML>");
    }
    testsupport::WriteFile(folder + "api/allclasses-frame.html", list + "</BODY></HTML>\n");
}

// Gives each test a folder of its own, in which the index file and its parent folders do not exist
// yet. dir must stay declared before file, because members are initialised in that order and file
// is computed from dir.
class TextIndexTest : public testing::Test {
protected:
    TempDir dir;
    std::string file = dir.file("cache/lanterra/text.sqlite");
};

TEST_F(TextIndexTest, FindsWordsPhrasesPrefixesAndJapanese) {
    TextIndex index(file);
    ASSERT_TRUE(index.Usable()) << index.Problem();
    std::vector<std::string> problems;
    const TextSource sjis = SourceOf(kFixtures + "text-search/ja-sjis/", "sjis");
    const TextSource utf8 = SourceOf(kFixtures + "text-search/ja-utf8/", "utf8");
    EXPECT_EQ(index.Index(sjis, nullptr, nullptr, &problems), TextIndex::Outcome::Indexed);
    EXPECT_EQ(index.Index(utf8, nullptr, nullptr, &problems), TextIndex::Outcome::Indexed);
    // Narrows some searches to the two small references, so that pages of the dalesbred tree
    // cannot turn up in their expected lists.
    const std::vector<std::string> mine = {sjis.path, utf8.path};
    EXPECT_EQ(index.Index(SourceOf(kFixtures + "javadoc-17-dalesbred-1.3.5/", "dalesbred")),
              TextIndex::Outcome::Indexed);
    EXPECT_TRUE(problems.empty());
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("cache/lanterra").c_str(), &st), 0);
    // The test never made this folder: the index creates the missing folders itself and keeps them
    // to the user alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string hairetsu = "api/jp/example/utf/Hairetsu.html";
    const std::string trimmer = "api/jp/example/utf/Trimmer.html";
    const std::string mojiretsu = "api/jp/example/text/Mojiretsu.html";
    // A word only in the body text of one page; the derived index page holding it too is not indexed.
    EXPECT_EQ(Find(index, "whitespace", mine), std::vector<std::string>{trimmer});
    EXPECT_EQ(Find(index, "derivedonlyword"), std::vector<std::string>{});
    // All words present.
    EXPECT_EQ(Find(index, "quick fox ascending"), std::vector<std::string>{hairetsu});
    // A phrase, and the same words out of order.
    EXPECT_EQ(Find(index, "\"returns null for empty\"", mine), std::vector<std::string>{trimmer});
    EXPECT_EQ(Find(index, "\"null returns\""), std::vector<std::string>{});
    // The tokenizer splits at the hyphen, and as the term is sent in quotes it is looked for as
    // the phrase "iso 8601".
    EXPECT_EQ(Find(index, "iso-8601", mine), std::vector<std::string>{trimmer});
    // A prefix.
    EXPECT_EQ(Find(index, "ascend*"), std::vector<std::string>{hairetsu});
    // Without the star only the whole word counts, and the page has "ascending".
    EXPECT_EQ(Find(index, "ascend"), std::vector<std::string>{});
    // Japanese words inside Japanese sentences, from the Shift_JIS page and the UTF-8 one.
    EXPECT_EQ(Find(index, "空白"), std::vector<std::string>{mojiretsu});
    EXPECT_EQ(Find(index, "前後"), std::vector<std::string>{mojiretsu});
    // Goes out as the pairs 並べ, べ替, 替え and える in one quoted phrase, so they must follow each other
    // in the page.
    EXPECT_EQ(Find(index, "並べ替える"), std::vector<std::string>{hairetsu});
    EXPECT_EQ(Find(index, "スレッドセーフ"), std::vector<std::string>{hairetsu});
    EXPECT_EQ(Find(index, "文字列 null"), std::vector<std::string>{mojiretsu});
    EXPECT_EQ(Find(index, "ｶﾀｶﾅ"), std::vector<std::string>{mojiretsu});
    // Not a word of the pages though its characters are.
    EXPECT_EQ(Find(index, "列文字"), std::vector<std::string>{});
    // Navigation, scripts and footers are not content.
    for (const char* word : {"navbaronlyword", "scriptonlyword", "styleonlyword", "footeronlyword"})
        EXPECT_EQ(Find(index, word), std::vector<std::string>{}) << word;
    // Package, overview and class pages of a real javadoc 17 tree.
    EXPECT_FALSE(Find(index, "instantiating").empty());
    // Searches directly, since Find would drop the kind, name and label that are checked here.
    const std::vector<TextHit> packages = index.Search(ParseTextQuery("並べ替え 道具"));
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].kind, PageKind::Package);
    EXPECT_EQ(packages[0].name, "jp.example.utf");
    EXPECT_EQ(packages[0].label, "utf8");
    EXPECT_EQ(Find(index, "overview array library"), std::vector<std::string>{"api/index.html"});
}

TEST_F(TextIndexTest, ClassNamedByAWordComesFirstAndScopeLimits) {
    TextIndex index(file);
    const TextSource utf8 = SourceOf(kFixtures + "text-search/ja-utf8/", "utf8");
    ASSERT_EQ(index.Index(utf8), TextIndex::Outcome::Indexed);
    ASSERT_EQ(index.Index(SourceOf(kFixtures + "text-search/ja-sjis/", "sjis")), TextIndex::Outcome::Indexed);
    // Trimmer's page mentions "hairetsu" once; Hairetsu's own page is named so and comes first.
    const std::vector<TextHit> hits = index.Search(ParseTextQuery("hairetsu"));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].name, "Hairetsu");
    // NameWords passes on the lower-cased word, so it has to match the class name "Hairetsu"
    // without regard to case.
    EXPECT_TRUE(hits[0].nameMatch);
    EXPECT_EQ(hits[1].name, "Trimmer");
    EXPECT_EQ(hits[0].reference, utf8.path);
    EXPECT_FALSE(hits[0].archive);
    // Only the references asked for.
    EXPECT_EQ(index.Search(ParseTextQuery("null"), {utf8.path}).size(), 1u);
    EXPECT_EQ(index.Search(ParseTextQuery("null")).size(), 2u);
    // A scope that names only an unknown reference must give nothing, not fall back to searching
    // everything.
    EXPECT_TRUE(index.Search(ParseTextQuery("null"), {"/not/indexed/"}).empty());
    // A second run finds nothing to do.
    EXPECT_EQ(index.Index(utf8), TextIndex::Outcome::Unchanged);
    // Path and stamp are asked for together: the same path with another stamp would be a changed
    // reference.
    EXPECT_TRUE(index.Indexed(utf8.path, utf8.stamp));
}

// What the user types is text: FTS5's syntax in it finds that text or nothing, never an error and
// never every page.
TEST_F(TextIndexTest, HostileQueriesFindTextOrNothing) {
    TextIndex index(file);
    ASSERT_EQ(index.Index(SourceOf(kFixtures + "text-search/ja-utf8/", "utf8")), TextIndex::Outcome::Indexed);
    const std::string trimmer = "api/jp/example/utf/Trimmer.html";
    struct Case {
        std::string typed;
        std::vector<std::string> pages;
    };
    // Each term reaches FTS5 in quotes, so operators become words and other punctuation is skipped
    // by the tokenizer. "whitespace -null" asks for both words; "whi*tespace" becomes the phrase
    // "whi tespace", which no page has; "body:whitespace" is a phrase too, not a column filter.
    // The 3000 quotes are cut to 1000 bytes and parsed as 500 empty phrases, which leaves no terms
    // at all.
    const std::vector<Case> cases = {
        {"\"", {}},
        {"\"\"", {}},
        {"*", {}},
        {"**", {}},
        {"(", {}},
        {")", {}},
        {"NEAR", {}},
        {"NEAR(whitespace null)", {}}, // the phrase "near whitespace"
        {"whitespace AND", {trimmer}},  // "and" as a word of the page
        {"whitespace OR zzz", {}},
        {"NOT whitespace", {}},
        {"whitespace -null", {trimmer}},
        {"body:whitespace", {}},
        {"{body}: whitespace", {}},
        {"^whitespace", {trimmer}},
        {"whitespace\" OR \"", {}}, // "or" is no word of the page
        {"\"whitespace\" OR \"x\"", {}},
        {"') OR 1=1 --", {}},
        {"'; DROP TABLE pages; --", {}},
        {"whi*tespace", {}},
        {"*whitespace", {trimmer}},
        {std::string("white\0space", 11), {trimmer}}, // NUL dropped
        {std::string("\xFF\xFE", 2), {}},
        {std::string(3000, '"'), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(index, c.typed), c.pages) << c.typed;
    // And the index is still there.
    EXPECT_EQ(Find(index, "whitespace"), std::vector<std::string>{trimmer});
}

TEST_F(TextIndexTest, SnippetFromThePageWithMatchesMarked) {
    TextIndex index(file);
    ASSERT_EQ(index.Index(SourceOf(kFixtures + "text-search/ja-sjis/", "sjis")), TextIndex::Outcome::Indexed);
    ASSERT_EQ(index.Index(SourceOf(kFixtures + "text-search/ja-utf8/", "utf8")), TextIndex::Outcome::Indexed);
    SnippetMaker maker;
    struct Case {
        std::string typed;
        std::vector<std::string> marked;
    };
    for (const Case& c : std::vector<Case>{{"whitespace null", {"whitespace", "null"}},
                                           {"\"quick brown\"", {"quick", "brown"}},
                                           {"ascend*", {"ascending"}},
                                           {"空白", {"空白"}},
                                           {"スレッドセーフ", {"スレッドセーフ"}}}) {
        const TextQuery query = ParseTextQuery(c.typed);
        const std::vector<TextHit> hits = index.Search(query);
        ASSERT_FALSE(hits.empty()) << c.typed;
        const Snippet snippet = maker.Make(hits[0], query);
        EXPECT_TRUE(IsValidUtf8(snippet.text));
        std::vector<std::string> marked;
        // Marks are byte ranges into the snippet's text, the end not included; an empty range or
        // one past the end would make the substr below meaningless.
        for (const auto& [b, e] : snippet.marks) {
            ASSERT_LT(b, e);
            ASSERT_LE(e, snippet.text.size());
            const std::string m = snippet.text.substr(b, e - b);
            // A word can be marked several times in one snippet, so each distinct text is
            // collected once.
            if (std::find(marked.begin(), marked.end(), m) == marked.end())
                marked.push_back(m);
        }
        // The page may write a match with a capital, while the expected words are in lower case.
        std::vector<std::string> lower;
        for (std::string m : marked) {
            for (char& ch : m)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            lower.push_back(m);
        }
        // A Japanese word must come back as a single mark although the index holds it as pairs:
        // スレッドセーフ is one range, not the six pairs it was cut into.
        for (const std::string& want : c.marked)
            EXPECT_NE(std::find(lower.begin(), lower.end(), want), lower.end()) << c.typed << ": " << snippet.text;
    }
    // The match far into a long page is in view.
    std::string text(5000, 'x');
    // Puts 5000 + 500 * 7 = 8500 bytes before " needle", so a snippet of at most 260 bytes can
    // show the match only if it is taken from around it.
    for (int i = 0; i < 500; ++i)
        text += " filler";
    text += " needle and more";
    const Snippet far = MakeSnippet(text, ParseTextQuery("needle"));
    ASSERT_EQ(far.marks.size(), 1u);
    EXPECT_EQ(far.text.substr(far.marks[0].first, 6), "needle");
    EXPECT_LE(far.text.size(), 260u);
}

// The snippet maker stops parsing a page once it holds the first match and the text after it: its
// snippets are those of the whole page's text, wherever the match lies.
TEST_F(TextIndexTest, SnippetOfAPartlyReadPageIsThatOfTheWholePage) {
    // Makes 3000 pieces of 14 bytes, 42000 in all, so that a match behind it lies far from the
    // start of the page.
    std::string filler;
    for (int i = 0; i < 3000; ++i)
        filler += "filler" + std::to_string(i % 10) + " words ";
    // The searched words also stand in the title bar's navigation and in the footer. A maker that
    // looked at the raw page instead of its content would stop too early or mark the wrong place.
    auto modern = [](const std::string& content) {
        return "<!DOCTYPE html><html><head><title>T</title></head><body><header><nav>needle valuable value</nav>"
               "</header><main><div class=\"block\">" + content + "</div></main><footer>needle</footer></body></html>";
    };
    // The same trap for the older layout, where comments and not elements bound the content: the
    // words stand before, inside and below the bars.
    auto framed = [](const std::string& content) {
        return "<HTML><BODY>needle value before the bar<!-- START OF TOP NAVBAR -->needle value<!-- END OF TOP NAVBAR -->"
               "<P>" + content + "</P><!-- START OF BOTTOM NAVBAR -->needle<!-- END OF BOTTOM NAVBAR --></BODY></HTML>";
    };
    struct Case {
        const char* what;
        std::string page;
        const char* typed;
    };
    const std::vector<Case> cases{
        {"match at the start of a long page", modern("the needle first. " + filler), "needle"},
        {"match past the middle", modern(filler + " the needle here. " + filler), "needle"},
        {"match in the last words", modern(filler + " needle"), "needle"},
        {"no whole-word match until late", modern(std::string(4000, 'v') + " valuable " + filler + " value end"),
         "value"},
        {"longer words first, then the word", modern(filler.substr(0, 1021) + "valuex valuey " + filler + " value"),
         "value"},
        {"longer words where the parser hands its text over in pieces", modern([] {
             // Neither "valuex" nor "valuey" is the word "value", but both begin with it. A maker
             // that took such a beginning for a match, perhaps where a piece of text ends, would
             // stop reading before the real one.
             std::string words;
             for (int i = 0; i < 3000; ++i)
                 words += i % 2 ? "valuex " : "valuey. ";
             return words;
         }() + " value " + filler), "value"},
        {"prefix", modern(filler + " thread-safe threadlike " + filler), "thread*"},
        {"two words, the second far on", modern("alpha " + filler + " omega " + filler), "omega alpha"},
        {"framed page: text before the bar is not content", framed(filler + " needle value " + filler),
         "\"needle value\""},
        {"a page with no mark of its content", "<html><body>" + filler + " needle " + filler + "</body></html>",
         "needle"},
        {"Japanese", modern(filler + " 文字列の前後の空白を取り除く " + filler), "空白"},
    };
    const std::string manual = dir.file("snippets/");
    ::mkdir(manual.c_str(), 0755);
    SnippetMaker maker;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string name = "p" + std::to_string(i) + ".html";
        testsupport::WriteFile(manual + name, c.page);
        // Only the reference and the page are filled in; the maker has to read the page from disk
        // with these.
        TextHit hit;
        hit.reference = manual;
        hit.page = name;
        const TextQuery query = ParseTextQuery(c.typed);
        // The yardstick: the whole page is extracted first, then the snippet is made from its full
        // text.
        const Snippet whole = MakeSnippet(ExtractPageText(c.page).body, query);
        const Snippet made = maker.Make(hit, query);
        // Two snippets without marks could be equal and prove nothing, so the whole-page one must
        // have found the match.
        ASSERT_FALSE(whole.marks.empty()) << c.what;
        EXPECT_EQ(made.text, whole.text) << c.what;
        EXPECT_EQ(made.marks, whole.marks) << c.what;
    }
}

TEST_F(TextIndexTest, ChangedReferenceReplacedAndVanishedOnePruned) {
    const std::string manual = dir.file("ref/");
    // Works on a copy, because the test rewrites a page and later deletes the tree.
    testsupport::CopyTree(kFixtures + "text-search/ja-utf8", manual);
    const std::string page = manual + "api/jp/example/utf/Trimmer.html";
    TextIndex index(file);
    ASSERT_EQ(index.Index(SourceOf(manual, "ref")), TextIndex::Outcome::Indexed);
    ASSERT_EQ(Find(index, "whitespace").size(), 1u);
    const std::int64_t pagesBefore = index.Count().pages;

    testsupport::WriteFile(page, "<html><body><main>Removes tabs only; newword here.</main></body></html>");
    // The reference's stamp follows its index files.
    const std::string list = manual + "api/allclasses-index.html";
    // The added line end changes the listing file without changing what it lists. With the old
    // stamp, Index would report the reference as Unchanged and the new page text would not be
    // read.
    testsupport::WriteFile(list, testsupport::ReadFile(list) + "\n");
    ASSERT_EQ(index.Index(SourceOf(manual, "ref")), TextIndex::Outcome::Indexed);
    EXPECT_EQ(Find(index, "whitespace"), std::vector<std::string>{});
    EXPECT_EQ(Find(index, "newword"), std::vector<std::string>{"api/jp/example/utf/Trimmer.html"});
    EXPECT_EQ(Find(index, "hairetsu").size(), 1u); // no page twice
    EXPECT_EQ(index.Count().pages, pagesBefore);
    // The pages of the first run are no longer counted as pages but as orphans, one for each
    // replaced page. Searches must already pass over them, which the empty "whitespace" result
    // above shows.
    EXPECT_EQ(index.Count().orphans, pagesBefore);

    testsupport::CopyTree(kFixtures + "text-search/ja-sjis", dir.file("other/"));
    // A second reference that still exists shows that ForgetMissing drops only the one whose
    // folder is gone.
    ASSERT_EQ(index.Index(SourceOf(dir.file("other/"), "other")), TextIndex::Outcome::Indexed);
    ASSERT_EQ(::system(("rm -rf '" + manual + "'").c_str()), 0);
    index.ForgetMissing();
    EXPECT_EQ(Find(index, "newword"), std::vector<std::string>{});
    EXPECT_EQ(index.Count().references, 1);
    EXPECT_EQ(Find(index, "空白").size(), 1u);
}

// Two workers asked for the same reference at once (a new run started while the last one finishes
// its page) index it once: each page is found once.
TEST_F(TextIndexTest, OneReferenceIndexedByTwoWorkersAtOnceIsIndexedOnce) {
    TextIndex index(file);
    ASSERT_TRUE(index.Usable()) << index.Problem();
    const TextSource utf8 = SourceOf(kFixtures + "text-search/ja-utf8/", "utf8");
    std::vector<std::thread> workers;
    // The four outcomes are not checked, because timing decides which caller does the work; what
    // counts is the state of the index after all have been joined.
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] { index.Index(utf8); });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(Find(index, "whitespace"), std::vector<std::string>{"api/jp/example/utf/Trimmer.html"});
    EXPECT_EQ(index.Count().references, 1);
}

// Each page of the reference once in the index: found by its own word and by the shared ones.
void ExpectEachPageOnce(TextIndex& index, int count) {
    // The limit is twice the expected number, so that a page indexed twice has room to show up;
    // with a limit of count it would merely push another page out of the result.
    std::vector<std::string> found = Pages(index.Search(ParseTextQuery("shared words"), {}, std::size_t(count) * 2));
    // adjacent_find compares neighbours only, so duplicates have to be brought together first.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << "a page indexed twice";
    EXPECT_EQ(found.size(), std::size_t(count));
    // Samples both ends and the middle, where batches or runs could lose a page; for 1500 pages
    // these are 0, 1, 750, 1498 and 1499. count has to be at least 2.
    for (int i : {0, 1, count / 2, count - 2, count - 1})
        EXPECT_EQ(Find(index, "unique" + std::to_string(i)),
                  std::vector<std::string>{"api/p/C" + std::to_string(i) + ".html"});
}

// By one thread or by pages read on two at once, one writing: a stop keeps what was read, and the
// next run goes on from there, every page in the index once.
class StoppedIndexing : public TextIndexTest, public testing::WithParamInterface<unsigned> {};

TEST_P(StoppedIndexing, GoesOnWhereItStopped) {
    const unsigned threads = GetParam();
    const std::string manual = dir.file("many/");
    ::mkdir(manual.c_str(), 0755);
    // More pages than are read ahead of the first commit, so that the stop comes mid-reference.
    WriteManyPages(manual, 1500);
    const TextSource source = SourceOf(manual, "many");
    {
        // Lives in a block of its own, because a second TextIndex on the same file is not usable
        // while this one is open.
        TextIndex index(file);
        // Atomic because Index may look at it from other threads while the callback sets it.
        std::atomic<bool> stop{false};
        std::size_t lastDone = 0;
        std::vector<std::size_t> counts;
        const auto outcome = index.Index(
            source, &stop,
            [&](std::size_t done, std::size_t total) {
                EXPECT_EQ(total, 1501u); // and the package page, which is missing
                counts.push_back(done);
                lastDone = done;
                if (done > 0)
                    stop = true; // the program closes after the first batch
            },
            nullptr, threads);
        EXPECT_EQ(outcome, TextIndex::Outcome::Stopped);
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        EXPECT_GT(lastDone, 0u);
        EXPECT_LT(lastDone, 1501u);
        // Progress must count only what is stored: after the stop the index holds exactly as many
        // pages as were last reported. The missing package page does not upset this, as class
        // pages come before package pages in the list.
        EXPECT_EQ(index.Count().pages, std::int64_t(lastDone));
        // A half-read reference must not pass for indexed, or the next run would report Unchanged
        // and leave out the remaining pages.
        EXPECT_FALSE(index.Indexed(source.path, source.stamp));
    }
    TextIndex index(file);
    // Starts at the total so that min can only lower it to the smallest progress reported by the
    // second run.
    std::size_t firstDone = 1501;
    EXPECT_EQ(index.Index(
                  source, nullptr, [&](std::size_t done, std::size_t) { firstDone = std::min(firstDone, done); },
                  nullptr, threads),
              TextIndex::Outcome::Indexed);
    EXPECT_GT(firstDone, 0u); // went on, did not start over
    // One less than the total of 1501, since the missing package page adds nothing to the index.
    EXPECT_EQ(index.Count().pages, 1500);
    EXPECT_TRUE(index.Indexed(source.path, source.stamp));
    ExpectEachPageOnce(index, 1500);
}

// Pages read on two threads all go in once, in their order, over several batches.
TEST_P(StoppedIndexing, AllPagesOnceWithoutStop) {
    const unsigned threads = GetParam();
    const std::string manual = dir.file("many/");
    ::mkdir(manual.c_str(), 0755);
    WriteManyPages(manual, 1100);
    const TextSource source = SourceOf(manual, "many");
    TextIndex index(file);
    std::vector<std::size_t> counts;
    std::vector<std::string> problems;
    EXPECT_EQ(index.Index(source, nullptr, [&](std::size_t done, std::size_t) { counts.push_back(done); },
                          &problems, threads),
              TextIndex::Outcome::Indexed);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    ASSERT_FALSE(counts.empty());
    // The missing package page counts as done, so progress ends at the full total of 1100 + 1.
    EXPECT_EQ(counts.back(), 1101u);
    // A page that is listed but does not exist is no problem to report, unlike one that is refused
    // or cut.
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(index.Indexed(source.path, source.stamp));
    ExpectEachPageOnce(index, 1100);
    // Indexed again unchanged: nothing read twice.
    EXPECT_EQ(index.Index(source, nullptr, nullptr, nullptr, threads), TextIndex::Outcome::Unchanged);
    ExpectEachPageOnce(index, 1100);
}

// Runs both StoppedIndexing tests with each number of threads; the expectations are the same for
// all, so the split of the work must not show in the result.
INSTANTIATE_TEST_SUITE_P(Threads, StoppedIndexing, testing::Values(1u, 2u, 3u));

TEST_F(TextIndexTest, BrokenOrForeignFileMadeAnew) {
    // The second content starts with the 16 bytes that open every SQLite file, the NUL included,
    // so looking at the header is not enough to see that the rest is no database.
    for (const std::string& bytes : {std::string("not a database at all, just text"),
                                    std::string("SQLite format 3") + std::string(1, '\0') + std::string(4000, 'x')}) {
        ::mkdir(dir.file("cache").c_str(), 0700);
        ::mkdir(dir.file("cache/lanterra").c_str(), 0700);
        testsupport::WriteFile(file, bytes);
        TextIndex index(file);
        ASSERT_TRUE(index.Usable()) << index.Problem();
        ASSERT_EQ(index.Index(SourceOf(kFixtures + "text-search/ja-utf8/", "utf8")), TextIndex::Outcome::Indexed);
        EXPECT_EQ(Find(index, "whitespace").size(), 1u);
    }
    // Another program's SQLite file at the place.
    {
        // Here the file is a sound database, only without the index's own tables. The index has to
        // come up usable and empty rather than fail on the first query.
        sqlite3* db = nullptr;
        ::unlink(file.c_str());
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE theirs (x); INSERT INTO theirs VALUES (1)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    TextIndex index(file);
    ASSERT_TRUE(index.Usable()) << index.Problem();
    EXPECT_TRUE(Find(index, "whitespace").empty());
}

TEST_F(TextIndexTest, LockedFileMeansNoTextSearch) {
    {
        TextIndex index(file);
        // Creates the file with its meta table, which the UPDATE below needs, and closes it again
        // at the end of the block.
        ASSERT_EQ(index.Index(SourceOf(kFixtures + "text-search/ja-utf8/", "utf8")), TextIndex::Outcome::Indexed);
    }
    // Another program holds the write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once and holds it until the COMMIT further down.
    // Setting value to itself leaves the data as it was.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE meta SET value = value", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        TextIndex index(file);
        // The lock is met while opening, and the object stays off from then on: searches are empty
        // and Index returns Off instead of throwing or waiting without end.
        EXPECT_FALSE(index.Usable());
        EXPECT_NE(index.Problem().find("locked"), std::string::npos) << index.Problem();
        EXPECT_TRUE(Find(index, "whitespace").empty());
        EXPECT_EQ(index.Index(SourceOf(kFixtures + "text-search/ja-sjis/", "sjis")), TextIndex::Outcome::Off);
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Another window of the program has it open.
    TextIndex first(file);
    ASSERT_TRUE(first.Usable());
    // Even within one process the second opener is turned away, and the first must go on working
    // undisturbed.
    TextIndex second(file);
    EXPECT_FALSE(second.Usable());
    EXPECT_FALSE(second.Problem().empty());
    EXPECT_EQ(Find(first, "whitespace").size(), 1u);
}

TEST_F(TextIndexTest, LinkAtThePlaceIsNotWrittenThrough) {
    ::mkdir(dir.file("cache").c_str(), 0700);
    ::mkdir(dir.file("cache/lanterra").c_str(), 0700);
    // Unlike a broken file at the place itself, which is replaced, a link there turns the index
    // off, so what it points to keeps its content.
    testsupport::WriteFile(dir.file("target"), "someone else's file");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), file.c_str()), 0);
    TextIndex index(file);
    EXPECT_FALSE(index.Usable());
    EXPECT_FALSE(index.Problem().empty());
    EXPECT_EQ(testsupport::ReadFile(dir.file("target")), "someone else's file");
}

// Read as user nobody: a file or folder that may not be written turns text search off, quietly.
TEST_F(TextIndexTest, UnwritableFileOrFolderMeansNoTextSearch) {
    {
        TextIndex index(file);
        ASSERT_EQ(index.Index(SourceOf(kFixtures + "text-search/ja-utf8/", "utf8")), TextIndex::Outcome::Indexed);
    }
    const std::string folder = dir.file("cache/lanterra");
    // The child below runs as another user, who must be able to reach the file at all; otherwise
    // the last case could not succeed and the others would fail for the wrong reason.
    testsupport::OpenPathForOthers(dir.path());
    ::chmod(dir.file("cache").c_str(), 0755);
    struct Case {
        mode_t folder;
        mode_t file;
        bool usable;
    };
    // The child is not the owner, so the last digit of each mode decides. The first three cases
    // withhold write permission on the folder, the file or both; only the last grants both and
    // must work.
    for (const Case& c : {Case{0755, 0644, false}, Case{0777, 0444, false}, Case{0555, 0666, false},
                          Case{0777, 0666, true}}) {
        ::chmod(folder.c_str(), c.folder);
        // The companion files get the same mode as the database. Some of them may not exist, so
        // the result of chmod is left unchecked.
        for (const char* suffix : {"", "-wal", "-shm", ".lock"})
            ::chmod((file + suffix).c_str(), c.file);
        const std::string source = kFixtures + "text-search/ja-sjis/";
        // Failed expectations in the child would not reach this process, so the child packs its
        // findings into one number to be checked here.
        const int result = testsupport::RunUnprivileged([&] {
            TextIndex index(file);
            const bool usable = index.Usable();
            const bool said = !index.Problem().empty();
            const auto outcome = index.Index(SourceOf(source, "sjis"));
            const bool found = !Find(index, "whitespace").empty();
            // The offset of 10 tells a finished child from a failed one. A usable index that finds
            // the word gives 10 + 1 + 8 = 19; one that is off and says why gives 10 + 2 + 4 = 16.
            return 10 + (usable ? 1 : 0) + (said ? 2 : 0) + (outcome == TextIndex::Outcome::Off ? 4 : 0) +
                   (found ? 8 : 0);
        });
        ASSERT_GE(result, 10) << "the child failed";
        const int bits = result - 10;
        EXPECT_EQ(bits & 1, c.usable ? 1 : 0) << c.folder << " " << c.file;
        EXPECT_EQ(bits & 2, c.usable ? 0 : 2);
        EXPECT_EQ(bits & 4, c.usable ? 0 : 4);
        // The word comes from the reference indexed before the modes were changed, so finding it
        // shows that the stored index can still be read.
        EXPECT_EQ(bits & 8, c.usable ? 8 : 0);
    }
    ::chmod(folder.c_str(), 0700);
}

// Pages that are no pages: a FIFO is refused without waiting, a sparse 4 GB file is read only up to
// the bound, invalid bytes and deep nesting are read safely; each is named once.
TEST_F(TextIndexTest, HostilePagesAreSkippedOrCut) {
    const std::string manual = dir.file("hostile/");
    ::mkdir(manual.c_str(), 0755);
    // Pages C0 to C3 are replaced by bad ones below; C4 stays as written and shows that they do
    // not keep a good page out.
    WriteManyPages(manual, 5);
    const std::string p = manual + "api/p/";
    ::unlink((p + "C0.html").c_str());
    // Nobody ever writes to this FIFO, so an ordinary blocking open for reading would hang the
    // test here.
    ASSERT_EQ(::mkfifo((p + "C0.html").c_str(), 0644), 0);
    {
        const int fd = ::open((p + "C1.html").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        const std::string start = "<html><body><main>sparsestart ";
        ASSERT_EQ(::write(fd, start.data(), start.size()), ssize_t(start.size()));
        // The cast comes before the shift because 4 << 30 does not fit an int. The file grows to 4
        // GB as a hole that reads as zeros and takes almost no disk space.
        ASSERT_EQ(::ftruncate(fd, off_t(4) << 30), 0);
        ::close(fd);
    }
    // The explicit length of 31 keeps the NUL in the string; the word behind it and the invalid
    // bytes must still be indexed.
    testsupport::WriteFile(p + "C2.html", std::string("<html><body><main>bad\xFF\xFE\x00\xC3 bytes", 31));
    std::string deep = "<main>";
    // Leaves 200000 elements open at the end of the page, so the text has to be kept without any
    // closing tag.
    for (int i = 0; i < 100000; ++i)
        deep += "<b><i>";
    testsupport::WriteFile(p + "C3.html", deep + "deepword");
    TextIndex index(file);
    std::vector<std::string> problems;
    // Bad pages are reported through problems but do not stop the reference from being completed.
    EXPECT_EQ(index.Index(SourceOf(manual, "hostile"), nullptr, nullptr, &problems), TextIndex::Outcome::Indexed);
    EXPECT_EQ(Find(index, "sparsestart"), std::vector<std::string>{"api/p/C1.html"});
    EXPECT_EQ(Find(index, "bytes"), std::vector<std::string>{"api/p/C2.html"});
    EXPECT_EQ(Find(index, "deepword"), std::vector<std::string>{"api/p/C3.html"});
    EXPECT_EQ(Find(index, "unique4"), std::vector<std::string>{"api/p/C4.html"});
    // The FIFO refused and the sparse file cut, each named once.
    ASSERT_EQ(problems.size(), 2u);
    const auto names = [&](const char* page) {
        return std::count_if(problems.begin(), problems.end(),
                             [&](const std::string& p) { return p.find(page) != std::string::npos; });
    };
    EXPECT_EQ(names("C0.html"), 1);
    EXPECT_EQ(names("C1.html"), 1);
}

TEST(TextIndexFile, BesideTheShelfCache) {
    EXPECT_EQ(TextIndexFileBeside("/home/u/.cache/lanterra/shelf.sqlite"), "/home/u/.cache/lanterra/text.sqlite");
    // An empty path stays empty instead of becoming a bare file name, which would put the index in
    // the working directory. A TextIndex made with it is off and answers searches with nothing.
    EXPECT_EQ(TextIndexFileBeside(""), "");
    TextIndex none("");
    EXPECT_FALSE(none.Usable());
    EXPECT_TRUE(none.Search(ParseTextQuery("x")).empty());
}

} // namespace
