/*
 * Turns Gradle lock files, build scripts, version catalogs and IDE library lists into Dependency
 * values. The Gradle readers take text already in memory and match it with regular expressions,
 * while the two IDE readers take a path and load it through ReadXmlFile. Pairs in the form
 * ScriptVariables returns go into ScriptDependencies, where Substituted puts them in place of
 * $name references; their order matters, because the last definition of a name wins. The IDE
 * readers share DependencyOfJar, which works out coordinates from a jar's folders, and Existing,
 * which keeps a javadoc location only if it is on disk. Nothing but constant patterns is kept
 * between calls.
 */
#include "BuildFiles.h"

#include "app/index/project/Xml.h"
#include "app/index/shelf/ShelfWalk.h"
#include "platform/Files.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace javadoc::project {

namespace {

std::string Trim(const std::string& s) {
    const std::size_t begin = s.find_first_not_of(" \t\r\n");
    // Text of blanks only ends here, so the search for the last character below is sure to find
    // one.
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

// Empty parts are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty part. The
// result therefore has at least one element, but callers must check the count before they index
// further.
std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Comments out of a script, so that a dependency commented out does not count. Strings are kept
// as they are ("//" inside one is no comment).
std::string WithoutComments(const std::string& script) {
    std::string out;
    out.reserve(script.size());
    // Holds the quote character that opened the current string, or 0 outside strings.
    char quote = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (quote) {
            out += c;
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the string. A plain newline does end it, which limits a stray apostrophe to
            // its own line.
            if (c == '\\' && i + 1 < script.size())
                out += script[++i];
            else if (c == quote || c == '\n')
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
            out += c;
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '/') {
            while (i < script.size() && script[i] != '\n')
                ++i;
            // The loop above stopped on the newline without copying it. It is put back here
            // because ScriptDependencies reads the result line by line.
            out += '\n';
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            const std::size_t end = script.find("*/", i + 2);
            // Stops on the closing slash, which the loop's own increment then passes. An unclosed
            // comment swallows the rest of the script.
            i = end == std::string::npos ? script.size() : end + 1;
            // One space stands for the whole comment, so the words on both sides stay apart. A
            // comment over several lines also joins the text before it and after it into one line.
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Replaces the first reference in the text until none is left, so a value that itself names a
// variable is resolved too. With ver set to 31.1, "${ver}-jre" becomes "31.1-jre". An unknown name
// ends the work with its "$" still in the text, and ScriptDependencies takes that as the sign of
// an unresolved version.
std::string Substituted(std::string text, const std::vector<std::pair<std::string, std::string>>& variables) {
    // The name is matched lazily, and the lookahead makes it run to its end; without it "$version"
    // would match as "$v". One leading project., rootProject., ext. or extra. is dropped from the
    // name.
    static const std::regex kVariable(R"(\$\{?(?:project\.|rootProject\.|ext\.|extra\.)?([A-Za-z_][\w.]*?)\}?(?=$|[^\w.]))");
    std::smatch m;
    // The limit of 16 replacements ends the loop for variables that refer to themselves or to each
    // other.
    for (int steps = 0; steps < 16 && std::regex_search(text, m, kVariable); ++steps) {
        // Searched from the back, so a later definition overrides an earlier one of the same name.
        const auto found = std::find_if(variables.rbegin(), variables.rend(),
                                        [&](const auto& v) { return v.first == m[1].str(); });
        if (found == variables.rend())
            break;
        text.replace(static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)), found->second);
    }
    return text;
}

Dependency Made(std::string group, std::string artifact, std::string version, Source source) {
    Dependency d;
    d.group = std::move(group);
    d.artifact = std::move(artifact);
    d.version = std::move(version);
    d.source = source;
    return d;
}

// A file path of a library's URL as the IDEs write it: jar://…!/, jar:file:…!/, file://…, file:/….
std::string PathOfUrl(std::string url) {
    for (const char* scheme : {"jar://", "jar:file://", "jar:file:", "file://", "file:"})
        if (url.rfind(scheme, 0) == 0) {
            url = url.substr(std::string(scheme).size());
            break;
        }
    // What follows "!/" is a place inside the archive, and only the archive's own path is wanted.
    if (const std::size_t bang = url.find("!/"); bang != std::string::npos)
        url = url.substr(0, bang);
    if (url.size() > 1 && url.back() == '/')
        url.pop_back();
    return url;
}

// The search starts again at the beginning after each replacement, so the new text must not
// contain the old one.
void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;)
        text.replace(at, from.size(), to);
}

