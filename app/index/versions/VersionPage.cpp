/*
 * Finds the counterpart of a Javadoc page, and of a member on it, in another version of the
 * library. LocatePage turns a shown file into a part and a path inside it; PageInVersion then
 * strips the root and module folder from that path and looks for the same package folder and file
 * among the other book's entries. Anchors are compared through MemberKey, which reduces each
 * spelling to one key, and AnchorOfKey turns a key back into an anchor when there is no member
 * table to take it from. Where the class is absent, the result falls back to its package page and
 * then to the top page.
 */
#include "app/index/versions/VersionPage.h"

#include "app/index/reader/ClassEntry.h"
#include "util/Lines.h"

#include <algorithm>
#include <array>

namespace javadoc {

namespace {

std::string PercentDecoded(std::string_view text) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands, so text that was not
        // encoded passes through unchanged. "%5B" gives 5 * 16 + 11 = 91, which is "[".
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\t')
            out += c;
    return out;
}

// The type's name from its page: "Map.Entry" from "java/util/Map.Entry.html".
std::string_view TypeName(std::string_view typePage) {
    const std::size_t slash = typePage.rfind('/');
    std::string_view name = slash == std::string_view::npos ? typePage : typePage.substr(slash + 1);
    if (name.size() > 5 && name.substr(name.size() - 5) == ".html")
        name.remove_suffix(5);
    return name;
}

// Older anchors name a constructor after its type. For the page of "Map.Entry" both "Map.Entry"
// and "Entry" count, since a nested type's constructor may carry only the innermost name.
bool NamesConstructor(std::string_view name, std::string_view typePage) {
    if (name == "<init>")
        return true;
    const std::string_view type = TypeName(typePage);
    const std::size_t dot = type.rfind('.');
    return name == type || (dot != std::string_view::npos && name == type.substr(dot + 1));
}

struct KeyParts {
    std::string name;
    std::vector<std::string> parameters;
    bool method = false;
};

// Expects a key as MemberKey writes it: the last character must be the closing parenthesis,
// because the length taken is the size less the opening position less 2. For "size()" that is 6 -
// 4 - 2 = 0, so there are no parameters.
KeyParts PartsOfKey(const std::string& key) {
    KeyParts parts;
    const std::size_t open = key.find('(');
    if (open == std::string::npos) {
        parts.name = key;
        return parts;
    }
    parts.method = true;
    parts.name = key.substr(0, open);
    const std::string inside = key.substr(open + 1, key.size() - open - 2);
    for (std::size_t i = 0; !inside.empty() && i <= inside.size();) {
        const std::size_t comma = std::min(inside.find(',', i), inside.size());
        parts.parameters.push_back(inside.substr(i, comma - i));
        i = comma + 1;
    }
    return parts;
}

// Pages every generation writes at the top of its tree.
constexpr std::array<std::string_view, 8> kCommonTopPages = {
    "index.html",           "overview-summary.html", "index-all.html",     "deprecated-list.html",
    "constant-values.html", "serialized-form.html",  "overview-tree.html", "help-doc.html"};

std::string PackageOfFolder(std::string_view folder) {
    std::string package(folder);
    std::replace(package.begin(), package.end(), '/', '.');
    return package;
}

bool ListsPackage(const ShelfBook& book, std::string_view package) {
    for (const std::string_view line : SplitLineViews(book.packageList))
        if (line == package)
            return true;
    return false;
}

} // namespace

// Without a slash the href is returned whole, so the dots of "Map.Entry.html" are not mistaken for
// a module's. The result is a tail of the view passed in; PageInVersion relies on this when it
// works out the module folder from the difference in length.
std::string_view WithoutModuleFolder(std::string_view href) {
    const std::size_t slash = href.find('/');
    if (slash == std::string_view::npos)
        return href;
    const std::string_view first = href.substr(0, slash);
    return first.find('.') != std::string_view::npos ? href.substr(slash + 1) : href;
}

