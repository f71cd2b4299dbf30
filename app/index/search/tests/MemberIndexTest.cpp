/*
 * Checks how the members of a Javadoc reference are collected and how a typed query finds them. A
 * reference opened from a manual folder turns its index pages or search index into entries of
 * page, anchor, label and kind; these go into a MemberFilter through Reset, and Filter then
 * answers queries with row numbers. Expected results come from real fixture trees, from small
 * indexes written inline, and from a plain substring search kept beside the filter as a yardstick.
 * Anchors are judged against the type pages themselves, with index and page spellings first
 * brought to one form. Tests that change a reference work on a temporary copy and open it after
 * the change.
 */
#include "app/index/reader/IndexFiles.h"
#include "app/index/search/MemberFilter.h"
#include "app/index/reader/OpenReference.h"
#include "platform/Files.h"
#include "testsupport/JavadocVariants.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using javadoc::MemberEntry;

// Holds no trailing slash; each use adds its own "/" before the fixture's name.
const std::string kFixtures = LANTERRA_FIXTURES;

// Turns %XX escapes into single bytes, so "%3Cinit%3E()" becomes "<init>()". A "%" with fewer than
// two characters after it is copied as it stands. Two characters that do not start with a hex
// number make std::stoi throw, which fails the test that called this.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own step then moves past the "%".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every anchor a page defines (name="…", NAME="…", id="…"), with &lt; &gt; &amp; resolved: the names
// a browser scrolls to.
std::set<std::string> PageAnchors(const std::string& page) {
    std::set<std::string> anchors;
    // The leading space ties the match to a whole attribute name: without it, name=" would also be
    // found at the end of a longer attribute such as classname=".
    for (const std::string attribute : {" name=\"", " NAME=\"", " id=\""}) {
        // The position jumps from each match to the closing quote of its value, so text inside a
        // value is not searched for further attributes. A value without a closing quote ends the
        // search for this spelling, and the next spelling starts again at the top of the page.
        for (std::size_t at = 0; (at = page.find(attribute, at)) != std::string::npos;) {
            at += attribute.size();
            const std::size_t end = page.find('"', at);
            if (end == std::string::npos)
                break;
            std::string value = page.substr(at, end - at);
            // "&amp;" has to come last: "&amp;lt;" then ends as the text "&lt;". Resolved first,
            // it would give "&lt;", which the later steps would wrongly turn into "<".
            for (const auto& [entity, byte] :
                 {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
                for (std::size_t p; (p = value.find(entity)) != std::string::npos;)
                    value.replace(p, entity.size(), byte);
            anchors.insert(value);
            at = end;
        }
    }
    return anchors;
}

// The labels a filter keeps for a query, in order.
std::vector<std::string> Labels(const std::vector<MemberEntry>& members, const MemberFilter& filter,
                                const std::string& query) {
    std::vector<std::uint32_t> rows;
    // The rows are positions in the list the filter was last Reset with, so the caller must pass
    // that same list here, in the same order; another list would give wrong names or an index out
    // of range.
    filter.Filter(query, rows);
    std::vector<std::string> labels;
    for (std::uint32_t row : rows)
        labels.push_back(MemberShownName(members[row]) + "|" + members[row].kind);
    return labels;
}

// ---- One named member of every generation ----

struct NamedMember {
    // Folder below kFixtures. It also becomes the name of the test, so it has to be unique among
    // the parameters.
    const char* fixture;
    const char* page;  // the type's page below the Javadoc root
    const char* label; // as the reference writes it
    // 'm' for a method, 'k' for a constructor, 'f' for a field or an enum constant.
    char kind;
};

class GenerationMembers : public ::testing::TestWithParam<NamedMember> {};

// Follows one member from end to end: its entry in the reference, its row in the quick search, and
// its anchor in the page that would be opened. A failure at an early stage stops the later ones,
// since they build on the entry found first.
TEST_P(GenerationMembers, NamedMemberIsListedWithItsKindAndItsAnchorIsInItsPage) {
    const NamedMember& named = GetParam();
    // Ends in a slash because the result of PagePath is appended to it directly.
    const std::string manual = kFixtures + "/" + named.fixture + "/";
    const auto reference = javadoc::OpenReference(manual);
    const std::vector<MemberEntry> members = reference->MemberEntries();

    // Page and label together pick one entry: the label carries the parameter types, so overloads
    // differ, and the page keeps apart members of the same name in different types.
    const auto found = std::find_if(members.begin(), members.end(), [&](const MemberEntry& member) {
        return member.href == named.page && member.label == named.label;
    });
    // Must be an ASSERT: the lines below read through the iterator, which is not allowed at the
    // end of the list.
    ASSERT_NE(found, members.end()) << named.page << "#" << named.label << " among " << members.size();
    EXPECT_EQ(found->kind, named.kind);

    // The quick search lists it for its type and name.
    const std::string file = std::string(named.page).substr(std::string(named.page).rfind('/') + 1);
    // Cuts the five characters of ".html". The dots of a nested type stay, so
    // "Condition.Step.html" gives "Condition.Step".
    const std::string type = file.substr(0, file.size() - 5);
    MemberFilter filter;
    // With true and an empty folder the filter covers the whole list; false with a package folder
    // narrows it to that package.
    filter.Reset(members, true, {});
    // The query names the page file while the listed text names the type:
    // "Condition.Step.html#apply(I, Description)|m" has to bring up "Condition.Step#apply(I,
    // Description)|m".
    const std::string query = file + "#" + named.label + "|" + named.kind;
    const std::vector<std::string> listed = Labels(members, filter, query);
    EXPECT_NE(std::find(listed.begin(), listed.end(), type + "#" + named.label + "|" + named.kind),
              listed.end())
        << query;

    // Its page opens at a place the page defines.
    const std::string page = manual + reference->PagePath(true, {}, found->href);
    ASSERT_TRUE(platform::FileExists(page)) << page;
    // Index and page may spell one anchor differently. "%3Cinit%3E()" from a search index and
    // id="&lt;init&gt;()" in the page both come down to "<init>()" and so can be compared.
    EXPECT_TRUE(PageAnchors(platform::ReadFileBytes(page)).count(PercentDecoded(found->anchor)))
        << page << "#" << found->anchor;
}

// One member for each fixture, with methods, constructors and fields mixed, and with nested types
// and a module folder among the pages. A new fixture needs a row here, and its page must be among
// the files kept in the fixture.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, GenerationMembers,
    ::testing::Values(
        NamedMember{"jgoodies-looks-2003", "com/jgoodies/plaf/plastic/PlasticTheme.html", "BLACK", 'f'},
        NamedMember{"javadoc-1.5-junit-4.11", "org/hamcrest/Condition.Step.html", "apply(I, Description)",
                    'm'},
        NamedMember{"javadoc-1.6-junit-4.13.2", "org/junit/validator/AnnotationsValidator.html",
                    "AnnotationsValidator()", 'k'},
        NamedMember{"javadoc-1.7-stringtemplate-4.2", "org/stringtemplate/v4/debug/AddAttributeEvent.html",
                    "AddAttributeEvent(String, Object)", 'k'},
        NamedMember{"jcifs-1.3.19", "jcifs/smb/NtlmPasswordAuthentication.html", "ANONYMOUS", 'f'},
        NamedMember{"javadoc-1.8-dalesbred-1.3.4",
                    "org/dalesbred/internal/instantiation/NamedTypeList.Builder.html", "add(String, Type)",
                    'm'},
        NamedMember{"javadoc-9-asyncutil-0.0.2", "com/ibm/asyncutil/locks/FairAsyncLock.html",
                    "acquireLock()", 'm'},
        NamedMember{"javadoc-10-joml-1.9.12", "org/joml/sampling/BestCandidateSampling.html",
                    "BestCandidateSampling()", 'k'},
        NamedMember{"javadoc-11-csveed-0.7.1", "org/csveed/token/ParseState.html", "COMMENT_LINE", 'f'},
        NamedMember{"javadoc-17-dalesbred-1.3.5", "org/dalesbred/transaction/AbstractTransactionManager.html",
                    "AbstractTransactionManager()", 'k'},
        NamedMember{"javadoc-21-csveed-0.8.3-modules",
                    "com.github.hazendaz.parent/org/csveed/token/EncounteredSymbol.html", "BOM_SYMBOL", 'f'},
        NamedMember{"mixed-11-over-1.8-stringtemplate-4.3.4", "org/stringtemplate/v4/STErrorListener.html",
                    "compileTimeError(STMessage)", 'm'}),
    [](const ::testing::TestParamInfo<NamedMember>& info) {
        // GoogleTest accepts letters, digits and underscores in a parameter's name and refuses
        // duplicates. "javadoc-1.5-junit-4.11" becomes "javadoc_1_5_junit_4_11", so two fixtures
        // that differ in punctuation alone would clash.
        std::string name = info.param.fixture;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return name;
    });

// Every member of the fixtures whose page was kept opens at an anchor of that page: the anchor
// rules hold for the whole index, not for one member.
TEST(MemberIndex, EveryKeptPageDefinesItsMembersAnchors) {
    for (const char* fixture :
         {"jgoodies-looks-2003", "javadoc-1.5-junit-4.11", "javadoc-1.7-stringtemplate-4.2",
          "javadoc-1.8-dalesbred-1.3.4", "javadoc-9-asyncutil-0.0.2", "javadoc-10-joml-1.9.12",
          "javadoc-11-csveed-0.7.1", "javadoc-17-dalesbred-1.3.5", "javadoc-21-csveed-0.8.3-modules"}) {
        const std::string manual = kFixtures + "/" + fixture + "/";
        const auto reference = javadoc::OpenReference(manual);
        // Keeps the anchors of each page already read, since the members of one type share a page
        // and parsing it again for each of them would be wasted work.
        std::map<std::string, std::set<std::string>> anchors;
        int checked = 0;
        for (const MemberEntry& member : reference->MemberEntries()) {
            const std::string page = manual + reference->PagePath(true, {}, member.href);
            if (!platform::FileExists(page))
                continue; // the fixture keeps some type pages only
            // Looked up by the full path; the page is read and parsed at its first member and
            // taken from the map for the rest.
            auto known = anchors.find(page);
            if (known == anchors.end())
                known = anchors.emplace(page, PageAnchors(platform::ReadFileBytes(page))).first;
            EXPECT_TRUE(known->second.count(PercentDecoded(member.anchor))) << page << "#" << member.anchor;
            ++checked;
        }
        // Members without a kept page are skipped above, so without this floor a fixture whose
        // pages were not found at all would pass with nothing checked.
        EXPECT_GT(checked, 20) << fixture;
    }
}

// ---- Index pages ----

TEST(MemberIndex, SplitIndexPagesAreReadInNumberOrderWithTheirFolderLeftOut) {
    // Writes a tiny reference with its files under api/. Page 1 has upper-case tags, an escaped
    // label and line breaks inside the descriptions; page 2 has lower-case tags and a link wrapped
    // in a span.
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("api/index-files"));
    testsupport::WriteFile(dir.file("api/package-list"), "p\n");
    testsupport::WriteFile(dir.file("api/allclasses-frame.html"), "<A HREF=\"p/A.html\">A</A>\n");
    testsupport::WriteFile(
        dir.file("api/index-files/index-1.html"),
        "<DL>\n<DT><A HREF=\"../p/A.html\"><B>A</B></A> - Class in p\n"
        "<DT><A HREF=\"../p/A.html#A()\"><B>A()</B></A> - \nConstructor for class p.A\n"
        "<DT><A HREF=\"../p/A.html#add(java.util.List)\"><B>add(List&lt;T&gt;)</B></A> - \n"
        "Method in class p.<A HREF=\"../p/A.html\">A</A>\n</DL>\n");
    testsupport::WriteFile(dir.file("api/index-files/index-2.html"),
                           "<dl><dt><span class=\"strong\"><a href=\"../p/A.html#ZERO\">ZERO</a></span> - "
                           "Static variable in class p.<a href=\"../p/A.html\">A</a></dt></dl>");
    testsupport::WriteFile(dir.file("api/index-files/index-4.html"), // after a gap: not part of the index
                           "<dt><a href=\"../p/A.html#x\">x</a> - Method in class p.A</dt>");
    const std::vector<MemberEntry> members = javadoc::OpenReference(dir.file(""))->MemberEntries();
    // The fields are page, anchor, label and kind. The class item of page 1 gives no entry, "../"
    // is gone from the pages, and "&lt;T&gt;" is resolved in the label while the anchor keeps the
    // qualified parameter type. Page 3 does not exist, so x from page 4 is absent.
    const std::vector<MemberEntry> expected{{"p/A.html", "A()", "A()", 'k'},
                                            {"p/A.html", "add(java.util.List)", "add(List<T>)", 'm'},
                                            {"p/A.html", "ZERO", "ZERO", 'f'}};
    EXPECT_EQ(members, expected);
}