// A lone "/" is kept, since it is the root folder and not a trailing slash.
std::string NoSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A javadoc location that is there: an archive, or a folder (ending with "/" then).
std::string Existing(const std::string& path) {
    if (path.empty())
        return {};
    if (platform::FileExists(path))
        return path;
    if (platform::FolderExists(path))
        return path.back() == '/' ? path : path + "/";
    return {};
}

} // namespace

std::vector<Dependency> LockFileDependencies(const std::string& text) {
    std::vector<Dependency> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line.rfind("empty=", 0) == 0)
            continue;
        // A line such as "g:a:1.0=compileClasspath" is cut at "=" before it is split. Without "=",
        // find gives npos and the whole line is used.
        const std::vector<std::string> parts = Split(line.substr(0, line.find('=')), ':');
        if (parts.size() >= 3 && !parts[0].empty() && !parts[1].empty() && !parts[2].empty())
            out.push_back(Made(parts[0], parts[1], parts[2], Source::LockFile));
    }
    return out;
}

// The order of the result is a ranking, as Substituted takes the last match: quoted assignments
// come first, then set(...) calls, then plain property lines, which win over both. The quoted
// patterns refuse values with "$" in them, so an interpolated string is not recorded.
std::vector<std::pair<std::string, std::string>> ScriptVariables(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    static const std::regex kAssignment(
        R"((?:^|[\s{;])(?:(?:ext|extra|project\.ext)\.|(?:def|val|var|String)\s+)?([A-Za-z_][\w.]*)\s*=\s*["']([^"'$\n]*)["'])");
    static const std::regex kSet(R"((?:set|extra\.set)\(\s*["']([A-Za-z_][\w.]*)["']\s*,\s*["']([^"'$\n]*)["']\s*\))");
    static const std::regex kProperty(R"(^\s*([A-Za-z_][\w.\-]*)\s*[=:]\s*([^\s#][^\n]*?)\s*$)");
    for (const std::regex* pattern : {&kAssignment, &kSet})
        for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it)
            out.emplace_back((*it)[1].str(), (*it)[2].str());
    // Property lines are matched whole, and lines with quotes, parentheses or braces are passed
    // over, which leaves most script statements to the two patterns above.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (line.find_first_of("\"'(){}") == std::string::npos && std::regex_match(line, m, kProperty))
            out.emplace_back(m[1].str(), m[2].str());
    }
    return out;
}

