// An archive opened alone keeps what was read of it in the shelves' cache: the next load takes the
// lists from there and reads only the archive's directory.
#include "app/ReferenceLoader.h"
#include "app/index/shelf/ShelfCache.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZipMaker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const std::string kFixtures = LANTERRA_FIXTURES;

struct Case {
    const char* tree;
    const char* prefix; // inside the archive
    const char* page;   // a page of the tree, below the prefix
};

class ReferenceLoaderCache : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceLoaderCache, TheSecondLoadComesFromTheCacheWithTheSameLists) {
    const Case c = GetParam();
    testsupport::TempDir dir;
    const std::string archive = dir.file("ref-javadoc.jar");
    testsupport::ZipFolder(archive, kFixtures + "/" + c.tree + "/api", c.prefix);
    auto cache = javadoc::OpenShelfCache(dir.file("cache/shelf.sqlite"));

    const ReferenceLoader::Result first = ReferenceLoader::Load(archive, cache.get());
    ASSERT_TRUE(first.reference) << first.error;
    ASSERT_TRUE(first.problems.empty()) << first.problems;
    EXPECT_FALSE(first.fromCache);
    ReferenceLoader::Keep(archive, first, *cache);

    const ReferenceLoader::Result second = ReferenceLoader::Load(archive, cache.get());
    ASSERT_TRUE(second.reference) << second.error;
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.hasPackages, first.hasPackages);
    EXPECT_EQ(second.packageList, first.packageList);
    ASSERT_TRUE(second.allEntries && first.allEntries);
    EXPECT_EQ(*second.allEntries, *first.allEntries);
    EXPECT_EQ(second.reference->Kind(), first.reference->Kind());
    EXPECT_EQ(second.reference->Root(), first.reference->Root());
    // The reference works as one read anew: its pages and a package's classes.
    EXPECT_EQ(second.reference->Files()->ReadAll(std::string(c.prefix) + c.page),
              first.reference->Files()->ReadAll(std::string(c.prefix) + c.page));
    EXPECT_EQ(*second.reference->ClassEntries(true, {}), *first.allEntries);

    // The archive replaced by another: read anew, not taken from the cache.
    testsupport::ZipFolder(archive, kFixtures + "/javadoc-1.6-junit-4.13.2/api", c.prefix);
    std::filesystem::last_write_time(archive, std::filesystem::last_write_time(archive) + std::chrono::seconds(5));
    const ReferenceLoader::Result changed = ReferenceLoader::Load(archive, cache.get());
    ASSERT_TRUE(changed.reference) << changed.error;
    EXPECT_FALSE(changed.fromCache);
    EXPECT_NE(*changed.allEntries, *first.allEntries);
}

INSTANTIATE_TEST_SUITE_P(Generations, ReferenceLoaderCache,
                         ::testing::Values(Case{"javadoc-17-dalesbred-1.3.5", "", "index.html"},
                                           Case{"javadoc-1.8-dalesbred-1.3.4", "docs/api/", "index.html"},
                                           Case{"javadoc-21-csveed-0.8.3-modules", "", "index.html"},
                                           Case{"javadoc-1.5-junit-4.11", "", "index.html"}));

