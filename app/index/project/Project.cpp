/*
 * Works out which libraries a project folder depends on and where their Javadoc lies on this
 * machine. ResolveProject runs the steps: it finds the module folders, reads Gradle, IDE and Maven
 * files through ReadGradle, ReadIde and ReadMaven, and joins the results in a Collected, where the
 * first source to name a library keeps it. The order of those calls is therefore the ranking of
 * the sources. Afterwards each dependency gets its -javadoc.jar from the local repository and a
 * JDK reference is chosen. Trouble with single files goes to project.problems, and the remaining
 * sources are still read.
 */
#include "Project.h"

#include "app/index/project/BuildFiles.h"
#include "app/index/project/LocalRepository.h"
#include "app/index/project/Maven.h"
#include "app/index/project/Xml.h"
#include "app/index/shelf/ShelfWalk.h"
#include "platform/Files.h"

#include <algorithm>
#include <deque>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace javadoc::project {

namespace {

// Build scripts and lock files larger than this are not build files.
constexpr std::size_t kMaxScriptBytes = 4 * 1024 * 1024;
// How deep below the project's folder modules (Gradle's, the IDEs') are looked for.
constexpr int kModuleDepth = 3;
// No project has more modules than this; a folder tree that seems to is not walked further.
constexpr std::size_t kMaxModules = 1000;

bool Exists(const std::string& path) {
    return platform::FileExists(path);
}

// The folder must end with "/", because names are appended to it directly. The flag selects either
// real folders or regular files; a symbolic link is neither under lstat, so linked files are left
// out too.
std::vector<std::string> EntriesOf(const std::string& folder, bool folders) {
    std::vector<std::string> names;
    for (std::string& name : platform::FolderEntries(folder)) {
        struct stat info;
        if (::lstat((folder + name).c_str(), &info) != 0) // links are not followed: no loops
            continue;
        if (folders ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))
            names.push_back(std::move(name));
    }
    return names;
}

// The folder and the module folders below it that hold a Gradle or IDE build file: build output,
// version control and dependency folders are passed over.
std::vector<std::string> ModuleFolders(const std::string& folder) {
    static const std::set<std::string> kSkipped = {"build", "target", "out", "bin", "node_modules", "src"};
    // The project's folder is the first entry whether or not it holds a build file, so callers
    // also search the root.
    std::vector<std::string> found{folder};
    std::vector<std::pair<std::string, int>> open{{folder, 0}};
    // The open list works as a stack, so the walk goes depth first. The limit on modules is tested
    // between folders, so one folder's entries can still take the list past it.
    while (!open.empty() && found.size() < kMaxModules) {
        const auto [current, depth] = open.back();
        open.pop_back();
        // The start has depth 0, so with a limit of 3 the folder a/b/c/ is still tested as a
        // module, but nothing below it is looked at.
        if (depth >= kModuleDepth)
            continue;
        for (const std::string& name : EntriesOf(current, true)) {
            if (name[0] == '.' || kSkipped.count(name))
                continue;
            const std::string sub = current + name + "/";
            if (Exists(sub + "build.gradle") || Exists(sub + "build.gradle.kts") || Exists(sub + "gradle.lockfile") ||
                Exists(sub + ".classpath"))
                found.push_back(sub);
            // A folder without a build file is opened as well, since modules may sit below a plain
            // grouping folder.
            open.emplace_back(sub, depth + 1);
        }
    }
    return found;
}

// A file that isn't there gives "" without a problem, so callers can ask for optional files such
// as gradle.properties. One that is too large or can't be read also gives "", but is named in
// problems.
std::string ReadSmall(const std::string& path, std::vector<std::string>& problems) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return {};
    if (static_cast<std::size_t>(info.st_size) > kMaxScriptBytes) {
        problems.push_back(path + ": 大きすぎます（" +
                           std::to_string(static_cast<std::size_t>(info.st_size) / (1024 * 1024)) + " MB）");
        return {};
    }
    try {
        return platform::ReadFileBytes(path);
    } catch (const std::exception& e) {
        problems.push_back(e.what());
        return {};
    }
}

