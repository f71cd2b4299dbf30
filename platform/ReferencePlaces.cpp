/*
 * Looks for folders of Java libraries and documentation on this machine and returns those that
 * exist, each with a display name. FindReferencePlaces builds candidate paths from a home, a
 * Gradle folder and a system root and hands them to a PlaceList, which drops missing folders and
 * repeats. The order of the Add calls is the order of the result, and it decides which name a
 * folder reached twice keeps.
 */
#include "ReferencePlaces.h"

#include "Files.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <stdlib.h>
#include <sys/stat.h>

namespace platform {

namespace {

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string Trim(const std::string& s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}


// lstat looks at the entry itself; stat would follow the link and report its target instead.
bool IsLink(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The version in a JDK package name: "17" of "openjdk-17-doc".
std::string VersionIn(const std::string& name) {
    const std::size_t begin = name.find_first_of("0123456789");
    if (begin == std::string::npos)
        return {};
    const std::size_t end = name.find_first_not_of("0123456789", begin);
    return name.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Tells folders apart by resolved path but stores the path as given, so two links to one folder
// yield a single entry, under the first name and path.
class PlaceList {
public:
    void Add(const std::string& name, const std::string& path) {
        if (!FolderExists(path))
            return;
        const std::string real = RealPath(path);
        if (real.empty() || !seen_.insert(real).second)
            return;
        places_.push_back({name, WithSlash(path)});
    }
    std::vector<ReferencePlace> Take() { return std::move(places_); }

private:
    std::vector<ReferencePlace> places_;
    std::set<std::string> seen_;
};

} // namespace

PlaceSearch PlaceSearchOfEnvironment() {
    PlaceSearch search;
    // getenv returns null for an unset variable, which a string must not be built from; the field
    // then keeps its initial value.
    if (const char* home = std::getenv("HOME"))
        search.home = home;
    if (const char* gradle = std::getenv("GRADLE_USER_HOME"))
        search.gradleUserHome = gradle;
    return search;
}

std::string MavenLocalRepository(const std::string& settingsXml, const std::string& home) {
    static const std::string kOpen = "<localRepository>";
    static const std::string kClose = "</localRepository>";
    std::size_t at = 0;
    while (at < settingsXml.size()) {
        const std::size_t comment = settingsXml.find("<!--", at);
        const std::size_t open = settingsXml.find(kOpen, at);
        if (open == std::string::npos)
            return {};
        // An element inside an XML comment must not count, so when a comment starts before the
        // next opening tag the search resumes after its end. An unclosed comment or element gives
        // an empty path.
        if (comment != std::string::npos && comment < open) {
            const std::size_t end = settingsXml.find("-->", comment + 4);
            if (end == std::string::npos)
                return {};
            at = end + 3;
            continue;
        }
        const std::size_t begin = open + kOpen.size();
        const std::size_t close = settingsXml.find(kClose, begin);
        if (close == std::string::npos)
            return {};
        std::string path = Trim(settingsXml.substr(begin, close - begin));
        static const std::string kUserHome = "${user.home}";
        // With home /home/u, ${user.home}/repo becomes /home/u/repo.
        for (std::size_t pos; (pos = path.find(kUserHome)) != std::string::npos;)
            path.replace(pos, kUserHome.size(), home);
        return path;
    }
    return {};
}

std::vector<ReferencePlace> FindReferencePlaces(const PlaceSearch& search) {
    PlaceList places;
    // WithSlash turns an empty string into "/", so an unknown home has to stay empty here;
    // otherwise the places below would be looked up under the root.
    const std::string home = search.home.empty() ? std::string() : WithSlash(search.home);
    const std::string root = WithSlash(search.systemRoot.empty() ? "/" : search.systemRoot);

    if (!home.empty()) {
        std::string maven;
        // A missing or unreadable settings file is no error here: maven stays empty, which selects
        // the default repository below.
        try {
            maven = MavenLocalRepository(ReadFileBytes(home + ".m2/settings.xml"), search.home);
        } catch (const FileError&) {
        }
        // Maven takes a relative path against the folder it runs in, which means nothing here.
        if (maven.empty() || maven[0] != '/')
            maven = home + ".m2/repository";
        places.Add("Maven のローカルリポジトリ", maven);
    }
    // With neither a Gradle folder nor a home this stays empty and the cache is skipped.
    const std::string gradleHome = !search.gradleUserHome.empty()
                                       ? WithSlash(search.gradleUserHome)
                                       : (home.empty() ? std::string() : home + ".gradle/");
    if (!gradleHome.empty())
        places.Add("Gradle のキャッシュ", gradleHome + "caches/modules-2/files-2.1");
    if (!home.empty())
        places.Add("Ivy のキャッシュ", home + ".ivy2/cache");
    places.Add("インストール済みのドキュメント", root + "usr/share/doc");

    const std::string doc = root + "usr/share/doc/";
    for (const std::string& name : FolderEntries(doc)) {
        // "openjdk-17-doc" passes and is listed as version 17 with the folder openjdk-17-doc/api.
        // The length test keeps the subtraction in compare from wrapping below zero.
        if (name.rfind("openjdk-", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, "-doc") == 0)
            places.Add("JDK " + VersionIn(name) + " の API ドキュメント", doc + name + "/api");
    }
    const std::string jvm = root + "usr/lib/jvm/";
    for (const std::string& name : FolderEntries(jvm)) {
        // Debian's aliases (java-1.17.0-openjdk-amd64) link to a JDK listed under its own name.
        if (IsLink(jvm + name))
            continue;
        // Add drops a JDK without this folder, and also one whose docs/api links to a folder
        // already added above.
        places.Add("JDK の API ドキュメント（" + name + "）", jvm + name + "/docs/api");
    }
    return places.Take();
}

} // namespace platform
