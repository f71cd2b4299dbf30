// A keystroke that extends the text looks only among the last rows: typed texts, keystroke by
// keystroke with a few deletions, must give exactly what a search of everything gives.
#include "app/index/reader/OpenReference.h"
#include "app/index/search/CamelHumps.h"
#include "app/index/search/ClassFilter.h"
#include "app/index/search/MemberFilter.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::uint32_t>;

const std::string kFixtures = LANTERRA_FIXTURES;

class CodePage {
public:
    explicit CodePage(const char* name) { platform::SetCodePage(name); }
    ~CodePage() { platform::SetCodePage("UTF-8"); }
};

// Texts a person might type: pieces of the names, their humps, marks and kinds, in any case,
// with stray bytes between.
class Typist {
public:
    Typist(std::vector<std::string> words, std::vector<std::string> extras, unsigned seed)
        : words_(std::move(words)), extras_(std::move(extras)), random_(seed) {}

    std::string Text() {
        std::string text;
        const int pieces = Pick(1, 4);
        for (int i = 0; i < pieces; ++i) {
            const int what = Pick(0, 9);
            if (what < 4) { // a piece of a word
                const std::string& word = Word();
                const std::size_t from = static_cast<std::size_t>(Pick(0, static_cast<int>(word.size()) / 2));
                text += word.substr(from, static_cast<std::size_t>(Pick(1, 8)));
            } else if (what < 6) { // a word's humps: its capitals and a small letter or two
                const std::string& word = Word();
                for (std::size_t k = 0; k < word.size(); ++k) {
                    const unsigned char c = static_cast<unsigned char>(word[k]);
                    if (k == 0 || (c >= 'A' && c <= 'Z'))
                        text += word.substr(k, static_cast<std::size_t>(Pick(1, 2)));
                }
            } else {
                text += extras_[static_cast<std::size_t>(Pick(0, static_cast<int>(extras_.size()) - 1))];
            }
        }
        for (char& c : text) { // another case now and then
            if (Pick(0, 5) == 0 && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (Pick(0, 5) == 0 && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return text;
    }

    // The texts the box holds while the text is typed: each keystroke, and now and then a
    // Backspace or two before typing on.
    std::vector<std::string> Keystrokes(const std::string& text) {
        std::vector<std::string> shown;
        std::string box;
        for (const char c : text) {
            box += c;
            shown.push_back(box);
            if (Pick(0, 6) == 0) {
                box.resize(box.size() -
                           std::min<std::size_t>(box.size(), static_cast<std::size_t>(Pick(1, 2))));
                shown.push_back(box);
                box += c; // and on again
                shown.push_back(box);
            }
        }
        return shown;
    }

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    const std::string& Word() {
        return words_[static_cast<std::size_t>(Pick(0, static_cast<int>(words_.size()) - 1))];
    }

    std::vector<std::string> words_;
    std::vector<std::string> extras_;
    std::mt19937 random_;
};

std::vector<std::string> ClassEntriesOf(const std::vector<std::string>& references) {
    std::vector<std::string> entries;
    for (const std::string& name : references) {
        const auto reference = javadoc::OpenReference(kFixtures + "/" + name + "/");
        const auto list = reference->ClassEntries(true, {});
        entries.insert(entries.end(), list->begin(), list->end());
    }
    return entries;
}

std::vector<std::string> ShownNames(const std::vector<std::string>& entries) {
    std::vector<std::string> names;
    for (const std::string& entry : entries)
        names.emplace_back(ShownNameView(entry, platform::LeadBytes()));
    return names;
}

// Types every text the typist makes, keystroke by keystroke, through one memo, and compares each
// answer with a search of everything.
template <typename Filter, typename Search>
void ExpectNarrowingChangesNothing(const Filter& filter, Typist& typist, int texts, Search search) {
    FilterMemo memo;
    for (int t = 0; t < texts; ++t) {
        const std::string text = typist.Text();
        for (const std::string& box : typist.Keystrokes(text)) {
            Rows scratch;
            Rows narrowed;
            search(filter, box, scratch, nullptr);
            search(filter, box, narrowed, &memo);
            ASSERT_EQ(narrowed, scratch) << "typing \"" << text << "\", at \"" << box << "\"";
        }
    }
}

void SearchClasses(const ClassFilter& filter, const std::string& text, Rows& out, FilterMemo* memo) {
    if (memo)
        filter.FilterWithHumps(text, out, *memo);
    else
        filter.FilterWithHumps(text, out);
}

void SearchMembers(const MemberFilter& filter, const std::string& text, Rows& out, FilterMemo* memo) {
    if (memo)
        filter.Filter(text, out, *memo);
    else
        filter.Filter(text, out);
}

TEST(Narrowing, ClassTextsTypedOnGiveTheRowsOfASearchOfEverything) {
    const std::vector<std::string> entries =
        ClassEntriesOf({"javadoc-17-dalesbred-1.3.5", "javadoc-21-csveed-0.8.3-modules",
                        "javadoc-10-joml-1.9.12", "javadoc-1.6-junit-4.13.2"});
    ASSERT_GT(entries.size(), 200u);
    ClassFilter filter;
    filter.Reset(entries);
    Typist typist(ShownNames(entries), {"|", "|c", "|i", ".", "/", "$", "ex", "Impl", "X", "|e", "2"}, 11);
    ExpectNarrowingChangesNothing(filter, typist, 400, SearchClasses);
}

TEST(Narrowing, DoubleByteClassNamesUnderCp932) {
    CodePage cp932("CP932");
    // ア (83 41), ヂ (83 61), 表 (95 5C: a trail byte that is "\"), and ASCII beside them.
    const std::vector<std::string> entries = {"p/\x83\x41Map.html|\x83\x41Map|c",
                                              "p/Map\x83\x61.html|Map\x83\x61|i",
                                              "p/\x95\x5C\x83\x41.html|\x95\x5C\x83\x41|c",
                                              "p/A\x83\x41\x83\x61.html|A\x83\x41\x83\x61|e",
                                              "q/HashMap.html|HashMap|c",
                                              "q/a\x83\x61.html|a\x83\x61|c",
                                              "q/\x83\x61\x83\x41.html|\x83\x61\x83\x41|c"};
    ClassFilter filter;
    filter.Reset(entries);
    Typist typist({"\x83\x41Map", "Map\x83\x61", "\x95\x5C\x83\x41", "HashMap", "a\x83\x61"},
                  {"\x83", "\x41", "\x61", "a", "\\", "|c", "HM", "\x83\x41"}, 12);
    ExpectNarrowingChangesNothing(filter, typist, 400, SearchClasses);
}

TEST(Narrowing, MemberTextsTypedOnGiveTheRowsOfASearchOfEverything) {
    std::vector<javadoc::MemberEntry> members;
    for (const std::string name :
         {"javadoc-17-dalesbred-1.3.5", "javadoc-21-csveed-0.8.3-modules", "javadoc-10-joml-1.9.12"}) {
        const std::vector<javadoc::MemberEntry> more =
            javadoc::OpenReference(kFixtures + "/" + name + "/")->MemberEntries();
        members.insert(members.end(), more.begin(), more.end());
    }
    ASSERT_GT(members.size(), 1000u);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < members.size(); i += 7) {
        const std::string shown = MemberShownName(members[i]); // "Type#label(...)"
        const std::size_t hash = shown.find('#');
        words.push_back(shown.substr(0, hash));
        words.push_back(shown.substr(hash + 1, shown.find('(') - hash - 1));
    }
    Typist typist(
        words, {"#", "#", "::", ".", "|", "|m", "|f", "|k", "(", "int", ".html", "java.util.", "org."}, 13);
    MemberFilter all;
    all.Reset(members, true, {});
    ExpectNarrowingChangesNothing(all, typist, 600, SearchMembers);
    // One package's members: the rows are positions among all members as well.
    MemberFilter package;
    package.Reset(members, false, "org/dalesbred/");
    ExpectNarrowingChangesNothing(package, typist, 200, SearchMembers);
}

// A plain reading of the order a member part alone ("#part") gives: each member's category from
// its label (named so as typed, named so, the label begins with it, its name in camel humps, its
// name holds it, its subject holds "#part"), each overload group at its best member's, then the
// groups in the order they first appear, then position.
class PlainMemberPartOrder {
public:
    explicit PlainMemberPartOrder(const std::vector<javadoc::MemberEntry>& members) : members_(members) {
        std::map<std::string, std::size_t> groupOf;
        for (const javadoc::MemberEntry& member : members) {
            const std::string name = member.label.substr(0, member.label.find('('));
            group_.push_back(groupOf.try_emplace(member.href + "#" + name, groupOf.size()).first->second);
            names_.push_back(name);
            labels_.push_back(LowerAscii(member.label));
            subjects_.push_back(LowerAscii(MemberSubject(member)));
        }
        best_.resize(groupOf.size());
    }

    Rows operator()(const std::string& part) {
        const std::string lowered = LowerAscii(part);
        const bool humps = HumpCount(part, platform::LeadBytes()) > 0;
        std::vector<int> category(members_.size(), -1);
        std::fill(best_.begin(), best_.end(), 99);
        Rows rows;
        for (std::uint32_t i = 0; i < members_.size(); ++i) {
            const std::string& label = labels_[i];
            const std::string& name = names_[i];
            if (label.compare(0, lowered.size(), lowered) == 0) {
                if (label.size() != lowered.size() && name.size() != lowered.size())
                    category[i] = 2;
                else
                    category[i] = members_[i].label == part || name == part ? 0 : 1;
            } else if (humps && MatchesHumps(part, name, platform::LeadBytes())) {
                category[i] = 3;
            } else if (label.find(lowered) < name.size()) {
                category[i] = 4;
            } else if (subjects_[i].find("#" + lowered) != std::string::npos) {
                category[i] = 5;
            }
            if (category[i] >= 0) {
                rows.push_back(i);
                best_[group_[i]] = std::min(best_[group_[i]], category[i]);
            }
        }
        std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::make_pair(best_[group_[a]], group_[a]) < std::make_pair(best_[group_[b]], group_[b]);
        });
        return rows;
    }

private:
    const std::vector<javadoc::MemberEntry>& members_;
    std::vector<std::size_t> group_;
    std::vector<std::string> names_;
    std::vector<std::string> labels_;
    std::vector<std::string> subjects_;
    std::vector<int> best_;
};

