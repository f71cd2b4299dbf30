#include "app/index/search/ClassFilter.h"

#include "app/index/search/CamelHumps.h"

#include "platform/CodePage.h"
#include "util/StrToken.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using Entries = std::vector<std::string>;
using Rows = std::vector<std::uint32_t>;

class CodePage {
public:
    explicit CodePage(const char* name) { platform::SetCodePage(name); }
    ~CodePage() { platform::SetCodePage("UTF-8"); }
};

// ---- Case changes

TEST(LowerAsciiTest, LowersAToZByteByByteOnly) {
    CodePage cp932("CP932");
    EXPECT_EQ(LowerAscii("AZaz@[`{09"), "azaz@[`{09");
    EXPECT_EQ(LowerAscii("\x83\x41"), "\x83\x61") << "the trail byte of ア is lowered like a letter";
    EXPECT_EQ(LowerAscii("\x82\x65"), "\x82\x65") << "full-width Ｆ stays";
    EXPECT_EQ(LowerAscii(""), "");
}

TEST(LowerAsciiTest, KeptSubjectsAreLoweredAsLowerAsciiLowers) {
    // A subject is lowered several bytes at a time: every byte value, at every place in the word,
    // in pieces of every length, must come out as LowerAscii gives it.
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    ClassFilter filter;
    filter.Clear();
    for (std::size_t shift = 0; shift < 9; ++shift) {
        const std::string subject = all.substr(shift) + all.substr(0, shift);
        filter.AddSubject(
            {std::string_view(subject).substr(0, shift), std::string_view(subject).substr(shift)});
        filter.AddSubject({std::string_view(subject).substr(0, shift)});
    }
    for (std::size_t shift = 0; shift < 9; ++shift) {
        const std::string subject = all.substr(shift) + all.substr(0, shift);
        EXPECT_EQ(filter.Subject(2 * shift), LowerAscii(subject)) << shift;
        EXPECT_EQ(filter.Subject(2 * shift + 1), LowerAscii(subject.substr(0, shift))) << shift;
    }
}

TEST(UpperAnsiTest, RaisesSingleByteLettersOnly) {
    {
        CodePage cp932("CP932");
        EXPECT_EQ(UpperAnsi("abz{`AZ"), "ABZ{`AZ");
        EXPECT_EQ(UpperAnsi("\x83\x61x"), "\x83\x61X") << "ヂ keeps its trail byte";
        EXPECT_EQ(UpperAnsi("\x83\x83\x61"), "\x83\x83\x41") << "the a after a whole double-byte character";
        EXPECT_EQ(UpperAnsi("a\x83"), "A\x83");
        EXPECT_EQ(UpperAnsi("\xB1q"), "\xB1Q") << "half-width katakana is a single byte";
    }
    EXPECT_EQ(UpperAnsi("\x83\x61x"), "\x83\x41X") << "without lead bytes every a-z is raised";
}

// ---- Containment

struct ContainsCase {
    std::string subject;
    std::string query;
    bool cp932;
    bool utf8;
};

TEST(ContainsAtCharacterTest, HitsOnTrailBytesArePassedOver) {
    const std::vector<ContainsCase> cases = {
        {"string.html|c", "string", true, true},
        {"string.html|c", "c", true, true},
        {"string.html|c", "strings", false, false},
        {"", "a", false, false},
        {"", "", false, false},
        {"\x83\x7C", "|", false, true}, // ポ holds the byte of "|"
        {"\x83\x7Chtml", "|h", false, true},
        {"\x83\x7C|", "|", true, true},            // passed over, then found
        {"\x83\x83\x7C", "|", true, true},         // 0x83 as a trail byte does not make the "|" one
        {"x\x83\x7C", "\x83\x7C", true, true},     // a hit on a lead byte counts
        {"\x83\x83\x7C", "\x83\x7C", false, true}, // the only hit starts on a trail byte
        {"\x83", "\x83", true, true},              // a lead byte at the end still starts a character
        {"\x82\x65oo.html|c", "\x82\x65", true, true},
        {"\x82\x86oo.html|c", "\x82\x65", false, false}, // ｆ is not Ｆ
    };
    for (const ContainsCase& c : cases) {
        EXPECT_EQ(ContainsAtCharacter(c.subject, c.query), c.utf8)
            << "UTF-8: " << c.subject << " / " << c.query;
        CodePage cp932("CP932");
        EXPECT_EQ(ContainsAtCharacter(c.subject, c.query), c.cp932)
            << "CP932: " << c.subject << " / " << c.query;
    }
}

