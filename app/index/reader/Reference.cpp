#include "app/index/reader/Reference.h"

#include "util/ByteSearch.h"
#include "app/index/store/IndexLimits.h"
#include "app/index/reader/IndexFiles.h"
#include "app/index/store/ZipEntry.h"
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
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

// What is noted of an index file read only up to the bound.
std::string CutProblem(const std::string& described, std::uint64_t declaredSize) {
    return described + ": " + Megabytes(std::max<std::uint64_t>(declaredSize, kMaxIndexFile + 1)) +
           " あり、索引ファイルに読む上限 " + Megabytes(kMaxIndexFile) + " までを読みました";
}

} // namespace

Reference::Reference(std::shared_ptr<const FileStore> files, std::string root)
    : files_(std::move(files)), root_(std::move(root)) {}

std::optional<std::string> Reference::ReadListFile(const std::string& name) const {
    const std::string path = Path(name);
    if (files_->Exists(path))
        return ReadIndexFile(path);
    if (files_->Exists(path + ".gz")) {
        std::string list = Gunzip(ReadIndexFile(path + ".gz"), static_cast<std::size_t>(kMaxIndexFile));
        if (list.size() >= kMaxIndexFile)
            NoteProblem(files_->Describe(path + ".gz") + ": 展開して " + Megabytes(kMaxIndexFile) +
                        " を超えるので、そこまでを読みました");
        return list;
    }
    return std::nullopt;
}

std::string Reference::ReadIndexFile(const std::string& path) const {
    const std::unique_ptr<FileReader> reader = files_->Open(path);
    if (!reader)
        throw platform::FileError(files_->Describe(path), "open", ENOENT);
    return ReadIndexFile(*reader, path);
}

std::string Reference::ReadIndexFile(FileReader& reader, const std::string& path,
                                     std::vector<std::string>* held) const {
    // Grown as the data comes, never beyond the bound: the declared size may be a lie.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(reader.Size(), kMaxIndexFile)));
    reader.ReadRest(bytes, static_cast<std::size_t>(kMaxIndexFile) + 1);
    if (bytes.size() > kMaxIndexFile) {
        bytes.resize(static_cast<std::size_t>(kMaxIndexFile));
        std::string problem = CutProblem(files_->Describe(path), reader.Size());
        if (held)
            held->push_back(std::move(problem));
        else
            NoteProblem(problem);
    }
    return bytes;
}

std::string Reference::ReadOptionalIndexFile(const std::string& path) const {
    try {
        return ReadIndexFile(path);
    } catch (const platform::FileError& e) {
        NoteProblem(std::string(e.what()) + " (このファイルを除いて読みました)");
        return {};
    }
}

void Reference::NoteProblem(const std::string& problem) const {
    const std::lock_guard<std::mutex> lock(problemsMutex_);
    if (std::find(problems_.begin(), problems_.end(), problem) == problems_.end())
        problems_.push_back(problem);
}