TEST(Narrowing, MemberPartsRankAsAPlainReadingOfTheLabels) {
    // The filter tells most labels apart by a few bytes kept per member (their first bytes, bits of
    // their pairs of bytes and word starts) and ranks from the group order: typed keystroke by
    // keystroke, from scratch and among the last rows, it must rank as the plain reading does.
    std::vector<javadoc::MemberEntry> members =
        javadoc::OpenReference(kFixtures + "/javadoc-10-joml-1.9.12/")->MemberEntries();
    const std::vector<javadoc::MemberEntry> more =
        javadoc::OpenReference(kFixtures + "/javadoc-17-dalesbred-1.3.5/")->MemberEntries();
    members.insert(members.end(), more.begin(), more.end());
    ASSERT_GT(members.size(), 1000u);
    // Labels of a few bytes, names that are the text, long names, digits and marks.
    const std::string longName = "getAVeryLongNameOfManyWordsThatGoesOnPastSixtyFourBytesOfItsOwnX";
    for (const std::string& label : std::vector<std::string>{"a", "ab()", "get", "GET", "get(int)", "gEt", "ge", "getC()", "getc", "g1()", "get_c", "x$y",
          "getClass()", "aGetC", "budgetCheck()", longName + "()", longName + "Count"}) {
        members.push_back({"p/Edge.html", label, label, label.find('(') == std::string::npos ? 'f' : 'm'});
        members.push_back({"q/Other.html", label, label, 'm'});
    }
    std::vector<std::string> words;
    for (std::size_t i = 0; i < members.size(); i += 5)
        words.push_back(members[i].label.substr(0, members[i].label.find('(')));
    Typist typist(words, {"C", "I", "get", "Count", "(", "1", "_", "X", "e", "Of"}, 14);
    MemberFilter filter;
    filter.Reset(members, true, {});
    PlainMemberPartOrder plain(members);
    FilterMemo memo;
    std::size_t many = 0;
    for (int t = 0; t < 300; ++t) {
        const std::string text = "#" + typist.Text();
        for (const std::string& box : typist.Keystrokes(text)) {
            if (box.size() < 2 || box[0] != '#' || box.find_first_of("#|", 1) != std::string::npos)
                continue;
            const Rows expected = plain(box.substr(1));
            many += expected.size() > members.size() / 16;
            Rows rows;
            filter.Filter(box, rows);
            ASSERT_EQ(rows, expected) << "from scratch: \"" << box << "\"";
            filter.Filter(box, rows, memo);
            ASSERT_EQ(rows, expected) << "typing \"" << text << "\", at \"" << box << "\"";
        }
    }
    EXPECT_GT(many, 10u) << "texts that keep many rows are ranked another way";
}

