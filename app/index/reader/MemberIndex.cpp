#include "app/index/reader/MemberIndex.h"

#include "app/index/reader/IndexFiles.h"
#include "app/index/reader/KeyIds.h"
#include "app/index/reader/MemberTable.h"
#include "app/index/reader/SearchIndexScan.h"
#include "util/ByteSearch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace javadoc {

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::size_t Find(std::string_view text, std::string_view needle, std::size_t from) {
    if (from >= text.size())
        return npos;
    const std::size_t hit = FindBytes(text.substr(from), needle);
    return hit == npos ? npos : from + hit;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The character reference at text[pos] == '&': its text is appended and pos moves past it. What is
// no reference stays as it is.
void AppendReference(std::string_view text, std::size_t& pos, std::string& out) {
    static const std::pair<std::string_view, char> kNamed[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&nbsp;", ' '}};
    for (const auto& [name, byte] : kNamed) {
        if (text.compare(pos, name.size(), name) == 0) {
            out += byte;
            pos += name.size();
            return;
        }
    }
    if (pos + 2 < text.size() && text[pos + 1] == '#') {
        const bool hex = text[pos + 2] == 'x' || text[pos + 2] == 'X';
        std::size_t at = pos + (hex ? 3 : 2);
        std::uint32_t code = 0;
        const std::size_t digits = at;
        for (; at < text.size() && at < digits + 8; ++at) {
            const char c = text[at];
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                break;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        }
        if (at > digits && at < text.size() && text[at] == ';') {
            AppendUtf8(out, code);
            pos = at + 1;
            return;
        }
    }
    out += '&';
    ++pos;
}

// The text of some markup: tags dropped, character references resolved, runs of blanks one space,
// no blank at either end.
std::string PlainText(std::string_view markup) {
    std::string text;
    std::size_t pos = 0;
    while (pos < markup.size()) {
        const char c = markup[pos];
        if (c == '<') {
            const std::size_t end = Find(markup, ">", pos);
            pos = end == npos ? markup.size() : end + 1;
        } else if (c == '&') {
            AppendReference(markup, pos, text);
        } else {
            if (!IsBlank(c))
                text += c;
            else if (!text.empty() && text.back() != ' ')
                text += ' ';
            ++pos;
        }
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The kind an index item's description names, or 0 for a type, a package or anything else.
char KindOfDescription(std::string_view description) {
    // The words before " in " / " for " name the kind: "Static method in class …".
    std::size_t end = std::min(Find(description, " in ", 0), Find(description, " for ", 0));
    std::string words(description.substr(0, std::min<std::size_t>(end, 40)));
    std::transform(words.begin(), words.end(), words.begin(), LowerAscii);
    auto has = [&](std::string_view word) { return FindBytes(words, word) != npos; };
    if (has("constructor"))
        return 'k';
    if (has("method") || has("element"))
        return 'm';
    if (has("variable") || has("constant") || has("field"))
        return 'f';
    return 0;
}

// The first text after pos that is no markup, up to the next tag after it: where an index item
// describes its link.
std::string_view DescriptionAfter(std::string_view item, std::size_t pos) {
    while (pos < item.size()) {
        const char c = item[pos];
        if (c == '<') {
            const std::size_t end = Find(item, ">", pos);
            pos = end == npos ? item.size() : end + 1;
        } else if (IsBlank(c) || c == '-') {
            ++pos;
        } else {
            break;
        }
    }
    const std::size_t end = std::min(Find(item, "<", pos), item.size());
    return pos < end ? item.substr(pos, end - pos) : std::string_view();
}

// The value start of the first href="…" or HREF="…" at or after from, or npos.
std::size_t FindHrefValue(std::string_view text, std::size_t from) {
    const std::size_t lower = Find(text, "href=\"", from);
    const std::size_t upper = Find(text, "HREF=\"", from);
    const std::size_t at = std::min(lower, upper);
    return at == npos ? npos : at + 6;
}

// One <dt> item of an index page: its member, if it names one.
void ReadIndexItem(std::string_view item, bool inFolder, MemberTable& out) {
    const std::size_t value = FindHrefValue(item, 0);
    if (value == npos)
        return;
    const std::size_t quote = Find(item, "\"", value);
    if (quote == npos)
        return;
    std::string_view href = item.substr(value, quote - value);
    const std::size_t hash = href.find('#');
    if (hash == npos)
        return;
    const std::size_t tagEnd = Find(item, ">", quote);
    if (tagEnd == npos)
        return;
    const std::size_t close = std::min({Find(item, "</a>", tagEnd), Find(item, "</A>", tagEnd), item.size()});
    const char kind = KindOfDescription(DescriptionAfter(item, close));
    if (!kind)
        return;
    std::string_view page = href.substr(0, hash);
    while (page.substr(0, 2) == "./")
        page.remove_prefix(2);
    if (inFolder && page.substr(0, 3) == "../")
        page.remove_prefix(3);
    out.Add(out.AddHref(page), href.substr(hash + 1), PlainText(item.substr(tagEnd + 1, close - tagEnd - 1)),
            kind);
}

// Appends a table's members to a vector, and the positions the table gives to open moved by where
// they start.
void AppendEntries(const MemberTable& table, std::vector<MemberEntry>& out, std::vector<std::size_t>* open,
                   std::size_t openFrom) {
    const std::size_t start = out.size();
    out.reserve(start + table.Size());
    for (std::size_t i = 0; i < table.Size(); ++i)
        out.push_back(table.Entry(i));
    if (open) {
        for (std::size_t at = openFrom; at < open->size(); ++at)
            (*open)[at] += start;
    }
}

} // namespace

std::string MarkupText(std::string_view markup) {
    return PlainText(markup);
}

void ReadIndexPageMembers(std::string_view bytes, bool inFolder, std::vector<MemberEntry>& out) {
    MemberTable table;
    ReadIndexPageMembers(bytes, inFolder, table);
    AppendEntries(table, out, nullptr, 0);
}

void ReadIndexPageMembers(std::string_view bytes, bool inFolder, MemberTable& out) {
    // Items start at "<dt>" or "<DT>", whichever comes next; each runs to the next item.
    std::size_t lower = Find(bytes, "<dt", 0);
    std::size_t upper = Find(bytes, "<DT", 0);
    auto next = [&](std::size_t from) {
        for (;;) {
            if (lower < from)
                lower = Find(bytes, "<dt", from);
            if (upper < from)
                upper = Find(bytes, "<DT", from);
            const std::size_t at = std::min(lower, upper);
            if (at == npos || (at + 3 < bytes.size() && (bytes[at + 3] == '>' || IsBlank(bytes[at + 3]))))
                return at;
            from = at + 3; // "<dtd…" or the like: no item
        }
    };
    std::size_t at = next(0);
    while (at != npos) {
        const std::size_t following = next(at + 3);
        const std::size_t end = std::min(following, bytes.size());
        ReadIndexItem(bytes.substr(at, end - at), inFolder, out);
        at = following;
    }
}

namespace {

void AppendAnchorOfLabel(std::string_view label, AnchorStyle style, std::string& anchor) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        if (style == AnchorStyle::Html5) {
            if (c != ' ')
                anchor += c;
            continue;
        }
        // As javadoc 9's search script names its pages' anchors.
        switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case ',':
            anchor += '-';
            break;
        case ' ':
        case '[':
            break;
        case ']':
            anchor += ":A";
            break;
        case '$':
            if (i == 0)
                anchor += "Z:Z";
            anchor += ":D";
            break;
        case '_':
            if (i == 0)
                anchor += "Z:Z";
            anchor += c;
            break;
        default:
            anchor += c;
        }
    }
}

} // namespace

