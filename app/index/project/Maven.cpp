/*
 * Turns a POM as written into an effective one by merging in what its parents and imported BOMs
 * give it. MavenReader finds the file by path or by coordinates, and Build then works recursively:
 * the parent first, the POM's own entries over it, its BOMs last. Inherited dependencies stay
 * uninterpolated until the properties are final, so a child's property can change a version its
 * parent wrote. Build keeps results by normalized path, and building_ holds the POMs still in
 * progress, so a loop ends in a problem message instead of endless recursion.
 */
#include "Maven.h"

#include "platform/Files.h"

#include <algorithm>
#include <stdexcept>

namespace javadoc::project {

namespace {

// A chain of parents longer than this is taken for a loop the paths did not show.
constexpr std::size_t kMaxParents = 32;
// No interpolated text grows past this (a property that names itself twice doubles at each step).
constexpr std::size_t kMaxInterpolated = 4096;

// The final "/" is kept, so a file name can be appended directly; a path without a slash gives "".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path with "." and ".." taken out, so that one file reached two ways is one key.
std::string Normal(const std::string& path) {
    // Works on the text alone and expects an absolute path, since the result starts with "/". For
    // "/work/app/../lib//pom.xml" the parts left are work, lib and pom.xml, giving
    // "/work/lib/pom.xml"; a ".." at the root is dropped.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// The optional flag and the exclusions are copied as they stand; only the text fields listed here
// are interpolated.
PomDependency Interpolated(const PomDependency& raw, const EffectivePom& pom) {
    PomDependency d = raw;
    d.group = pom.Interpolate(raw.group);
    d.artifact = pom.Interpolate(raw.artifact);
    d.version = pom.Interpolate(raw.version);
    d.scope = pom.Interpolate(raw.scope);
    d.type = pom.Interpolate(raw.type);
    d.classifier = pom.Interpolate(raw.classifier);
    return d;
}

} // namespace

std::string KeyOf(const PomDependency& dependency) {
    return dependency.group + ":" + dependency.artifact;
}

std::string EffectivePom::Interpolate(const std::string& text) const {
    std::string out = text;
    std::size_t at = 0;
    // The step limit ends a property that names itself, such as a = "${a}", which is replaced by
    // the same text each time and so never reaches the size limit.
    for (int steps = 0; steps < 64; ++steps) {
        const std::size_t open = out.find("${", at);
        if (open == std::string::npos)
            break;
        const std::size_t close = out.find('}', open + 2);
        if (close == std::string::npos)
            break;
        const auto found = properties.find(out.substr(open + 2, close - open - 2));
        // The new size is worked out before replacing: the text, less the ${...}, plus the value.
        // Unresolved text keeps its "${", which is how ReadMaven and ReadGradle recognise a
        // version they can't use.
        if (found == properties.end() || out.size() - (close + 1 - open) + found->second.size() > kMaxInterpolated) {
            at = close + 1; // left as written
            continue;
        }
        out.replace(open, close + 1 - open, found->second);
        at = open; // the value may name further properties
    }
    return out;
}

std::vector<PomDependency> EffectivePom::Dependencies() const {
    std::vector<PomDependency> out;
    for (const PomDependency& raw : dependenciesRaw) {
        PomDependency d = Interpolated(raw, *this);
        // Managed entries are matched by group and artifact alone; type and classifier play no
        // part. The dependency's own version and scope win over the managed ones, while the
        // exclusions of both add up.
        const auto found = managed.find(KeyOf(d));
        if (found != managed.end()) {
            if (d.version.empty())
                d.version = found->second.version;
            if (d.scope.empty())
                d.scope = found->second.scope;
            d.exclusions.insert(d.exclusions.end(), found->second.exclusions.begin(), found->second.exclusions.end());
        }
        if (d.scope.empty())
            d.scope = "compile";
        // A later declaration of the same dependency (a child's over its parent's) replaces it.
        const auto same = std::find_if(out.begin(), out.end(), [&](const PomDependency& o) {
            return KeyOf(o) == KeyOf(d) && o.type == d.type && o.classifier == d.classifier;
        });
        // The replacement takes the earlier one's place, so the list keeps the order of first
        // declaration.
        if (same != out.end())
            *same = std::move(d);
        else
            out.push_back(std::move(d));
    }
    return out;
}

std::shared_ptr<const EffectivePom> MavenReader::OfFile(const std::string& path) {
    return Build(Normal(path), true);
}

std::shared_ptr<const EffectivePom> MavenReader::OfArtifact(const std::string& group, const std::string& artifact,
                                                            const std::string& version) {
    // Passing false for inProject makes the parents be looked up by coordinates, with relativePath
    // ignored.
    const std::string path = repository_.FindPom(group, artifact, version);
    return path.empty() ? nullptr : Build(Normal(path), false);
}

// A null result means that Build goes on with the child alone, inheriting nothing. The child must
// already be on building_, because the loop check below looks for the parent there.
std::shared_ptr<const EffectivePom> MavenReader::ParentOf(const Pom& pom, const std::string& path, bool inProject) {
    const PomParent& parent = pom.parent;
    std::string parentPath;
    // In the project, the parent is first looked for where relativePath points (../pom.xml unless
    // said otherwise), and taken when it is that artifact.
    if (inProject && !(parent.relativePathGiven && parent.relativePath.empty())) {
        // relativePath may name a folder, in which case the pom.xml in it is meant. A relativePath
        // that is present but empty skips the project's files and goes straight to the repository.
        std::string candidate = FolderOf(path) + (parent.relativePathGiven ? parent.relativePath : "../pom.xml");
        if (platform::FolderExists(candidate))
            candidate += "/pom.xml";
        candidate = Normal(candidate);
        if (platform::FileExists(candidate)) {
            try {
                const Pom found = ReadPom(candidate);
                if (found.artifact == parent.artifact)
                    parentPath = candidate;
            } catch (const std::exception&) {
                // Read (and named) again below only if it is the parent after all.
            }
        }
    }
    if (parentPath.empty())
        parentPath = repository_.FindPom(parent.group, parent.artifact, parent.version);
    if (parentPath.empty()) {
        problems_.push_back(path + ": 親 POM " + parent.group + ":" + parent.artifact + ":" + parent.version +
                            " が見つかりません");
        return nullptr;
    }
    parentPath = Normal(parentPath);
    // building_ holds the POMs that wait for this one, children and BOM importers alike, so a
    // parent found there would need itself to be finished.
    if (std::find(building_.begin(), building_.end(), parentPath) != building_.end()) {
        std::string chain;
        for (const std::string& p : building_)
            chain += p + " → ";
        problems_.push_back(path + ": 親 POM の連鎖がループしています（" + chain + parentPath + "）");
        return nullptr;
    }
    if (building_.size() >= kMaxParents) {
        problems_.push_back(path + ": 親 POM の連鎖が長すぎます");
        return nullptr;
    }
    // Once the chain reaches the Maven repository it stays with coordinates: from there on
    // relativePath is no longer followed.
    return Build(parentPath, inProject && parentPath.rfind(repository_.MavenRoot(), 0) != 0);
}

// The order of steps matters: inherited values, own values, the built-in properties, then BOMs and
// the managed map, since each step reads what the earlier ones set.
std::shared_ptr<const EffectivePom> MavenReader::Build(const std::string& path, bool inProject) {
    if (const auto known = byPath_.find(path); known != byPath_.end())
        return known->second;
    // A stop is not recorded in byPath_ for this path, unlike a read failure below, because it
    // says nothing about the file.
    if (stop_ && *stop_)
        return nullptr;
    Pom pom;
    try {
        pom = ReadPom(path);
    } catch (const std::exception& e) {
        problems_.push_back(e.what());
        // Keeping the null means a second request neither reads the file again nor repeats the
        // problem.
        byPath_[path] = nullptr;
        return nullptr;
    }
    building_.push_back(path);
    std::shared_ptr<const EffectivePom> parent = pom.hasParent ? ParentOf(pom, path, inProject) : nullptr;
    building_.pop_back();

    auto effective = std::make_shared<EffectivePom>();
    EffectivePom& e = *effective;
    e.path = path;
    if (parent) {
        e.properties = parent->properties;
        e.managedRaw = parent->managedRaw;
        e.dependenciesRaw = parent->dependenciesRaw;
        e.imported = parent->imported;
        e.compilerRelease = parent->compilerRelease;
    }
    e.group = !pom.group.empty() ? pom.group : pom.parent.group;
    e.artifact = pom.artifact;
    e.version = !pom.version.empty() ? pom.version : pom.parent.version;
    for (const auto& [key, value] : pom.properties)
        e.properties[key] = value;
    // Set after the inherited and declared properties, so these names refer to this POM. A
    // dependency the parent wrote with ${project.version} therefore gets the child's version here.
    for (const char* prefix : {"project.", "pom.", ""}) {
        e.properties[std::string(prefix) + "groupId"] = e.group;
        e.properties[std::string(prefix) + "artifactId"] = e.artifact;
        e.properties[std::string(prefix) + "version"] = e.version;
    }
    if (pom.hasParent) {
        e.properties["project.parent.groupId"] = pom.parent.group;
        e.properties["project.parent.version"] = pom.parent.version;
        e.properties["parent.version"] = pom.parent.version;
    }
    e.properties["project.basedir"] = e.properties["basedir"] = FolderOf(path);
    // The properties keep the raw text. With the version "${revision}" and revision = 1.4,
    // e.version becomes 1.4, and ${project.version} elsewhere gets there in two steps.
    e.group = e.Interpolate(e.group);
    e.version = e.Interpolate(e.version);
    e.name = e.Interpolate(pom.name);
    e.modules = pom.modules;
    if (!pom.compilerRelease.empty())
        e.compilerRelease = pom.compilerRelease;

    std::vector<PomDependency> imports;
    // Imports are split off to be resolved with this POM's properties. The parent's imports were
    // resolved when the parent was built and arrive through imported.
    for (const PomDependency& d : pom.managed)
        (d.scope == "import" ? imports : e.managedRaw).push_back(d);
    e.dependenciesRaw.insert(e.dependenciesRaw.end(), pom.dependencies.begin(), pom.dependencies.end());

    // A BOM is a POM of its own: its parents and its own imports count, its properties stay its own.
    building_.push_back(path);
    std::vector<PomDependency> ownImports;
    for (const PomDependency& raw : imports) {
        const PomDependency d = Interpolated(raw, e);
        const std::string found = repository_.FindPom(d.group, d.artifact, d.version);
        const std::string bomPath = found.empty() ? std::string() : Normal(found);
        if (bomPath.empty()) {
            problems_.push_back(path + ": 取り込む BOM " + d.group + ":" + d.artifact + ":" + d.version +
                                " が見つかりません");
            continue;
        }
        if (std::find(building_.begin(), building_.end(), bomPath) != building_.end()) {
            problems_.push_back(path + ": BOM の取り込みがループしています（" + bomPath + "）");
            continue;
        }
        // The BOM's managed map already includes what its own parents and imports gave it, so one
        // level of copying is enough.
        if (const std::shared_ptr<const EffectivePom> bom = Build(bomPath, false))
            for (const auto& entry : bom->managed)
                ownImports.push_back(entry.second);
    }
    building_.pop_back();
    // The POM's own imports come before what its parents imported.
    e.imported.insert(e.imported.begin(), ownImports.begin(), ownImports.end());

    // Inherited entries come first in managedRaw, so plain assignment lets the child's overwrite
    // them. The imported ones go in with emplace, which leaves an existing key alone: explicit
    // entries beat BOMs, and an earlier BOM beats a later one.
    for (const PomDependency& raw : e.managedRaw) {
        PomDependency d = Interpolated(raw, e);
        e.managed[KeyOf(d)] = std::move(d);
    }
    for (const PomDependency& d : e.imported)
        e.managed.emplace(KeyOf(d), d);
    byPath_[path] = effective;
    return effective;
}

} // namespace javadoc::project
