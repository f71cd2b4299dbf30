// A reference read from an archive gives exactly what the same tree gives from a folder: every
// generation's reader works on the archive unchanged, and the Javadoc root is found inside it.
#include "app/index/reader/OpenReference.h"
#include "platform/Files.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZipMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using javadoc::OpenReference;

namespace {

const std::string kFixtures = std::string(LANTERRA_FIXTURES) + "/";

// The fixtures that hold a Javadoc tree in api/.
std::vector<std::string> Fixtures() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
        if (entry.path().filename() != "hostile" && std::filesystem::is_directory(entry.path() / "api"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ExpectSameReference(const javadoc::Reference& archive, const javadoc::Reference& folder) {
    EXPECT_EQ(archive.Kind(), folder.Kind());
    ASSERT_EQ(archive.HasPackages(), folder.HasPackages());
    if (!folder.HasPackages())
        return;
    const std::string packages = folder.PackageListBytes();
    EXPECT_EQ(archive.PackageListBytes(), packages);
    EXPECT_EQ(*archive.ClassEntries(true, {}), *folder.ClassEntries(true, {}));
    std::size_t start = 0;
    for (int i = 0; i < 5 && start < packages.size(); ++i) {
        const std::size_t end = packages.find('\n', start);
        std::string package = packages.substr(start, end - start);
        if (!package.empty() && package.back() == '\r')
            package.pop_back();
        start = end == std::string::npos ? packages.size() : end + 1;
        EXPECT_EQ(archive.PackageFolder(package), folder.PackageFolder(package));
        EXPECT_EQ(*archive.ClassEntries(false, package), *folder.ClassEntries(false, package)) << package;
    }
    EXPECT_EQ(archive.MemberEntries(), folder.MemberEntries());
}

} // namespace

// A -javadoc.jar holds the tree at its top; a project's zip often keeps api/ as it is; the JDK's
// documentation zip has docs/api/; anything else is found as the shallowest folder with an index.
TEST(ArchiveReference, EveryGenerationReadsAsFromItsFolder) {
    testsupport::TempDir dir;
    struct Layout {
        const char* what;
        bool wholeFixture; // the fixture's folder (holding api/) rather than api/ itself
        const char* prefix;
        const char* root;
    };
    const Layout layouts[] = {
        {"-javadoc.jar", false, "", ""},
        {"zip of a folder with api/", true, "", "api/"},
        {"JDK documentation zip", true, "docs/", "docs/api/"},
        {"tree deeper inside", false, "site/apidocs/", "site/apidocs/"},
    };
    for (const std::string& fixture : Fixtures()) {
        const auto folder = OpenReference(kFixtures + fixture + "/");
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(fixture + ": " + layout.what);
            // "+" and blanks as Maven versions and user folders have them.
            const std::string jar = dir.file(fixture + " 1.0+b2-javadoc.jar");
            testsupport::ZipFolder(jar, kFixtures + fixture + (layout.wholeFixture ? "" : "/api"),
                                   layout.prefix);
            const auto archive = OpenReference(jar);
            EXPECT_TRUE(archive->Files()->IsArchive());
            EXPECT_EQ(archive->Root(), layout.root);
            ExpectSameReference(*archive, *folder);
            EXPECT_EQ(archive->PagePath(true, {}, "a/B.html"), std::string(layout.root) + "a/B.html");
        }
    }
}

TEST(ArchiveReference, ManualPathNamesAnArchiveOnlyForAnArchiveFile) {
    testsupport::TempDir dir;
    testsupport::ZipFolder(dir.file("ref.JAR"), kFixtures + "javadoc-17-dalesbred-1.3.5/api");
    std::filesystem::create_directories(dir.file("folder.zip"));
    EXPECT_TRUE(javadoc::IsArchiveManual(dir.file("ref.JAR")));
    EXPECT_FALSE(javadoc::IsArchiveManual(dir.file("folder.zip/")));
    EXPECT_FALSE(javadoc::IsArchiveManual(dir.file("folder.zip")));
    EXPECT_FALSE(javadoc::IsArchiveManual(dir.file("missing.jar")));
    EXPECT_FALSE(javadoc::IsArchiveManual(dir.path()));
}

// A broken archive as the manual is an error naming the file and the reason, not an empty success.
TEST(ArchiveReference, ABrokenArchiveIsAnErrorNamingIt) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("broken-javadoc.jar"), "PK\x03\x04 this is no zip archive");
    try {
        OpenReference(dir.file("broken-javadoc.jar"));
        FAIL() << "no error";
    } catch (const platform::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.file("broken-javadoc.jar")), std::string::npos) << e.what();
    }
}

// An archive without any index lists nothing, as a folder without one does.
TEST(ArchiveReference, AnArchiveWithoutAReferenceListsNothing) {
    testsupport::TempDir dir;
    testsupport::MakeZip(dir.file("other.zip"), {{"readme.txt", "hello"}, {"lib/a.class", "x"}});
    const auto ref = OpenReference(dir.file("other.zip"));
    EXPECT_FALSE(ref->HasPackages());
    EXPECT_TRUE(ref->ClassEntries(true, {})->empty());
    EXPECT_TRUE(ref->MemberEntries().empty());
}