TEST(MemberIndex, IndexItemKindsFollowTheirDescription) {
    // Each description goes into a page of one item whose label is the bare "m". With no
    // parentheses to go by, the kind can come from the description alone.
    const struct {
        const char* description;
        char kind; // 0: no member
    } cases[] = {
        {"Method in class p.A", 'm'},
        {"Static method in interface p.A", 'm'},
        {"Element in annotation type p.A", 'm'},
        {"Constructor for exception class p.A", 'k'},
        {"Variable in class p.A", 'f'},
        {"Static variable in class p.A", 'f'},
        {"Enum constant in enum class p.A", 'f'},
        {"Class in p", 0},
        {"Search tag in class p.A", 0},
        {"Method", 'm'}, // cut short: still a method
    };
    for (const auto& c : cases) {
        const std::string page = std::string("<dt><a href=\"p/A.html#m\">m</a> - ") + c.description + "</dt>";
        std::vector<MemberEntry> members;
        javadoc::ReadIndexPageMembers(page, false, members);
        // Zero or one entry, depending on whether a kind is expected. It is an ASSERT so that
        // members[0] is not read from an empty list.
        ASSERT_EQ(members.size(), c.kind ? 1u : 0u) << c.description;
        if (c.kind) {
            EXPECT_EQ(members[0].kind, c.kind) << c.description;
        }
    }
}