// "/work/app/" gives "app". The loop stops at one character, so "/" survives it and yields an
// empty name.
std::string FolderName(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path.substr(path.rfind('/') + 1);
}

// Reduces a Java version to its feature number: "1.8" loses the "1." and gives "8", "17.0.2" is
// cut at the first dot to "17". Text that starts with no digit, such as an unresolved "${...}",
// gives "", which lets ReadMaven try its next candidate.
std::string Release(std::string version) {
    if (version.rfind("1.", 0) == 0)
        version = version.substr(2);
    return version.substr(0, version.find_first_not_of("0123456789"));
}

// Collects dependencies from the sources best first: a group:artifact named by a better source is
// not taken from a lesser one; one source may name several versions of it (two modules).
class Collected {
public:
    // Ranks are not compared here: whichever source names a key first owns it, so callers must add
    // the best source first. If a lock file gave a:b 1.0, a:b 2.0 from a POM is dropped; if two
    // modules' POMs give 1.0 and 2.0, both stay. An exact repeat keeps the first entry, with its
    // depth.
    void Add(const Dependency& d) {
        // A library known just by a file name has no group, so its artifact alone is the key.
        const std::string key = d.group.empty() ? d.artifact : d.Key();
        const auto known = sourceOf_.find(key);
        if (known != sourceOf_.end() && known->second != d.source)
            return;
        sourceOf_[key] = d.source;
        if (!seen_.insert(key + ":" + d.version).second)
            return;
        list_.push_back(d);
    }
    bool Has(const std::string& key) const { return sourceOf_.count(key) != 0; }
    // Not const, so that ResolveProject can move the finished list out.
    std::vector<Dependency>& List() { return list_; }

private:
    std::map<std::string, Source> sourceOf_;
    std::set<std::string> seen_;
    std::vector<Dependency> list_;
};

// Both halves must match, and "*" matches anything: "org.example:*" excludes the whole group. An
// exclusion without a colon is taken as a group with any artifact.
bool Excluded(const std::vector<std::string>& exclusions, const PomDependency& d) {
    for (const std::string& exclusion : exclusions) {
        const std::size_t colon = exclusion.find(':');
        const std::string group = exclusion.substr(0, colon);
        const std::string artifact = colon == std::string::npos ? "*" : exclusion.substr(colon + 1);
        if ((group == "*" || group == d.group) && (artifact == "*" || artifact == d.artifact))
            return true;
    }
    return false;
}

// An empty type means "jar". Other types, such as "pom" or "war", are passed over both as direct
// dependencies and below them.
bool HasJavadoc(const PomDependency& d) {
    return d.type.empty() || d.type == "jar" || d.type == "bundle" || d.type == "test-jar";
}

// One step of the breadth-first search in ReadMaven. The depth is 1 for what a module declares
// itself and grows by one with each POM in between.
struct Pending {
    PomDependency dependency;
    int depth;
    std::shared_ptr<const EffectivePom> module; // whose dependencyManagement rules the versions below
};