TEST(MatchSubjectTest, TextAfterTheLastSlashOfItsOwn) {
    EXPECT_EQ(MatchSubject("java/lang/String.html|c"), "String.html|c");
    EXPECT_EQ(MatchSubject("String.html|c"), "String.html|c");
    EXPECT_EQ(MatchSubject("a/"), "");
    EXPECT_EQ(MatchSubject("a/\x83/b"), "b");
    CodePage cp932("CP932");
    EXPECT_EQ(MatchSubject("a/\x83/b"), "\x83/b");
}

// ---- The quick search

const Entries kEntries = {
    "java/lang/AbstractStringBuilder.html|c", //  0
    "java/util/List.html|i",                  //  1
    "java/lang/String.html|c",                //  2
    "java/io/IOException.html|e",             //  3
    "java/util/Map.Entry.html|i",             //  4
    "java/lang/StringBuffer.html|c",          //  5
    "misc/Read Me.html|c",                    //  6
    "wide/\xEF\xBC\xA6oo.html|c",             //  7 Ｆoo in UTF-8
    "wide/\xEF\xBD\x86oo.html|c",             //  8 ｆoo in UTF-8
    "Object.html|c",                          //  9
};

struct QueryCase {
    std::string query;
    Rows rows;
};

TEST(ClassFilterTest, QueriesKeepTheEntriesWhoseSubjectHoldsThem) {
    const std::vector<QueryCase> cases = {
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"string", {0, 2, 5}},
        {"STRING", {0, 2, 5}},
        {"sTrInGb", {0, 5}},
        {"html", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {".html", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"|", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"l|", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"|i", {1, 4}},
        {"|e", {3}},
        {"|c", {0, 2, 5, 6, 7, 8, 9}},
        {"/", {}},
        {"lang/string", {}},
        {"java", {}},
        {" ", {6}},
        {"  ", {}},
        {"map.e", {4}},
        {"ception.html|e", {3}},
        {"\xEF\xBC\xA6", {7}},
        {"\xEF\xBD\x86", {8}},
        {"Object.html|c", {9}},
        {"Object.html|cc", {}},
        {"z", {}},
    };
    ClassFilter filter;
    filter.Reset(kEntries);
    Rows rows = {42};
    for (const QueryCase& c : cases) {
        filter.Filter(c.query, rows);
        EXPECT_EQ(rows, c.rows) << "query '" << c.query << "'";
    }
}

TEST(ClassFilterTest, ResetReplacesTheEntries) {
    ClassFilter filter;
    Rows rows = {1};
    filter.Filter("", rows);
    EXPECT_TRUE(rows.empty());
    filter.Reset(kEntries);
    filter.Reset({"a/B.html|c", "", "C.html|i"});
    filter.Filter("", rows);
    EXPECT_EQ(rows, (Rows{0, 1, 2}));
    filter.Filter("html", rows);
    EXPECT_EQ(rows, (Rows{0, 2})) << "an empty subject contains nothing";
}

