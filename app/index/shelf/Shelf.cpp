/*
 * Joins many references into one by putting a part's number and "/" in front of its hrefs and page
 * paths. With builds the sorted list of classes: each part's entries are sorted by shown name,
 * merged with the list the old shelf already had, and placed in a new shelf that shares the old
 * parts. Queries go the other way: the number is taken off an href or a package list line, that
 * part's own reference answers for the rest, and page paths and folders get the number back.
 * PartOrder decides how parts follow each other in the package list, among classes of one name and
 * among the members.
 */
#include "app/index/shelf/Shelf.h"

#include "app/index/reader/ClassEntry.h"
#include "util/Lines.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <charconv>
#include <exception>

namespace javadoc {

namespace {

// The part number in front of a shelf's href or page path, and the rest after its "/".
bool SplitNumber(std::string_view path, std::size_t& number, std::string_view& rest) {
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos || slash == 0)
        return false;
    const auto [end, error] = std::from_chars(path.data(), path.data() + slash, number);
    // All characters before the slash must be digits: "12x/A.html" parses 12 but stops early and
    // is refused. number may then already be changed, so it means something only when true is
    // returned.
    if (error != std::errc() || end != path.data() + slash)
        return false;
    rest = path.substr(slash + 1);
    return true;
}

// The inverse of SplitNumber: 12 and "api/A.html" give "12/api/A.html".
std::string Numbered(std::size_t part, std::string_view rest) {
    std::string path = std::to_string(part);
    path += '/';
    path += rest;
    return path;
}

// Names compared with A-Z lowered, then as written.
int CompareNames(std::string_view a, std::string_view b) {
    const std::size_t size = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < size; ++i) {
        // Bytes are compared as unsigned, so those above 0x7F sort after ASCII even where char is
        // signed.
        auto lower = [](char c) {
            return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        };
        if (lower(a[i]) != lower(b[i]))
            return lower(a[i]) < lower(b[i]) ? -1 : 1;
    }
    // A name that begins another comes first: "Map" before "MapEntry".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Names reaching this point differ at most in case, and "URL" goes before "Url" because 'R' is
    // the smaller byte. The result is 0 only for identical names.
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

std::string_view SortKey(const ShelfBook& book) {
    return book.artifact.empty() ? book.label : book.artifact;
}

} // namespace

ShelfLine SplitShelfLine(std::string_view line) {
    // label and package are views into line, so the caller must keep that string alive while using
    // them.
    ShelfLine split;
    const std::size_t first = line.find('\t');
    if (first == std::string_view::npos)
        return split;
    // Only the first two tabs separate fields; a later one stays in the package.
    const std::size_t second = line.find('\t', first + 1);
    if (second == std::string_view::npos)
        return split;
    const auto [end, error] = std::from_chars(line.data(), line.data() + first, split.part);
    // On failure part may already hold a parsed number, so callers test shelf before they use it.
    if (error != std::errc() || end != line.data() + first || first == 0)
        return split;
    split.shelf = true;
    split.label = line.substr(first + 1, second - first - 1);
    split.package = line.substr(second + 1);
    return split;
}

void AppendShelfMembers(std::size_t part, const MemberTable& members, MemberTable& out) {
    out.Append(members, std::to_string(part) + "/");
}

bool PartSortsBefore(const ShelfBook& a, const ShelfBook& b) {
    const int names = CompareNames(SortKey(a), SortKey(b));
    if (names != 0)
        return names < 0;
    return CompareVersions(a.version, b.version) > 0;
}

// merged_ starts as an empty list, not null, because With dereferences it and ClassEntries hands
// it out as it is.
Shelf::Shelf(const std::string& folder, std::shared_ptr<ShelfBookCache> cache)
    : Reference(OpenFolderStore(folder), ""), cache_(std::move(cache)),
      merged_(std::make_shared<const std::vector<std::string>>()) {}

