// Index files of the newer javadoc generations, of any bytes:
// - ReadPackageElements gives the non-empty lines before the first NUL in order, each "module:" line
//   naming the module of the packages after it and being no package itself;
// - ReadAnchors gives hrefs of <a> tags only, in order, each one read up to its closing quote: a
//   subsequence of a plain scan for every href of an <a> tag, starting with the first of them; an
//   href is of an <a> tag when the last "<" between the previous href and it opens one;
// - ReadPackageLinks names packages whose names stand in the text as a link's text and, with their
//   modules in front, as the folder of a package page's href;
// - the table and tab readers give hrefs that stand in the text after an href marker, with a kind
//   letter of i, e or c; the tab page's entries made straight from the bytes are those of its links;
// - ReadSearchIndex gives, on text without escapes, fields that stand in the text between quotes.
#include "app/index/reader/ClassEntry.h"
#include "app/index/reader/IndexFiles.h"
#include "util/fuzz/FuzzCheck.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using javadoc::TypeLink;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void CheckPackageElements(const std::string& bytes) {
    std::vector<javadoc::PackageElement> expected;
    std::string module;
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind("module:", 0) == 0)
            module = line.substr(7);
        else if (!line.empty())
            expected.push_back({line, module});
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
    const auto got = javadoc::ReadPackageElements(bytes);
    FUZZ_CHECK(got.size() == expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        FUZZ_CHECK(got[i].name == expected[i].name && got[i].module == expected[i].module);
}

// Every href value of an <a> tag, by a plain scan.
std::vector<std::string> PlainAnchorHrefs(const std::string& bytes) {
    std::vector<std::string> hrefs;
    std::size_t previous = 0; // where the previous href starts: the tag is looked for back to there only
    for (std::size_t i = 0; i + 6 <= bytes.size(); ++i) {
        const std::string marker = bytes.substr(i, 6);
        if (marker != "href=\"" && marker != "HREF=\"")
            continue;
        const std::size_t open = bytes.rfind('<', i);
        const bool inBound = open != std::string::npos && open >= previous;
        previous = i;
        if (!inBound || open + 2 >= i + 6 || (bytes[open + 1] != 'a' && bytes[open + 1] != 'A') ||
            !IsBlank(bytes[open + 2]))
            continue;
        const std::size_t quote = bytes.find('"', i + 6);
        hrefs.push_back(bytes.substr(i + 6, (quote == std::string::npos ? bytes.size() : quote) - i - 6));
    }
    return hrefs;
}

// Every package a package page names stands in it: its name as a link's text and as an href's
// folder, its module before that folder.
void CheckPackageLinks(const std::string& bytes) {
    for (const javadoc::PackageElement& package : javadoc::ReadPackageLinks(bytes)) {
        FUZZ_CHECK(!package.name.empty());
        if (package.name == "unnamed package")
            continue;
        std::string folder = package.name;
        for (char& c : folder)
            if (c == '.')
                c = '/';
        const std::string inModule = package.module.empty() ? folder : package.module + "/" + folder;
        FUZZ_CHECK(bytes.find(">" + package.name) != std::string::npos);
        FUZZ_CHECK(bytes.find("\"" + inModule + "/package-") != std::string::npos ||
                   bytes.find("/" + inModule + "/package-") != std::string::npos);
    }
}

void CheckAnchors(const std::string& bytes) {
    const std::vector<TypeLink> links = javadoc::ReadAnchors(bytes);
    const std::vector<std::string> plain = PlainAnchorHrefs(bytes);
    std::size_t next = 0;
    for (const TypeLink& link : links) {
        while (next < plain.size() && plain[next] != link.href)
            ++next;
        FUZZ_CHECK(next < plain.size());
        ++next;
        const char kind = javadoc::KindLetter(link);
        FUZZ_CHECK(kind == 'i' || kind == 'e' || kind == 'c');
    }
    FUZZ_CHECK(links.empty() == plain.empty());
    if (!links.empty())
        FUZZ_CHECK(links.front().href == plain.front());
}

void CheckRows(const std::string& bytes, const std::vector<TypeLink>& links) {
    for (const TypeLink& link : links) {
        FUZZ_CHECK(link.href.find('"') == std::string::npos);
        FUZZ_CHECK(bytes.find("ref=\"" + link.href) != std::string::npos ||
                   bytes.find("REF=\"" + link.href) != std::string::npos);
        const char kind = javadoc::KindLetter(link);
        FUZZ_CHECK(kind == 'i' || kind == 'e' || kind == 'c');
    }
}

void CheckSearchIndex(const std::string& bytes) {
    std::size_t objects = 0;
    javadoc::ReadSearchIndex(bytes, [&](const javadoc::SearchItem& item) {
        ++objects;
        if (bytes.find('\\') != std::string::npos)
            return;
        for (std::string_view field : {item.p, item.c, item.l, item.u, item.m}) {
            FUZZ_CHECK(field.find('"') == std::string_view::npos);
            if (!field.empty())
                FUZZ_CHECK(bytes.find("\"" + std::string(field) + "\"") != std::string::npos);
        }
    });
    std::size_t braces = 0;
    for (char c : bytes)
        braces += c == '{';
    FUZZ_CHECK(objects <= braces);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckPackageElements(bytes);
    CheckAnchors(bytes);
    CheckRows(bytes, javadoc::ReadIndexTable(bytes));
    const std::vector<TypeLink> tabs = javadoc::ReadIndexTabs(bytes);
    CheckRows(bytes, tabs);
    std::vector<std::string> entries;
    for (TypeLink link : tabs)
        entries.push_back(javadoc::EntryOf(std::move(link)));
    FUZZ_CHECK(javadoc::ReadIndexTabEntries(bytes) == entries);
    CheckSearchIndex(bytes);
    CheckPackageLinks(bytes);
    (void)javadoc::ReadExceptionSections(bytes);
    return 0;
}
