#pragma once

#include "app/index/project/Xml.h"

#include <map>
#include <string>
#include <vector>

// A Maven POM as written (nothing inherited, nothing interpolated yet). Plain bytes, no GUI class.
namespace javadoc::project {

struct PomDependency {
    std::string group;
    std::string artifact;
    std::string version;
    std::string scope; // "" when not given
    std::string type;  // "" when not given ("jar")
    std::string classifier;
    bool optional = false;
    std::vector<std::string> exclusions; // "group:artifact", "*" allowed in either
};

struct PomParent {
    std::string group;
    std::string artifact;
    std::string version;
    std::string relativePath; // "" when not given; "../pom.xml" is meant then
    bool relativePathGiven = false;
};

struct Pom {
    std::string group; // "" when inherited from the parent
    std::string artifact;
    std::string version;
    std::string name;
    std::string packaging;
    bool hasParent = false;
    PomParent parent;
    std::vector<std::pair<std::string, std::string>> properties; // in file order
    std::vector<PomDependency> managed;                           // dependencyManagement
    std::vector<PomDependency> dependencies;
    std::vector<std::string> modules;                             // of the build and of every profile
    // The release, source or target of the compiler plugin's configuration, where given there.
    std::string compilerRelease;
};

// The POM in a document. Throws std::runtime_error when the root is no <project>.
Pom PomOf(const XmlElement& root);

// Reads and parses a POM file (see ReadXmlFile).
Pom ReadPom(const std::string& path);

} // namespace javadoc::project