// Works in two passes: first every module's POM is gathered, then dependencies are followed from
// all modules at once. The first pass must be complete before the second starts, because the
// reactor set has to know all the build's own artifacts to leave them out.
void ReadMaven(Project& project, const LocalRepository& repository, Collected& collected,
               const std::atomic<bool>* stop) {
    MavenReader maven(repository, project.problems, stop);
    std::vector<std::shared_ptr<const EffectivePom>> modules;
    std::set<std::string> reactor; // the build's own artifacts, which are no dependency
    std::set<std::string> visited;
    std::deque<std::string> open{project.folder + "pom.xml"};
    while (!open.empty() && modules.size() < kMaxModules) {
        const std::string path = open.front();
        open.pop_front();
        const std::shared_ptr<const EffectivePom> pom = maven.OfFile(path);
        // A module listed twice, or one that lists its own parent ("../"), is read once.
        if (!pom || !visited.insert(pom->path).second)
            continue;
        modules.push_back(pom);
        reactor.insert(pom->group + ":" + pom->artifact);
        const std::string folder = pom->path.substr(0, pom->path.rfind('/') + 1);
        // A module entry may name a folder or a POM file directly. Paths are resolved against the
        // folder of the POM that lists them, not against the project's root.
        for (const std::string& module : pom->modules) {
            std::string sub = folder + module;
            if (platform::FolderExists(sub))
                sub += sub.back() == '/' ? "pom.xml" : "/pom.xml";
            if (Exists(sub))
                open.push_back(sub);
            else
                project.problems.push_back(path + ": モジュール " + module + " の POM が見つかりません");
        }
    }
    if (modules.empty())
        return;
    // The root pom.xml is the only path queued at the start, so the first module read is the root.
    // If it can't be read, the list is empty and the function has already returned.
    const EffectivePom& top = *modules.front();
    // A name with an unresolved property is not fit to show, so the artifact stands in for it.
    // This also replaces a name that ReadGradle found earlier.
    project.name = !top.name.empty() && top.name.find("${") == std::string::npos ? top.name : top.artifact;
    // The first key that gives a number wins, and a version already found by ReadGradle is kept.
    // The values are raw: maven.compiler.source = "${java.version}" with java.version = 17.0 is
    // interpolated to "17.0" and cut to "17".
    for (const char* key : {"maven.compiler.release", "maven.compiler.source", "maven.compiler.target",
                            "java.version"})
        if (project.jdkVersion.empty() && top.properties.count(key))
            project.jdkVersion = Release(top.Interpolate(top.properties.at(key)));
    if (project.jdkVersion.empty() && !top.compilerRelease.empty())
        project.jdkVersion = Release(top.Interpolate(top.compilerRelease));

    // Breadth first, so that the nearest declaration of an artifact wins, as in Maven.
    std::deque<Pending> queue;
    // All direct dependencies of all modules enter the queue before anything below them, so each
    // is handled at depth 1 first. Test and provided scopes are accepted here, unlike further
    // down.
    for (const std::shared_ptr<const EffectivePom>& module : modules)
        for (PomDependency& d : module->Dependencies())
            if (!reactor.count(KeyOf(d)) && d.scope != "system" && d.scope != "import" && HasJavadoc(d))
                queue.push_back({std::move(d), 1, module});
    std::set<std::string> expanded;
    while (!queue.empty() && !(stop && *stop)) {
        Pending next = std::move(queue.front());
        queue.pop_front();
        const PomDependency& d = next.dependency;
        const std::string key = KeyOf(d);
        Dependency found;
        found.group = d.group;
        found.artifact = d.artifact;
        found.version = d.version;
        found.depth = next.depth;
        found.source = next.depth == 1 ? Source::Pom : Source::Transitive;
        // A version that is missing or still holds "${" is reported and the library is not
        // collected, since no file could be matched to it.
        if (d.version.find("${") != std::string::npos || d.version.empty())
            project.problems.push_back(next.module->path + ": " + key + " の版を決められません（" +
                                       (d.version.empty() ? std::string("版の指定なし") : d.version) + "）");
        else if (next.depth > 1 && collected.Has(key))
            continue; // nearer already
        else
            collected.Add(found);
        // An entry at the depth limit is listed, but its own POM is not opened. The expanded set
        // holds group, artifact and version, so a library shared by many modules is followed once,
        // which also ends cycles between libraries.
        if (next.depth >= kTransitiveDepth || !expanded.insert(key + ":" + d.version).second)
            continue;
        const std::shared_ptr<const EffectivePom> pom = maven.OfArtifact(d.group, d.artifact, d.version);
        if (!pom)
            continue;
        for (PomDependency& below : pom->Dependencies()) {
            // Optional, test and provided dependencies of a library don't reach its users, so they
            // are cut here together with everything below them. Dependencies() has already turned
            // an empty scope into "compile", so unscoped ones pass.
            if (below.optional || (below.scope != "compile" && below.scope != "runtime") || !HasJavadoc(below) ||
                Excluded(d.exclusions, below) || reactor.count(KeyOf(below)))
                continue;
            // The project's own dependencyManagement decides the versions of what comes in below.
            const auto managed = next.module->managed.find(KeyOf(below));
            // If the module manages a:b at 2.0 and a library's POM asks for 1.5, then 2.0 is
            // queued and its POM is the one read next.
            if (managed != next.module->managed.end() && !managed->second.version.empty())
                below.version = managed->second.version;
            // An exclusion covers the whole subtree, so it is handed down with each dependency
            // rather than tested just once.
            below.exclusions.insert(below.exclusions.end(), d.exclusions.begin(), d.exclusions.end());
            queue.push_back({std::move(below), next.depth + 1, next.module});
        }
    }
}