std::vector<Dependency> ScriptDependencies(const std::string& script,
                                           const std::vector<std::pair<std::string, std::string>>& variables,
                                           std::vector<std::string>& unresolved) {
    std::vector<Dependency> out;
    // The version stops at ":" or "@", so 'g:a:1.0:sources@zip' gives version 1.0 and the
    // classifier and extension are dropped.
    static const std::regex kString(
        R"(["']([A-Za-z0-9_.\-]+):([A-Za-z0-9_.\-]+):([^"':@\s]+)(?::[A-Za-z0-9_.\-]+)?(?:@[A-Za-z0-9]+)?["'])");
    static const std::regex kMap(
        R"(group\s*[:=]\s*["']([^"']+)["']\s*,\s*(?:name|module)\s*[:=]\s*["']([^"']+)["']\s*,\s*version\s*[:=]\s*["']([^"']+)["'])");
    const std::string text = WithoutComments(script);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Build plugins and their repositories are not the project's libraries.
        if (line.find("classpath") != std::string::npos || line.find("plugin") != std::string::npos)
            continue;
        // Both patterns run on one line at a time, so a group/name/version map spread over several
        // lines is not matched.
        for (const std::regex* pattern : {&kString, &kMap})
            for (std::sregex_iterator it(line.begin(), line.end(), *pattern), end; it != end; ++it) {
                const std::string version = Substituted((*it)[3].str(), variables);
                const std::string coordinates = (*it)[1].str() + ":" + (*it)[2].str() + ":" + version;
                if (version.find('$') != std::string::npos)
                    unresolved.push_back(coordinates);
                else
                    out.push_back(Made((*it)[1].str(), (*it)[2].str(), version, Source::BuildScript));
            }
    }
    return out;
}

// Works in two passes. The first collects the [versions] and [libraries] entries, the second
// builds the dependencies, so a library may refer to a version whose table comes later in the
// file.
std::vector<Dependency> CatalogDependencies(const std::string& toml) {
    std::vector<std::pair<std::string, std::string>> versions;
    std::vector<Dependency> out;
    std::string table;
    static const std::regex kKeyValue(R"(^\s*([A-Za-z0-9_.\-]+)\s*=\s*(.+?)\s*$)");
    static const std::regex kQuoted(R"(^["']([^"']*)["']$)");
    static const std::regex kField(R"re(([A-Za-z.]+)\s*=\s*["']([^"']*)["'])re");
    std::istringstream lines(toml);
    std::vector<std::pair<std::string, std::string>> libraries;
    for (std::string line; std::getline(lines, line);) {
        line = Trim(line.substr(0, line.find('#')));
        // The header is kept with its brackets and compared as a whole, so entries under other
        // tables, such as [plugins], are read but not stored.
        if (line.size() > 2 && line.front() == '[') {
            table = line;
            continue;
        }
        std::smatch m;
        if (!std::regex_match(line, m, kKeyValue))
            continue;
        std::smatch quoted;
        const std::string value = m[2].str();
        if (table == "[versions]" && std::regex_match(value, quoted, kQuoted))
            versions.emplace_back(m[1].str(), quoted[1].str());
        else if (table == "[libraries]")
            libraries.emplace_back(m[1].str(), value);
    }
    for (const auto& [alias, value] : libraries) {
        std::smatch quoted;
        // The short form, alias = "g:a:v". With fewer than three parts it has no version and is
        // left out.
        if (std::regex_match(value, quoted, kQuoted)) {
            const std::vector<std::string> parts = Split(quoted[1].str(), ':');
            if (parts.size() >= 3)
                out.push_back(Made(parts[0], parts[1], parts[2], Source::BuildScript));
            continue;
        }
        // The table form, such as { module = "g:a", version.ref = "v" }. Its fields are gathered
        // in whatever order they come and judged together after the loop.
        std::string group, artifact, version, versionRef;
        for (std::sregex_iterator it(value.begin(), value.end(), kField), end; it != end; ++it) {
            const std::string key = (*it)[1].str();
            const std::string field = (*it)[2].str();
            if (key == "module") {
                const std::vector<std::string> parts = Split(field, ':');
                if (parts.size() == 2) {
                    group = parts[0];
                    artifact = parts[1];
                }
            } else if (key == "group") {
                group = field;
            } else if (key == "name") {
                artifact = field;
            } else if (key == "version" || key == "version.strictly" || key == "version.require" ||
                       key == "version.prefer") {
                version = field;
            } else if (key == "version.ref") {
                versionRef = field;
            }
        }
        // A reference that is found replaces a version given directly. One that is not found
        // changes nothing, so an entry with no other version is dropped by the check below.
        if (!versionRef.empty())
            for (const auto& [name, v] : versions)
                if (name == versionRef)
                    version = v;
        if (!group.empty() && !artifact.empty() && !version.empty())
            out.push_back(Made(group, artifact, version, Source::BuildScript));
    }
    return out;
}

