#include "app/index/reader/MemberIndex.h"

#include "app/index/reader/IndexFiles.h"
#include "app/index/reader/KeyIds.h"
#include "app/index/reader/MemberTable.h"
#include "app/index/reader/SearchIndexScan.h"
#include "util/ByteSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
        const std::uint64_t hash = HashOf(package, module, name);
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
    static std::uint64_t HashOf(std::string_view package, std::string_view module, std::string_view name) {
        std::uint64_t hash = ShortHash(name) ^ Rotate(ShortHash(package), 23);
        if (!module.empty())
            hash ^= Rotate(ShortHash(module), 41);
        return hash;
    }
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

// The members of a search index that scan(visit) goes through, size its expected bytes.
template <typename Scan>
void ReadMembersOf(
    Scan scan, std::size_t size, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    MemberTable& out, std::vector<std::size_t>* open) {
    // Each type seen, found by its package, module and name as the item gives them; the index
    // lists its members by name, so the types of neighbours mostly differ. Each package's folder
    // is asked once.
    TypeIds types(size / 1024); // the JDK's index names a type per 1,070 bytes
    KeyIds folderIds(256);      // package key → its folder in folders
    std::vector<std::string> folders;
    std::string folderKey;      // a package's key: package and module, each after its length
    std::string href;           // scratch for a new type's href
    std::string anchor;         // and a member's anchor
    // Members named like their type without "u"; whether the index gives its constructors one.
    std::vector<std::size_t> unmarked;
    bool constructorsMarked = false;
    // An item takes about a hundred bytes, of which the table keeps its label and, where it is not
    // the label, its anchor (the JDK's: 97 bytes, 41 kept); room for more costs nothing until it is
    // written.
    out.Reserve(size / 80, size * 7 / 16);
    scan([&](const SearchItem& item) {
        if (item.c.empty() || item.l.empty())
            return;
        const bool named = !item.p.empty() && item.p != "<Unnamed>";
        // The unnamed package's types by their names alone.
        const std::string_view package = named ? item.p : std::string_view();
        const std::string_view module = named ? item.m : std::string_view();
        const TypeIds::Type type = types.Find(package, module, item.c, [&] {
            href.clear();
            if (named) {
                folderKey.clear();
                AppendSized(folderKey, item.p);
                AppendSized(folderKey, item.m);
                const std::uint32_t folder = folderIds.Find(folderKey, [&] {
                    folders.push_back(folderOf(item.p, item.m));
                    if (!folders.back().empty())
                        folders.back() += '/';
                    return static_cast<std::uint32_t>(folders.size() - 1);
                });
                href += folders[folder];
            }
            href += item.c;
            href += ".html";
            const std::size_t dot = item.c.rfind('.');
            return TypeIds::Type{out.AddHref(href),
                                 static_cast<std::uint32_t>(dot == npos ? item.c.size() : item.c.size() - dot - 1)};
        });
        // KindOfLabel(item.l, item.c), the simple name known.
        const void* paren = std::memchr(item.l.data(), '(', item.l.size());
        const std::size_t nameLength = paren ? static_cast<const char*>(paren) - item.l.data() : npos;
        char kind = 'f';
        if (paren)
            kind = nameLength == type.simpleLength &&
                           std::memcmp(item.l.data(), item.c.data() + item.c.size() - nameLength,
                                       nameLength) == 0
                       ? 'k'
                       : 'm';
        std::string_view anchorText;
        bool isUnmarked = false;
        if (!item.u.empty()) {
            anchorText = item.u;
            // javadoc 11 on escapes a constructor's anchor and gives every constructor one; javadoc
            // 10 wrote it raw, for some constructors only.
            if (item.u.substr(0, 10) == "%3Cinit%3E")
                constructorsMarked = true;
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
            unmarked.push_back(out.Size() - 1);
    });
    for (std::size_t at : unmarked) {
        if (constructorsMarked) {
            out.SetKind(at, 'm');
            out.SetAnchor(at, AnchorOfLabel(out.Label(at), style));
        } else if (open) {
            open->push_back(at);
        }
    }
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