std::string AnchorOfLabel(std::string_view label, AnchorStyle style) {
    std::string anchor;
    anchor.reserve(label.size() + 4);
    AppendAnchorOfLabel(label, style, anchor);
    return anchor;
}

char KindOfLabel(std::string_view label, std::string_view type) {
    const std::size_t paren = label.find('(');
    if (paren == npos)
        return 'f';
    const std::size_t dot = type.rfind('.');
    const std::string_view simple = dot == npos ? type : type.substr(dot + 1);
    return label.substr(0, paren) == simple ? 'k' : 'm';
}

namespace {

// Appends a part after its length, so that no two keys differ only in where one part ends.
void AppendSized(std::string& to, std::string_view part) {
    const auto size = static_cast<std::uint32_t>(part.size());
    to.append(reinterpret_cast<const char*>(&size), sizeof size);
    to.append(part);
}

std::uint64_t Word(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

std::uint64_t HalfWord(const char* at) {
    std::uint32_t half;
    std::memcpy(&half, at, sizeof half);
    return half;
}

// The bytes of a short key as four words that cover it, overlapping where it is shorter than 32
// bytes (one of fewer than 8 bytes in the first word, the others 0), so that its hash and its
// comparison take no loop whose end depends on the size, which varies from one member to the next.
struct CoverWords {
    std::uint64_t word[4] = {0, 0, 0, 0};
    CoverWords(const char* data, std::size_t size) {
        if (size >= 8) {
            const std::size_t last = size - 8;
            word[0] = Word(data);
            word[1] = Word(data + std::min<std::size_t>(8, last));
            word[2] = Word(data + std::min<std::size_t>(16, last));
            word[3] = Word(data + last);
        } else if (size >= 4) {
            word[0] = HalfWord(data) | HalfWord(data + size - 4) << 32;
        } else if (size > 0) {
            word[0] = std::uint64_t(static_cast<unsigned char>(data[0])) |
                      std::uint64_t(static_cast<unsigned char>(data[size / 2])) << 8 |
                      std::uint64_t(static_cast<unsigned char>(data[size - 1])) << 16;
        }
    }
};

std::uint64_t Rotate(std::uint64_t word, int by) {
    return word << by | word >> (64 - by);
}

// A hash of a short key: its covering words, and the words between for one longer than 32 bytes.
std::uint64_t ShortHash(std::string_view key) {
    const CoverWords cover(key.data(), key.size());
    std::uint64_t middle = 0;
    for (std::size_t at = 24; at + 8 < key.size(); at += 8)
        middle = (middle ^ Word(key.data() + at)) * 0x9E3779B97F4A7C15ULL;
    std::uint64_t hash = cover.word[0] * 0xFF51AFD7ED558CCDULL + Rotate(cover.word[1] * 0xC4CEB9FE1A85EC53ULL, 17) +
                         Rotate(cover.word[2] * 0x9E3779B97F4A7C15ULL, 31) +
                         Rotate(cover.word[3] * 0xC2B2AE3D27D4EB4FULL, 47) + (middle ^ key.size());
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ULL;
    return hash ^ (hash >> 29);
}

// Whether size bytes at a and b are alike, for short keys (their covering words, and the words
// between for keys longer than 32 bytes).
bool SameBytes(const char* a, const char* b, std::size_t size) {
    const CoverWords left(a, size);
    const CoverWords right(b, size);
    if (((left.word[0] ^ right.word[0]) | (left.word[1] ^ right.word[1]) | (left.word[2] ^ right.word[2]) |
         (left.word[3] ^ right.word[3])) != 0)
        return false;
    for (std::size_t at = 24; at + 8 < size; at += 8) {
        if (Word(a + at) != Word(b + at))
            return false;
    }
    // Between 1 and 3 bytes, the covering word holds three of them: the second, if any, is alike
    // or not alone.
    return size != 3 || a[1] == b[1];
}

// The types of a member index by package, module and name, looked up once per member (the JDK's
// 50,357 members of 4,544 types) without copying the names into one key: each type is kept once as
// a record of its names after their sizes, and a slot of the open-addressed table holds a part of
// its hash and where its record starts. The lookup waits mostly on the slot and the record (cache
// misses), about 2.5 ms of the JDK's reading.
class TypeIds {
public:
    struct Type {
        std::uint32_t href;
        std::uint32_t simpleLength; // of the type's own name: a constructor's label starts with it
    };

    explicit TypeIds(std::size_t expected) {
        std::size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        slots_.resize(size);
        records_.reserve(expected * 64);
    }

    // The type of those names, or what make() gives, then kept for them.
    template <typename Make>
    Type Find(std::string_view package, std::string_view module, std::string_view name, Make make) {
        return Find(HashOf(package, module, name), package, module, name, make);
    }
    // The same with their hash known.
    template <typename Make>
    Type Find(std::uint64_t hash, std::string_view package, std::string_view module, std::string_view name,
              Make make) {
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        for (;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.record == kEmpty)
                break;
            if (slot.tag == tag) {
                Record record;
                const char* const bytes = records_.data() + slot.record;
                std::memcpy(&record, bytes, sizeof record);
                const char* const names = bytes + sizeof record;
                if (record.packageSize == package.size() && record.moduleSize == module.size() &&
                    record.nameSize == name.size() && SameBytes(names, package.data(), package.size()) &&
                    SameBytes(names + package.size(), module.data(), module.size()) &&
                    SameBytes(names + package.size() + module.size(), name.data(), name.size()))
                    return record.type;
            }
        }
        const Type type = make();
        const Record record{type, static_cast<std::uint32_t>(package.size()),
                            static_cast<std::uint32_t>(module.size()), static_cast<std::uint32_t>(name.size())};
        slots_[at] = {tag, static_cast<std::uint32_t>(records_.size())};
        records_.append(reinterpret_cast<const char*>(&record), sizeof record);
        records_.append(package);
        records_.append(module);
        records_.append(name);
        if (++count_ * 2 > slots_.size())
            Grow();
        return type;
    }

    // What a lookup of that hash reads first, fetched into the cache ahead of it: its slot, and once
    // that is there, the record it names.
    void FetchSlot(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }
    void FetchRecord(std::uint64_t hash) const {
        const Slot& slot = slots_[hash & (slots_.size() - 1)];
        if (slot.record != kEmpty)
            __builtin_prefetch(records_.data() + slot.record);
    }

    static std::uint64_t HashOf(std::string_view package, std::string_view module, std::string_view name) {
        std::uint64_t hash = ShortHash(name) ^ Rotate(ShortHash(package), 23);
        if (!module.empty())
            hash ^= Rotate(ShortHash(module), 41);
        return hash;
    }

    // Calls visit(package, module, name, type) for each type held, in the order they were added.
    template <typename Visit> void ForEach(Visit&& visit) const {
        for (std::size_t offset = 0; offset < records_.size();) {
            Record record;
            std::memcpy(&record, records_.data() + offset, sizeof record);
            const char* const names = records_.data() + offset + sizeof record;
            visit(std::string_view(names, record.packageSize),
                  std::string_view(names + record.packageSize, record.moduleSize),
                  std::string_view(names + record.packageSize + record.moduleSize, record.nameSize), record.type);
            offset += sizeof record + record.packageSize + record.moduleSize + record.nameSize;
        }
    }

private:
    static constexpr std::uint32_t kEmpty = ~std::uint32_t(0);
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t record = kEmpty;
    };
    struct Record {
        Type type;
        std::uint32_t packageSize, moduleSize, nameSize;
    };
    void Grow() {
        std::vector<Slot> slots(slots_.size() * 2);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t offset = 0; offset < records_.size();) {
            Record record;
            std::memcpy(&record, records_.data() + offset, sizeof record);
            const char* const names = records_.data() + offset + sizeof record;
            const std::uint64_t hash =
                HashOf(std::string_view(names, record.packageSize),
                       std::string_view(names + record.packageSize, record.moduleSize),
                       std::string_view(names + record.packageSize + record.moduleSize, record.nameSize));
            std::size_t at = hash & mask;
            while (slots[at].record != kEmpty)
                at = (at + 1) & mask;
            slots[at] = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(offset)};
            offset += sizeof record + record.packageSize + record.moduleSize + record.nameSize;
        }
        slots_.swap(slots);
    }
    std::vector<Slot> slots_;
    std::string records_;
    std::size_t count_ = 0;
};