// ---- Search index ----

TEST(MemberIndex, SearchIndexAnchorsFollowEachGenerationsRule) {
    // In the Html4 style parentheses, commas and angle brackets turn into "-", "[]" into ":A" and
    // "$" into ":D"; a name that begins with "_" or "$" gets "Z:Z" in front. So "toArray(T[])"
    // gives "toArray-T:A-" and "$init()" gives "Z:Z:Dinit--". In the Html5 style the label stays
    // as it is. Both styles drop the spaces, and a field's name is unchanged in both.
    const struct {
        const char* label;
        const char* html4; // javadoc 9
        const char* html5; // 10 and later
    } cases[] = {
        {"acquire()", "acquire--", "acquire()"},
        {"allOf(Collection<? extends CompletionStage<?>>)", "allOf-Collection-?extendsCompletionStage-?---",
         "allOf(Collection<?extendsCompletionStage<?>>)"},
        {"toArray(T[])", "toArray-T:A-", "toArray(T[])"},
        {"$init()", "Z:Z:Dinit--", "$init()"},
        {"_exec(Writer, int)", "Z:Z_exec-Writer-int-", "_exec(Writer,int)"},
        {"MAX_VALUE", "MAX_VALUE", "MAX_VALUE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(javadoc::AnchorOfLabel(c.label, javadoc::AnchorStyle::Html4), c.html4) << c.label;
        EXPECT_EQ(javadoc::AnchorOfLabel(c.label, javadoc::AnchorStyle::Html5), c.html5) << c.label;
    }
    // The name is compared with the last part of a nested type's name, here "Builder". Parentheses
    // decide first whether the label can be a constructor or method: "Builder" without them is a
    // field even though it matches the type.
    EXPECT_EQ(javadoc::KindOfLabel("Builder()", "NamedTypeList.Builder"), 'k');
    EXPECT_EQ(javadoc::KindOfLabel("build()", "NamedTypeList.Builder"), 'm');
    EXPECT_EQ(javadoc::KindOfLabel("Builder", "NamedTypeList.Builder"), 'f');
}

// A member named like its type is a constructor or a method of that name: its own "u" tells, an index
// that gives every constructor one (javadoc 11 on) makes one without it a method, and where javadoc
// 10 gave none the type's page tells by the anchors it defines.
TEST(MemberIndex, MembersNamedLikeTheirTypeAreToldByTheirAnchors) {
    // Builds the folder from the package alone and ignores the second argument, so package "p" and
    // class "A" give "p/A.html".
    auto folder = [](std::string_view package, std::string_view) {
        return javadoc::PackagePath(std::string(package));
    };
    const struct {
        const char* name;
        // The bare array is enough for the reader; the assignment that a real script puts in front
        // of it may be left out.
        const char* index;
        // Chosen by hand here, because the inline index has no reference around it that could tell
        // its generation.
        javadoc::AnchorStyle style;
        const char* page; // the type page's anchors, for the members left open
        std::vector<MemberEntry> expected;
    } cases[] = {
        {"javadoc 17: the constructor has u, the method none",
         R"js([{"p":"p","c":"A","l":"A()","u":"%3Cinit%3E()"},{"p":"p","c":"A","l":"A()"},)js"
         R"js({"p":"p","c":"A","l":"A(int)"}])js",
         javadoc::AnchorStyle::Html5,
         "",
         {{"p/A.html", "%3Cinit%3E()", "A()", 'k'},
          {"p/A.html", "A()", "A()", 'm'},
          {"p/A.html", "A(int)", "A(int)", 'm'}}},
        {"javadoc 11: a url that is no constructor's",
         R"js([{"p":"p","c":"A","l":"A(List)","url":"A(java.util.List)"}])js",
         javadoc::AnchorStyle::Html5,
         "",
         {{"p/A.html", "A(java.util.List)", "A(List)", 'm'}}},
        {"javadoc 10: the page defines the constructor",
         R"js([{"p":"p","c":"A","l":"A()"},{"p":"p","c":"A","l":"A(B)","url":"<init>(q.B)"}])js",
         javadoc::AnchorStyle::Html5,
         R"html(<a id="&lt;init&gt;()"></a><a id="&lt;init&gt;(q.B)"></a>)html",
         {{"p/A.html", "<init>()", "A()", 'k'}, {"p/A.html", "<init>(q.B)", "A(B)", 'k'}}},
        {"javadoc 10: the page defines a method",
         R"js([{"p":"p","c":"A","l":"A(int)"}])js",
         javadoc::AnchorStyle::Html5,
         R"html(<a id="&lt;init&gt;()"></a><a id="A(int)"></a>)html",
         {{"p/A.html", "A(int)", "A(int)", 'm'}}},
        {"javadoc 10: a constructor and a method of one signature",
         R"js([{"p":"p","c":"A","l":"A()"},{"p":"p","c":"A","l":"A()"}])js",
         javadoc::AnchorStyle::Html5,
         R"html(<a id="&lt;init&gt;()"></a><a name="A()"></a>)html",
         {{"p/A.html", "<init>()", "A()", 'k'}, {"p/A.html", "A()", "A()", 'm'}}},
        {"javadoc 10: no page",
         R"js([{"p":"p","c":"A","l":"A()"}])js",
         javadoc::AnchorStyle::Html5,
         nullptr,
         {{"p/A.html", "<init>()", "A()", 'k'}}},
        {"javadoc 9: both share the anchor, the name tells",
         R"js([{"p":"p","c":"A","l":"A()"},{"p":"p","c":"A.B","l":"B(int)","url":"B-int-"}])js",
         javadoc::AnchorStyle::Html4,
         "",
         {{"p/A.html", "A--", "A()", 'k'}, {"p/A.B.html", "B-int-", "B(int)", 'k'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MemberEntry> members;
        // Receives the entries the index alone could not decide. SettleByPage changes those in
        // members, so both lists must come from the same read and members must not be reordered in
        // between.
        std::vector<std::size_t> open;
        javadoc::ReadSearchIndexMembers(c.index, c.style, folder, members, &open);
        // With a null page the reader's first choice stands: "A()" without a "u" or "url" stays a
        // constructor at "<init>()". With a page the choice can change: where it defines
        // "<init>()" and "A(int)", the entry "A(int)" becomes a method at that anchor. Where it
        // defines both "<init>()" and "A()", two equal entries become one constructor and one
        // method, in that order.
        if (c.page)
            javadoc::SettleByPage(c.page, members, open);
        EXPECT_EQ(members, c.expected);
    }
}

// The same on real trees: a method named like its class added to the fixtures' index and page.
TEST(MemberIndex, AMethodNamedLikeItsClassOpensAtItsOwnAnchor) {
    // Each row adds a matching pair, an item for the index and an anchor for the page. Both have
    // to name the same signature, or the member's anchor would not be found in its page.
    const struct {
        const char* fixture;
        const char* type; // page below api/
        const char* item; // added to member-search-index.js
        // Serves as the expected anchor too, which works because these signatures hold no spaces
        // and no class names that the page would write with their package.
        const char* label;
        const char* anchor; // added to the page
    } cases[] = {
        {"javadoc-17-dalesbred-1.3.5", "org/dalesbred/transaction/TransactionSettings.html",
         R"js({"p":"org.dalesbred.transaction","c":"TransactionSettings","l":"TransactionSettings()"},)js",
         "TransactionSettings()", R"html(<section class="detail" id="TransactionSettings()">)html"},
        {"javadoc-11-csveed-0.7.1", "org/csveed/report/RowReport.html",
         R"js({"p":"org.csveed.report","c":"RowReport","l":"RowReport(int)"},)js", "RowReport(int)",
         R"html(<a id="RowReport(int)"></a>)html"},
        {"javadoc-10-joml-1.9.12", "org/joml/sampling/BestCandidateSampling.html",
         R"js({"p":"org.joml.sampling","c":"BestCandidateSampling","l":"BestCandidateSampling(int)"},)js",
         "BestCandidateSampling(int)", R"html(<a id="BestCandidateSampling(int)"></a>)html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        testsupport::TempDir dir;
        // The edits below go into this copy, so the shared fixture stays as it is for the other
        // tests.
        testsupport::CopyTree(kFixtures + "/" + c.fixture, dir.file("ref"));
        const std::string api = dir.file("ref/api/");
        // The zip holds the index without the added item; taking it away leaves the edited script
        // as the one search index in the copy. A fixture that has no zip makes this call fail,
        // which does no harm as its result is not used.
        std::remove((api + "member-search-index.zip").c_str());
        // The item brings its own trailing comma because it is put right after the opening
        // bracket, in front of the objects already there.
        testsupport::ReplaceInFile(api + "member-search-index.js", "memberSearchIndex = [",
                                   std::string("memberSearchIndex = [") + c.item);
        // The page has to define the new anchor before the reference is opened: the check of each
        // member's anchor needs it, and for javadoc 10 it is also what tells the method from a
        // constructor.
        testsupport::ReplaceInFile(api + c.type, "</body>", std::string(c.anchor) + "</body>");
        const auto reference = javadoc::OpenReference(dir.file("ref/"));
        const std::vector<MemberEntry> members = reference->MemberEntries();
        const std::set<std::string> anchors = PageAnchors(platform::ReadFileBytes(api + c.type));
        int constructors = 0;
        bool method = false;
        for (const MemberEntry& member : members) {
            if (member.href != c.type)
                continue;
            // Checked for each member of the type, not just the added one, so that an anchor
            // spoiled by the extra item shows up as well.
            EXPECT_TRUE(anchors.count(PercentDecoded(member.anchor))) << member.anchor;
            // Adds one for a constructor and nothing for other kinds.
            constructors += member.kind == 'k';
            if (member.label == c.label && member.kind == 'm') {
                method = true;
                EXPECT_EQ(member.anchor, c.label);
            }
        }
        EXPECT_TRUE(method);
        EXPECT_GT(constructors, 0); // the real constructors stay constructors
    }
}

// A script that ends early must still give a clean prefix of the full list: the same entries in
// the same order, with no half-read one at the end.
TEST(MemberIndex, CutOrBrokenSearchIndexGivesTheMembersBeforeTheCut) {
    const std::string path = kFixtures + "/javadoc-17-dalesbred-1.3.5/api/member-search-index.js";
    const std::string bytes = platform::ReadFileBytes(path);
    auto folder = [](std::string_view package, std::string_view) {
        return javadoc::PackagePath(std::string(package));
    };
    std::vector<MemberEntry> whole;
    javadoc::ReadSearchIndexMembers(bytes, javadoc::AnchorStyle::Html5, folder, whole);
    // Pins the size of the uncut list, so that the comparisons below do not run against an index
    // that was itself read short.
    ASSERT_EQ(whole.size(), 339u);
    // Cuts after a third, seven bytes past the middle and 30 bytes before the end, so the text
    // stops at unrelated places in the objects.
    for (const std::size_t cut : {bytes.size() / 3, bytes.size() / 2 + 7, bytes.size() - 30}) {
        std::vector<MemberEntry> part;
        javadoc::ReadSearchIndexMembers(std::string_view(bytes).substr(0, cut), javadoc::AnchorStyle::Html5,
                                        folder, part);
        // Has to hold before std::equal is called, which reads as many entries from the whole list
        // as the part contains.
        ASSERT_LT(part.size(), whole.size());
        EXPECT_GT(part.size(), 0u);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin())) << "cut at " << cut;
    }
    // A broken object is passed over; the objects after it are read.
    std::vector<MemberEntry> members;
    // The first object is complete although a line break stands before its brace, so it counts.
    // The second has a stray 42 where a key belongs and is dropped. The third shows that reading
    // picks up again after it.
    javadoc::ReadSearchIndexMembers(
        R"js(memberSearchIndex = [{"p":"p","c":"A","l":"a()"
},{"p":"p","c":"A","l":"b()",42},{"p":"p","c":"A","l":"c"}])js",
        javadoc::AnchorStyle::Html5, folder, members);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0], (MemberEntry{"p/A.html", "a()", "a()", 'm'}));
    // Without parentheses the label "c" is taken as a field, while "a()" above is a method.
    EXPECT_EQ(members[1], (MemberEntry{"p/A.html", "c", "c", 'f'}));
}

