// Gradle's scripts, version catalogs and lock files, read line by line into coordinates.
#include "app/index/project/BuildFiles.h"

#include <gtest/gtest.h>

using namespace javadoc::project;

namespace {

// Keeps the order of the list, so the comparisons below check the order in which dependencies are
// found as well as their values.
std::vector<std::string> Coordinates(const std::vector<Dependency>& dependencies) {
    std::vector<std::string> out;
    for (const Dependency& d : dependencies)
        out.push_back(d.Coordinates());
    return out;
}

// Each script goes through ScriptVariables first, and the result is what lets ScriptDependencies
// replace names: with v = '3.0', both "$v" and "${v}" become 3.0.
TEST(BuildFilesTest, ScriptNotationsGiveTheirCoordinates) {
    struct Case {
        const char* script;
        std::vector<std::string> expected;
        std::vector<std::string> unresolved;
    };
    // A classifier and extension after the version are dropped. A version whose variable is
    // unknown goes to the unresolved list with its placeholder intact, while a notation without a
    // version, a project reference, a classpath entry and a plugin id appear in neither list.
    const std::vector<Case> cases = {
        {"implementation 'org.a:b:1.0'", {"org.a:b:1.0"}, {}},
        {"implementation(\"org.a:b:1.0:sources@jar\")", {"org.a:b:1.0"}, {}},
        {"api group: 'org.a', name: 'b', version: '2.1'", {"org.a:b:2.1"}, {}},
        {"def v = '3.0'\ncompileOnly \"org.a:b:$v\"\ntestImplementation \"org.c:d:${v}\"", {"org.a:b:3.0", "org.c:d:3.0"}, {}},
        {"ext.versions = 1\nimplementation \"org.a:b:${versions.unknown}\"", {}, {"org.a:b:${versions.unknown}"}},
        {"/* implementation 'org.a:b:1.0' */\n// api 'org.c:d:1'\nimplementation 'org.e:f:2' // 'org.g:h:3'", {"org.e:f:2"}, {}},
        {"classpath 'com.android.tools.build:gradle:8.0'\nid 'org.x' version '1'", {}, {}},
        {"implementation 'org.a:b'\nimplementation project(':core')", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Fresh for each case, because the call reports through it and entries from an earlier
        // script would spoil the comparison.
        std::vector<std::string> unresolved;
        EXPECT_EQ(Coordinates(ScriptDependencies(c.script, ScriptVariables(c.script), unresolved)), c.expected);
        EXPECT_EQ(unresolved, c.unresolved);
    }
}

// The key "junit" stands in both tables, so the reference must be looked up under [versions], with
// the trailing remark cut off, to give 4.13.2. The library without a version and the plugin entry
// must not appear in the result.
TEST(BuildFilesTest, VersionCatalogLibrariesTakeTheirVersionReferences) {
    const std::string toml = "[versions]\n"
                             "junit = \"4.13.2\" # the test framework\n"
                             "[libraries]\n"
                             "junit = { module = \"junit:junit\", version.ref = \"junit\" }\n"
                             "st4 = { group = \"org.antlr\", name = \"ST4\", version = \"4.3.4\" }\n"
                             "csv = \"org.csveed:csveed:0.7.1\"\n"
                             "floating = { module = \"org.x:y\" }\n"
                             "[plugins]\n"
                             "kotlin = { id = \"org.jetbrains.kotlin.jvm\", version = \"1.9.0\" }\n";
    EXPECT_EQ(Coordinates(CatalogDependencies(toml)),
              (std::vector<std::string>{"junit:junit:4.13.2", "org.antlr:ST4:4.3.4", "org.csveed:csveed:0.7.1"}));
}

// A commented-out name must not win over the real one, and a script that lacks the setting gives
// "". Old-style releases lose their leading 1: VERSION_1_8 is expected as "8", the same form as
// "17" or "21".
TEST(BuildFilesTest, NamesAndReleasesOfGradleBuilds) {
    EXPECT_EQ(GradleProjectName("// rootProject.name = 'old'\nrootProject.name = 'shop'\n"), "shop");
    EXPECT_EQ(GradleProjectName("include 'a'\n"), "");
    const std::pair<const char*, const char*> releases[] = {
        {"java { toolchain { languageVersion = JavaLanguageVersion.of(17) } }", "17"},
        {"sourceCompatibility = JavaVersion.VERSION_1_8", "8"},
        {"sourceCompatibility = '11'", "11"},
        {"java { sourceCompatibility = JavaVersion.VERSION_21 }", "21"},
        {"dependencies {}", ""},
    };
    for (const auto& [script, release] : releases)
        EXPECT_EQ(GradleJavaRelease(script), release) << script;
}

} // namespace