// Uses lock files if there are any, and otherwise the literal dependencies in scripts and the
// version catalog, followed through the POMs in the local repository. The caller sees which it was
// from project.lockFile.
void ReadGradle(Project& project, const std::vector<std::string>& folders, Collected& collected,
                const LocalRepository& repository, const std::atomic<bool>* stop) {
    const std::string& root = project.folder;
    for (const char* settings : {"settings.gradle", "settings.gradle.kts"})
        if (project.name.empty() && Exists(root + settings))
            project.name = GradleProjectName(ReadSmall(root + settings, project.problems));
    project.gradleWrapper = Exists(root + "gradlew");

    std::vector<std::string> lockFiles;
    for (const std::string& folder : folders) {
        // Both lock layouts are accepted: one gradle.lockfile per folder, or several files under
        // gradle/dependency-locks/. The length test requires at least one character before the
        // ".lockfile" ending.
        if (Exists(folder + "gradle.lockfile"))
            lockFiles.push_back(folder + "gradle.lockfile");
        for (const std::string& name : EntriesOf(folder + "gradle/dependency-locks/", false))
            if (name.size() > 9 && name.compare(name.size() - 9, 9, ".lockfile") == 0)
                lockFiles.push_back(folder + "gradle/dependency-locks/" + name);
    }
    for (const std::string& lock : lockFiles)
        for (const Dependency& d : LockFileDependencies(ReadSmall(lock, project.problems)))
            collected.Add(d);
    project.lockFile = !lockFiles.empty();

    std::vector<std::pair<std::string, std::string>> variables =
        ScriptVariables(ReadSmall(root + "gradle.properties", project.problems));
    // Variables are gathered from all scripts before any dependency is resolved, so a version
    // defined in one script can be used in another. The texts list runs parallel to scripts, and
    // the loop further down relies on equal indexes.
    std::vector<std::string> scripts;
    for (const std::string& folder : folders)
        for (const char* name : {"build.gradle", "build.gradle.kts"})
            if (Exists(folder + name))
                scripts.push_back(folder + name);
    std::vector<std::string> texts;
    for (const std::string& script : scripts) {
        texts.push_back(ReadSmall(script, project.problems));
        const auto own = ScriptVariables(texts.back());
        variables.insert(variables.end(), own.begin(), own.end());
        if (project.jdkVersion.empty())
            project.jdkVersion = GradleJavaRelease(texts.back());
    }
    // This return comes after the scripts are read because the Java release is taken from them
    // even when a lock file exists.
    if (project.lockFile)
        return; // the lock file names every library, in the exact version
    std::vector<Dependency> direct;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        std::vector<std::string> unresolved;
        for (const Dependency& d : ScriptDependencies(texts[i], variables, unresolved))
            direct.push_back(d);
        for (const std::string& coordinates : unresolved)
            project.problems.push_back(scripts[i] + ": " + coordinates + " の版を決められません");
    }
    for (const Dependency& d : CatalogDependencies(ReadSmall(root + "gradle/libs.versions.toml", project.problems)))
        direct.push_back(d);
    // Direct dependencies must be in the collection before the search below starts, since its Has
    // test is what keeps them from being listed again as transitive.
    for (const Dependency& d : direct)
        collected.Add(d);

    // Below the literal ones, what their POMs in the cache name; Gradle takes the highest version
    // asked for, so a later, higher one replaces an earlier one below the top level.
    MavenReader maven(repository, project.problems, stop);
    std::deque<std::pair<Dependency, int>> queue;
    for (const Dependency& d : direct)
        queue.emplace_back(d, 1);
    std::set<std::string> expanded;
    std::map<std::string, std::string> transitiveVersion;
    std::vector<std::string> order; // as first met
    while (!queue.empty() && !(stop && *stop)) {
        // Copied rather than referenced, because pop_front destroys the element.
        auto [d, depth] = queue.front();
        queue.pop_front();
        if (depth >= kTransitiveDepth || !expanded.insert(d.Coordinates()).second)
            continue;
        const std::shared_ptr<const EffectivePom> pom = maven.OfArtifact(d.group, d.artifact, d.version);
        if (!pom)
            continue;
        for (const PomDependency& below : pom->Dependencies()) {
            if (below.optional || (below.scope != "compile" && below.scope != "runtime") || !HasJavadoc(below) ||
                below.version.empty() || below.version.find("${") != std::string::npos)
                continue;
            Dependency t;
            t.group = below.group;
            t.artifact = below.artifact;
            t.version = below.version;
            t.source = Source::Transitive;
            t.depth = depth + 1;
            if (collected.Has(t.Key()))
                continue; // named by the build itself
            const auto held = transitiveVersion.find(t.Key());
            // Only a higher version goes on: with 1.2 held, 2.0 replaces it and is queued so that
            // its own POM is read, while another 1.2 or a 1.1 is ignored. The position in order
            // stays that of the first meeting.
            if (held != transitiveVersion.end() && CompareVersions(held->second, t.version) >= 0)
                continue;
            if (held == transitiveVersion.end())
                order.push_back(t.Key());
            transitiveVersion[t.Key()] = t.version;
            queue.emplace_back(t, depth + 1);
        }
    }
    // Added after the search rather than during it: Collected keeps several versions from one
    // source, so adding at once would list the replaced ones too. Every entry gets depth 2,
    // whatever level it was found on. After a stop, what was found so far is still added.
    for (const std::string& key : order) {
        const std::size_t colon = key.find(':');
        Dependency t;
        t.group = key.substr(0, colon);
        t.artifact = key.substr(colon + 1);
        t.version = transitiveVersion[key];
        t.source = Source::Transitive;
        t.depth = 2;
        collected.Add(t);
    }
}

