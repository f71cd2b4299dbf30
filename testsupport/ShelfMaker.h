#pragma once

#include <string>

// Shelves (folders of many references) made at test time from the fixtures: nothing binary is kept
// in the repository.
namespace testsupport {

// A Maven repository: org/dalesbred/dalesbred/1.3.4 and 1.3.5, each with its -javadoc.jar, and the
// library's own jar beside the later one (broken bytes: a walk that opened it would report it).
void MakeMavenShelf(const std::string& folder);

// A Maven repository with two versions of two libraries, each pair written by two javadoc generations:
// dalesbred 1.3.4 (javadoc 8) and 1.3.5 (17); csveed 0.7.1 (11) and 0.8.3 (21, module folders).
void MakeVersionShelf(const std::string& folder);

// A Gradle cache: files-2.1/junit/junit/4.11/<hash>/junit-4.11-javadoc.jar and 4.13.2 likewise.
void MakeGradleShelf(const std::string& folder);

// A folder of jars: csveed-0.7.1-javadoc.jar, joml.jar (a Javadoc at its top though not named so),
// plain.jar (no Javadoc) and a text file.
void MakeJarFolder(const std::string& folder);

// Adds broken-javadoc.jar (no zip archive) and loop, a link to the folder itself.
void AddBrokenArchiveAndLoop(const std::string& folder);

// The fixture folder of a name ("javadoc-17-dalesbred-1.3.5").
std::string Fixture(const std::string& name);

} // namespace testsupport