std::string MemberKey(std::string_view anchor, std::string_view typePage) {
    // Decoding comes first so that "m%28int%29" reaches the parenthesis branch. Parentheses are
    // tested before dashes; in what remains a dash can only be a separator, as a Java name never
    // holds one.
    const std::string text = PercentDecoded(anchor);
    std::string name;
    std::vector<std::string> parameters;
    bool method = true;
    const std::size_t open = text.find('(');
    if (open != std::string::npos) {
        // "m(int[])", and before javadoc 8 "m(int, java.lang.String)".
        name = WithoutBlanks(text.substr(0, open));
        const std::size_t close = text.rfind(')');
        const std::string inside = WithoutBlanks(text.substr(
            open + 1, close == std::string::npos || close < open ? std::string::npos : close - open - 1));
        for (std::size_t i = 0; !inside.empty() && i <= inside.size();) {
            const std::size_t comma = std::min(inside.find(',', i), inside.size());
            parameters.push_back(inside.substr(i, comma - i));
            i = comma + 1;
        }
    } else if (const std::size_t dash = text.find('-'); dash != std::string::npos) {
        // javadoc 8 and 9: "m-int:A-java.lang.String-", "m--" for none.
        name = text.substr(0, dash);
        // "put-int:A-java.lang.String-" leaves "int:A-java.lang.String" once the last dash is
        // dropped, hence two parameters. "size--" leaves "-", then nothing, hence none.
        std::string rest = text.substr(dash + 1);
        if (!rest.empty() && rest.back() == '-')
            rest.pop_back();
        for (std::size_t i = 0; !rest.empty() && i <= rest.size();) {
            const std::size_t next = std::min(rest.find('-', i), rest.size());
            std::string parameter = rest.substr(i, next - i);
            // Each ":A" is one array dimension, so "int:A:A" becomes "int[][]".
            for (std::size_t at = parameter.find(":A"); at != std::string::npos;
                 at = parameter.find(":A", at))
                parameter.replace(at, 2, "[]");
            parameters.push_back(parameter);
            i = next + 1;
        }
    } else {
        method = false;
        name = text;
    }
    if (!method)
        return name;
    std::string key = NamesConstructor(name, typePage) ? std::string("<init>") : name;
    key += '(';
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i)
            key += ',';
        key += parameters[i];
    }
    key += ')';
    return key;
}

std::string AnchorOfKey(const std::string& key, std::string_view typePage, Reference::Generation generation) {
    const KeyParts parts = PartsOfKey(key);
    if (!parts.method)
        return parts.name;
    const bool constructor = parts.name == "<init>";
    // Only the innermost name goes into an older constructor anchor: "Entry" for the page
    // "java/util/Map.Entry.html".
    std::string typeName(TypeName(typePage));
    if (const std::size_t dot = typeName.rfind('.'); dot != std::string::npos)
        typeName = typeName.substr(dot + 1);
    std::string anchor;
    switch (generation) {
    // Each parameter is followed by a dash, and an empty list adds a second dash after the name:
    // "<init>(int[])" on "a/B.html" gives "B-int:A-", and "size()" gives "size--".
    case Reference::Generation::LowerCaseFrames: {
        anchor = constructor ? typeName : parts.name;
        anchor += '-';
        for (std::string parameter : parts.parameters) {
            for (std::size_t at = parameter.find("[]"); at != std::string::npos;
                 at = parameter.find("[]", at))
                parameter.replace(at, 2, ":A");
            anchor += parameter;
            anchor += '-';
        }
        if (parts.parameters.empty())
            anchor += '-';
        return anchor;
    }
    case Reference::Generation::UpperCaseFrames:
        anchor = constructor ? typeName : parts.name;
        anchor += '(';
        for (std::size_t i = 0; i < parts.parameters.size(); ++i)
            anchor += (i ? ", " : "") + parts.parameters[i];
        return anchor + ')';
    // The remaining generations share this form. Only the angle brackets of "<init>" are
    // percent-encoded; parentheses and array brackets stay plain.
    default:
        anchor = constructor ? std::string("%3Cinit%3E") : parts.name;
        anchor += '(';
        for (std::size_t i = 0; i < parts.parameters.size(); ++i)
            anchor += (i ? "," : "") + parts.parameters[i];
        return anchor + ')';
    }
}

// A part whose path ends in "/" is a folder and matches by prefix, with entry empty; the others
// are archives and need the exact path and an entry. The first match in shelf order wins, and a
// folder's own path with nothing after it matches no page.
std::optional<PartPage> LocatePage(const Shelf& shelf, std::string_view file, std::string_view entry) {
    for (std::size_t i = 0; i < shelf.PartCount(); ++i) {
        const std::string& path = shelf.Part(i).book.path;
        const bool folder = !path.empty() && path.back() == '/';
        if (!entry.empty() && !folder && file == path)
            return PartPage{i, std::string(entry)};
        if (entry.empty() && folder && file.size() > path.size() && file.substr(0, path.size()) == path)
            return PartPage{i, std::string(file.substr(path.size()))};
    }
    return std::nullopt;
}

