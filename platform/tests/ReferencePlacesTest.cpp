/*
 * Checks the search for reference folders on an invented machine: tests create folders and links
 * under a temporary home and system root, then compare what FindReferencePlaces lists. The fixture
 * points its PlaceSearch at those two folders, so the real home and system folders stay out of the
 * result. Folders have to be made before the search is called, as it reports what exists at that
 * moment. MavenLocalRepository is also tested alone, on strings, without the fixture.
 */
#include "platform/ReferencePlaces.h"
#include "testsupport/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using platform::FindReferencePlaces;
using platform::PlaceSearch;
using platform::ReferencePlace;
using testsupport::TempDir;
namespace fs = std::filesystem;

// A fake home and a fake system root side by side in one temporary folder.
class ReferencePlacesTest : public ::testing::Test {
protected:
    // gradleUserHome stays empty here, so the Gradle cache is looked for under the home's .gradle
    // unless a test sets it.
    ReferencePlacesTest() {
        fs::create_directories(home());
        fs::create_directories(root());
        search.home = home();
        search.systemRoot = root();
    }
    std::string home() const { return dir.file("home"); }
    std::string root() const { return dir.file("root"); }
    void MakeFolder(const std::string& path) { fs::create_directories(path); }

    // Searches anew at each call and keeps only the paths, for tests where the Japanese names do
    // not matter.
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const ReferencePlace& place : FindReferencePlaces(search))
            paths.push_back(place.path);
        return paths;
    }

    TempDir dir;
    PlaceSearch search;
};

TEST_F(ReferencePlacesTest, NothingWhereNothingExists) {
    EXPECT_TRUE(FindReferencePlaces(search).empty());
}

TEST_F(ReferencePlacesTest, ListsEachPlaceThatExistsInOrderWithItsName) {
    // The folders are made in roughly the reverse of the expected order, so a list that merely
    // followed creation would fail.
    MakeFolder(root() + "/usr/lib/jvm/temurin-25-jdk-amd64/docs/api");
    MakeFolder(root() + "/usr/share/doc/openjdk-17-doc/api");
    MakeFolder(root() + "/usr/share/doc/openjdk-17-jre"); // not a -doc package
    MakeFolder(home() + "/.ivy2/cache");
    MakeFolder(home() + "/.gradle/caches/modules-2/files-2.1");
    MakeFolder(home() + "/.m2/repository");
    MakeFolder(root() + "/usr/lib/jvm/java-17-openjdk-amd64"); // a JDK without documentation

    const std::vector<ReferencePlace> places = FindReferencePlaces(search);
    // The two JDK names differ by source: openjdk-17-doc yields the version 17, while a folder
    // under /usr/lib/jvm is named whole in brackets. Every path ends with "/", though the folders
    // were made without it.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Maven のローカルリポジトリ", home() + "/.m2/repository/"},
        {"Gradle のキャッシュ", home() + "/.gradle/caches/modules-2/files-2.1/"},
        {"Ivy のキャッシュ", home() + "/.ivy2/cache/"},
        {"インストール済みのドキュメント", root() + "/usr/share/doc/"},
        {"JDK 17 の API ドキュメント", root() + "/usr/share/doc/openjdk-17-doc/api/"},
        {"JDK の API ドキュメント（temurin-25-jdk-amd64）",
         root() + "/usr/lib/jvm/temurin-25-jdk-amd64/docs/api/"},
    };
    // Must stop the test on a mismatch, because the loop indexes places by the expected size.
    ASSERT_EQ(places.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(places[i].name, expected[i].first) << i;
        EXPECT_EQ(places[i].path, expected[i].second) << i;
    }
}