// javadoc 9 to 15 zipped the search index beside the script: without the script the zip gives the
// same members; a broken zip leaves the index page to read.
TEST(MemberIndex, ZippedSearchIndexStandsInForAMissingScript) {
    for (const char* fixture :
         {"javadoc-9-asyncutil-0.0.2", "javadoc-10-joml-1.9.12", "javadoc-11-csveed-0.7.1"}) {
        testsupport::TempDir dir;
        testsupport::CopyTree(kFixtures + "/" + fixture, dir.file("ref"));
        // Read before the script is removed, as the yardstick for what the zip has to give.
        const std::vector<MemberEntry> fromScript = javadoc::OpenReference(dir.file("ref/"))->MemberEntries();
        std::remove(dir.file("ref/api/member-search-index.js").c_str());
        // Opened afresh so that the files are looked up again with the script gone.
        const std::vector<MemberEntry> fromZip = javadoc::OpenReference(dir.file("ref/"))->MemberEntries();
        // Two empty lists would compare equal in the next line, so the zip has to give something
        // first.
        EXPECT_FALSE(fromZip.empty()) << fixture;
        EXPECT_EQ(fromZip, fromScript) << fixture;

        const std::string zip = platform::ReadFileBytes(dir.file("ref/api/member-search-index.zip"));
        // A zip keeps its central directory at the end, so the first half of the file has lost it
        // and cannot be opened as an archive.
        testsupport::WriteFile(dir.file("ref/api/member-search-index.zip"), zip.substr(0, zip.size() / 2));
        // Stays empty when the fixture has no index-all.html; the reference is then expected to
        // give no members at all.
        std::vector<MemberEntry> fromPage;
        if (platform::FileExists(dir.file("ref/api/index-all.html")))
            javadoc::ReadIndexPageMembers(platform::ReadFileBytes(dir.file("ref/api/index-all.html")), false,
                                          fromPage);
        EXPECT_EQ(javadoc::OpenReference(dir.file("ref/"))->MemberEntries(), fromPage) << fixture;
    }
}