bool IsConstructorAnchor(std::string_view anchor) {
    return anchor.substr(0, 6) == "<init>" || anchor.substr(0, 10) == "%3Cinit%3E";
}

} // namespace

void ReadSearchIndexMembers(
    std::string_view bytes, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    std::vector<MemberEntry>& out, std::vector<std::size_t>* open) {
    MemberTable table;
    const std::size_t openFrom = open ? open->size() : 0;
    ReadSearchIndexMembers(bytes, style, folderOf, table, open);
    AppendEntries(table, out, open, openFrom);
}

namespace {

using FolderOf = std::function<std::string(std::string_view package, std::string_view module)>;

// What a reading keeps besides its members: the positions of those named like their type without
// "u", and whether the index gives its constructors one.
struct Marks {
    std::vector<std::size_t> unmarked;
    bool constructorsMarked = false;
};

// The type of an item as typeOf(package, module, name) finds it, the unnamed package's types by
// their names alone.
template <typename TypeOf> TypeIds::Type TypeOfItem(const SearchItem& item, TypeOf& typeOf) {
    const bool named = !item.p.empty() && item.p != "<Unnamed>";
    return named ? typeOf(item.p, item.m, item.c) : typeOf(std::string_view(), std::string_view(), item.c);
}

// Adds the member of an item, its type found by typeOf; anchor is scratch.
template <typename TypeOf>
void AddMember(const SearchItem& item, AnchorStyle style, TypeOf& typeOf, MemberTable& out, Marks& marks,
               std::string& anchor) {
    if (item.c.empty() || item.l.empty())
        return;
    const TypeIds::Type type = TypeOfItem(item, typeOf);
    // KindOfLabel(item.l, item.c), the simple name known.
    const void* paren = std::memchr(item.l.data(), '(', item.l.size());
    const std::size_t nameLength = paren ? static_cast<const char*>(paren) - item.l.data() : npos;
    char kind = 'f';
    if (paren)
        kind = nameLength == type.simpleLength &&
                       std::memcmp(item.l.data(), item.c.data() + item.c.size() - nameLength, nameLength) == 0
                   ? 'k'
                   : 'm';
    std::string_view anchorText;
    bool isUnmarked = false;
    if (!item.u.empty()) {
        anchorText = item.u;
        // javadoc 11 on escapes a constructor's anchor and gives every constructor one; javadoc
        // 10 wrote it raw, for some constructors only.
        if (item.u.substr(0, 10) == "%3Cinit%3E")
            marks.constructorsMarked = true;
        if (kind == 'k' && style == AnchorStyle::Html5 && !IsConstructorAnchor(item.u))
            kind = 'm'; // HTML5 pages name every constructor "<init>(…)"
    } else if (kind == 'k' && style == AnchorStyle::Html5) {
        // HTML5 pages name a constructor "<init>(…)".
        anchor = "<init>";
        AppendAnchorOfLabel(item.l.substr(nameLength), style, anchor);
        anchorText = anchor;
        isUnmarked = true;
    } else if (style == AnchorStyle::Html5 && !std::memchr(item.l.data(), ' ', item.l.size())) {
        anchorText = item.l; // the label without blanks is the label
    } else {
        // In javadoc 9's pages a constructor and a method of one signature share the anchor.
        anchor.clear();
        AppendAnchorOfLabel(item.l, style, anchor);
        anchorText = anchor;
    }
    out.Add(type.href, anchorText, item.l, kind);
    if (isUnmarked)
        marks.unmarked.push_back(out.Size() - 1);
}

// The types of a reading, each with its href in out: the first member of a type adds it, its
// package's folder asked of folderOf once per package. The index lists its members by name, so
// the types of neighbours mostly differ.
class TypeHrefs {
public:
    TypeHrefs(std::size_t expected, const FolderOf& folderOf, MemberTable& out)
        : types_(expected), folderOf_(folderOf), out_(out) {}

