#pragma once

#include <string>
#include <vector>

namespace platform {

// A folder of this machine where Java references are kept: a build tool's download cache, the
// system's documentation, an installed JDK's API documentation.
struct ReferencePlace {
    std::string name; // in Japanese, for the start page and the folder dialog
    std::string path; // absolute, ending with "/"
};

// Where to look: the user's home, Gradle's home when GRADLE_USER_HOME names one, and the root the
// system's folders lie under ("/" but for tests).
struct PlaceSearch {
    std::string home;
    std::string gradleUserHome;
    std::string systemRoot = "/";
};

// The search of this process: HOME and GRADLE_USER_HOME from the environment.
PlaceSearch PlaceSearchOfEnvironment();

// The places that exist as folders, in this order: the Maven repository (~/.m2/repository, or the
// localRepository of ~/.m2/settings.xml), the Gradle cache, the Ivy cache, /usr/share/doc, then
// each installed JDK's API documentation. A folder reached twice (Debian links the JDK's
// documentation from several places) is listed once, under the first path found.
std::vector<ReferencePlace> FindReferencePlaces(const PlaceSearch& search);

// The localRepository element of a Maven settings file, ${user.home} replaced by home; "" when the
// file sets none (comments are skipped).
std::string MavenLocalRepository(const std::string& settingsXml, const std::string& home);

} // namespace platform