TEST(ReferenceLoaderCache, EntriesTheArchiveCannotGiveAreNamedOnEveryLoad) {
    // A name that climbs out of the archive is left out when the archive is opened: the index read
    // is whole, so it is kept, and the load from the cache still says what was left out.
    testsupport::TempDir dir;
    auto cache = javadoc::OpenShelfCache(dir.file("cache/shelf.sqlite"));
    const std::string withEscape = dir.file("escape-javadoc.jar");
    const std::filesystem::path tree = kFixtures + "/javadoc-17-dalesbred-1.3.5/api";
    std::vector<testsupport::ZipItem> items;
    for (const auto& file : std::filesystem::recursive_directory_iterator(tree)) {
        if (file.is_regular_file())
            items.push_back({std::filesystem::relative(file.path(), tree).string(),
                             testsupport::ReadFile(file.path().string())});
    }
    items.push_back({"../../outside.js", "x"});
    testsupport::MakeZip(withEscape, items);

    const ReferenceLoader::Result first = ReferenceLoader::Load(withEscape, cache.get());
    ASSERT_TRUE(first.reference) << first.error;
    ASSERT_NE(first.problems.find("outside.js"), std::string::npos) << first.problems;
    ReferenceLoader::Keep(withEscape, first, *cache);
    const ReferenceLoader::Result second = ReferenceLoader::Load(withEscape, cache.get());
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.problems, first.problems);
    EXPECT_EQ(*second.allEntries, *first.allEntries);
}

TEST(ReferenceLoaderCache, ListsFromTheCacheReadNothingOfTheArchiveUntilItOpens) {
    testsupport::TempDir dir;
    auto cache = javadoc::OpenShelfCache(dir.file("cache/shelf.sqlite"));
    const std::string archive = dir.file("ref-javadoc.jar");
    testsupport::ZipFolder(archive, kFixtures + "/javadoc-17-dalesbred-1.3.5/api");
    const ReferenceLoader::Result first = ReferenceLoader::Load(archive, cache.get());
    ASSERT_TRUE(first.reference) << first.error;
    ReferenceLoader::Keep(archive, first, *cache);

    // Other bytes of the same size and time: the lists still come, the archive fails only as it
    // opens, and names itself.
    const auto size = std::filesystem::file_size(archive);
    const auto time = std::filesystem::last_write_time(archive);
    testsupport::WriteFile(archive, std::string(size, 'z'));
    std::filesystem::last_write_time(archive, time);
    ReferenceLoader::Result listed = ReferenceLoader::List(archive, cache.get());
    ASSERT_TRUE(listed.reference) << listed.error;
    EXPECT_TRUE(listed.fromCache);
    EXPECT_EQ(listed.packageList, first.packageList);
    EXPECT_EQ(*listed.allEntries, *first.allEntries);
    EXPECT_TRUE(listed.error.empty());
    ReferenceLoader::Open(listed);
    EXPECT_FALSE(listed.reference);
    EXPECT_NE(listed.error.find(archive), std::string::npos) << listed.error;
}

TEST(ReferenceLoaderCache, WhatWasReadOnlyInPartOrByARelativePathIsNotKept) {
    testsupport::TempDir dir;
    auto cache = javadoc::OpenShelfCache(dir.file("cache/shelf.sqlite"));
    // An archive whose index lists no class: it opens, with a problem for the status bar.
    const std::string empty = dir.file("empty-javadoc.jar");
    testsupport::MakeZip(empty, {{"index.html", "<html><body>nothing</body></html>"},
                                 {"allclasses-frame.html", "<html><body></body></html>"},
                                 {"package-list", "org.example\n"}});
    const ReferenceLoader::Result broken = ReferenceLoader::Load(empty, cache.get());
    ASSERT_FALSE(broken.problems.empty());
    ReferenceLoader::Keep(empty, broken, *cache);
    EXPECT_FALSE(ReferenceLoader::Load(empty, cache.get()).fromCache);

    const std::string archive = dir.file("ref-javadoc.jar");
    testsupport::ZipFolder(archive, kFixtures + "/javadoc-17-dalesbred-1.3.5/api");
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const ReferenceLoader::Result relative = ReferenceLoader::Load("ref-javadoc.jar", cache.get());
    ASSERT_TRUE(relative.reference) << relative.error;
    ReferenceLoader::Keep("ref-javadoc.jar", relative, *cache);
    EXPECT_FALSE(ReferenceLoader::Load("ref-javadoc.jar", cache.get()).fromCache);
    EXPECT_FALSE(ReferenceLoader::Load(archive, cache.get()).fromCache);
}

} // namespace