    TypeIds::Type operator()(std::string_view package, std::string_view module, std::string_view name) {
        return (*this)(TypeIds::HashOf(package, module, name), package, module, name);
    }
    TypeIds::Type operator()(std::uint64_t hash, std::string_view package, std::string_view module,
                             std::string_view name) {
        return types_.Find(hash, package, module, name, [&] {
            href_.clear();
            if (!package.empty()) {
                folderKey_.clear();
                AppendSized(folderKey_, package);
                AppendSized(folderKey_, module);
                const std::uint32_t folder = folderIds_.Find(folderKey_, [&] {
                    folders_.push_back(folderOf_(package, module));
                    if (!folders_.back().empty())
                        folders_.back() += '/';
                    return static_cast<std::uint32_t>(folders_.size() - 1);
                });
                href_ += folders_[folder];
            }
            href_ += name;
            href_ += ".html";
            const std::size_t dot = name.rfind('.');
            return TypeIds::Type{out_.AddHref(href_),
                                 static_cast<std::uint32_t>(dot == npos ? name.size() : name.size() - dot - 1)};
        });
    }

    const TypeIds& Types() const { return types_; }

private:
    TypeIds types_;
    KeyIds folderIds_{256}; // package key → its folder in folders_
    std::vector<std::string> folders_;
    std::string folderKey_; // a package's key: package and module, each after its length
    std::string href_;      // scratch for a new type's href
    const FolderOf& folderOf_;
    MemberTable& out_;
};

// The types of a part of an index read on a thread of its own, where folderOf may not be asked: the
// part's table holds no hrefs, its members' href ids are their types' numbers here (in the order
// the part first names them), which JoinPart turns into hrefs.
class PartTypes {
public:
    explicit PartTypes(std::size_t expected) : types_(expected) {}