// Reads the libraries that IntelliJ IDEA and Eclipse have recorded. Each file has its own try, so
// a broken one is named in problems and the others still count. The repository roots are passed
// along for the parsers to use with the paths they find.
void ReadIde(Project& project, const std::vector<std::string>& folders, const std::string& home,
             const LocalRepository& repository, Collected& collected) {
    const std::string librariesFolder = project.folder + ".idea/libraries/";
    for (const std::string& name : EntriesOf(librariesFolder, false)) {
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".xml") != 0)
            continue;
        try {
            for (const Dependency& d : IdeaLibraryDependencies(librariesFolder + name, project.folder, home,
                                                               repository.MavenRoot(), repository.GradleRoot()))
                collected.Add(d);
        } catch (const std::exception& e) {
            project.problems.push_back(e.what());
        }
    }
    for (const std::string& folder : folders) {
        if (!Exists(folder + ".classpath"))
            continue;
        try {
            for (const Dependency& d :
                 ClasspathDependencies(folder + ".classpath", folder, repository.MavenRoot(), repository.GradleRoot()))
                collected.Add(d);
        } catch (const std::exception& e) {
            project.problems.push_back(e.what());
        }
    }
}

void FindJavadoc(Dependency& d, const LocalRepository& repository) {
    // A path that is already set is kept; the repository is asked only for the others.
    if (!d.javadoc.empty())
        return;
    if (!d.group.empty()) {
        d.javadoc = repository.FindJavadoc(d.group, d.artifact, d.version);
        if (!d.javadoc.empty())
            return;
        // Another version is better than none; it is listed as differing.
        const auto versions = repository.JavadocVersions(d.group, d.artifact);
        // The list is sorted newest last, so back() is the newest kept. If 2.1 is wanted and 1.9
        // and 2.0 are kept, javadoc points to 2.0 and heldVersion is "2.0"; a filled heldVersion
        // is what Mismatched looks for.
        if (!versions.empty()) {
            d.javadoc = versions.back().second;
            d.heldVersion = versions.back().first;
        }
    }
}

