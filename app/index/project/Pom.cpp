/*
 * Translates the XML tree of a POM into the plain Pom structure, keeping every value as written,
 * with ${...} still in place. ReadPom loads the file and hands its root to PomOf, which copies the
 * top-level fields and runs ReadSection over the project and then over each profile. Defaults,
 * inheritance and interpolation are left to MavenReader.
 */
#include "Pom.h"

#include <stdexcept>

namespace javadoc::project {

namespace {

// Only the exact text "true" makes a dependency optional. Each exclusion is joined into
// "group:artifact", the form that Excluded in Project.cpp splits again at the colon.
PomDependency DependencyOf(const XmlElement& element) {
    PomDependency d;
    d.group = element.ChildText("groupId");
    d.artifact = element.ChildText("artifactId");
    d.version = element.ChildText("version");
    d.scope = element.ChildText("scope");
    d.type = element.ChildText("type");
    d.classifier = element.ChildText("classifier");
    d.optional = element.ChildText("optional") == "true";
    if (const XmlElement* exclusions = element.Child("exclusions"))
        for (const XmlElement& exclusion : exclusions->children)
            if (exclusion.name == "exclusion")
                d.exclusions.push_back(exclusion.ChildText("groupId") + ":" + exclusion.ChildText("artifactId"));
    return d;
}

// A null list is allowed, so callers can pass the result of Child without testing it.
void DependenciesOf(const XmlElement* list, std::vector<PomDependency>& out) {
    if (!list)
        return;
    for (const XmlElement& element : list->children)
        if (element.name == "dependency")
            out.push_back(DependencyOf(element));
}

// Modules, dependencies and management of the build itself and of its profiles: a profile is
// often how a build adds modules, and its libraries are as much the project's.
void ReadSection(const XmlElement& section, Pom& pom) {
    // Called once for the project and once for each profile, active or not, and it appends.
    // Profile entries thus follow the project's own, and where the same key appears twice in
    // managed, MavenReader lets the later one win.
    if (const XmlElement* modules = section.Child("modules"))
        for (const XmlElement& module : modules->children)
            if (module.name == "module" && !module.text.empty())
                pom.modules.push_back(module.text);
    if (const XmlElement* management = section.Child("dependencyManagement"))
        DependenciesOf(management->Child("dependencies"), pom.managed);
    DependenciesOf(section.Child("dependencies"), pom.dependencies);
}

std::string CompilerRelease(const XmlElement& project) {
    const XmlElement* build = project.Child("build");
    // The plugins the build uses come before those in pluginManagement; without a <build> both
    // entries are null and are skipped. Within a configuration release is preferred to source, and
    // source to target: source 11 with target 17 gives 11. The value may still be a ${...}
    // reference.
    for (const XmlElement* section : {build, build ? build->Child("pluginManagement") : nullptr}) {
        const XmlElement* plugins = section ? section->Child("plugins") : nullptr;
        if (!plugins)
            continue;
        for (const XmlElement& plugin : plugins->children) {
            if (plugin.ChildText("artifactId") != "maven-compiler-plugin")
                continue;
            if (const XmlElement* configuration = plugin.Child("configuration"))
                for (const char* key : {"release", "source", "target"})
                    if (!configuration->ChildText(key).empty())
                        return configuration->ChildText(key);
        }
    }
    return {};
}

} // namespace

Pom PomOf(const XmlElement& root) {
    if (root.name != "project")
        throw std::runtime_error("POM ではありません（最上位の要素が <" + root.name + ">）");
    Pom pom;
    pom.group = root.ChildText("groupId");
    pom.artifact = root.ChildText("artifactId");
    pom.version = root.ChildText("version");
    pom.name = root.ChildText("name");
    pom.packaging = root.ChildText("packaging");
    if (const XmlElement* parent = root.Child("parent")) {
        pom.hasParent = true;
        pom.parent.group = parent->ChildText("groupId");
        pom.parent.artifact = parent->ChildText("artifactId");
        pom.parent.version = parent->ChildText("version");
        // Whether the element exists is kept apart from its text, because an empty <relativePath/>
        // turns the search in the project off, while a missing one means ../pom.xml.
        pom.parent.relativePathGiven = parent->Child("relativePath") != nullptr;
        pom.parent.relativePath = parent->ChildText("relativePath");
    }
    // Repeated names are kept in file order; MavenReader assigns them one after another, so the
    // last one counts.
    if (const XmlElement* properties = root.Child("properties"))
        for (const XmlElement& property : properties->children)
            pom.properties.emplace_back(property.name, property.text);
    ReadSection(root, pom);
    if (const XmlElement* profiles = root.Child("profiles"))
        for (const XmlElement& profile : profiles->children)
            if (profile.name == "profile")
                ReadSection(profile, pom);
    pom.compilerRelease = CompilerRelease(root);
    return pom;
}

Pom ReadPom(const std::string& path) {
    // Reading stays outside the try, so its errors pass through as thrown. PomOf knows no path,
    // and its errors get one here for the problem list.
    const XmlElement root = ReadXmlFile(path);
    try {
        return PomOf(root);
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

} // namespace javadoc::project