TEST(MemberIndex, ReferenceWithoutMemberIndexHasNoMembers) {
    testsupport::TempDir dir;
    testsupport::CopyTree(kFixtures + "/javadoc-17-dalesbred-1.3.5", dir.file("ref"));
    // Both files have to go: with the script alone missing, the members would be read from the
    // index page.
    std::remove(dir.file("ref/api/member-search-index.js").c_str());
    std::remove(dir.file("ref/api/index-all.html").c_str());
    const auto reference = javadoc::OpenReference(dir.file("ref/"));
    EXPECT_TRUE(reference->MemberEntries().empty());
    EXPECT_FALSE(reference->ClassEntries(true, {})->empty()); // the types are still there
}

// ---- The quick search over members ----

TEST(MemberFilter, QueriesMatchTypePageSignatureAndKindWithoutCase) {
    const std::string manual = kFixtures + "/javadoc-17-dalesbred-1.3.5/";
    const auto reference = javadoc::OpenReference(manual);
    const std::vector<MemberEntry> members = reference->MemberEntries();
    MemberFilter filter;
    filter.Reset(members, true, {});

    // A plain substring test over "Page.html#label|kind", A-Z lowered on both sides.
    auto expected = [&](const std::string& query, const std::string& folder) {
        std::vector<std::string> labels;
        for (const MemberEntry& member : members) {
            // The added slash keeps the folder "p" from matching "pq/C.html". The check after it
            // looks for a further slash behind the folder and so drops "p/q/B.html": subpackages
            // do not belong to the chosen package.
            if (!folder.empty() && member.href.rfind(folder + "/", 0) != 0)
                continue;
            if (!folder.empty() && member.href.find('/', folder.size() + 1) != std::string::npos)
                continue;
            // Before the last "|" within the subject, from it within "|" and the kind.
            const std::string subject = LowerAscii(MemberSubject(member));
            const std::string lowered = LowerAscii(query);
            // The last bar splits the text from the kind. "#find|m" asks for "#find" in the
            // subject and for "|m" as the beginning of the bar plus the member's kind; a query
            // that ends in the bar therefore accepts any kind.
            const std::size_t bar = lowered.rfind('|');
            const bool found = bar == std::string::npos
                                   ? subject.find(lowered) != std::string::npos
                                   : subject.find(lowered.substr(0, bar)) != std::string::npos &&
                                         (std::string("|") + member.kind).find(lowered.substr(bar)) == 0;
            if (found)
                labels.push_back(MemberShownName(member) + "|" + member.kind);
        }
        return labels;
    };
    // Whatever that test finds is listed, once; the order is the filter's own.
    auto sorted = [](std::vector<std::string> labels) {
        std::sort(labels.begin(), labels.end());
        return labels;
    };
    // Sorts both lists first because adjacent_find and includes rely on it. Equal neighbours mean
    // that a row was listed twice; includes lets the filter list more than the plain test, such as
    // matches by camel humps. The shown names leave out the package, so a fixture with the same
    // member in two types of one name would look like a repeat.
    auto holdsAll = [&](const std::vector<std::string>& listed, const std::vector<std::string>& wanted) {
        const std::vector<std::string> have = sorted(listed);
        const std::vector<std::string> want = sorted(wanted);
        return std::adjacent_find(have.begin(), have.end()) == have.end() &&
               std::includes(have.begin(), have.end(), want.begin(), want.end());
    };
    for (const std::string query : {"#", "#find", "#FIND", "database.html#find", "#|f", "#|k", "(String",
                                    "html#", "#nothing-like-this"})
        EXPECT_TRUE(holdsAll(Labels(members, filter, query), expected(query, ""))) << query;
    // For a bare "#", with or without a kind, the filter has nothing to add, so the two lists must
    // be equal and not merely contain one another.
    EXPECT_EQ(sorted(Labels(members, filter, "#")), sorted(expected("#", "")));
    EXPECT_EQ(sorted(Labels(members, filter, "#|f")), sorted(expected("#|f", "")));
    // Guards the comparison above, which two empty lists would also pass.
    EXPECT_FALSE(Labels(members, filter, "#|f").empty());
    EXPECT_FALSE(Labels(members, filter, "#find|m").empty());
    EXPECT_TRUE(Labels(members, filter, "#nothing-like-this").empty());

    // With a package chosen, only the members of its types.
    const std::string folder = reference->PackageFolder("org.dalesbred.transaction");
    // The same filter is set up again, and from here on its answers are limited to the chosen
    // package.
    filter.Reset(members, false, folder);
    const std::vector<std::string> inPackage = Labels(members, filter, "#");
    EXPECT_EQ(sorted(inPackage), sorted(expected("#", folder)));
    EXPECT_FALSE(inPackage.empty());
    // Shows that the folder really narrowed the list; a filter that ignored it would return as
    // many rows as there are members.
    EXPECT_LT(inPackage.size(), members.size());
    // A query with a type in it must respect the package as well, so each of its rows has to be
    // among those that "#" lists there.
    const std::vector<std::string> qualified = Labels(members, filter, "TransactionManager#with");
    EXPECT_FALSE(qualified.empty());
    for (const std::string& label : qualified)
        EXPECT_NE(std::find(inPackage.begin(), inPackage.end(), label), inPackage.end()) << label;
}

