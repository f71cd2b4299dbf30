/*
 * Finds files of an artifact in the Maven repository and the Gradle cache on this machine. The
 * constructor works out both root folders once, and an empty root means that repository is
 * skipped. Lookups go through Find, which tries Maven before Gradle and returns an empty string
 * when neither has the file. JavadocVersions lists the version folders of both and asks
 * FindJavadoc which of them hold a javadoc jar.
 */
#include "LocalRepository.h"

#include "app/index/shelf/ShelfWalk.h"
#include "platform/Files.h"

#include <algorithm>
#include <dirent.h>

namespace javadoc::project {

namespace {

// An empty path stays empty. Were it turned into "/", the constructor would take an unknown home
// for the root folder.
std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}


std::string GroupPath(std::string group) {
    std::replace(group.begin(), group.end(), '.', '/');
    return group;
}

// Names that would leave the repository's folder are never looked up.
bool Plain(const std::string& part) {
    return !part.empty() && part.find('/') == std::string::npos && part != "." && part != ".." &&
           part.find("${") == std::string::npos;
}

} // namespace

// A settings.xml that can't be read is no error: the FileError is dropped and the default folder
// is used.
LocalRepository::LocalRepository(const platform::PlaceSearch& search) {
    const std::string home = WithSlash(search.home);
    if (!home.empty()) {
        std::string maven;
        try {
            maven = platform::MavenLocalRepository(platform::ReadFileBytes(home + ".m2/settings.xml"), search.home);
        } catch (const platform::FileError&) {
        }
        // Only an absolute path from the settings is accepted; anything else gives way to
        // .m2/repository under the home folder.
        maven_ = WithSlash(!maven.empty() && maven[0] == '/' ? maven : home + ".m2/repository");
    }
    // A Gradle home given in the search wins over .gradle under the home folder, and works even
    // when the home is unknown.
    const std::string gradleHome = !search.gradleUserHome.empty() ? WithSlash(search.gradleUserHome)
                                   : home.empty()                  ? std::string()
                                                                   : home + ".gradle/";
    if (!gradleHome.empty())
        gradle_ = gradleHome + "caches/modules-2/files-2.1/";
}

std::string LocalRepository::Find(const std::string& group, const std::string& artifact,
                                  const std::string& version, const std::string& suffix) const {
    // The parts become folder names below, so separators, ".." and unfilled "${" placeholders are
    // refused before any path is built.
    if (!Plain(artifact) || !Plain(version) || group.empty() || group.find("${") != std::string::npos ||
        group.find("..") != std::string::npos)
        return {};
    const std::string file = artifact + "-" + version + suffix;
    if (!maven_.empty()) {
        const std::string path = maven_ + GroupPath(group) + "/" + artifact + "/" + version + "/" + file;
        if (platform::FileExists(path))
            return path;
    }
    if (!gradle_.empty() && group.find('/') == std::string::npos) {
        // files-2.1/<group>/<artifact>/<version>/<hash of the file>/<file>
        const std::string folder = gradle_ + group + "/" + artifact + "/" + version + "/";
        // The hash folder's name is not known beforehand, so each one is tried until the file
        // turns up. A version's pom and javadoc jar lie in different hash folders.
        for (const std::string& hash : platform::FolderEntries(folder))
            if (platform::FileExists(folder + hash + "/" + file))
                return folder + hash + "/" + file;
    }
    return {};
}

std::string LocalRepository::FindPom(const std::string& group, const std::string& artifact,
                                     const std::string& version) const {
    return Find(group, artifact, version, ".pom");
}

std::string LocalRepository::FindJavadoc(const std::string& group, const std::string& artifact,
                                         const std::string& version) const {
    return Find(group, artifact, version, "-javadoc.jar");
}

std::vector<std::pair<std::string, std::string>> LocalRepository::JavadocVersions(const std::string& group,
                                                                                  const std::string& artifact) const {
    std::vector<std::pair<std::string, std::string>> found;
    if (!Plain(artifact) || group.empty() || group.find("..") != std::string::npos)
        return found;
    std::vector<std::string> versions;
    if (!maven_.empty())
        for (const std::string& v : platform::FolderEntries(maven_ + GroupPath(group) + "/" + artifact + "/"))
            versions.push_back(v);
    if (!gradle_.empty())
        for (const std::string& v : platform::FolderEntries(gradle_ + group + "/" + artifact + "/"))
            versions.push_back(v);
    // unique removes only neighbouring duplicates, so the names are sorted first. A version
    // present in both repositories is then looked up once and gets its Maven path if that file
    // exists.
    std::sort(versions.begin(), versions.end());
    versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
    for (const std::string& version : versions) {
        // Entries that are not versions, or versions without a javadoc jar, give an empty path and
        // drop out here.
        const std::string path = FindJavadoc(group, artifact, version);
        if (!path.empty())
            found.emplace_back(version, path);
    }
    // The earlier sort was by plain text, which puts "1.10" before "1.9"; the result is put in the
    // order of CompareVersions instead.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return CompareVersions(a.first, b.first) < 0; });
    return found;
}

} // namespace javadoc::project