// Both part numbers must be parts of the shelf. The top page is prepared first because several
// early exits return it: a path outside the book's root, and a page without a folder that is not
// one of the common top pages.
VersionPage PageInVersion(const Shelf& shelf, const PartPage& from, std::string_view anchor, std::size_t to,
                          const MemberTable* toMembers) {
    const ShelfBook& fromBook = shelf.Part(from.part).book;
    const ShelfBook& toBook = shelf.Part(to).book;
    const std::string numbered = std::to_string(to) + "/";
    VersionPage top;
    top.found = VersionPage::Found::Top;
    top.pagePath = numbered + toBook.root + "index.html";

    std::string_view path = from.path;
    if (path.substr(0, fromBook.root.size()) != fromBook.root)
        return top;
    path.remove_prefix(fromBook.root.size());
    const std::string_view page = WithoutModuleFolder(path);
    const std::size_t slash = page.rfind('/');
    if (slash == std::string_view::npos) {
        if (std::find(kCommonTopPages.begin(), kCommonTopPages.end(), page) == kCommonTopPages.end())
            return top;
        VersionPage same;
        same.pagePath = numbered + toBook.root + std::string(page);
        return same;
    }
    std::string_view folder = page.substr(0, slash);
    const std::string_view file = page.substr(slash + 1);
    // The suffix is 10 characters long. It is removed so that the folder can be compared with
    // package folders, and put back when the path is built.
    const bool uses = folder.size() > 10 && folder.substr(folder.size() - 10) == "/class-use";
    if (uses)
        folder.remove_suffix(10);
    const std::string package = PackageOfFolder(folder);

    // The class, and the module folder of the package in the other version.
    std::string moduleFolder;
    bool packageKnown = false;
    const bool classPage = file.substr(0, 8) != "package-" && file.size() > 5;
    for (const std::string& entry : toBook.entries) {
        const std::string_view href = EntryHref(entry);
        const std::string_view own = WithoutModuleFolder(href);
        // Only entries directly in the folder count. For "java/util", the slash test turns away
        // "java/utility/X.html", and the search for a further slash turns away
        // "java/util/zip/X.html".
        if (own.size() <= folder.size() + 1 || own.substr(0, folder.size()) != folder ||
            own[folder.size()] != '/')
            continue;
        const std::string_view rest = own.substr(folder.size() + 1);
        if (rest.find('/') != std::string_view::npos)
            continue;
        // The first entry of the package settles the module folder for the pages built below:
        // "m.x/a/b/Old.html" has 16 characters and its tail "a/b/Old.html" 12, so the first 4,
        // "m.x/", are the folder.
        if (!packageKnown) {
            packageKnown = true;
            moduleFolder = std::string(href.substr(0, href.size() - own.size()));
        }
        if (!classPage || rest != file)
            continue;
        VersionPage same;
        same.pagePath = numbered + toBook.root + moduleFolder + std::string(folder) +
                        (uses ? "/class-use/" : "/") + std::string(file);
        if (anchor.empty() || uses)
            return same;
        const std::string key = MemberKey(anchor, page);
        // A table, even an empty one, is taken as the full list of members: an anchor it lacks is
        // reported in missing while found stays Same. Pass null when the members are not known.
        if (toMembers) {
            for (std::size_t i = 0; i < toMembers->Size(); ++i) {
                if (WithoutModuleFolder(toMembers->Href(i)) != own)
                    continue;
                if (MemberKey(toMembers->Anchor(i), own) == key) {
                    same.anchor = std::string(toMembers->Anchor(i));
                    return same;
                }
            }
            // The class is there and its members are known: this one is not among them.
            same.missing = package + "." + std::string(TypeName(own)) + "#" + PercentDecoded(anchor);
            return same;
        }
        // A place that is no member (a section) keeps its name.
        const bool member = anchor.find('(') != std::string_view::npos ||
                            anchor.find('%') != std::string_view::npos ||
                            (!anchor.empty() && anchor.back() == '-');
        // A bare field name looks like a section name and passes unchanged, which is right for
        // both, as a field's key is its name.
        same.anchor = member ? AnchorOfKey(key, own, toBook.kind) : std::string(anchor);
        return same;
    }
    // The package list covers a package that has no matching class entry; its module folder then
    // stays empty.
    if (!packageKnown && !ListsPackage(toBook, package)) {
        top.missing = classPage ? package + "." + std::string(TypeName(file)) : package;
        return top;
    }
    // A class falls back to the package summary with missing filled in. A package's own page keeps
    // its file name and counts as Same.
    VersionPage packagePage;
    packagePage.pagePath = numbered + toBook.root + moduleFolder + std::string(folder) + "/" +
                           (classPage ? std::string("package-summary.html") : std::string(file));
    if (classPage) {
        packagePage.found = VersionPage::Found::Package;
        packagePage.missing = package + "." + std::string(TypeName(file));
    }
    return packagePage;
}

} // namespace javadoc