// A "#" in a page file name or in a label (no Java name holds one, but an index may) stands in the
// subjects too: what the plain substring test finds is listed all the same, whatever shortcut the
// filter takes for a text that begins with "#".
TEST(MemberFilter, HashInAPageFileNameOrALabelIsFoundAsText) {
    // Each case has its own short list of members, so the rows show which "#" was matched.
    struct Case {
        const char* what;
        std::vector<MemberEntry> members;
        std::string query;
        std::vector<std::string> listed; // sorted
    };
    // "#e" lists Plain#get() in both cases that use it because the name "get" has an "e" inside.
    // "add" has none, so Odd#Entry is found solely through the "#" in its page name, and in the
    // last case Entry#add() stays out. In the label case "#entry" occurs only within the parameter
    // text.
    const std::vector<Case> cases = {
        {"in a page file name",
         {{"p/Plain.html", "get()", "get()", 'm'}, {"p/Odd#Entry.html", "add()", "add()", 'm'}},
         "#e",
         {"Odd#Entry#add()|m", "Plain#get()|m"}},
        {"in a label",
         {{"p/Plain.html", "get()", "get()", 'm'}, {"p/Other.html", "x(a#entry)", "x(a#entry)", 'm'}},
         "#entry",
         {"Other#x(a#entry)|m"}},
        {"in neither",
         {{"p/Plain.html", "get()", "get()", 'm'}, {"p/Entry.html", "add()", "add()", 'm'}},
         "#e",
         {"Plain#get()|m"}},
    };
    for (const Case& c : cases) {
        MemberFilter filter;
        filter.Reset(c.members, true, {});
        std::vector<std::string> listed = Labels(c.members, filter, c.query);
        // The order is not the point here, and the expected lists are written sorted.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.listed) << c.what;
    }
}