void SortShelfPart(ShelfPart& part) {
    const std::vector<std::string>& entries = part.book.entries;
    const platform::LeadByteSet& leads = platform::LeadBytes();
    part.byName.clear();
    part.byName.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The name is a view into the entry itself, which makes the pointer difference below its
        // offset. Offsets are kept instead of views, so they stay right wherever the part is
        // moved.
        const std::string_view name = ShownNameView(entries[i], leads);
        // An entry without a shown name (no "." in its file name) sorts as "".
        const std::size_t at = name.empty() ? 0 : static_cast<std::size_t>(name.data() - entries[i].data());
        part.byName.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(at),
                               static_cast<std::uint32_t>(name.size())});
    }
    const auto nameOf = [&](const ShelfPart::Named& named) {
        return std::string_view(entries[named.entry]).substr(named.at, named.length);
    };
    // Stable, so entries of one name within a part keep the order the book gives them.
    std::stable_sort(part.byName.begin(), part.byName.end(),
                     [&](const ShelfPart::Named& a, const ShelfPart::Named& b) {
                         return CompareNames(nameOf(a), nameOf(b)) < 0;
                     });
}

std::shared_ptr<const Shelf> Shelf::With(std::vector<ShelfPart> parts) const {
    auto shelf = std::make_shared<Shelf>(Files()->Location(), cache_);
    // Only pointers are copied. Old parts keep their numbers, so hrefs from the older shelf name
    // the same parts here; added ones follow on, so a shelf of 3 parts given 2 more numbers them 3
    // and 4.
    shelf->parts_ = parts_;
    const std::size_t first = parts_.size();
    for (ShelfPart& part : parts) {
        // Parts read by ReadShelfPart come sorted; others are sorted here.
        if (part.byName.size() != part.book.entries.size())
            SortShelfPart(part);
        shelf->parts_.push_back(std::make_shared<const ShelfPart>(std::move(part)));
    }
    const auto& all = shelf->parts_;

    // Entries of one name stand in the parts' order (by name, the newest version first, else the
    // order they were added in): a part's rank in it decides.
    std::vector<std::uint32_t> rank(all.size());
    {
        // rank is the inverse of order: an order of 2, 0, 1 gives part 2 rank 0, part 0 rank 1 and
        // part 1 rank 2.
        const std::vector<std::size_t> order = shelf->PartOrder();
        for (std::size_t i = 0; i < order.size(); ++i)
            rank[order[i]] = static_cast<std::uint32_t>(i);
    }
    // An entry, from merged_ (part < first) or from its part's book, with its shown name.
    struct Item {
        // A view into a string of merged_ or of a part's book; both stay unchanged until the new
        // list is built.
        std::string_view name;
        std::uint32_t part;
        std::uint32_t index;
    };
    const auto less = [&](const Item& a, const Item& b) {
        const int names = CompareNames(a.name, b.name);
        return names != 0 ? names < 0 : rank[a.part] < rank[b.part];
    };
    // Runs already in order, each a part's or the entries merged before, interleaved two by two:
    // no two runs hold entries that sort alike (those are of one part), so the result is the order
    // of all entries whatever the runs.
    std::vector<std::vector<Item>> runs;
    // The old list still counts as sorted under the new ranks: added parts may shift the ranks of
    // old ones but do not change their order among themselves.
    if (!merged_->empty()) {
        std::vector<Item>& run = runs.emplace_back();
        run.reserve(merged_->size());
        for (std::size_t i = 0; i < merged_->size(); ++i) {
            const MergedKey& key = mergedKeys_[i];
            run.push_back({std::string_view((*merged_)[i]).substr(key.at, key.length), key.part,
                           static_cast<std::uint32_t>(i)});
        }
    }
    for (std::size_t number = first; number < all.size(); ++number) {
        const ShelfPart& part = *all[number];
        std::vector<Item>& run = runs.emplace_back();
        run.reserve(part.byName.size());
        for (const ShelfPart::Named& named : part.byName)
            run.push_back({std::string_view(part.book.entries[named.entry]).substr(named.at, named.length),
                           static_cast<std::uint32_t>(number), named.entry});
    }
    // Each pass about halves the number of runs, for example 5, 3, 2, 1, so an entry is moved a
    // few times instead of everything being sorted again.
    while (runs.size() > 1) {
        std::vector<std::vector<Item>> next;
        next.reserve(runs.size() / 2 + 1);
        for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
            // Sized in advance, since std::merge writes through both.begin() and does not grow the
            // vector.
            std::vector<Item>& both = next.emplace_back(runs[i].size() + runs[i + 1].size());
            std::merge(runs[i].begin(), runs[i].end(), runs[i + 1].begin(), runs[i + 1].end(), both.begin(),
                       less);
        }
        // With an odd count the last run has no partner and goes on to the next pass as it is.
        if (runs.size() % 2 == 1)
            next.push_back(std::move(runs.back()));
        runs = std::move(next);
    }

    std::vector<std::string> merged;
    std::vector<MergedKey> keys;
    // There are no runs when an empty shelf is given no parts; both lists then stay empty.
    if (!runs.empty()) {
        merged.reserve(runs.front().size());
        keys.reserve(runs.front().size());
        for (const Item& item : runs.front()) {
            // Entries from the old list already carry their number, and their key offsets count
            // it.
            if (item.part < first) {
                merged.push_back((*merged_)[item.index]);
                keys.push_back(mergedKeys_[item.index]);
                continue;
            }
            const std::string& entry = all[item.part]->book.entries[item.index];
            std::string numbered = Numbered(item.part, entry);
            // The number in front moves the name along: for part 12 the prefix "12/" is 3 bytes,
            // so a name at offset 10 of the entry lies at 13 in the numbered one.
            const std::size_t shift = numbered.size() - entry.size();
            const std::size_t at =
                item.name.empty() ? 0 : static_cast<std::size_t>(item.name.data() - entry.data());
            keys.push_back({item.part, static_cast<std::uint32_t>(shift + at),
                            static_cast<std::uint32_t>(item.name.size())});
            merged.push_back(std::move(numbered));
        }
    }
    shelf->merged_ = std::make_shared<const std::vector<std::string>>(std::move(merged));
    // Must stay parallel to merged_, as the next With reads both by the same index.
    shelf->mergedKeys_ = std::move(keys);
    return shelf;
}