std::string Reference::Problems() const {
    std::string text = files_->Problems();
    const std::lock_guard<std::mutex> lock(problemsMutex_);
    for (const std::string& problem : problems_) {
        if (!text.empty())
            text += '\n';
        text += problem;
    }
    return text;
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
    const std::string scriptPath = base + "member-search-index.js";
    const bool script = files.Exists(scriptPath);
    std::string bytes;
    // A script within the bound is read a block at a time, never held whole (the JDK's is 4.9 MB);
    // a bigger one is read up to the bound first.
    std::unique_ptr<FileReader> stream;
    if (script) {
        stream = files.Open(scriptPath);
        if (!stream)
            throw platform::FileError(files.Describe(scriptPath), "open", ENOENT);
        if (stream->Size() > kMaxIndexFile) {
            stream.reset();
            bytes = ReadIndexFile(scriptPath);
        }
    } else if (files.Exists(base + "member-search-index.zip")) {
        bytes = ZipEntry(ReadIndexFile(base + "member-search-index.zip"), "member-search-index.json",
                         static_cast<std::size_t>(kMaxIndexFile));
    }
    if (script || !bytes.empty()) {
        // Module trees keep a package's pages in the module's folder where javadoc wrote one. The list
        // is read before a script read in blocks, and an error in reading it raised after the script,
        // as where the script is read first.
        std::unordered_map<std::string, std::string> modules;
        std::exception_ptr listError;
        try {
            std::optional<std::string> list = ReadListFile("element-list");
            if (!list)
                list = ReadListFile("package-list");
            for (const PackageElement& package : ReadPackageElements(list.value_or(std::string())))
                if (!package.module.empty())
                    modules.emplace(package.name, package.module);
        } catch (const platform::FileError&) {
            if (!stream)
                throw;
            listError = std::current_exception();
        }
        // Whether a module keeps its packages in its folder is asked of its first package's page
        // only: javadoc writes all of a module's packages in its folder or none. A file test per
        // package took a tenth of the JDK's reading (224 packages of 70 modules).
        std::unordered_map<std::string, bool> moduleFolders;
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
                auto known = moduleFolders.find(inModule);
                if (known == moduleFolders.end())
                    known = moduleFolders.emplace(inModule, files.Exists(base + folder + "/package-summary.html")).first;
                if (known->second)
                    return folder;
            }
            return PackagePath(name);
        };
        std::vector<std::size_t> open;
        if (stream) {
            // Bounded as ReadIndexFile bounds a file. The script may be read in two parts on two
            // threads: where the second part's reading passes the bound, that is noted once the
            // reading is done, on this thread.
            std::vector<std::unique_ptr<FileReader>> parts;
            bool cut = false;
            const auto bounded = [&](FileReader& reader, std::uint64_t from, bool noteCut) {
                return [&reader, &cut, taken = from, noteCut, this, &files, &scriptPath,
                        size = stream->Size()](char* to, std::size_t room) mutable -> std::size_t {
                    if (taken > kMaxIndexFile)
                        return 0;
                    const std::size_t got = reader.Read(
                        to, static_cast<std::size_t>(std::min<std::uint64_t>(room, kMaxIndexFile + 1 - taken)));
                    taken += got;
                    if (taken <= kMaxIndexFile)
                        return got;
                    if (noteCut)
                        NoteProblem(CutProblem(files.Describe(scriptPath), size));
                    else
                        cut = true;
                    return got - 1; // the byte past the bound
                };
            };
            const auto readFrom = [&](std::uint64_t offset) -> std::function<std::size_t(char*, std::size_t)> {
                if (offset == 0)
                    return bounded(*stream, 0, true);
                if (offset > kMaxIndexFile)
                    return {};
                std::unique_ptr<FileReader> part = stream->ReaderAt(offset);
                if (!part)
                    return {};
                parts.push_back(std::move(part));
                return bounded(*parts.back(), offset, false);
            };
            ReadSearchIndexMembers(readFrom, static_cast<std::size_t>(stream->Size()), AnchorStyleOf(files, base),
                                   folderOf, members, &open);
            if (cut)
                NoteProblem(CutProblem(files.Describe(scriptPath), stream->Size()));
            if (listError)
                std::rethrow_exception(listError);
        } else {
            ReadSearchIndexMembers(bytes, AnchorStyleOf(files, base), folderOf, members, &open);
        }
        // Members named like their type that the index leaves open: each type's page tells by its
        // anchors whether they are constructors or methods.
        std::map<std::string, std::vector<std::size_t>> openByPage;
        for (std::size_t at : open)
            openByPage[std::string(members.Href(at))].push_back(at);
        for (const auto& [href, positions] : openByPage) {
            const std::string page = base + href;
            if (files.Exists(page))
                SettleByPage(ReadOptionalIndexFile(page), members, positions);
        }
        members.ShrinkToFit();
        return members;
    }
    if (files.Exists(base + "index-all.html")) {
        ReadIndexPageMembers(ReadIndexFile(base + "index-all.html"), false, members);
        members.ShrinkToFit();
        return members;
    }
    // A split index: index-files/index-1.html, index-2.html, … in letter order.
    for (int page = 1;; ++page) {
        const std::string path = base + "index-files/index-" + std::to_string(page) + ".html";
        if (!files.Exists(path))
            break;
        ReadIndexPageMembers(ReadIndexFile(path), true, members);
    }
    members.ShrinkToFit();
    return members;
}

} // namespace javadoc