// The members of the search-examples fixture: a few JDK types, in index-all.html's order.
std::vector<MemberEntry> ExampleMembers() {
    return javadoc::OpenReference(kFixtures + "/search-examples/")->MemberEntries();
}

// The rows are compared as a whole, so a name that is missing, added or out of place fails the
// case. An empty list means that the query finds nothing.
struct RankCase {
    std::string query;
    std::vector<std::string> rows; // shown names, in order
};

TEST(MemberFilter, QualifiedQueriesListTheBestMatchFirst) {
    const std::vector<MemberEntry> members = ExampleMembers();
    // The expected lists below are complete for exactly these members; a type added to the fixture
    // can add rows to many of them.
    ASSERT_EQ(members.size(), 18u);
    const std::string kStringFormat = "String#format(Locale, String, Object...)";
    const std::string kStringFormat2 = "String#format(String, Object...)";
    const std::string kFormatted = "String#formatted(Object...)";
    // An exact member name outranks a longer one, and the exactly named type comes first among
    // equals: "java.util.Map#get" gives Map#get, then HashMap#get, and Map#getOrDefault last. "#",
    // "." and "::" separate type and member alike. Camel humps depend on case: "#cIA" finds
    // computeIfAbsent and "#cia" finds nothing, whereas ordinary names match in either case.
    const std::vector<RankCase> cases = {
        // Exact names first, overloads together, then names that begin with the text.
        {"String#format", {kStringFormat, kStringFormat2, kFormatted}},
        {"String.format", {kStringFormat, kStringFormat2, kFormatted}},
        {"String::format", {kStringFormat, kStringFormat2, kFormatted}},
        {"string#FORMAT", {kStringFormat, kStringFormat2, kFormatted}},
        {"String.html#format", {kStringFormat, kStringFormat2, kFormatted}},
        {"String#format(String", {kStringFormat2}},
        {"#format",
         {"Format#format(Object)", "Formatter#format(Locale, String, Object...)",
          "Formatter#format(String, Object...)", kStringFormat, kStringFormat2, kFormatted}},
        // The type named exactly so before the others.
        {"String#length", {"String#length()", "StringBuilder#length()"}},
        {"StringBuilder#length", {"StringBuilder#length()"}},
        {"#get",
         {"HashMap#get(Object)", "Future#get()", "Map#get(Object)", "Map.Entry#getKey()",
          "Map#getOrDefault(Object, V)"}},
        {"java.util.Map#get", {"Map#get(Object)", "HashMap#get(Object)", "Map#getOrDefault(Object, V)"}},
        {"java.util.concurrent.Future#get", {"Future#get()"}},
        {"util.Map.Entry#get", {"Map.Entry#getKey()"}},
        {"Map.Entry#getKey", {"Map.Entry#getKey()"}},
        {"Map.Entry.getKey", {"Map.Entry#getKey()"}},
        {"Map.entry", {"Map#entry(K, V)"}},
        // What the plain substring test finds comes last: "map.entry.html#" stands in Map.Entry's subjects.
        {"map.entry.html#", {"Map.Entry#getKey()"}},
        {"ap.Entry.html#get", {"Map.Entry#getKey()"}},
        // Camel humps, for the member and for the type.
        {"#cIA",
         {"ConcurrentHashMap#computeIfAbsent(K, Function<? super K, ? extends V>)",
          "HashMap#computeIfAbsent(K, Function<? super K, ? extends V>)",
          "Map#computeIfAbsent(K, Function<? super K, ? extends V>)"}},
        {"#cIA|m",
         {"ConcurrentHashMap#computeIfAbsent(K, Function<? super K, ? extends V>)",
          "HashMap#computeIfAbsent(K, Function<? super K, ? extends V>)",
          "Map#computeIfAbsent(K, Function<? super K, ? extends V>)"}},
        {"#cIA|f", {}},
        {"#cia", {}},
        {"CHM#cIA", {"ConcurrentHashMap#computeIfAbsent(K, Function<? super K, ? extends V>)"}},
        {"java.util.HM#get", {"HashMap#get(Object)"}},
        // A hit inside a name comes after the names that begin with the text.
        {"#Key", {"Map.Entry#getKey()"}},
        {"#tOrD", {"Map#getOrDefault(Object, V)"}},
        {"HashMap#HashMap|k", {"HashMap#HashMap()"}},
        {"HashMap#|k", {"HashMap#HashMap()"}},
        {"String#nothing", {}},
        {"Nothing#format", {}},
    };
    MemberFilter filter;
    filter.Reset(members, true, {});
    for (const RankCase& c : cases) {
        std::vector<std::string> shown;
        std::vector<std::uint32_t> rows;
        filter.Filter(c.query, rows);
        for (const std::uint32_t row : rows)
            shown.push_back(MemberShownName(members[row]));
        EXPECT_EQ(shown, c.rows) << c.query;
    }
}