const ShelfPart* Shelf::PartOf(std::string_view path, std::string_view* rest, std::size_t* number) const {
    std::size_t n = 0;
    std::string_view after;
    // A number past the last part names nothing; rest and number are then left untouched.
    if (!SplitNumber(path, n, after) || n >= parts_.size())
        return nullptr;
    if (rest)
        *rest = after;
    if (number)
        *number = n;
    return parts_[n].get();
}

std::vector<std::size_t> Shelf::PartOrder() const {
    std::vector<std::size_t> order(parts_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Starting from the order of adding, the stable sort leaves parts of equal name and version in
    // that order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return PartSortsBefore(parts_[a]->book, parts_[b]->book);
    });
    return order;
}

std::string Shelf::PackageListBytes() const {
    // Parts in the order their classes stand together: by name, the newest version first.
    std::string bytes;
    for (const std::size_t number : PartOrder()) {
        const ShelfBook& book = parts_[number]->book;
        const std::string head = std::to_string(number) + "\t" + book.label + "\t";
        bytes += head;
        bytes += '\n';
        for (const std::string_view package : SplitLineViews(book.packageList)) {
            // Written out, an empty package would look just like the part's own line.
            if (package.empty())
                continue;
            bytes += head;
            bytes += package;
            bytes += '\n';
        }
    }
    return bytes;
}