TEST(Narrowing, EveryMemberComesWithItsOverloadsInTheOrderTheirMethodsFirstAppear) {
    // "#" and "#|kind" keep every member (of that kind), all named exactly so: the order is the
    // overload groups' (a type's members of one name), each where its first member stands.
    std::vector<javadoc::MemberEntry> members;
    for (const std::string name :
         {"javadoc-17-dalesbred-1.3.5", "javadoc-10-joml-1.9.12", "javadoc-1.6-junit-4.13.2"}) {
        const std::vector<javadoc::MemberEntry> more =
            javadoc::OpenReference(kFixtures + "/" + name + "/")->MemberEntries();
        members.insert(members.end(), more.begin(), more.end());
    }
    ASSERT_GT(members.size(), 1000u);
    MemberFilter filter;
    filter.Reset(members, true, {});
    for (const std::string kind : {"", "m", "f", "k", "M"}) {
        // A group is a type's members of one name, whatever their kinds (a field and a method may
        // share it); it stands where its first member stands.
        std::vector<std::string> groups; // "href#name", in the order first met
        std::map<std::string, Rows> rowsOf;
        for (std::uint32_t row = 0; row < members.size(); ++row) {
            const javadoc::MemberEntry& member = members[row];
            const std::string group = member.href + "#" + member.label.substr(0, member.label.find('('));
            const auto [rows, made] = rowsOf.try_emplace(group);
            if (made)
                groups.push_back(group);
            if (kind.empty() || std::tolower(static_cast<unsigned char>(member.kind)) ==
                                    std::tolower(static_cast<unsigned char>(kind[0])))
                rows->second.push_back(row);
        }
        Rows expected;
        for (const std::string& group : groups)
            expected.insert(expected.end(), rowsOf[group].begin(), rowsOf[group].end());
        const std::string text = kind.empty() ? "#" : "#|" + kind;
        Rows rows;
        filter.Filter(text, rows);
        EXPECT_EQ(rows, expected) << text;
        FilterMemo memo;
        filter.Filter(text, rows, memo);
        EXPECT_EQ(rows, expected) << text << ", with a memo";
        // Typed on from there: the memo's rows are every member of that kind, in their order.
        Rows narrowed;
        filter.Filter(text + (kind.empty() ? "|" : ""), narrowed, memo);
        EXPECT_EQ(narrowed, expected) << text << " typed on";
    }
}

