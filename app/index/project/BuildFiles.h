#pragma once

#include "app/index/project/Project.h"

#include <string>
#include <vector>

// Gradle's files and the IDEs' library lists, read as dependencies. Plain bytes, no GUI class.
namespace javadoc::project {

// A gradle.lockfile's (or gradle/dependency-locks/*.lockfile's) dependencies, in file order.
std::vector<Dependency> LockFileDependencies(const std::string& text);

// The group:artifact:version a Gradle build script names literally: 'g:a:v' and "g:a:v" strings
// (a classifier or @ext after them allowed), group:/name:/version: maps, and versions given by a
// variable set in the script or in gradle.properties (variables). A version still naming a
// variable not known is left out and named in unresolved. Build plugins (classpath) are not the
// project's libraries.
std::vector<Dependency> ScriptDependencies(const std::string& script,
                                           const std::vector<std::pair<std::string, std::string>>& variables,
                                           std::vector<std::string>& unresolved);

// The variables a script or gradle.properties sets to a plain text: ext.x = '1', def x = "1",
// val x = "1", x=1.
std::vector<std::pair<std::string, std::string>> ScriptVariables(const std::string& text);

// The libraries of a version catalog (gradle/libs.versions.toml).
std::vector<Dependency> CatalogDependencies(const std::string& toml);

// rootProject.name of a settings script, or "".
std::string GradleProjectName(const std::string& settings);

// The Java release a Gradle script targets (toolchain, sourceCompatibility), or "".
std::string GradleJavaRelease(const std::string& script);

// Eclipse's .classpath: its libraries (kind "lib" and "var"), each with the javadoc_location it
// names where that is a file of this machine, else the "-javadoc.jar" beside its jar. folder is the project's; mavenRoot replaces M2_REPO.
std::vector<Dependency> ClasspathDependencies(const std::string& path, const std::string& folder,
                                              const std::string& mavenRoot, const std::string& gradleRoot);

// An IntelliJ IDEA library file (.idea/libraries/*.xml).
std::vector<Dependency> IdeaLibraryDependencies(const std::string& path, const std::string& folder,
                                                const std::string& home, const std::string& mavenRoot,
                                                const std::string& gradleRoot);

// Group, artifact and version of a jar in a Maven repository or the Gradle cache (roots ending with
// "/"); the artifact and version only, from the file's folders, elsewhere.
Dependency DependencyOfJar(const std::string& jar, const std::string& mavenRoot, const std::string& gradleRoot);

} // namespace javadoc::project
