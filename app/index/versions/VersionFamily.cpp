/*
 * Sorts the books of a shelf into versions of one library. Each book gives a key and a version:
 * from its layout fields when it has an artifact, otherwise from its label split into words.
 * FamilyOf gathers the parts whose keys are equal and whose versions are not empty and orders them
 * newest first; the older and newer lookups step one place along that list. Nothing is stored
 * between calls, so each call scans the shelf again.
 */
#include "app/index/versions/VersionFamily.h"

#include "app/index/shelf/ShelfWalk.h"

#include <algorithm>

namespace javadoc {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The label split into its name and its version: words that begin with a digit are the version,
// as is the tail of a word after "-" and a digit ("dalesbred-1.3.4").
struct SplitLabel {
    std::string name;
    std::string version;
};

// In "commons-lang3-3.12.0" the dash at 7 is followed by "l", so the search goes on to the dash at
// 13, which is followed by "3": the word is cut to "commons-lang3" and the version is "3.12.0".
SplitLabel Split(const std::string& label) {
    SplitLabel split;
    std::size_t i = 0;
    while (i < label.size()) {
        const std::size_t end = std::min(label.find(' ', i), label.size());
        std::string word = label.substr(i, end - i);
        i = end + 1;
        if (word.empty())
            continue;
        std::string version;
        if (IsDigit(word[0])) {
            version = word;
            word.clear();
        } else {
            for (std::size_t dash = word.find('-'); dash != std::string::npos;
                 dash = word.find('-', dash + 1)) {
                if (dash + 1 < word.size() && IsDigit(word[dash + 1])) {
                    version = word.substr(dash + 1);
                    word.resize(dash);
                    break;
                }
            }
        }
        // The first version wins, but later ones are still kept out of the name: both 17s leave
        // "Java SE 17 & JDK 17".
        if (!version.empty() && split.version.empty())
            split.version = version;
        if (!word.empty()) {
            if (!split.name.empty())
                split.name += ' ';
            split.name += word;
        }
    }
    return split;
}

// What makes references one family: the folder of their artifact in a layout (its group path with
// it: two groups may each have an artifact "core"), else the name their labels share.
std::string FamilyKey(const ShelfBook& book) {
    if (book.artifact.empty())
        return Split(book.label).name;
    const std::string folder = "/" + book.artifact + "/" + book.version + "/";
    // Artifact "core", version "1.0" and a path "/m2/org/foo/core/1.0/x.jar" give the key
    // "/m2/org/foo/core". A path without that folder leaves the bare artifact as key.
    const std::size_t at = book.path.rfind(folder);
    return at == std::string::npos ? book.artifact : book.path.substr(0, at + 1 + book.artifact.size());
}

} // namespace

std::string FamilyName(const ShelfBook& book) {
    return book.artifact.empty() ? Split(book.label).name : book.artifact;
}

std::string FamilyVersion(const ShelfBook& book) {
    return book.artifact.empty() ? Split(book.label).version : book.version;
}

std::vector<std::size_t> FamilyOf(const Shelf& shelf, std::size_t part) {
    if (part >= shelf.PartCount())
        return {};
    const ShelfBook& own = shelf.Part(part).book;
    const std::string key = FamilyKey(own);
    if (FamilyVersion(own).empty() || key.empty())
        return {part};
    std::vector<std::size_t> family;
    for (std::size_t i = 0; i < shelf.PartCount(); ++i) {
        const ShelfBook& book = shelf.Part(i).book;
        if (FamilyKey(book) == key && !FamilyVersion(book).empty())
            family.push_back(i);
    }
    // A positive comparison puts the newer version first; the stable sort keeps equal versions in
    // shelf order.
    std::stable_sort(family.begin(), family.end(), [&](std::size_t a, std::size_t b) {
        return CompareVersions(FamilyVersion(shelf.Part(a).book), FamilyVersion(shelf.Part(b).book)) > 0;
    });
    return family;
}

std::size_t OlderVersion(const Shelf& shelf, std::size_t part) {
    const std::vector<std::size_t> family = FamilyOf(shelf, part);
    const auto at = std::find(family.begin(), family.end(), part);
    return at == family.end() || at + 1 == family.end() ? std::size_t(-1) : *(at + 1);
}

std::size_t NewerVersion(const Shelf& shelf, std::size_t part) {
    const std::vector<std::size_t> family = FamilyOf(shelf, part);
    const auto at = std::find(family.begin(), family.end(), part);
    return at == family.end() || at == family.begin() ? std::size_t(-1) : *(at - 1);
}

} // namespace javadoc