TEST(ClassFilterTest, DoubleByteSubjectsInCp932) {
    CodePage cp932("CP932");
    const Entries entries = {
        "jp/\x83\x7Chtml.html|c", // 0 ポhtml: its only "|h" starts on a trail byte
        "jp/\x83\x41.html|c",     // 1 ア
        "jp/\x83\x61.html|c",     // 2 ヂ, which is ア with its trail byte lowered
        "jp/\x82\x65.html|c",     // 3 Ｆ
        "jp/\x82\x86.html|c",     // 4 ｆ
        "a/\x83/b.html|i",        // 5 its "/" is a trail byte, so the subject starts after "a/"
    };
    const std::vector<QueryCase> cases = {
        {"|h", {}},
        {"|", {0, 1, 2, 3, 4, 5}},
        {"\x83\x7C", {0}},
        {"\x83\x41", {1, 2}},
        {"\x83\x61", {1, 2}},
        {"\x82\x65", {3}},
        {"\x82\x86", {4}},
        {"\x83/b", {5}},
        {"/", {}}, // the only "/" left in a subject is a trail byte
    };
    ClassFilter filter;
    filter.Reset(entries);
    Rows rows;
    for (const QueryCase& c : cases) {
        filter.Filter(c.query, rows);
        EXPECT_EQ(rows, c.rows) << "query '" << c.query << "'";
    }
    platform::SetCodePage("UTF-8");
    filter.Reset(entries);
    filter.Filter("|h", rows);
    EXPECT_EQ(rows, (Rows{0})) << "without lead bytes every byte is a character";
}

// The one-pass filter must give what testing each entry on its own gives.
TEST(ClassFilterTest, EqualsTestingEachEntryOnRandomInput) {
    const std::vector<std::string> pieces = {"a",    "B",    "b",    "/",    "|",   ".",
                                             "\x83", "\x7C", "\x41", "\x61", "\xE0"};
    std::mt19937 rng(99);
    auto randomText = [&](int most) {
        std::string text;
        const int count = static_cast<int>(rng() % (most + 1));
        for (int i = 0; i < count; ++i)
            text += pieces[rng() % pieces.size()];
        return text;
    };
    for (const char* codePage : {"UTF-8", "CP932"}) {
        CodePage cp(codePage);
        for (int round = 0; round < 300; ++round) {
            // Long enough texts for the search to run over whole blocks of subjects.
            Entries entries(rng() % 40);
            for (std::string& entry : entries)
                entry = randomText(round % 2 ? 8 : 30);
            ClassFilter filter;
            filter.Reset(entries);
            for (int q = 0; q < 20; ++q) {
                const std::string query = randomText(5);
                if (query.empty())
                    continue;
                Rows expected;
                for (std::uint32_t i = 0; i < entries.size(); ++i) {
                    if (ContainsAtCharacter(LowerAscii(MatchSubject(entries[i])), LowerAscii(query)))
                        expected.push_back(i);
                }
                Rows rows;
                filter.Filter(query, rows);
                ASSERT_EQ(rows, expected) << codePage << " query " << query;
            }
        }
    }
}

// ---- Opening a class by name

TEST(FindClassByNameTest, FirstEntryWhosePageNameHoldsTheName) {
    const Entries attributedFirst = {"java/text/AttributedString.html|c", "java/lang/String.html|c"};
    const Entries stringFirst = {"java/lang/String.html|c", "java/text/AttributedString.html|c",
                                 "java/util/AbstractList.html|c", "java/util/List.html|i",
                                 "java/util/Map.Entry.html|i"};
    EXPECT_EQ(FindClassByName(attributedFirst, "string"), 0);
    EXPECT_EQ(FindClassByName(attributedFirst, "String"), 0);
    EXPECT_EQ(FindClassByName(stringFirst, "STRING"), 0);
    EXPECT_EQ(FindClassByName(stringFirst, "attributedstring"), 1);
    EXPECT_EQ(FindClassByName(stringFirst, "List"), 2);
    EXPECT_EQ(FindClassByName(stringFirst, "map.entry"), 4);
    EXPECT_EQ(FindClassByName(stringFirst, "Strin"), -1);
    EXPECT_EQ(FindClassByName(stringFirst, "lang/String"), -1);
    EXPECT_EQ(FindClassByName(stringFirst, "Hash"), -1);
    EXPECT_EQ(FindClassByName({}, "String"), -1);
}

