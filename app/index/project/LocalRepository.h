#pragma once

#include "platform/ReferencePlaces.h"

#include <map>
#include <string>
#include <vector>

// Where this machine keeps what builds downloaded: the Maven repository and the Gradle cache, and
// the artifacts' POMs and -javadoc.jar files in them. Nothing is fetched. Plain bytes, no GUI class.
namespace javadoc::project {

class LocalRepository {
public:
    // ~/.m2/repository (or the localRepository of ~/.m2/settings.xml) and Gradle's
    // files-2.1 ($GRADLE_USER_HOME or ~/.gradle); either may not exist.
    explicit LocalRepository(const platform::PlaceSearch& search);

    const std::string& MavenRoot() const { return maven_; } // ending with "/", or ""
    const std::string& GradleRoot() const { return gradle_; }

    // The POM of an artifact's version, or "" when neither keeps it.
    std::string FindPom(const std::string& group, const std::string& artifact, const std::string& version) const;
    // The -javadoc.jar of an artifact's version, or "".
    std::string FindJavadoc(const std::string& group, const std::string& artifact,
                            const std::string& version) const;
    // The versions of the artifact whose -javadoc.jar is kept, each with its path, newest last.
    std::vector<std::pair<std::string, std::string>> JavadocVersions(const std::string& group,
                                                                     const std::string& artifact) const;

private:
    // The file artifact-version<suffix> of that version in either layout, or "".
    std::string Find(const std::string& group, const std::string& artifact, const std::string& version,
                     const std::string& suffix) const;

    std::string maven_;
    std::string gradle_;
};

} // namespace javadoc::project
