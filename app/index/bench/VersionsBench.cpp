// Versions side by side at the JDK's scale: the changes between two versions of the JDK's API
// (about 50,000 members each) and between two versions of a library of 400 classes, and finding a
// member's page in the other version. No older JDK tree need be on the machine: the older version
// is the JDK 17 API as javadoc 8 writes it (anchors "m-int:A-", no module folders) with every
// tenth class and every seventh member of the rest taken out, so that every identity is compared
// across generations and there are changes to list.
#include "JdkApi.h"
#include "app/index/reader/ClassEntry.h"
#include "app/index/reader/OpenReference.h"
#include "app/index/versions/VersionChanges.h"
#include "app/index/versions/VersionPage.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>

#ifdef LANTERRA_BENCH_GUI
#include "app/ChangePage.h"
#endif

namespace {

struct VersionPair {
    std::shared_ptr<const javadoc::Shelf> shelf; // part 0 the newer, part 1 the older
    javadoc::MemberTable newer;
    javadoc::MemberTable older;
};

// The pair of the JDK, or of its first classes only (a library of that many classes).
std::unique_ptr<VersionPair> MakePair(std::size_t classLimit) {
    if (!std::filesystem::exists(JdkManual() + "api/member-search-index.js"))
        return nullptr;
    const auto jdk = javadoc::OpenReference(JdkManual());
    javadoc::ShelfBook newer;
    newer.path = "/versions/new/";
    newer.label = "jdk 17";
    newer.artifact = "jdk";
    newer.version = "17";
    newer.root = jdk->Root();
    newer.kind = jdk->Kind();
    newer.packageList = jdk->PackageListBytes();
    javadoc::ShelfBook older = newer;
    older.path = "/versions/old/";
    older.label = "jdk 8";
    older.version = "8";
    older.kind = javadoc::Reference::Generation::LowerCaseFrames;
    std::unordered_set<std::string> kept; // class pages both have, without module folder
    std::size_t index = 0;
    for (const std::string& entry : *jdk->ClassEntries(true, {})) {
        if (index >= classLimit)
            break;
        newer.entries.push_back(entry);
        const std::string href(javadoc::EntryHref(entry));
        const std::string own(javadoc::WithoutModuleFolder(href));
        if (++index % 10 != 0) {
            older.entries.push_back(own + entry.substr(href.size()));
            kept.insert(own);
        }
    }
    auto pair = std::make_unique<VersionPair>();
    const javadoc::MemberTable members = jdk->Members();
    std::unordered_set<std::string> classes;
    for (const std::string& entry : newer.entries)
        classes.insert(std::string(javadoc::EntryHref(entry)));
    std::size_t row = 0;
    for (std::size_t i = 0; i < members.Size(); ++i) {
        const std::string href(members.Href(i));
        if (!classes.count(href))
            continue;
        pair->newer.Add(members.Entry(i));
        const std::string own(javadoc::WithoutModuleFolder(href));
        if (!kept.count(own) || ++row % 7 == 0)
            continue;
        const std::string key = javadoc::MemberKey(members.Anchor(i), own);
        pair->older.Add({own, javadoc::AnchorOfKey(key, own, older.kind), std::string(members.Label(i)),
                         members.Kind(i)});
    }
    std::vector<javadoc::ShelfPart> parts;
    parts.push_back({std::move(newer), nullptr, false, {}});
    parts.push_back({std::move(older), nullptr, false, {}});
    pair->shelf = std::make_shared<javadoc::Shelf>("/versions/")->With(std::move(parts));
    return pair;
}

const VersionPair* JdkPair() {
    static const auto pair = MakePair(std::size_t(-1));
    return pair.get();
}

const VersionPair* LibraryPair() {
    static const auto pair = MakePair(400);
    return pair.get();
}

// What the change page's worker does: compare, and (with the window built) write the page's HTML.
void Changes(benchmark::State& state, const VersionPair* pair) {
    if (!pair) {
        state.SkipWithError("no JDK API (install openjdk-17-doc or set LANTERRA_JDK_API)");
        return;
    }
    std::size_t listed = 0;
    for (auto _ : state) {
        const javadoc::VersionChanges changes =
            javadoc::ChangesBetween(*pair->shelf, 1, 0, &pair->older, &pair->newer);
#ifdef LANTERRA_BENCH_GUI
        benchmark::DoNotOptimize(changepage::Html(*pair->shelf, changes).size());
#endif
        listed = 0;
        for (const javadoc::PackageChanges& package : changes.packages)
            listed += package.addedClasses.size() + package.removedClasses.size() +
                      package.addedMembers.size() + package.removedMembers.size();
    }
    state.counters["members"] = double(pair->newer.Size() + pair->older.Size());
    state.counters["listed"] = double(listed);
}

void BM_ChangePageJdk(benchmark::State& state) {
    Changes(state, JdkPair());
}

void BM_ChangePageLibrary(benchmark::State& state) {
    Changes(state, LibraryPair());
}

// A member's page in the other version, its members known: the switch's work on a member's page.
void BM_SwitchMemberPageJdk(benchmark::State& state) {
    const VersionPair* pair = JdkPair();
    if (!pair) {
        state.SkipWithError("no JDK API (install openjdk-17-doc or set LANTERRA_JDK_API)");
        return;
    }
    const javadoc::PartPage from{0, pair->shelf->Part(0).book.root + "java.base/java/util/Map.html"};
    javadoc::VersionPage page;
    for (auto _ : state) {
        page = javadoc::PageInVersion(*pair->shelf, from, "computeIfAbsent(K,java.util.function.Function)", 1,
                                      &pair->older);
        benchmark::DoNotOptimize(page.anchor.size());
    }
    state.SetLabel(page.anchor);
}

// A class page in the other version: from the class lists alone, on the GUI thread.
void BM_SwitchClassPageJdk(benchmark::State& state) {
    const VersionPair* pair = JdkPair();
    if (!pair) {
        state.SkipWithError("no JDK API (install openjdk-17-doc or set LANTERRA_JDK_API)");
        return;
    }
    const javadoc::PartPage from{0, pair->shelf->Part(0).book.root + "java.base/java/util/Map.html"};
    for (auto _ : state)
        benchmark::DoNotOptimize(javadoc::PageInVersion(*pair->shelf, from, {}, 1, nullptr).pagePath.size());
}

} // namespace

BENCHMARK(BM_ChangePageJdk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangePageLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchMemberPageJdk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchClassPageJdk)->Unit(benchmark::kMicrosecond);
