/*
 * Lists the pages of a reference whose text can be indexed, and reads the bytes of a page. The
 * list is built from the reference's own class entries and package list, without scanning folders:
 * classes first, then packages, then the modules deduced from the package folders, then at most
 * one overview. Reading is separate and bounded, so a listed page may still turn out to be missing
 * when it is opened.
 */
#include "app/index/text/TextPages.h"

#include "app/index/text/PageText.h"

#include <unordered_set>

namespace javadoc::text {

namespace {

// Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole href is kept:
// "java/util/Map.Entry.html" and "Map.Entry.html" both give "Map.Entry".
std::string NameOfHref(const std::string& href) {
    std::string name = href.substr(href.rfind('/') + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0)
        name.resize(name.size() - 5);
    return name;
}

std::string PackagePathOf(const std::string& name) {
    std::string path = name;
    for (char& c : path)
        if (c == '.')
            c = '/';
    return path;
}

} // namespace

std::vector<TextPage> TextPagesOf(const Reference& reference) {
    std::vector<TextPage> pages;
    std::unordered_set<std::string> seen;
    auto add = [&](std::string path, std::string name, PageKind kind) {
        // A path is listed once, under the name and kind it was first added with; repeated modules
        // are dropped here too.
        if (seen.insert(path).second)
            pages.push_back({std::move(path), std::move(name), kind});
    };
    const Reference::Entries entries = reference.ClassEntries(true, {});
    if (entries)
        for (const std::string& entry : *entries) {
            const std::string href = entry.substr(0, entry.find('|'));
            // An href with a fragment or query points into a page, not at one.
            if (href.empty() || href.find_first_of("#?") != std::string::npos ||
                href.size() < 5 || href.compare(href.size() - 5, 5, ".html") != 0)
                continue;
            add(reference.PagePath(true, {}, href), NameOfHref(href), PageKind::Class);
        }
    std::vector<std::string> modules;
    if (reference.HasPackages()) {
        const std::string list = reference.PackageListBytes();
        for (std::size_t start = 0; start < list.size();) {
            std::size_t end = list.find('\n', start);
            if (end == std::string::npos)
                end = list.size();
            std::string package = list.substr(start, end - start);
            // After a last line without a newline this is size + 1, which still ends the loop.
            start = end + 1;
            if (!package.empty() && package.back() == '\r')
                package.pop_back();
            if (package.empty() || package.compare(0, 7, "module:") == 0)
                continue;
            add(reference.PagePath(false, package, "package-summary.html"), package, PageKind::Package);
            // A module tree keeps its packages in the module's folder: [module/]java/util.
            const std::string folder = reference.PackageFolder(package);
            const std::string path = PackagePathOf(package);
            // Folder "java.base/java/util" with path "java/util" leaves "java.base"; a folder
            // equal to the path has no module.
            if (folder.size() > path.size() + 1 && folder.compare(folder.size() - path.size(), path.size(), path) == 0) {
                const std::string module = folder.substr(0, folder.size() - path.size() - 1);
                if (module.find('/') == std::string::npos)
                    modules.push_back(module);
            }
        }
    }
    for (const std::string& module : modules)
        add(reference.Root() + module + "/module-summary.html", module, PageKind::Module);
    const FileStore& files = *reference.Files();
    if (files.Exists(reference.Root() + "overview-summary.html"))
        add(reference.Root() + "overview-summary.html", {}, PageKind::Overview);
    else if (reference.Kind() == Reference::Generation::IndexTabs && files.Exists(reference.Root() + "index.html"))
        add(reference.Root() + "index.html", {}, PageKind::Overview); // javadoc 16 on: the overview itself
    return pages;
}

// Gives nullopt when the page cannot be opened, but an empty string for an empty page.
std::optional<std::string> ReadPageBytes(const FileStore& files, const std::string& path) {
    std::unique_ptr<FileReader> reader = files.Open(path);
    if (!reader)
        return std::nullopt;
    std::string bytes;
    // One byte over the bound, so that a caller can tell a page that is too long from one that
    // just fits.
    const std::size_t limit = kMaxPageBytes + 1;
    bytes.resize(std::size_t(std::min<std::uint64_t>(reader->Size(), limit)));
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have >= limit)
                break;
            // Size() is only a first guess: the buffer grows until Read returns 0. It must have
            // room before each Read, as a read of no bytes would look like the end.
            bytes.resize(std::min(limit, std::max<std::size_t>(have * 2, 65536)));
        }
        const std::size_t n = reader->Read(bytes.data() + have, bytes.size() - have);
        if (n == 0)
            break;
        have += n;
    }
    bytes.resize(have);
    return bytes;
}

} // namespace javadoc::text
