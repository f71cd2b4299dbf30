#pragma once

#include "platform/ReferencePlaces.h"

#include <atomic>
#include <string>
#include <vector>

// A Java project's folder read as the list of its dependencies, each matched with the -javadoc.jar
// this machine keeps for it. Only files are read: no network, no build tool is run. Plain bytes, no
// GUI class.
namespace javadoc::project {

// How deep the dependencies of dependencies are followed through the POMs found locally: the
// project's own dependencies are level 1, theirs level 2, and so on. A lock file or an IDE's list
// names every library already and is taken as it stands.
constexpr int kTransitiveDepth = 3;

// True for a folder that holds a Java build: pom.xml, build.gradle(.kts), settings.gradle(.kts),
// gradle.lockfile, .classpath or .idea/libraries/*.xml. Says nothing about whether it is also a
// Javadoc tree.
bool IsProjectFolder(const std::string& folder);

enum class Build { Maven, Gradle, Eclipse, Idea, None };

// Where a dependency's version was read, best first.
enum class Source { LockFile, IdeLibrary, Pom, BuildScript, Transitive };

struct Dependency {
    std::string group; // "" where only a jar's path names it
    std::string artifact;
    std::string version; // the version the build uses
    Source source = Source::Pom;
    int depth = 1;       // 1 for the project's own dependencies
    std::string javadoc; // the reference the shelf shows for it: a -javadoc.jar or a folder; "" for none
    // The version of that reference when it is not the version used (a mismatch), else "".
    std::string heldVersion;

    std::string Key() const { return group + ":" + artifact; }
    std::string Coordinates() const { return group + ":" + artifact + ":" + version; }
};

struct Project {
    std::string folder; // ending with "/"
    std::string name;   // the project's own name: <name>, artifactId, rootProject.name, the folder's
    Build build = Build::None;
    bool lockFile = false;  // Gradle's versions came from a lock file
    bool gradleWrapper = false;
    std::vector<Dependency> dependencies; // in the order found, each group:artifact:version once
    std::string jdkVersion;               // the release the build targets, "" when unknown
    std::string jdkDocs;                  // the JDK's API documentation chosen, "" when none
    std::string jdkDocsName;              // its place's name ("JDK 17 の API ドキュメント")
    bool jdkMismatch = false;             // jdkDocs is of another release than jdkVersion
    std::vector<std::string> problems;    // "path: reason", each a file that could not be read

    // The dependencies whose -javadoc.jar this machine does not keep in any version.
    std::vector<const Dependency*> Missing() const;
    // The dependencies shown in another version than the one used.
    std::vector<const Dependency*> Mismatched() const;
    // The one command that fetches the missing -javadoc.jar files for this build, to be run in its
    // folder; for Gradle the lines to add to the build first, then the command.
    std::string FetchCommand() const;
    // The references of the shelf: each dependency's, once, then the JDK's.
    std::vector<std::string> ReferencePaths() const;
};

// Reads the project in folder against the repositories and JDK documentation of search. Never
// throws for a file it cannot read: the file is named in problems and the rest is read. Stops early
// once stop is set.
Project ResolveProject(const std::string& folder, const platform::PlaceSearch& search,
                       const std::atomic<bool>* stop = nullptr);

} // namespace javadoc::project
