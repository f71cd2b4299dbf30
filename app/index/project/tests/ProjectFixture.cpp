/*
 * Fills a test's home folder with small Maven and Gradle repositories and turns a resolved project
 * into lines that are easy to compare. The FakeHome methods write POMs and zipped fixture
 * documentation under the paths each tool uses, and Search gives the resolver the same home. A
 * test therefore writes its files first, resolves with Search, then compares the result of Shown.
 */
#include "ProjectFixture.h"

#include "testsupport/ShelfMaker.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZipMaker.h"

#include <algorithm>
#include <filesystem>

namespace projecttest {

namespace {

// Maven keeps one folder per part of the group: "org.a.b" becomes "org/a/b".
std::string GroupPath(std::string group) {
    std::replace(group.begin(), group.end(), '.', '/');
    return group;
}

// Returns the path it was given, so a test can compare it with the reference the resolver chose.
std::string Jar(const std::string& path, const std::string& fixture) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testsupport::ZipFolder(path, testsupport::Fixture(fixture) + "/api");
    return path;
}

} // namespace

void Write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testsupport::WriteFile(path, bytes);
}

// An empty group or version leaves its element out altogether, as in a POM that inherits it from a
// parent. The body is inserted as it stands, so it must be well-formed XML.
std::string PomText(const std::string& group, const std::string& artifact, const std::string& version,
                    const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<project xmlns=\"http://maven.apache.org/POM/4.0.0\"><modelVersion>4.0.0</modelVersion>" +
           (group.empty() ? std::string() : "<groupId>" + group + "</groupId>") + "<artifactId>" + artifact +
           "</artifactId>" + (version.empty() ? std::string() : "<version>" + version + "</version>") + body +
           "</project>\n";
}

platform::PlaceSearch FakeHome::Search() const {
    platform::PlaceSearch search;
    search.home = home_;
    // Joined without a separator, so home_ has to end with "/".
    search.systemRoot = home_ + "system/"; // no JDK documentation unless a test puts one there
    return search;
}

void FakeHome::Pom(const std::string& group, const std::string& artifact, const std::string& version,
                   const std::string& body) const {
    Write(MavenRoot() + GroupPath(group) + "/" + artifact + "/" + version + "/" + artifact + "-" + version + ".pom",
          PomText(group, artifact, version, body));
}

std::string FakeHome::MavenJavadoc(const std::string& group, const std::string& artifact, const std::string& version,
                                   const std::string& fixture) const {
    return Jar(MavenRoot() + GroupPath(group) + "/" + artifact + "/" + version + "/" + artifact + "-" + version +
                   "-javadoc.jar",
               fixture);
}

std::string FakeHome::GradleJavadoc(const std::string& group, const std::string& artifact,
                                    const std::string& version, const std::string& fixture) const {
    // Unlike Maven's layout, the group stays one folder with its dots, and one more folder level
    // lies between the version and the file.
    return Jar(GradleRoot() + group + "/" + artifact + "/" + version + "/5e1f00d/" + artifact + "-" + version +
                   "-javadoc.jar",
               fixture);
}

std::vector<std::string> Shown(const javadoc::project::Project& project) {
    std::vector<std::string> lines;
    for (const javadoc::project::Dependency& d : project.dependencies) {
        std::string file = d.javadoc.empty() ? "-" : d.javadoc;
        // A folder reference ends with "/", which would leave an empty last part: "/x/api/" is cut
        // to "/x/api" and shown as "api".
        if (file.size() > 1 && file.back() == '/')
            file.pop_back();
        // For "-" no slash is found, and npos + 1 wraps to 0, so the whole string is kept.
        lines.push_back(d.Coordinates() + " " + file.substr(file.rfind('/') + 1));
    }
    // Sorted so that expectations don't depend on the order in which dependencies were found.
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace projecttest