std::string GradleProjectName(const std::string& settings) {
    static const std::regex kName(R"(rootProject\.name\s*=\s*["']([^"']+)["'])");
    std::smatch m;
    // Kept in a variable because the match holds iterators into the text and is read after the
    // search.
    const std::string text = WithoutComments(settings);
    return std::regex_search(text, m, kName) ? m[1].str() : std::string();
}

// A toolchain setting wins over the compatibility ones, wherever each stands in the script. The
// old "1." or "1_" prefix is dropped, so "1.8" and VERSION_1_8 both give "8", while VERSION_17
// gives "17".
std::string GradleJavaRelease(const std::string& script) {
    static const std::regex kToolchain(R"(JavaLanguageVersion\.of\(\s*["']?(\d+)["']?\s*\))");
    static const std::regex kCompatibility(
        R"((?:source|target)Compatibility\s*=\s*(?:JavaVersion\.(?:VERSION_)?)?["']?(?:1[._])?(\d+))");
    const std::string text = WithoutComments(script);
    std::smatch m;
    if (std::regex_search(text, m, kToolchain) || std::regex_search(text, m, kCompatibility))
        return m[1].str();
    return {};
}

// The group is what lies between the repository's root and the "/artifact/version/" folders. With
// root "/r/", "/r/com/google/guava/guava/31.1/guava-31.1.jar" gives "com/google/guava", then
// "com.google.guava". Under neither root the group stays empty. The source is left for the caller
// to set.
Dependency DependencyOfJar(const std::string& jar, const std::string& mavenRoot, const std::string& gradleRoot) {
    Dependency d;
    const ArtifactVersion layout = LayoutOf(jar);
    d.artifact = layout.artifact;
    d.version = layout.version;
    if (d.artifact.empty()) { // not in a repository's layout: the file's name
        std::string name = jar.substr(jar.rfind('/') + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jar") == 0)
            name.resize(name.size() - 4);
        d.artifact = name;
        return d;
    }
    // <root><group path>/<artifact>/<version>/file, or <root><group>/<artifact>/<version>/<hash>/file
    const std::string marker = "/" + d.artifact + "/" + d.version + "/";
    // The last occurrence is taken, since folders nearer the root may bear the same names.
    const std::size_t at = jar.rfind(marker);
    if (at == std::string::npos)
        return d;
    // The position must lie beyond the root, or the length in the substr below would wrap around.
    // The root's closing "/" keeps the group from starting with a separator.
    if (!mavenRoot.empty() && jar.rfind(mavenRoot, 0) == 0 && at > mavenRoot.size()) {
        d.group = jar.substr(mavenRoot.size(), at - mavenRoot.size());
        std::replace(d.group.begin(), d.group.end(), '/', '.');
    } else if (!gradleRoot.empty() && jar.rfind(gradleRoot, 0) == 0 && at > gradleRoot.size()) {
        // Gradle's cache keeps the group as one folder with its dots, so nothing is converted.
        d.group = jar.substr(gradleRoot.size(), at - gradleRoot.size());
    }
    return d;
}

std::vector<Dependency> ClasspathDependencies(const std::string& path, const std::string& folder,
                                              const std::string& mavenRoot, const std::string& gradleRoot) {
    const XmlElement root = ReadXmlFile(path);
    std::vector<Dependency> out;
    for (const XmlElement& entry : root.children) {
        const std::string kind = entry.Attribute("kind");
        if (entry.name != "classpathentry" || (kind != "lib" && kind != "var"))
            continue;
        // folder and mavenRoot are joined to the path as they are, so both must end with "/". The
        // 8 is the length of "M2_REPO/".
        std::string jar = entry.Attribute("path");
        if (kind == "var" && jar.rfind("M2_REPO/", 0) == 0)
            jar = mavenRoot + jar.substr(8);
        else if (!jar.empty() && jar[0] != '/')
            jar = folder + jar;
        if (jar.empty())
            continue;
        Dependency d = DependencyOfJar(jar, mavenRoot, gradleRoot);
        d.source = Source::IdeLibrary;
        if (const XmlElement* attributes = entry.Child("attributes"))
            for (const XmlElement& attribute : attributes->children)
                if (attribute.Attribute("name") == "javadoc_location")
                    d.javadoc = Existing(PathOfUrl(attribute.Attribute("value")));
        // A project's own lib/ folder often keeps the javadoc beside the jar.
        if (d.javadoc.empty() && jar.size() > 4 && jar.compare(jar.size() - 4, 4, ".jar") == 0)
            d.javadoc = Existing(jar.substr(0, jar.size() - 4) + "-javadoc.jar");
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Dependency> IdeaLibraryDependencies(const std::string& path, const std::string& folder,
                                                const std::string& home, const std::string& mavenRoot,
                                                const std::string& gradleRoot) {
    const XmlElement root = ReadXmlFile(path);
    // The roots lose their closing slash because the URL has its own after the macro. With a
    // doubled slash, DependencyOfJar would read the group as ".com.google" instead of
    // "com.google".
    const auto expand = [&](std::string url) {
        Replace(url, "$MAVEN_REPOSITORY$", NoSlash(mavenRoot));
        Replace(url, "$USER_HOME$", NoSlash(home));
        Replace(url, "$PROJECT_DIR$", NoSlash(folder));
        return PathOfUrl(url);
    };
    std::vector<Dependency> out;
    // The library is either the root element itself or sits inside a component element. Any other
    // document gives an empty list.
    const XmlElement* library = root.name == "library" ? &root : nullptr;
    if (!library && root.name == "component")
        library = root.Child("library");
    if (!library)
        return out;
    const auto rootsOf = [&](const char* section) {
        std::vector<std::string> paths;
        if (const XmlElement* list = library->Child(section))
            for (const XmlElement& r : list->children)
                if (r.name == "root")
                    paths.push_back(expand(r.Attribute("url")));
        return paths;
    };
    const std::vector<std::string> classes = rootsOf("CLASSES");
    const std::vector<std::string> javadocs = rootsOf("JAVADOC");

    // The coordinates come from the first source that has them: the maven-id property, the
    // library's name, the folders of its first class jar. Failing all, the bare name becomes the
    // artifact.
    Dependency d;
    std::string id;
    if (const XmlElement* properties = library->Child("properties"))
        id = properties->Attribute("maven-id");
    if (id.empty()) {
        // "Maven: g:a:v", "Gradle: g:a:v"
        const std::string name = library->Attribute("name");
        const std::size_t colon = name.find(": ");
        if (colon != std::string::npos)
            id = name.substr(colon + 2);
    }
    const std::vector<std::string> parts = Split(id, ':');
    if (parts.size() >= 3 && !parts[0].empty() && !parts[1].empty()) {
        d.group = parts[0];
        d.artifact = parts[1];
        // The last part is the version, because an id may carry more parts in between:
        // "g:a:jar:tests:1.0" gives 1.0.
        d.version = parts.back();
    } else if (!classes.empty()) {
        d = DependencyOfJar(classes.front(), mavenRoot, gradleRoot);
    } else {
        d.artifact = library->Attribute("name");
    }
    // Set after the branches, since the one that calls DependencyOfJar replaces the whole of d.
    d.source = Source::IdeLibrary;
    for (const std::string& javadoc : javadocs)
        if (d.javadoc.empty())
            d.javadoc = Existing(javadoc);
    out.push_back(std::move(d));
    return out;
}

} // namespace javadoc::project