// Needs the final project.jdkVersion, so it runs after all build files are read. With no JDK
// documentation on the machine the project's JDK fields stay as they were.
void ChooseJdk(Project& project, const platform::PlaceSearch& search) {
    std::vector<platform::ReferencePlace> jdks;
    for (platform::ReferencePlace& place : platform::FindReferencePlaces(search))
        if (place.name.rfind("JDK", 0) == 0)
            jdks.push_back(std::move(place));
    if (jdks.empty())
        return;
    const std::string& v = project.jdkVersion;
    const auto matching = std::find_if(jdks.begin(), jdks.end(), [&](const platform::ReferencePlace& place) {
        // The space after the number and the dashes around it keep one version from matching
        // inside another: "17" fits "JDK 17 ..." or a path with "-17-", while "1" fits neither.
        return !v.empty() && (place.name.rfind("JDK " + v + " ", 0) == 0 ||
                              place.path.find("-" + v + "-") != std::string::npos);
    });
    // Without a match the first JDK found is used. That counts as a mismatch only if the project
    // named a version at all.
    const platform::ReferencePlace& chosen = matching != jdks.end() ? *matching : jdks.front();
    project.jdkDocs = chosen.path;
    project.jdkDocsName = chosen.name;
    project.jdkMismatch = !v.empty() && matching == jdks.end();
}

} // namespace

// Looks just at the folder itself, without walking its modules, and insists on the final "/"
// because file names are appended to it. For IDEA, at least one .xml file under .idea/libraries/
// is required.
bool IsProjectFolder(const std::string& folder) {
    if (folder.empty() || folder.back() != '/' || !platform::FolderExists(folder))
        return false;
    for (const char* name : {"pom.xml", "build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts",
                             "gradle.lockfile", ".classpath"})
        if (Exists(folder + name))
            return true;
    for (const std::string& name : EntriesOf(folder + ".idea/libraries/", false))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
            return true;
    return false;
}

// The pointers lead into dependencies and are valid only as long as that list is neither changed
// nor destroyed.
std::vector<const Dependency*> Project::Missing() const {
    std::vector<const Dependency*> out;
    for (const Dependency& d : dependencies)
        if (d.javadoc.empty())
            out.push_back(&d);
    return out;
}

// These have a Javadoc, but of the version in heldVersion instead of the one the project uses. The
// pointers have the same lifetime as those of Missing.
std::vector<const Dependency*> Project::Mismatched() const {
    std::vector<const Dependency*> out;
    for (const Dependency& d : dependencies)
        if (!d.javadoc.empty() && !d.heldVersion.empty())
            out.push_back(&d);
    return out;
}

// Text to show or copy; nothing is run here. It depends on the build kind and on files looked up
// at the time of the call, so a project with mvnw gets "./mvnw dependency:resolve
// -Dclassifier=javadoc".
std::string Project::FetchCommand() const {
    switch (build) {
    case Build::Maven:
        return (Exists(folder + "mvnw") ? "./mvnw" : "mvn") + std::string(" dependency:resolve -Dclassifier=javadoc");
    case Build::Gradle: {
        // The snippet differs between the Kotlin and Groovy script languages, so the root's
        // build.gradle.kts decides both the file name and the syntax. The command after the blank
        // line needs the snippet in place first.
        const bool kotlin = Exists(folder + "build.gradle.kts");
        const std::string lines = kotlin ? "plugins { idea }\nidea { module { isDownloadJavadoc = true } }\n"
                                         : "apply plugin: 'idea'\nidea { module { downloadJavadoc = true } }\n";
        return std::string("// ") + (kotlin ? "build.gradle.kts" : "build.gradle") + " に追加:\n" + lines + "\n" +
               (gradleWrapper ? "./gradlew" : "gradle") + " idea";
    }
    default: {
        // Without a build, each library is fetched by its coordinates.
        std::string out;
        // One line for each missing library; those without a group or version have no full
        // coordinates and are left out. The last newline is removed, and with nothing to fetch the
        // result is "".
        for (const Dependency* d : Missing())
            if (!d->group.empty() && !d->version.empty())
                out += "mvn dependency:get -Dartifact=" + d->Coordinates() + ":jar:javadoc\n";
        if (!out.empty())
            out.pop_back();
        return out;
    }
    }
}

