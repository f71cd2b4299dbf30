#pragma once

#include "app/index/project/Project.h"

#include <string>
#include <vector>

// A home folder with a Maven repository and a Gradle cache holding small -javadoc.jar files (zipped
// from the reference fixtures) and POMs, and projects written beside it.
namespace projecttest {

class FakeHome {
public:
    explicit FakeHome(std::string home) : home_(std::move(home)) {}
    const std::string& Home() const { return home_; }
    std::string MavenRoot() const { return home_ + ".m2/repository/"; }
    std::string GradleRoot() const { return home_ + ".gradle/caches/modules-2/files-2.1/"; }
    platform::PlaceSearch Search() const;

    // A POM in the Maven repository: <project> with its coordinates and body.
    void Pom(const std::string& group, const std::string& artifact, const std::string& version,
             const std::string& body) const;
    // A -javadoc.jar of the fixture tree named (its api/ at the archive's top).
    std::string MavenJavadoc(const std::string& group, const std::string& artifact, const std::string& version,
                             const std::string& fixture) const;
    std::string GradleJavadoc(const std::string& group, const std::string& artifact, const std::string& version,
                              const std::string& fixture) const;

private:
    std::string home_;
};

// Writes a file, making its folders.
void Write(const std::string& path, const std::string& bytes);

// A POM's text with its coordinates and body.
std::string PomText(const std::string& group, const std::string& artifact, const std::string& version,
                    const std::string& body);

// One line for each dependency: "group:artifact:version file" where file is the name of the
// reference shown for it ("-" for none), sorted.
std::vector<std::string> Shown(const javadoc::project::Project& project);

} // namespace projecttest