// Ranks by spelling in three steps: the name exactly as typed, the same name in another case, then
// longer names that begin with it. "#get" therefore gives rows 1, 0, 2, and "#GET" swaps the first
// two.
TEST(MemberFilter, ExactNameAsTypedBeforeOtherCases) {
    const std::vector<MemberEntry> members{
        {"p/AccessMode.html", "GET", "GET", 'f'},
        {"p/Reference.html", "get()", "get()", 'm'},
        {"p/Getter.html", "getter()", "getter()", 'm'},
    };
    MemberFilter filter;
    filter.Reset(members, true, {});
    std::vector<std::uint32_t> rows;
    filter.Filter("#get", rows);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{1, 0, 2}));
    // The vector still holds the rows of the query before; Filter replaces them and does not
    // append.
    filter.Filter("#GET", rows);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{0, 1, 2}));
}

// Whatever the query, the overloads of one method that are listed stand next to each other, and the
// plain substring test's rows are all there.
TEST(MemberFilter, OverloadsStayTogetherOnTheJdkStyleFixture) {
    const auto reference = javadoc::OpenReference(kFixtures + "/javadoc-17-dalesbred-1.3.5/");
    const std::vector<MemberEntry> members = reference->MemberEntries();
    MemberFilter filter;
    filter.Reset(members, true, {});
    // Covers bare, qualified, camel-hump and kind queries, because each kind of match could pull
    // overloads apart in its own way.
    for (const std::string query : {"#", "#find", "#fU", "Database#find", "Database.findUnique", "#get",
                                    "#|k", "QueryBuilder#append", "#bA", "SqlQuery#query"}) {
        std::vector<std::uint32_t> rows;
        filter.Filter(query, rows);
        EXPECT_FALSE(rows.empty()) << query;
        std::set<std::string> ended; // methods whose run of rows is over
        std::string current;
        for (const std::uint32_t row : rows) {
            const MemberEntry& member = members[row];
            // The key is the page plus the name up to the parenthesis, so overloads share it while
            // methods of the same name in other types do not. A field has no parenthesis, and its
            // whole label is taken.
            const std::string method = member.href + "#" + member.label.substr(0, member.label.find('('));
            if (method != current) {
                // When the method changes, the one before is marked as ended. For rows a, b, a the
                // third row finds "a" already ended and reports the split. The empty name stands
                // for the state before the first row and is no method.
                EXPECT_TRUE(ended.insert(current).second || current.empty()) << query << ": " << current;
                EXPECT_EQ(ended.count(method), 0u) << query << ": " << method << " split";
                current = method;
            }
        }
    }
    // The exact name first: Database#findUnique's overloads before findUniqueOrNull and the rest.
    std::vector<std::uint32_t> rows;
    filter.Filter("Database#findUnique", rows);
    // The next check reads rows.front(), so an empty result must stop the test here.
    ASSERT_FALSE(rows.empty());
    // The parenthesis in the prefix matters: without it findUniqueOrNull would pass as findUnique.
    EXPECT_EQ(MemberShownName(members[rows.front()]).rfind("Database#findUnique(", 0), 0u);
    bool later = false;
    for (const std::uint32_t row : rows) {
        const bool exact = members[row].label.rfind("findUnique(", 0) == 0;
        // Tested before the flag is updated, so the first longer name is allowed and an exact one
        // after it is an error.
        EXPECT_FALSE(exact && later) << MemberShownName(members[row]);
        later = later || !exact;
    }
    // Without at least one longer name in the list, the order above would not have been tested at
    // all.
    EXPECT_TRUE(later) << "findUniqueOrNull and others follow";
}

// A "#" or "::" marks a member query for certain, while a single ":" does not. A dot can also
// belong to a nested type such as "Map.Entry", so it merely may name a member, and it needs text
// on both sides. A kind such as "|m" does not count as that text.
TEST(MemberQuery, WhichTextsAskForMembers) {
    EXPECT_TRUE(IsMemberQuery("#get"));
    EXPECT_TRUE(IsMemberQuery("String#format"));
    EXPECT_TRUE(IsMemberQuery("String::format"));
    EXPECT_FALSE(IsMemberQuery("String:format"));
    EXPECT_FALSE(IsMemberQuery("String.format"));
    EXPECT_TRUE(MayNameMember("String.format"));
    EXPECT_TRUE(MayNameMember("Map.Entry"));
    EXPECT_TRUE(MayNameMember("String.format|m"));
    EXPECT_FALSE(MayNameMember("String."));
    EXPECT_FALSE(MayNameMember(".format"));
    EXPECT_FALSE(MayNameMember("String"));
    EXPECT_FALSE(MayNameMember("String.|m"));
}

TEST(MemberFilter, NameWithHashFindsTheFirstMemberOfThatTypeAndName) {
    const std::vector<MemberEntry> members{
        {"a/AbstractString.html", "format(String)", "format(String)", 'm'},
        {"java/lang/String.html", "formatted(Object...)", "formatted(Object...)", 'm'},
        {"java/lang/String.html", "format(java.lang.String,java.lang.Object...)", "format(String, Object...)",
         'm'},
        {"java/lang/String.html", "CASE_INSENSITIVE_ORDER", "CASE_INSENSITIVE_ORDER", 'f'},
    };
    // "String#format" is also part of "AbstractString#format(String)", which stands first in the
    // list.
    EXPECT_EQ(FindMemberByName(members, "String#format"), 0); // contained, as for classes: first wins
    // The folder is not part of the text searched, so a path in front of the type finds nothing.
    EXPECT_EQ(FindMemberByName(members, "lang/String#format"), -1);
    EXPECT_EQ(FindMemberByName(members, "String#format("), 0);
    // The comma rules out row 0, whose only parameter is followed by ")", and "formatted(" in row
    // 1 does not fit "format("; row 2 is the first match, whatever the case of the letters.
    EXPECT_EQ(FindMemberByName(members, "string#FORMAT(String,"), 2);
    EXPECT_EQ(FindMemberByName(members, "String#case_insensitive_order"), 3);
    EXPECT_EQ(FindMemberByName(members, "String#nothing"), -1);
    // An empty list gives -1, the same answer as a name that is not found.
    EXPECT_EQ(FindMemberByName({}, "String#format"), -1);
}

} // namespace
