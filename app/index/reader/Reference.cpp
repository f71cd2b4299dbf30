#include "app/index/reader/Reference.h"

#include "util/ByteSearch.h"
#include "app/index/reader/IndexFiles.h"
#include "app/index/store/ZipEntry.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace javadoc {

namespace {

// The first bytes of a file, or "" when it cannot be read.
std::string FileStart(const FileStore& files, const std::string& path, std::size_t size) {
    try {
        return files.ReadRange(path, 0, size);
    } catch (const platform::FileError&) {
        return {};
    }
}

// javadoc 9 wrote HTML 4 pages whose anchors its search script spells its own way; 10 and later
// write HTML5 pages whose anchors are the signatures themselves.
AnchorStyle AnchorStyleOf(const FileStore& files, const std::string& base) {
    std::string start = FileStart(files, base + "index.html", 256);
    if (start.empty())
        return AnchorStyle::Html5;
    for (char& c : start)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    const bool html4 = FindBytes(start, "<!DOCTYPE HTML PUBLIC") != std::string_view::npos;
    return html4 ? AnchorStyle::Html4 : AnchorStyle::Html5;
}

} // namespace

Reference::Reference(std::shared_ptr<const FileStore> files, std::string root)
    : files_(std::move(files)), root_(std::move(root)) {}

std::optional<std::string> Reference::ReadListFile(const std::string& name) const {
    const std::string path = Path(name);
    if (files_->Exists(path))
        return files_->ReadAll(path);
    if (files_->Exists(path + ".gz"))
        return Gunzip(files_->ReadAll(path + ".gz"));
    return std::nullopt;
}

std::string Reference::PagePath(bool allClasses, const std::string& package, const std::string& href) const {
    return allClasses ? root_ + href : root_ + PackageFolder(package) + "/" + href;
}

Reference::PageLocation Reference::PageAt(const std::string& pagePath) const {
    return {files_->Location(), files_->IsArchive(), pagePath};
}

std::string Reference::SourceLabel(std::string_view) const {
    return {};
}

std::vector<MemberEntry> Reference::MemberEntries() const {
    return Members().Entries();
}

MemberTable Reference::Members() const {
    MemberTable members;
    const FileStore& files = *files_;
    const std::string& base = root_;
    // javadoc 9 to 15 wrote the search index twice, as a script and zipped; the zip is read where
    // the script is missing, and the index pages where neither can be read.
    const bool script = files.Exists(base + "member-search-index.js");
    std::string bytes;
    if (script)
        bytes = files.ReadAll(base + "member-search-index.js");
    else if (files.Exists(base + "member-search-index.zip"))
        bytes = ZipEntry(files.ReadAll(base + "member-search-index.zip"), "member-search-index.json");
    if (script || !bytes.empty()) {
        // Module trees keep a package's pages in the module's folder where javadoc wrote one.
        std::optional<std::string> list = ReadListFile("element-list");
        if (!list)
            list = ReadListFile("package-list");
        std::unordered_map<std::string, std::string> modules;
        for (const PackageElement& package : ReadPackageElements(list.value_or(std::string())))
            if (!package.module.empty())
                modules.emplace(package.name, package.module);
        auto folderOf = [&](std::string_view package, std::string_view module) {
            const std::string name(package);
            std::string inModule = module.empty() ? std::string() : std::string(module);
            if (inModule.empty()) {
                const auto found = modules.find(name);
                if (found != modules.end())
                    inModule = found->second;
            }
            if (!inModule.empty()) {
                std::string folder = PackagePath(name, inModule);
                if (files.Exists(base + folder + "/package-summary.html"))
                    return folder;
            }
            return PackagePath(name);
        };
        std::vector<std::size_t> open;
        ReadSearchIndexMembers(bytes, AnchorStyleOf(files, base), folderOf, members, &open);
        // Members named like their type that the index leaves open: each type's page tells by its
        // anchors whether they are constructors or methods.
        std::map<std::string, std::vector<std::size_t>> openByPage;
        for (std::size_t at : open)
            openByPage[std::string(members.Href(at))].push_back(at);
        for (const auto& [href, positions] : openByPage) {
            const std::string page = base + href;
            if (files.Exists(page))
                SettleByPage(files.ReadAll(page), members, positions);
        }
        members.ShrinkToFit();
        return members;
    }
    if (files.Exists(base + "index-all.html")) {
        ReadIndexPageMembers(files.ReadAll(base + "index-all.html"), false, members);
        members.ShrinkToFit();
        return members;
    }
    // A split index: index-files/index-1.html, index-2.html, … in letter order.
    for (int page = 1;; ++page) {
        const std::string path = base + "index-files/index-" + std::to_string(page) + ".html";
        if (!files.Exists(path))
            break;
        ReadIndexPageMembers(files.ReadAll(path), true, members);
    }
    members.ShrinkToFit();
    return members;
}

} // namespace javadoc