    TypeIds::Type operator()(std::string_view package, std::string_view module, std::string_view name) {
        return types_.Find(package, module, name, [&] {
            const std::size_t dot = name.rfind('.');
            return TypeIds::Type{count_++,
                                 static_cast<std::uint32_t>(dot == npos ? name.size() : name.size() - dot - 1)};
        });
    }
    // The names of each type and their hash, in the order of the types' numbers.
    struct Key {
        std::string_view package, module, name;
        std::uint64_t hash;
    };
    std::vector<Key> Keys() const {
        std::vector<Key> keys;
        keys.reserve(count_);
        types_.ForEach([&](std::string_view package, std::string_view module, std::string_view name, TypeIds::Type) {
            keys.push_back({package, module, name, TypeIds::HashOf(package, module, name)});
        });
        return keys;
    }
    std::uint32_t Count() const { return count_; }

private:
    TypeIds types_;
    std::uint32_t count_ = 0;
};

// Appends the members of a part read after out's, with their types' hrefs as types gives them:
// hrefs added, folders asked and errors raised in the order one reading of the whole index gives.
void JoinPart(const MemberTable& part, const std::vector<PartTypes::Key>& keys, const Marks& partMarks,
              TypeHrefs& types, MemberTable& out, Marks& marks) {
    std::vector<std::uint32_t> hrefIds;
    hrefIds.reserve(keys.size());
    try {
        // Most of the part's types are held already, their slots and records mostly out of the
        // cache: each is fetched some lookups ahead.
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i + kAhead < keys.size())
                types.Types().FetchSlot(keys[i + kAhead].hash);
            if (i + kAhead / 2 < keys.size())
                types.Types().FetchRecord(keys[i + kAhead / 2].hash);
            const PartTypes::Key& key = keys[i];
            hrefIds.push_back(types(key.hash, key.package, key.module, key.name).href);
        }
    } catch (...) {
        // The members before the type's first are added before it, as one reading adds them.
        const std::size_t failed = hrefIds.size();
        std::size_t before = 0;
        while (before < part.Size() && part.HrefId(before) < failed)
            ++before;
        out.AppendPart(part, hrefIds, before);
        throw;
    }
    const std::size_t base = out.Size();
    out.AppendPart(part, hrefIds, part.Size());
    for (std::size_t at : partMarks.unmarked)
        marks.unmarked.push_back(base + at);
    marks.constructorsMarked = marks.constructorsMarked || partMarks.constructorsMarked;
}