TEST_F(ReferencePlacesTest, DebiansLinkedJdkDocumentationIsListedOnce) {
    // Debian's openjdk-17-doc: the api folder lives in the JRE's documentation folder and is
    // linked from the -doc package and from the JDK's docs; the JDK also has a versioned alias.
    const std::string doc = root() + "/usr/share/doc/";
    const std::string jvm = root() + "/usr/lib/jvm/";
    MakeFolder(doc + "openjdk-17-jre-headless/api");
    MakeFolder(doc + "openjdk-17-doc");
    fs::create_directory_symlink("../openjdk-17-jre-headless/api", doc + "openjdk-17-doc/api");
    MakeFolder(jvm + "java-17-openjdk-amd64");
    // A relative link starts from the folder that holds it: from
    // usr/lib/jvm/java-17-openjdk-amd64, three steps up reach usr, and share/doc follows from
    // there.
    fs::create_directory_symlink("../../../share/doc/openjdk-17-jre-headless",
                                 jvm + "java-17-openjdk-amd64/docs");
    fs::create_directory_symlink("java-17-openjdk-amd64", jvm + "java-1.17.0-openjdk-amd64");

    // Three paths lead to the one api folder: through openjdk-17-doc, through the JDK's docs and
    // through the alias's docs. The /usr/share/doc path comes first in the search order, so it is
    // the one kept.
    EXPECT_EQ(Paths(), (std::vector<std::string>{doc, doc + "openjdk-17-doc/api/"}));
}

TEST_F(ReferencePlacesTest, GradleUserHomeAndMavenSettingsMoveTheirPlaces) {
    MakeFolder(home() + "/.m2/repository"); // not used: the settings name another folder
    MakeFolder(home() + "/.gradle/caches/modules-2/files-2.1");
    MakeFolder(home() + "/repo");
    MakeFolder(dir.file("gradle/caches/modules-2/files-2.1"));
    // The commented element comes first, so a plain search for the tag would find /nowhere. The
    // blanks around the real value must be dropped and ${user.home} filled in, which gives the
    // home's repo folder.
    testsupport::WriteFile(home() + "/.m2/settings.xml",
                           "<settings>\n<!-- <localRepository>/nowhere</localRepository> -->\n"
                           "  <localRepository> ${user.home}/repo </localRepository>\n</settings>\n");
    search.gradleUserHome = dir.file("gradle");

    // Both default folders exist as well, so their absence shows that a setting replaces the
    // default and does not add to it.
    EXPECT_EQ(Paths(),
              (std::vector<std::string>{home() + "/repo/", dir.file("gradle/caches/modules-2/files-2.1/")}));
}

TEST_F(ReferencePlacesTest, AFileOrABrokenLinkIsNoPlace) {
    MakeFolder(home() + "/.m2");
    testsupport::WriteFile(home() + "/.m2/repository", "not a folder");
    MakeFolder(home() + "/.ivy2");
    // The link itself can be made without its target; the search has to follow it to notice that
    // no folder is there.
    fs::create_directory_symlink(dir.file("missing"), home() + "/.ivy2/cache");
    EXPECT_TRUE(Paths().empty());
}

TEST(MavenLocalRepositoryTest, ReadsTheElementOutsideComments) {
    // The second case lacks </settings>, so only the element itself needs its closing tag. An
    // unclosed comment hides the rest of the text, and a value without its end tag counts as
    // unset.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<settings><localRepository>/opt/m2</localRepository></settings>", "/opt/m2"},
        {"<settings>\n  <localRepository>\n    ${user.home}/m2\n  </localRepository>", "/home/me/m2"},
        {"<!-- <localRepository>/a</localRepository> --><localRepository>/b</localRepository>", "/b"},
        {"<!-- <localRepository>/a</localRepository> -->", ""},
        {"<!-- never closed <localRepository>/a</localRepository>", ""},
        {"<localRepository>/cut off", ""},
        {"<settings/>", ""},
        {"", ""},
    };
    for (const auto& [xml, expected] : cases)
        EXPECT_EQ(platform::MavenLocalRepository(xml, "/home/me"), expected) << xml;
}

} // namespace