TEST(FindClassByNameTest, DoubleByteLettersKeepTheirCase) {
    const Entries entries = {"jp/\x83\x41.html|c"}; // ア
    EXPECT_EQ(FindClassByName(entries, "\x83\x61"), 0) << "without lead bytes 0x61 is raised to 0x41";
    CodePage cp932("CP932");
    EXPECT_EQ(FindClassByName(entries, "\x83\x61"), -1) << "ヂ is not ア";
    EXPECT_EQ(FindClassByName(entries, "\x83\x41"), 0);
}

// ---- What the list shows

struct ShownCase {
    std::string entry;
    std::string shown;
    int kind;
    bool cp932 = false;
};

TEST(ShownNameTest, PageNameWithoutFolderAndExtensionAndKindIcon) {
    const std::vector<ShownCase> cases = {
        {"java/util/Map.Entry.html|i", "Map.Entry", 1},
        {"String.html|c", "String", 0},
        {"java/io/IOException.html|e", "IOException", 2},
        {"|c", "", 0},
        {"dir/NoExtension|c", "", 0},
        {"a/b.c/Name|x", "", 0},
        {"noseparator", "", 0},
        {"x.html|", "x", 0},
        {"x.html|e|i", "x", 2},
        {"x.html|ie", "x", 1},
        {"p/.html|c", "", 0},
        {"jp/\x83\x7C.html|i", "", 0},               // 0x7C cuts: href jp/\x83
        {"jp/\x83\x7C.html|i", "\x83\x7C", 1, true}, // ポ is one character
    };
    for (const ShownCase& c : cases) {
        CodePage cp(c.cp932 ? "CP932" : "UTF-8");
        EXPECT_EQ(ShownName(c.entry), c.shown) << c.entry;
        EXPECT_EQ(KindIndex(c.entry), c.kind) << c.entry;
    }
}

// Without lead bytes the shown name is found by the C library's searches; a lead byte set that
// holds none of the entries' bytes walks them character by character: both give the same bytes at
// the same place, for every arrangement of the bytes that count.
TEST(ShownNameTest, PlainBytesSearchedGiveWhatTheCharacterWalkGives) {
    platform::LeadByteSet none;
    platform::LeadByteSet unused;
    unused.set(0xFF);
    std::mt19937 random(17);
    const char alphabet[] = {'a', 'B', '/', '.', '|', 'x'};
    for (int i = 0; i < 5000; ++i) {
        std::string entry(random() % 14, ' ');
        for (char& c : entry)
            c = alphabet[random() % sizeof alphabet];
        const std::string_view fast = ShownNameView(entry, none);
        const std::string_view walked = ShownNameView(entry, unused);
        ASSERT_EQ(fast, walked) << entry;
        if (!walked.empty()) {
            ASSERT_EQ(fast.data(), walked.data()) << entry;
        }
    }
}

} // namespace