// The members named like their type without "u", once the whole index is read: methods where the
// index gives its constructors one, otherwise left open.
void SettleUnmarked(const Marks& marks, AnchorStyle style, MemberTable& out, std::vector<std::size_t>* open) {
    for (std::size_t at : marks.unmarked) {
        if (marks.constructorsMarked) {
            out.SetKind(at, 'm');
            out.SetAnchor(at, AnchorOfLabel(out.Label(at), style));
        } else if (open) {
            open->push_back(at);
        }
    }
}

// An item takes about a hundred bytes, of which the table keeps its label and, where it is not the
// label, its anchor (the JDK's: 97 bytes, 41 kept); room for more costs nothing until it is written.
void ReserveFor(MemberTable& table, std::size_t bytes) {
    table.Reserve(bytes / 80, bytes * 7 / 16);
}

// The same with room for the hrefs of its types (the JDK's index names a type per 1,070 bytes):
// the index that finds them grown as they come took about 0.15 ms of the JDK's reading, putting
// its 4,096 ids again at its last growth.
void ReserveWithHrefs(MemberTable& table, std::size_t bytes) {
    ReserveFor(table, bytes);
    table.ReserveHrefs(bytes / 1024);
}

// The members of a search index that scan(visit) goes through, size its expected bytes.
template <typename Scan>
void ReadMembersOf(Scan scan, std::size_t size, AnchorStyle style, const FolderOf& folderOf, MemberTable& out,
                   std::vector<std::size_t>* open) {
    TypeHrefs types(size / 1024, folderOf, out); // the JDK's index names a type per 1,070 bytes
    Marks marks;
    std::string anchor;
    ReserveWithHrefs(out, size);
    scan([&](const SearchItem& item) { AddMember(item, style, types, out, marks, anchor); });
    SettleUnmarked(marks, style, out, open);
}