// Libraries come in dependency order, each file once even if several entries share it, and the
// JDK's documentation goes last.
std::vector<std::string> Project::ReferencePaths() const {
    std::vector<std::string> paths;
    std::set<std::string> seen;
    for (const Dependency& d : dependencies)
        if (!d.javadoc.empty() && seen.insert(d.javadoc).second)
            paths.push_back(d.javadoc);
    if (!jdkDocs.empty())
        paths.push_back(jdkDocs);
    return paths;
}

Project ResolveProject(const std::string& folder, const platform::PlaceSearch& search, const std::atomic<bool>* stop) {
    Project project;
    // Every path below is made by appending to the folder, so a missing final "/" is added once
    // here.
    project.folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const LocalRepository repository(search);
    const std::vector<std::string> folders = ModuleFolders(project.folder);
    Collected collected;

    // A folder can be both a Maven and a Gradle build. Both are then read, while Gradle gives the
    // build kind, because it is set first and Maven only fills Build::None.
    const bool maven = Exists(project.folder + "pom.xml");
    bool gradle = false;
    for (const std::string& f : folders)
        for (const char* name : {"build.gradle", "build.gradle.kts", "gradle.lockfile"})
            gradle = gradle || Exists(f + name);
    for (const char* name : {"settings.gradle", "settings.gradle.kts"})
        gradle = gradle || Exists(project.folder + name);

    // Gradle's are read first and joined in their rank: a lock file outranks the IDEs' lists, which
    // outrank what is read from POMs and build scripts.
    if (gradle) {
        project.build = Build::Gradle;
        ReadGradle(project, folders, collected, repository, stop);
    }
    // Gradle's results wait in their own list because their rank is known only after reading: from
    // a lock file they go in before the IDE lists, from scripts they go in last.
    Collected ordered;
    if (gradle && project.lockFile) {
        for (const Dependency& d : collected.List())
            ordered.Add(d);
    }
    ReadIde(project, folders, search.home, repository, ordered);
    if (maven) {
        if (project.build == Build::None)
            project.build = Build::Maven;
        ReadMaven(project, repository, ordered, stop);
    }
    if (gradle && !project.lockFile)
        for (const Dependency& d : collected.List())
            ordered.Add(d);
    // Reached with None only if there is neither a Gradle file nor a pom.xml, so an IDE's files
    // decide the kind just when no build does.
    if (project.build == Build::None) {
        if (!EntriesOf(project.folder + ".idea/libraries/", false).empty())
            project.build = Build::Idea;
        else if (Exists(project.folder + ".classpath"))
            project.build = Build::Eclipse;
    }
    // The name falls back step by step: the build files, Eclipse's .project, IDEA's .name, and
    // finally the folder. Each step runs only while the name is still empty.
    if (project.name.empty() && Exists(project.folder + ".project")) {
        try {
            project.name = ReadXmlFile(project.folder + ".project").ChildText("name");
        } catch (const std::exception& e) {
            project.problems.push_back(e.what());
        }
    }
    if (project.name.empty() && Exists(project.folder + ".idea/.name"))
        project.name = ReadSmall(project.folder + ".idea/.name", project.problems).substr(0, 200);
    // Trimming comes before the last test, so a .name file holding nothing but a line break still
    // leads to the folder's name.
    while (!project.name.empty() && (project.name.back() == '\n' || project.name.back() == '\r'))
        project.name.pop_back();
    if (project.name.empty())
        project.name = FolderName(project.folder);

    // The list is moved out first and completed in place, so libraries from every source go
    // through the same Javadoc search.
    project.dependencies = std::move(ordered.List());
    for (Dependency& d : project.dependencies)
        FindJavadoc(d, repository);
    ChooseJdk(project, search);
    return project;
}

} // namespace javadoc::project
