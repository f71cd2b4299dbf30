#pragma once

#include "app/index/project/LocalRepository.h"
#include "app/index/project/Pom.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A POM with what it inherits: its parents' properties, dependencies and dependencyManagement, and
// the BOMs it imports, read from the project's files and the local repository. Plain bytes.
namespace javadoc::project {

struct EffectivePom {
    std::string path;
    std::string group;
    std::string artifact;
    std::string version;
    std::string name; // its own <name>, interpolated; "" when it has none
    std::map<std::string, std::string> properties;
    // As written, own after inherited: interpolated only with the final properties, as Maven does
    // (a child's property changes the version its parent manages).
    std::vector<PomDependency> managedRaw;
    std::vector<PomDependency> dependenciesRaw;
    // Imported BOMs' entries, interpolated with their own properties; they fill only what
    // managedRaw leaves open.
    std::vector<PomDependency> imported;
    std::vector<std::string> modules;
    std::string compilerRelease;

    // The managed entries by "group:artifact", interpolated.
    std::map<std::string, PomDependency> managed;
    // Text with its ${...} replaced from the properties; unknown ones are left as they are.
    std::string Interpolate(const std::string& text) const;
    // The dependencies interpolated, their versions and scopes filled in from the managed ones.
    std::vector<PomDependency> Dependencies() const;
};

class MavenReader {
public:
    MavenReader(const LocalRepository& repository, std::vector<std::string>& problems,
                const std::atomic<bool>* stop)
        : repository_(repository), problems_(problems), stop_(stop) {}

    // The POM file with what it inherits; null when it cannot be read (named in problems).
    std::shared_ptr<const EffectivePom> OfFile(const std::string& path);
    // An artifact's POM from the local repository; null when it is not kept there or cannot be read.
    std::shared_ptr<const EffectivePom> OfArtifact(const std::string& group, const std::string& artifact,
                                                   const std::string& version);

private:
    std::shared_ptr<const EffectivePom> Build(const std::string& path, bool inProject);
    std::shared_ptr<const EffectivePom> ParentOf(const Pom& pom, const std::string& path, bool inProject);

    const LocalRepository& repository_;
    std::vector<std::string>& problems_;
    const std::atomic<bool>* stop_;
    std::map<std::string, std::shared_ptr<const EffectivePom>> byPath_; // null for one that failed
    std::vector<std::string> building_; // the POMs being built, child first: a parent among them loops
};

// "group:artifact", the key dependencies are matched by.
std::string KeyOf(const PomDependency& dependency);

} // namespace javadoc::project