using ReadBlock = std::function<std::size_t(char* to, std::size_t room)>;

// Where the second thread starts reading, in hundredths of the index: the first thread also asks
// for the packages' folders (a file test per module), makes the pages of most types and joins the
// parts. At 50 the first thread ended about 0.7 ms after the second over the JDK's index; at 43
// the two end about together (the quickest of 7 readings each, 4.5 against 4.6 ms).
constexpr std::uint64_t kSplitShare = 43;

// Where the second thread starts, at the first "{" after from that follows "}," after the end of
// a string: "\"},{\"" as javadoc writes one object after another. A string holding those bytes
// writes its quotes escaped, and a "\"" right before is taken for one. Found in the bytes read
// from from on (a block of them), or -1.
std::uint64_t SplitAfter(const ReadBlock& read, std::uint64_t from, std::string& bytes) {
    constexpr std::size_t kLook = std::size_t(1) << 16;
    bytes.resize(kLook);
    std::size_t held = 0;
    for (std::size_t got = 1; got != 0 && held < kLook; held += got)
        got = read(bytes.data() + held, kLook - held);
    bytes.resize(held);
    for (std::size_t at = bytes.find("\"},{\""); at != std::string::npos; at = bytes.find("\"},{\"", at + 1)) {
        if (at > 0 && bytes[at - 1] != '\\')
            return from + at + 3;
    }
    return std::uint64_t(-1);
}

// Reads the index on two threads, the second from splitAt on (the first bytes of it in head,
// where given, before what second reads), joined where the first thread's reading comes to an
// object at splitAt; where it comes to none (splitAt falls within an object, or the index is
// shorter), the first thread reads the rest itself and the second's part is dropped.
void ReadInTwo(const ReadBlock& first, const ReadBlock& second, std::uint64_t splitAt, std::string head,
               std::size_t size, AnchorStyle style, const FolderOf& folderOf, MemberTable& out,
               std::vector<std::size_t>* open) {
    std::atomic<bool> dropped{false};
    MemberTable part;
    PartTypes partTypes(size > splitAt ? (size - static_cast<std::size_t>(splitAt)) / 1024 : 0);
    std::vector<PartTypes::Key> partKeys;
    Marks partMarks;
    std::exception_ptr partError;
    std::thread reader;
    try {
        reader = std::thread([&] {
        try {
            std::size_t headAt = 0;
            const auto read = [&](char* to, std::size_t room) -> std::size_t {
                if (dropped.load(std::memory_order_relaxed))
                    return 0;
                if (headAt < head.size()) {
                    const std::size_t got = head.copy(to, room, headAt);
                    headAt += got;
                    return got;
                }
                return second(to, room);
            };
            const std::size_t partSize = size > splitAt ? size - static_cast<std::size_t>(splitAt) : 0;
            std::string anchor;
            ReserveFor(part, partSize);
            scan::ScanSearchIndexBlocks(
                read, [&](const SearchItem& item) { AddMember(item, style, partTypes, part, partMarks, anchor); },
                true, [](std::uint64_t) { return false; });
            partKeys = partTypes.Keys(); // while the first thread reads on
        } catch (...) {
            partError = std::current_exception();
        }
        });
    } catch (const std::system_error&) {
        ReadSearchIndexMembers(first, size, style, folderOf, out, open); // no thread to be had
        return;
    }
    // The second thread is stopped and waited for on every way out.
    struct Join {
        std::thread& thread;
        std::atomic<bool>& dropped;
        ~Join() {
            dropped = true;
            if (thread.joinable())
                thread.join();
        }
    };
    Join join{reader, dropped};
    TypeHrefs types(size / 1024, folderOf, out);
    Marks marks;
    std::string anchor;
    ReserveWithHrefs(out, size);
    const std::uint64_t stopped = scan::ScanSearchIndexBlocks(
        first, [&](const SearchItem& item) { AddMember(item, style, types, out, marks, anchor); }, false,
        [&](std::uint64_t at) {
            if (at > splitAt)
                dropped = true; // no object starts there: this thread reads on
            return at == splitAt;
        });
    if (stopped == splitAt) {
        reader.join();
        // What the second thread read before an error is the index's before that error.
        if (partKeys.size() != partTypes.Count())
            partKeys = partTypes.Keys();
        JoinPart(part, partKeys, partMarks, types, out, marks);
        if (partError)
            std::rethrow_exception(partError);
    }
    SettleUnmarked(marks, style, out, open);
}

} // namespace