std::string Shelf::PackageFolder(const std::string& line) const {
    const ShelfLine split = SplitShelfLine(line);
    if (!split.shelf || split.part >= parts_.size())
        return {};
    // A part's own line stands for every folder below the part: a folder ending with "/".
    if (split.package.empty())
        return std::to_string(split.part) + "/";
    return Numbered(split.part, parts_[split.part]->reference->PackageFolder(std::string(split.package)));
}

Reference::Entries Shelf::ClassEntries(bool allClasses, const std::string& line) const {
    // The shared list itself, without a copy; its hrefs are numbered, unlike those returned below
    // for a single line, where PagePath takes the number from the line.
    if (allClasses)
        return merged_;
    const ShelfLine split = SplitShelfLine(line);
    if (!split.shelf || split.part >= parts_.size())
        return std::make_shared<const std::vector<std::string>>();
    const ShelfPart& part = *parts_[split.part];
    if (split.package.empty())
        return std::make_shared<const std::vector<std::string>>(part.book.entries);
    return part.reference->ClassEntries(false, std::string(split.package));
}

std::string Shelf::PagePath(bool allClasses, const std::string& line, const std::string& href) const {
    if (allClasses) {
        std::string_view rest;
        std::size_t number = 0;
        const ShelfPart* part = PartOf(href, &rest, &number);
        if (!part)
            return href;
        // The number comes off before the part is asked, as its reference knows only its own
        // hrefs, and goes back on the page path.
        return Numbered(number, part->reference->PagePath(true, {}, std::string(rest)));
    }
    const ShelfLine split = SplitShelfLine(line);
    if (!split.shelf || split.part >= parts_.size())
        return href;
    const Reference& reference = *parts_[split.part]->reference;
    // The part's own line lists all its classes, so its hrefs are resolved as all-classes hrefs; a
    // package line passes its package on.
    return Numbered(split.part, split.package.empty()
                                    ? reference.PagePath(true, {}, href)
                                    : reference.PagePath(false, std::string(split.package), href));
}

Reference::PageLocation Shelf::PageAt(const std::string& pagePath) const {
    std::string_view rest;
    const ShelfPart* part = PartOf(pagePath, &rest);
    if (!part)
        return Reference::PageAt(pagePath);
    const std::string& path = part->book.path;
    // A path that does not end with "/" is an archive. The empty test comes first because back()
    // needs at least one character.
    return {path, path.empty() || path.back() != '/', std::string(rest)};
}

std::optional<MemberTable> Shelf::PartMembers(std::size_t number) const {
    // number is not checked here; it must be below PartCount().
    const ShelfPart& part = *parts_[number];
    std::optional<MemberTable> own;
    if (cache_)
        own = cache_->FindMembers(part.book.path, part.book.stamp);
    if (!own) {
        try {
            own = part.reference->Members();
        } catch (const std::exception&) {
            // Nothing is stored for a failed read, so the next call tries the part again.
            return std::nullopt;
        }
        if (cache_)
            cache_->StoreMembers(part.book.path, part.book.stamp, *own);
    }
    return own;
}

MemberTable Shelf::Members() const {
    MemberTable members;
    // In the parts' order, so that of members alike the newest version's come first. One part whose
    // member index cannot be read leaves the others searchable.
    for (const std::size_t number : PartOrder())
        if (const std::optional<MemberTable> own = PartMembers(number))
            AppendShelfMembers(number, *own, members);
    members.ShrinkToFit();
    return members;
}

std::string Shelf::SourceLabel(std::string_view href) const {
    const ShelfPart* part = PartOf(href, nullptr);
    return part ? part->book.label : std::string();
}

std::string Shelf::OwnHref(const std::string& href) const {
    std::string_view rest;
    // An href that names no part comes back unchanged.
    return PartOf(href, &rest) ? std::string(rest) : href;
}

std::string Shelf::PackageName(const std::string& line) const {
    const ShelfLine split = SplitShelfLine(line);
    // Gives "" for a part's own line. No part is looked up, so the number need not be in range.
    return split.shelf ? std::string(split.package) : line;
}

} // namespace javadoc