TEST(Narrowing, AMemoOfOtherEntriesIsNotUsed) {
    // The memo answered over one reference's classes; the same filter then holds another's, and the
    // text typed on must be looked for among all of them, not among the rows of the first.
    ClassFilter filter;
    filter.Reset({"a/Map.html|Map|i", "a/Set.html|Set|i"});
    FilterMemo memo;
    Rows rows;
    filter.FilterWithHumps("Ma", rows, memo);
    ASSERT_EQ(rows, Rows({0}));
    filter.Reset({"b/List.html|List|i", "b/HashMap.html|HashMap|c", "b/TreeMap.html|TreeMap|c"});
    filter.FilterWithHumps("Map", rows, memo);
    EXPECT_EQ(rows, Rows({1, 2}));

    std::vector<javadoc::MemberEntry> first = {{"a/Map.html", "get(java.lang.Object)", "get(Object)", 'm'}};
    std::vector<javadoc::MemberEntry> second = {{"b/List.html", "size()", "size()", 'm'},
                                                {"b/Set.html", "get()", "get()", 'm'}};
    MemberFilter members;
    members.Reset(first, true, {});
    FilterMemo memberMemo;
    members.Filter("#g", rows, memberMemo);
    ASSERT_EQ(rows, Rows({0}));
    members.Reset(second, true, {});
    members.Filter("#ge", rows, memberMemo);
    EXPECT_EQ(rows, Rows({1}));
}

} // namespace

namespace {

TEST(MemberFilterTables, ManyMembersGiveWhatEachPackageGivesAlone) {
    // Over this many members the tables are made on two threads; a package's few on one. A
    // member's place in a list over all members depends only on its own type's members, so the
    // rows of one package, in their order there, are what that package's filter gives.
    const std::vector<javadoc::MemberEntry> one =
        javadoc::OpenReference(kFixtures + "/javadoc-17-dalesbred-1.3.5/")->MemberEntries();
    ASSERT_FALSE(one.empty());
    std::vector<javadoc::MemberEntry> many;
    for (int copy = 0; many.size() < 150000; ++copy) {
        for (javadoc::MemberEntry member : one) {
            member.href = "c" + std::to_string(copy) + "/" + member.href;
            many.push_back(std::move(member));
        }
    }
    MemberFilter all;
    all.Reset(many, true, {});
    const std::string folder = "c7/org/dalesbred";
    MemberFilter package;
    package.Reset(many, false, folder);
    for (const std::string query : {"#", "#get", "#fU", "Database#find", "#|k", "Database#q", "#sql"}) {
        Rows everywhere;
        all.Filter(query, everywhere);
        Rows inPackage;
        for (const std::uint32_t row : everywhere) {
            const std::string& href = many[row].href;
            if (href.compare(0, folder.size() + 1, folder + "/") == 0 &&
                href.find('/', folder.size() + 1) == std::string::npos)
                inPackage.push_back(row);
        }
        Rows alone;
        package.Filter(query, alone);
        EXPECT_FALSE(alone.empty()) << query;
        EXPECT_EQ(inPackage, alone) << query;
    }
}

} // namespace