void ReadSearchIndexMembers(
    std::string_view bytes, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    MemberTable& out, std::vector<std::size_t>* open) {
    ReadMembersOf([&](auto&& visit) { scan::ScanSearchIndex(bytes, visit); }, bytes.size(), style, folderOf,
                  out, open);
}

void ReadSearchIndexMembers(
    const std::function<std::size_t(char* to, std::size_t room)>& read, std::size_t size, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    MemberTable& out, std::vector<std::size_t>* open) {
    ReadMembersOf([&](auto&& visit) { scan::ScanSearchIndexBlocks(read, visit); }, size, style, folderOf, out,
                  open);
}

void ReadSearchIndexMembers(
    const ReadIndexFrom& readFrom, std::size_t size, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    MemberTable& out, std::vector<std::size_t>* open, std::size_t splitFrom) {
    const ReadBlock first = readFrom(0);
    if (size >= splitFrom && size > 0) {
        const std::uint64_t from = static_cast<std::uint64_t>(size) * kSplitShare / 100;
        ReadBlock second;
        std::string head;
        std::uint64_t splitAt = std::uint64_t(-1);
        try {
            second = readFrom(from);
            if (second)
                splitAt = SplitAfter(second, from, head);
        } catch (...) {
            // Read on one thread, as where the second part cannot be read from there: the first
            // thread's reading of those bytes raises what they raise.
        }
        if (splitAt != std::uint64_t(-1)) {
            head.erase(0, static_cast<std::size_t>(splitAt - from));
            ReadInTwo(first, second, splitAt, std::move(head), size, style, folderOf, out, open);
            return;
        }
    }
    ReadSearchIndexMembers(first, size, style, folderOf, out, open);
}

void ReadSearchIndexMembersSplitAt(
    const ReadIndexFrom& readFrom, std::uint64_t splitAt, std::size_t size, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    MemberTable& out, std::vector<std::size_t>* open) {
    const ReadBlock first = readFrom(0);
    const ReadBlock second = readFrom(splitAt);
    if (!second) {
        ReadSearchIndexMembers(first, size, style, folderOf, out, open);
        return;
    }
    ReadInTwo(first, second, splitAt, std::string(), size, style, folderOf, out, open);
}

bool PageDefinesAnchor(std::string_view page, std::string_view anchor) {
    std::string escaped;
    for (char c : anchor) {
        if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '&')
            escaped += "&amp;";
        else
            escaped += c;
    }
    for (std::string_view attribute : {"id=\"", "name=\""}) {
        for (std::string_view value : {std::string_view(escaped), anchor}) {
            std::string needle(attribute);
            needle += value;
            needle += '"';
            if (FindBytes(page, needle) != npos)
                return true;
        }
    }
    return false;
}

void SettleByPage(std::string_view page, MemberTable& members, const std::vector<std::size_t>& open) {
    std::unordered_map<std::string, bool> constructorGiven; // label → its constructor is settled
    for (std::size_t at : open) {
        const std::string label(members.Label(at));
        const std::string method = AnchorOfLabel(label, AnchorStyle::Html5);
        if (!PageDefinesAnchor(page, method))
            continue;
        const bool constructor = PageDefinesAnchor(page, members.Anchor(at));
        if (constructor && !constructorGiven[label]) {
            constructorGiven[label] = true;
            continue;
        }
        members.SetKind(at, 'm');
        members.SetAnchor(at, method);
    }
}

void SettleByPage(std::string_view page, std::vector<MemberEntry>& members,
                  const std::vector<std::size_t>& open) {
    // The open members alone, settled in a table of their own.
    MemberTable table;
    std::vector<std::size_t> positions;
    for (std::size_t at : open) {
        positions.push_back(table.Size());
        table.Add(members[at]);
    }
    SettleByPage(page, table, positions);
    for (std::size_t i = 0; i < open.size(); ++i) {
        members[open[i]].kind = table.Kind(i);
        members[open[i]].anchor.assign(table.Anchor(i));
    }
}

} // namespace javadoc
