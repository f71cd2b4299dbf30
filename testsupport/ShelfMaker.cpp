/*
 * Lays out folders of archives and stray files as test input. Jar packs a fixture's api folder
 * into each documentation archive, and the Make functions place these in Maven, Gradle or flat
 * layouts. Paths are joined as plain strings, so each folder argument must end in a slash.
 */
#include "ShelfMaker.h"

#include "TestSupport.h"
#include "ZipMaker.h"

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

// Makes the missing parent folders first, so callers can name deep paths straight away.
void Jar(const std::string& path, const std::string& fixture) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ZipFolder(path, Fixture(fixture) + "/api");
}

} // namespace

std::string Fixture(const std::string& name) {
    return std::string(LANTERRA_FIXTURES) + "/" + name;
}

void MakeMavenShelf(const std::string& folder) {
    const std::string artifact = folder + "org/dalesbred/dalesbred/";
    Jar(artifact + "1.3.4/dalesbred-1.3.4-javadoc.jar", "javadoc-1.8-dalesbred-1.3.4");
    Jar(artifact + "1.3.5/dalesbred-1.3.5-javadoc.jar", "javadoc-17-dalesbred-1.3.5");
    // These neighbours carry no documentation, and the jar is not even an archive, so a reader
    // that opens it by its extension gets an error.
    WriteFile(artifact + "1.3.5/dalesbred-1.3.5.jar", "not a zip archive");
    WriteFile(artifact + "1.3.5/dalesbred-1.3.5.pom", "<project/>");
}

// Builds on the Maven shelf, which gives two artifacts with two versions each.
void MakeVersionShelf(const std::string& folder) {
    MakeMavenShelf(folder);
    const std::string artifact = folder + "org/csveed/csveed/";
    Jar(artifact + "0.7.1/csveed-0.7.1-javadoc.jar", "javadoc-11-csveed-0.7.1");
    Jar(artifact + "0.8.3/csveed-0.8.3-javadoc.jar", "javadoc-21-csveed-0.8.3-modules");
}

void MakeGradleShelf(const std::string& folder) {
    const std::string artifact = folder + "caches/modules-2/files-2.1/junit/junit/";
    // Here a further folder lies between the version and the jar, unlike in the Maven layout.
    Jar(artifact + "4.11/0a1b2c/junit-4.11-javadoc.jar", "javadoc-1.5-junit-4.11");
    Jar(artifact + "4.13.2/9f8e7d/junit-4.13.2-javadoc.jar", "javadoc-1.6-junit-4.13.2");
}

void MakeJarFolder(const std::string& folder) {
    Jar(folder + "csveed-0.7.1-javadoc.jar", "javadoc-11-csveed-0.7.1");
    // Holds a fixture's pages although its name lacks "-javadoc", while plain.jar has only a
    // manifest.
    Jar(folder + "joml.jar", "javadoc-10-joml-1.9.12");
    MakeZip(folder + "plain.jar", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}});
    WriteFile(folder + "readme.txt", "jars");
}

void AddBrokenArchiveAndLoop(const std::string& folder) {
    WriteFile(folder + "broken-javadoc.jar", "PK but no zip archive");
    // The link points to its own folder, so a walk that follows links would descend through
    // loop/loop without end. A second call on the same folder throws, as the link already exists.
    if (::symlink(".", (folder + "loop").c_str()) != 0)
        throw std::runtime_error("cannot make the link " + folder + "loop");
}

} // namespace testsupport