namespace {

// ---- Camel humps

struct HumpCase {
    std::string text;
    std::string name;
    bool matches;
};

TEST(CamelHumpsTest, CapitalsAndWordStartsSpellTheText) {
    const std::vector<HumpCase> cases = {
        {"CHM", "ConcurrentHashMap", true},
        {"HMap", "HashMap", true},
        {"HMap", "ConcurrentHashMap", true}, // the first hump may begin at any word
        {"LinkedHM", "LinkedHashMap", true},
        {"NPE", "NullPointerException", true},
        {"cIA", "computeIfAbsent", true},
        {"CIA", "computeIfAbsent", true},
        {"NE", "NullPointerException", true}, // words may be skipped
        {"AIOOBE", "ArrayIndexOutOfBoundsException", true},
        {"IOE", "IOException", true}, // a capital hump goes on over a run of capitals
        {"URLC", "URLConnection", true},
        {"HD", "HTMLDocument", true},
        {"BC", "BxBC", true}, // the first B fits, but only the second leaves room for the C
        {"cIA", "ACCEPT_ALL_FILE_FILTER_USED_CHANGED_PROPERTY", false}, // constants: words at "_"
        {"CASE_I", "CASE_INSENSITIVE_ORDER", true},
        {"cA", "Case", false}, // a hump goes on only onto a capital, not a small letter
        {"ME", "Map.Entry", true},
        {"Map.E", "Map.Entry", true},
        {"CIO", "CASE_INSENSITIVE_ORDER", true},
        {"B64", "Base64", true},
        {"AbC", "AbxAbC", true}, // the hump that fits first is taken, and the rest still fits
        {"CHM", "NoSuchMethodError", false},
        {"chm", "ConcurrentHashMap", false}, // lower case is one hump: only as a substring
        {"MH", "HashMap", false},            // the humps keep their order
        {"HMapp", "HashMap", false},
        {"Hm", "HashMap", false},
        {"ash", "HashMap", false}, // a hump begins at a word start
        {"", "HashMap", false},
        {"H", "", false},
    };
    for (const HumpCase& c : cases)
        EXPECT_EQ(MatchesHumps(c.text, c.name, platform::LeadBytes()), c.matches)
            << c.text << " / " << c.name;
    EXPECT_EQ(HumpInitials("cIA", platform::LeadBytes()), "cia");
    EXPECT_EQ(WordInitials("ConcurrentHashMap.KeySetView", platform::LeadBytes()), "chmksv");
    EXPECT_EQ(HumpCount("HashMap", platform::LeadBytes()), 2u);
    EXPECT_EQ(HumpCount("hashmap", platform::LeadBytes()), 1u);
}

TEST(CamelHumpsTest, TrailBytesNeverBeginAWord) {
    const std::string name = "\x83\x41Map"; // アMap: the trail byte of ア is an "A"
    EXPECT_TRUE(MatchesHumps("AM", name, platform::LeadBytes())) << "without lead bytes 0x41 is an A";
    CodePage cp932("CP932");
    EXPECT_FALSE(MatchesHumps("AM", name, platform::LeadBytes()));
    EXPECT_TRUE(MatchesHumps("M", name, platform::LeadBytes()));
    EXPECT_FALSE(MatchesHumps("\x83\x41M", name, platform::LeadBytes()))
        << "a text with lead bytes has no humps";
}

TEST(CamelHumpsTest, ShortAndLongNamesAreMatchedAlike) {
    // Names under 64 bytes are matched another way than longer ones. Padded with "(", which no
    // hump of these texts holds and which begins no word, a name matches as it did.
    auto check = [](const std::vector<std::string>& pieces, unsigned seed) {
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        int matched = 0;
        int tried = 0;
        for (int i = 0; i < 20000; ++i) {
            std::string name;
            for (std::size_t n = 1 + pick(12); n > 0 && name.size() < 63; --n)
                name += pieces[pick(pieces.size())];
            name.resize(std::min<std::size_t>(name.size(), 63));
            // Texts from the name's own bytes, so that many match: a few runs of them.
            std::string text;
            for (std::size_t n = 1 + pick(3); n > 0; --n) {
                const std::size_t from = pick(name.size());
                text += name.substr(from, 1 + pick(4));
            }
            if (text.find('(') != std::string::npos)
                continue;
            const bool matches = MatchesHumps(text, name, platform::LeadBytes());
            EXPECT_EQ(MatchesHumps(text, name + std::string(70, '('), platform::LeadBytes()), matches)
                << text << " / " << name;
            matched += matches;
            ++tried;
        }
        EXPECT_GT(matched, tried / 50);
        EXPECT_LT(matched, tried);
    };
    check({"A", "B", "a", "b", "Ab", "IO", "x", "1", "23", "_", ".", "Map", "get", "URL", "$"}, 21);
    CodePage cp932("CP932");
    check({"A", "a", "\x83\x41", "\x95\x5C", "Map", "B", "x"}, 22);
}

// ---- The list with camel humps

const Entries kJdkLike = {
    "java/lang/NoSuchMethodError.html|c",                       //  0
    "java/util/HashMap.html|c",                                 //  1
    "java/util/concurrent/ConcurrentHashMap.html|c",            //  2
    "java/util/LinkedHashMap.html|c",                           //  3
    "java/lang/NullPointerException.html|e",                    //  4
    "java/util/Map.Entry.html|i",                               //  5
    "java/util/Map.html|i",                                     //  6
    "java/util/concurrent/ConcurrentHashMap.KeySetView.html|c", //  7
    "java/io/IOException.html|e",                               //  8
};

TEST(ClassFilterTest, CamelHumpsFollowTheSubstringMatches) {
    const std::vector<QueryCase> cases = {
        {"CHM", {0, 2, 7}}, // NoSuchMethodError holds "chm": it stays first
        {"HMap", {1, 2, 3, 7}},
        {"LinkedHM", {3}},
        {"NPE", {4}},
        {"ME", {0, 5}},
        {"Map.E", {5}},
        {"CHM|c", {2, 7}},
        {"CHM|e", {}},
        {"NPE|e", {4}},
        {"NPE|i", {}},
        {"IOE|", {8}},
        {"hashmap", {1, 2, 3, 7}},
        {"|i", {5, 6}},
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"Zzz", {}},
    };
    ClassFilter filter;
    filter.Reset(kJdkLike);
    Rows rows = {42};
    for (const QueryCase& c : cases) {
        filter.FilterWithHumps(c.query, rows);
        EXPECT_EQ(rows, c.rows) << "query '" << c.query << "'";
    }
    // Subjects added one by one have no shown name: the substring rule alone.
    filter.Clear();
    filter.AddSubject({"ConcurrentHashMap.html|c"});
    filter.FilterWithHumps("CHM", rows);
    EXPECT_TRUE(rows.empty());
}

// The text after an entry's first "|" of its own.
std::string KindText(std::string entry) {
    CutToken(entry, '|', TSysCharSet());
    return entry;
}

// For any text the list without humps is a prefix of the list with them; what follows are other
// entries, in entry order, that the text spells in humps (and whose kind text begins with the text
// after its last "|").
TEST(ClassFilterTest, SubstringMatchesArePrefixOfTheListWithHumps) {
    const std::vector<std::string> pieces = {"A", "B", "C", "a",    "b",    "c",    "Ab", "Ca", "/",    "|",
                                             ".", "_", "1", "\x83", "\x41", "\x61", "|c", "|i", ".html"};
    std::mt19937 rng(23);
    auto randomText = [&](int most) {
        std::string text;
        const int count = static_cast<int>(rng() % (most + 1));
        for (int i = 0; i < count; ++i)
            text += pieces[rng() % pieces.size()];
        return text;
    };
    std::size_t humpRows = 0;
    for (const char* codePage : {"UTF-8", "CP932"}) {
        CodePage cp(codePage);
        for (int round = 0; round < 300; ++round) {
            Entries entries(rng() % 30);
            for (std::string& entry : entries)
                entry = randomText(8) + ".html|" + (rng() % 2 ? "c" : "i");
            ClassFilter filter;
            filter.Reset(entries);
            for (int q = 0; q < 20; ++q) {
                const std::string query = randomText(4);
                Rows plain;
                Rows rows;
                filter.Filter(query, plain);
                filter.FilterWithHumps(query, rows);
                ASSERT_GE(rows.size(), plain.size()) << query;
                ASSERT_TRUE(std::equal(plain.begin(), plain.end(), rows.begin())) << codePage << " " << query;
                // Then every other entry that the text before its last "|" spells, in entry order.
                const std::size_t bar = query.rfind('|');
                const std::string kind = bar == std::string::npos ? "" : LowerAscii(query.substr(bar + 1));
                Rows expected = plain;
                for (std::uint32_t i = 0; i < entries.size(); ++i) {
                    const std::string& entry = entries[i];
                    if (std::find(plain.begin(), plain.end(), i) == plain.end() &&
                        MatchesHumps(query.substr(0, bar), ShownName(entry), platform::LeadBytes()) &&
                        LowerAscii(KindText(entry)).rfind(kind, 0) == 0)
                        expected.push_back(i);
                }
                ASSERT_EQ(rows, expected) << codePage << " " << query;
                humpRows += rows.size() - plain.size();
            }
        }
    }
    EXPECT_GT(humpRows, 100u) << "the random texts must find entries by humps now and then";
}

} // namespace
