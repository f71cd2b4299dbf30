#include "app/index/search/MemberFilter.h"

#include "app/index/search/CamelHumps.h"
#include "util/ByteSearch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {

// The page file name of an href: its text after the last "/".
std::string_view PageFile(std::string_view href) {
    const std::size_t slash = href.rfind('/');
    return slash == std::string_view::npos ? href : href.substr(slash + 1);
}

// The name part of a label: its text before the first "(" ("(" is never a trail byte).
std::string_view NameOf(std::string_view label) {
    return label.substr(0, std::min(label.size(), label.find('(')));
}

bool EndsWith(std::string_view text, std::string_view end) {
    // The last bytes first: tested against every type's name, which seldom ends the same.
    return text.size() >= end.size() && (end.empty() || text.back() == end.back()) &&
           text.substr(text.size() - end.size()) == end;
}

// Byte tests of labels against the typed member part, run for every kept row of a keystroke: a few
// bytes, mostly unequal at the first, where a library call costs more than the test.
bool SameBytes(const char* a, const char* b, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        if (a[k] != b[k])
            return false;
    }
    return true;
}

bool Equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && SameBytes(text.data(), start.data(), start.size());
}

// The quick tests kept per member and per type: bits for the bytes and the pairs of neighbouring
// bytes a text holds. A text that holds a byte or a pair whose bit a name lacks does not stand in
// it; the bits set say nothing for certain, the bits missing do.

// One of 64 bits for a byte: the small letters and the digits each their own, the other bytes
// sharing the rest.
constexpr unsigned ByteBit(unsigned char byte) {
    return byte >= 'a' && byte <= 'z'   ? byte - 'a'
           : byte >= '0' && byte <= '9' ? 26 + (byte - '0')
                                        : 36 + byte % 28;
}

std::uint64_t ByteBits(std::string_view text) {
    std::uint64_t bits = 0;
    for (const char c : text)
        bits |= std::uint64_t(1) << ByteBit(static_cast<unsigned char>(c));
    return bits;
}

// One of 32 bits for a word's first byte (lowered): the letters their own, the other bytes sharing
// the rest.
constexpr unsigned InitialBit(unsigned char byte) {
    return byte >= 'a' && byte <= 'z' ? byte - 'a' : 26 + byte % 6;
}

std::uint32_t InitialBits(std::string_view initials) {
    std::uint32_t bits = 0;
    for (const char c : initials)
        bits |= std::uint32_t(1) << InitialBit(static_cast<unsigned char>(c));
    return bits;
}

// One of 64 bits for a pair of neighbouring bytes, spread by a multiplicative hash.
constexpr unsigned PairBit(unsigned char a, unsigned char b) {
    return static_cast<unsigned>(((a * 256u + b) * 0x9E3779B1u) >> 26);
}

std::uint64_t PairBits(std::string_view text) {
    std::uint64_t bits = 0;
    for (std::size_t i = 1; i < text.size(); ++i)
        bits |= std::uint64_t(1) << PairBit(static_cast<unsigned char>(text[i - 1]),
                                             static_cast<unsigned char>(text[i]));
    return bits;
}

// The first four bytes of a text as one word, zeros past its end.
std::uint32_t FirstFour(std::string_view text) {
    char bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), 4));
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

// How a good a member's match is, best first.
enum Category : std::uint8_t { ExactCase, Exact, LabelPrefix, Humps, InName, Plain, None = 0xFF };

// Orders rows by key, rows of one key in their given order: least significant digit first, twelve
// bits a digit, as many digits as the largest key has (two for a quarter of a million rows ranked
// by group).
void SortByKey(std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& rows) {
    constexpr int kBits = 12;
    constexpr std::uint32_t kMask = (1u << kBits) - 1;
    std::uint32_t all = 0;
    for (const std::uint32_t key : keys)
        all |= key;
    std::vector<std::uint32_t> keys2(keys.size());
    std::vector<std::uint32_t> rows2(rows.size());
    std::vector<std::size_t> start(kMask + 2);
    for (int shift = 0; shift < 32 && (all >> shift) != 0; shift += kBits) {
        std::fill(start.begin(), start.end(), 0);
        for (const std::uint32_t key : keys)
            ++start[((key >> shift) & kMask) + 1];
        if (std::find(start.begin(), start.end(), keys.size()) != start.end())
            continue; // every key has the same digit here
        for (std::size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::size_t to = start[(keys[i] >> shift) & kMask]++;
            keys2[to] = keys[i];
            rows2[to] = rows[i];
        }
        keys.swap(keys2);
        rows.swap(rows2);
    }
}

} // namespace

bool IsMemberQuery(const std::string& text) {
    return text.find('#') != std::string::npos || text.find("::") != std::string::npos;
}

bool MayNameMember(const std::string& text) {
    const std::string_view rest = std::string_view(text).substr(0, text.rfind('|'));
    const std::size_t dot = rest.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < rest.size();
}

bool AsksForMembers(const std::string& text) {
    // "#" is never the trail byte of a double-byte character.
    return text.find('#') != std::string::npos;
}

std::string MemberSubject(const javadoc::MemberEntry& member) {
    return MemberSubject(javadoc::MemberView{member.href, member.anchor, member.label, member.kind});
}

std::string MemberShownName(const javadoc::MemberEntry& member) {
    return MemberShownName(javadoc::MemberView{member.href, member.anchor, member.label, member.kind});
}

int MemberKindIndex(const javadoc::MemberEntry& member) {
    return MemberKindIndex(javadoc::MemberView{member.href, member.anchor, member.label, member.kind});
}

std::string MemberSubject(const javadoc::MemberView& member) {
    std::string subject(PageFile(member.href));
    subject += '#';
    subject += member.label;
    subject += '|';
    subject += member.kind;
    return subject;
}

std::string MemberShownName(const javadoc::MemberView& member) {
    std::string_view type = PageFile(member.href);
    const std::size_t dot = type.rfind('.');
    if (dot != std::string_view::npos)
        type = type.substr(0, dot);
    std::string name(type);
    name += '#';
    name += member.label;
    return name;
}

int MemberKindIndex(const javadoc::MemberView& member) {
    return member.kind == 'f' ? 1 : member.kind == 'k' ? 2 : 0;
}

void MemberFilter::Reset(const std::vector<javadoc::MemberEntry>& members, bool all,
                         const std::string& folder) {
    Reset(javadoc::MemberTable::FromEntries(members), all, folder);
}

void MemberFilter::Reset(const javadoc::MemberTable& members, bool all, const std::string& folder) {
    taken_.clear();
    kinds_.clear();
    filter_.Clear();
    nameFilter_.Clear();
    leads_ = platform::LeadBytes();
    types_.clear();
    type_.clear();
    group_.clear();
    labels_.clear();
    labelOffsets_.assign(1, 0);
    initials_.clear();
    initialOffsets_.assign(1, 0);
    heads_.clear();
    initialBits_.clear();
    qualifiedBytes_.clear();
    fileBytes_.clear();
    groups_ = 0;
    generation_ = 0;
    labelsHoldHash_ = false;
    filesHoldHash_ = false;
    byGroup_.clear();
    groupFirst_.clear();
    byType_.clear();
    typeStart_.assign(1, 0);
    // Views into members, which outlive this call.
    std::unordered_map<std::string_view, std::uint32_t> typeOf;
    constexpr std::uint32_t kUnseen = 0xFFFFFFFF;
    std::vector<std::uint32_t> typeOfHref(members.HrefCount(), kUnseen); // the same by href id
    std::unordered_map<std::string_view, std::uint32_t> nameOf;
    std::vector<std::uint32_t> nameIds; // of each taken member's name
    // The page lies directly in the folder: its href is the folder, "/" and the file name; the folder
    // "" is the Javadoc root (the unnamed package). A folder ending with "/" (one reference of a
    // shelf) takes every page below it.
    const bool below = !folder.empty() && folder.back() == '/';
    auto takes = [&](std::string_view href, std::string_view file) {
        if (all)
            return true;
        const std::size_t length = href.size() - file.size();
        return below            ? href.compare(0, folder.size(), folder) == 0
               : folder.empty() ? length == 0
                                : length == folder.size() + 1 && href.compare(0, folder.size(), folder) == 0;
    };
    // Room for all taken at once: growing step by step copies and faults in the buffers many times
    // over.
    std::size_t subjectBytes = 0;
    std::size_t labelBytes = 0;
    std::size_t nameBytes = 0;
    for (std::size_t i = 0; i < members.Size(); ++i) {
        const std::string_view file = PageFile(members.Href(i));
        if (!takes(members.Href(i), file))
            continue;
        subjectBytes += file.size() + members.Label(i).size() + 3;
        labelBytes += members.Label(i).size();
        nameBytes += NameOf(members.Label(i)).size();
        taken_.push_back(static_cast<std::uint32_t>(i));
    }
    const std::size_t count = taken_.size();
    takenAll_ = count == members.Size();

    // The texts searched (subjects, labels, word starts) and the types and groups are made apart:
    // over a shelf's members on two threads at once.
    auto makeTexts = [&] {
        initialOffsets_.reserve(count + 1);
        initials_.reserve(labelBytes / 4);
        filter_.Reserve(count, subjectBytes);
        nameFilter_.Reserve(count, nameBytes);
        heads_.reserve(count);
        initialBits_.reserve(count);
        for (const std::uint32_t i : taken_) {
            const javadoc::MemberView member = members.View(i);
            filter_.AddSubject(
                {PageFile(member.href), "#", member.label, "|", std::string_view(&member.kind, 1)});
            const std::string_view name = NameOf(member.label);
            const std::size_t initials = initials_.size();
            AppendWordInitials(name, leads_, initials_);
            initialOffsets_.push_back(static_cast<std::uint32_t>(initials_.size()));
            nameFilter_.AddSubject({name});
            const std::string_view subject = filter_.Subject(heads_.size());
            const std::string_view label =
                subject.substr(subject.size() - 2 - member.label.size(), member.label.size());
            heads_.push_back({FirstFour(label), static_cast<std::uint32_t>(name.size()),
                              PairBits(label.substr(0, name.size()))});
            initialBits_.push_back(InitialBits(std::string_view(initials_).substr(initials)));
        }
    };
    constexpr std::size_t kSplitAt = 100000; // fewer are made in well under 100 ms on one thread
    std::exception_ptr textsFailed;
    std::thread texts;
    if (count >= kSplitAt) {
        texts = std::thread([&] {
            try {
                makeTexts();
            } catch (...) {
                textsFailed = std::current_exception();
            }
        });
    } else {
        makeTexts();
    }
    struct Join {
        std::thread& thread;
        ~Join() {
            if (thread.joinable())
                thread.join();
        }
    } join{texts};

    // The labels as written, here beside the types: the other thread has the larger share.
    labelOffsets_.reserve(count + 1);
    labels_.reserve(labelBytes);
    kinds_.reserve(count);
    type_.reserve(count);
    typeOf.reserve(count / 8);
    nameOf.reserve(count / 2);
    nameIds.reserve(count);
    for (const std::uint32_t i : taken_) {
        const javadoc::MemberView member = members.View(i);
        const std::string_view file = PageFile(member.href);
        kinds_.push_back(member.kind >= 'A' && member.kind <= 'Z' ? member.kind + ('a' - 'A') : member.kind);
        labels_ += member.label;
        labelsHoldHash_ = labelsHoldHash_ || member.label.find('#') != std::string_view::npos;
        labelOffsets_.push_back(static_cast<std::uint32_t>(labels_.size()));

        std::uint32_t& typeById = typeOfHref[members.HrefId(i)];
        bool newType = false;
        if (typeById == kUnseen) {
            const auto made = typeOf.try_emplace(member.href, static_cast<std::uint32_t>(types_.size()));
            typeById = made.first->second;
            newType = made.second;
        }
        const std::uint32_t type = typeById;
        if (newType) {
            const std::size_t dot = file.rfind('.');
            Type made;
            made.shown = std::string(file.substr(0, dot));
            made.shownLower = LowerAscii(made.shown);
            made.initials = WordInitials(made.shown, leads_);
            made.qualified =
                LowerAscii(std::string(member.href.substr(0, member.href.size() - file.size())) + made.shown);
            std::replace(made.qualified.begin(), made.qualified.end(), '/', '.');
            made.fileLower = LowerAscii(std::string(file));
            filesHoldHash_ = filesHoldHash_ || file.find('#') != std::string_view::npos;
            qualifiedBytes_.push_back(ByteBits(made.qualified));
            fileBytes_.push_back(ByteBits(made.fileLower));
            types_.push_back(std::move(made));
        }
        const std::string_view name = NameOf(member.label);
        const std::uint32_t nameId =
            nameOf.try_emplace(name, static_cast<std::uint32_t>(nameOf.size())).first->second;
        type_.push_back(type);
        nameIds.push_back(nameId);
    }
    // Counting sort of the positions by type: a text that names a type looks at that type's members
    // only.
    typeStart_.assign(types_.size() + 1, 0);
    for (const std::uint32_t type : type_)
        ++typeStart_[type + 1];
    for (std::size_t t = 1; t < typeStart_.size(); ++t)
        typeStart_[t] += typeStart_[t - 1];
    byType_.assign(type_.size(), 0);
    std::vector<std::uint32_t> next(typeStart_.begin(), typeStart_.end() - 1);
    for (std::size_t row = 0; row < type_.size(); ++row)
        byType_[next[type_[row]]++] = static_cast<std::uint32_t>(row);
    // Overload groups, numbered in the order they first appear: within each type's positions the
    // first of each name, found by a mark per name that is cleared again after the type.
    std::vector<std::uint32_t> firstOfName(nameOf.size(), kUnseen);
    std::vector<std::uint32_t> firstRow(type_.size());
    for (std::size_t t = 0; t + 1 < typeStart_.size(); ++t) {
        for (std::size_t at = typeStart_[t]; at < typeStart_[t + 1]; ++at) {
            const std::uint32_t row = byType_[at];
            std::uint32_t& first = firstOfName[nameIds[row]];
            if (first == kUnseen)
                first = row;
            firstRow[row] = first;
        }
        for (std::size_t at = typeStart_[t]; at < typeStart_[t + 1]; ++at)
            firstOfName[nameIds[byType_[at]]] = kUnseen;
    }
    group_.assign(type_.size(), 0);
    for (std::size_t row = 0; row < type_.size(); ++row)
        group_[row] = firstRow[row] == row ? groups_++ : group_[firstRow[row]];
    // Counting sort of the positions by group: a keystroke that keeps many members orders them by
    // one pass over this instead of sorting them.
    std::vector<std::uint32_t> start(groups_ + 1, 0);
    for (const std::uint32_t group : group_)
        ++start[group + 1];
    for (std::size_t g = 1; g < start.size(); ++g)
        start[g] += start[g - 1];
    byGroup_.assign(group_.size(), 0);
    for (std::size_t row = 0; row < group_.size(); ++row)
        byGroup_[start[group_[row]]++] = static_cast<std::uint32_t>(row);
    groupFirst_.assign(byGroup_.size() / 64 + 1, 0);
    for (std::size_t g = 0; g + 1 < start.size(); ++g) {
        const std::size_t first = g == 0 ? 0 : start[g - 1]; // start[g] is now where group g ends
        groupFirst_[first / 64] |= std::uint64_t(1) << (first % 64);
    }
    if (texts.joinable())
        texts.join();
    if (textsFailed)
        std::rethrow_exception(textsFailed);
    generation_ = filter_.Generation();
}

int MemberFilter::TypeMatch(std::size_t t, const TypePart& typed) const {
    // Every way of matching finds the type part's bytes in the qualified name (the shown name is
    // its end): most types are told apart by their bits alone.
    if ((qualifiedBytes_[t] & typed.bytes) != typed.bytes)
        return 0;
    const Type& type = types_[t];
    const std::string& lowered = typed.lowered;
    const std::string& qualified = type.qualified;
    if (EndsWith(qualified, lowered) &&
        (qualified.size() == lowered.size() || qualified[qualified.size() - lowered.size() - 1] == '.'))
        return 2;
    auto holds = [&](std::string_view text, std::string_view piece) {
        return !text.empty() && FindAtCharacter(text, piece, leads_) != std::string_view::npos;
    };
    // One hump spells a name only where it also stands in it.
    if (holds(type.shownLower, lowered) || (typed.humps > 1 && IsSubsequence(typed.initials, type.initials) &&
                                            MatchesHumps(typed.part, type.shown, leads_)))
        return 1;
    // "java.util.Map", "java.util.HM": the part before the last dot in the package and outer types,
    // the rest in the type's own name.
    if (typed.dot == std::string::npos)
        return 0;
    const std::size_t own = qualified.rfind('.') + 1; // npos + 1 is 0
    const std::string_view outer = std::string_view(qualified).substr(0, own);
    const std::string_view last = std::string_view(qualified).substr(own);
    const std::string_view lastShown = std::string_view(type.shown).substr(type.shown.size() - last.size());
    if (!holds(outer, std::string_view(lowered).substr(0, typed.dot + 1)))
        return 0;
    return holds(last, std::string_view(lowered).substr(typed.dot + 1)) ||
                   (typed.lastHumps > 1 &&
                    MatchesHumps(std::string_view(typed.part).substr(typed.dot + 1), lastShown, leads_))
               ? 1
               : 0;
}

namespace {

// How a member text reads: the position of its "#" or "::" (the first of them) before its last "|",
// and how long that mark is; npos where it has neither.
std::pair<std::size_t, std::size_t> MemberMark(const std::string& text) {
    const std::string_view rest = std::string_view(text).substr(0, text.rfind('|'));
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos)
        return {hash, 1};
    return {rest.find("::"), 2};
}

} // namespace

void MemberFilter::Filter(const std::string& text, std::vector<std::uint32_t>& out) const {
    FilterAmong(text, nullptr, out, nullptr);
}

void MemberFilter::Filter(const std::string& text, std::vector<std::uint32_t>& out, FilterMemo& memo) const {
    // With the same type part before the same mark, a longer text keeps fewer types' members and
    // asks more of each member's label, subject or kind: its hits are among the shorter text's.
    // Without a mark ("Map", "Map.g") a text is read otherwise once one is typed.
    bool narrows = memo.generation == generation_ && generation_ != 0 && !memo.text.empty() &&
                   text.size() >= memo.text.size() && text.compare(0, memo.text.size(), memo.text) == 0;
    if (narrows) {
        const auto before = MemberMark(memo.text);
        narrows = before.first != std::string::npos && MemberMark(text) == before;
    }
    std::vector<std::uint32_t> rows;
    FilterAmong(text, narrows ? &memo.rows : nullptr, out, &rows);
    memo.rows = std::move(rows);
    memo.text = text;
    memo.generation = generation_;
}

void MemberFilter::FilterAmong(const std::string& text, const std::vector<std::uint32_t>* among,
                               std::vector<std::uint32_t>& out, std::vector<std::uint32_t>* rowsFound) const {
    const std::size_t count = taken_.size();
    const std::size_t bar = text.rfind('|');
    const std::string rest = text.substr(0, bar);
    const std::string kind = bar == std::string::npos ? std::string() : LowerAscii(text.substr(bar + 1));
    auto kindKept = [&](std::size_t row) {
        return kind.empty() || (kind.size() == 1 && kind[0] == kinds_[row]);
    };
    // "#", "#|m": every member, all named exactly so in a type named exactly so, thus in the order of
    // their groups, which byGroup_ already gives.
    if (!among && rest == "#") {
        if (kind.empty()) {
            out.assign(byGroup_.begin(), byGroup_.end());
        } else {
            out.clear();
            out.reserve(count);
            for (const std::uint32_t row : byGroup_) {
                if (kindKept(row))
                    out.push_back(row);
            }
        }
        if (rowsFound)
            *rowsFound = out;
        if (!takenAll_) {
            for (std::uint32_t& row : out)
                row = taken_[row];
        }
        return;
    }
    // From scratch, the best category of each row; among a last text's rows each is found in turn.
    std::vector<std::uint8_t> category(among ? 0 : count, None);

    // The type and member parts: "Type#member", "Type::member", else "Type.member".
    std::size_t cut = rest.find('#');
    std::size_t gap = 1;
    const bool hash = cut != std::string::npos;
    if (cut == std::string::npos) {
        cut = rest.find("::");
        gap = 2;
    }
    if (cut == std::string::npos) {
        cut = rest.rfind('.');
        gap = 1;
    }

    // Whatever the plain substring test finds (the text before the last "|" within the subject),
    // where the text has the subject's "#"; "String.format" never stands in a subject as typed.
    // "#" alone (or with a kind) keeps every member as named exactly so: no substring test needed.
    const bool everyMember = hash && rest.size() == cut + 1 && cut == 0;
    // "#get": a subject holds "#" only before its label (where no label or page file name holds one),
    // so "#get" stands in it only where the label begins with "get", which the labels' own test
    // below finds and ranks higher anyway.
    const bool labelsDecide = hash && cut == 0 && !labelsHoldHash_ && !filesHoldHash_ &&
                              rest.find_first_of("#|", 1) == std::string::npos;
    // "java.util.Map#get", "Map#get": the text's first "#" meets a subject's only at the "#" after
    // its page file name, so the text before it must end that name ("Map.html#get"); with no "#" in
    // any label or file name, when it ends none, the substring test finds nothing.
    // (Among a few last rows each is tested at once instead.)
    bool mayStandInSubject =
        !hash || labelsHoldHash_ || filesHoldHash_ || (among && among->size() < types_.size());
    if (!mayStandInSubject) {
        const std::string before = LowerAscii(rest.substr(0, cut));
        const std::uint64_t bytes = ByteBits(before);
        for (std::size_t t = 0; t < types_.size() && !mayStandInSubject; ++t)
            mayStandInSubject = (fileBytes_[t] & bytes) == bytes && EndsWith(types_[t].fileLower, before);
    }
    std::vector<std::uint32_t> plain; // among a last text's rows: those the substring test finds
    if ((hash || cut == std::string::npos) && !everyMember && !labelsDecide && mayStandInSubject) {
        if (among) {
            filter_.FilterAmong(rest, *among, plain);
        } else {
            filter_.Filter(rest, out);
            for (const std::uint32_t row : out)
                category[row] = Plain;
        }
    }
    std::vector<std::uint8_t> typeMatch; // by type: 0 no, 1 yes, 2 named exactly so
    // Without a type part every type is named exactly so.
    auto typeRank = [&](std::uint32_t row) -> std::uint32_t {
        return typeMatch.empty() || cut == 0 || typeMatch[type_[row]] == 2 ? 0 : 1;
    };
    constexpr std::size_t kRanks = 2 * (Plain + 1);
    std::array<std::size_t, kRanks + 1> start{};
    // Best first: the best category among a method's listed overloads, then an exactly named type,
    // then the group's first place in the reference.
    //
    // Among a last text's rows, each row's category as categoryOf gives it (or Plain) in one pass.
    // They are in group order (by group, then position), and so are those kept of them: each
    // group's rows stand together, its best category is found over them, and rows to their rank's
    // bucket in this order keep the order that sorting by rank, group and position gives. The
    // group and category of each are read once, into lists read in order.
    auto rankAmong = [&](auto categoryOf) {
        out.clear();
        out.reserve(among->size());
        std::vector<std::uint32_t> groups;
        std::vector<std::uint8_t> ranks;
        groups.reserve(among->size());
        ranks.reserve(among->size());
        std::size_t nextPlain = 0;
        for (const std::uint32_t row : *among) {
            std::uint8_t found = categoryOf(row);
            if (nextPlain < plain.size() && plain[nextPlain] == row) {
                found = std::min(found, std::uint8_t(Plain));
                ++nextPlain;
            }
            if (found != None && kindKept(row)) {
                out.push_back(row);
                groups.push_back(group_[row]);
                ranks.push_back(found);
            }
        }
        const std::size_t kept = out.size();
        for (std::size_t i = 0; i < kept;) {
            std::size_t end = i + 1;
            std::uint8_t best = ranks[i];
            for (; end < kept && groups[end] == groups[i]; ++end)
                best = std::min(best, ranks[end]);
            for (; i < end; ++i) {
                ranks[i] = static_cast<std::uint8_t>(best * 2 + typeRank(out[i]));
                ++start[ranks[i] + 1];
            }
        }
        for (std::size_t r = 1; r < start.size(); ++r)
            start[r] += start[r - 1];
        if (rowsFound)
            *rowsFound = out;
        std::vector<std::uint32_t> ranked(kept);
        for (std::size_t i = 0; i < kept; ++i)
            ranked[start[ranks[i]]++] = takenAll_ ? out[i] : taken_[out[i]];
        out.swap(ranked);
    };
    if (cut != std::string::npos && !text.empty()) {
        std::string typePart = rest.substr(0, cut);
        const std::string memberPart = rest.substr(cut + gap);
        if (EndsWith(LowerAscii(typePart), ".html"))
            typePart.resize(typePart.size() - 5);
        // Among a last text's rows only the types of those rows are looked at, when first met.
        constexpr std::uint8_t kUnknown = 3;
        const bool lazyTypes = among && !typePart.empty();
        typeMatch.assign(types_.size(), typePart.empty() ? 2 : lazyTypes ? kUnknown : 0);
        TypePart typed;
        if (!typePart.empty()) {
            typed.part = typePart;
            typed.lowered = LowerAscii(typePart);
            typed.bytes = ByteBits(typed.lowered);
            typed.humps = HumpCount(typePart, leads_);
            typed.initials = HumpInitials(typePart, leads_);
            typed.dot = typed.lowered.rfind('.');
            typed.lastHumps =
                typed.dot == std::string::npos ? 0 : HumpCount(typePart.substr(typed.dot + 1), leads_);
            for (std::size_t t = 0; t < types_.size() && !lazyTypes; ++t)
                typeMatch[t] = static_cast<std::uint8_t>(TypeMatch(t, typed));
        }
        const std::string memberLower = LowerAscii(memberPart);
        const std::size_t humps = HumpCount(memberPart, leads_);
        const std::string humpInitials = HumpInitials(memberPart, leads_);
        // The quick tests: a hit in camel humps holds the word starts of the humps and the pairs
        // within each hump; one at the label's start or within the name holds every pair of the
        // member part, and without a "(" it lies within the name.
        const std::uint32_t needInitials = InitialBits(humpInitials);
        const std::uint64_t needPairs = PairBits(memberLower);
        std::uint64_t needHumpPairs = humps == 0 ? needPairs : 0;
        for (const std::string_view hump : HumpPieces(memberPart, leads_))
            needHumpPairs |= PairBits(LowerAscii(std::string(hump)));
        auto mayBeHumps = [&](std::size_t row) {
            return (initialBits_[row] & needInitials) == needInitials &&
                   (needHumpPairs == 0 || (heads_[row].pairs & needHumpPairs) == needHumpPairs);
        };
        // The label's first bytes kept beside it tell most labels apart from the member part's
        // (a zero past a label's end is never a typed byte).
        const std::size_t shortPart = std::min<std::size_t>(memberLower.size(), 4);
        const bool quickTests = memberLower.find_first_of(std::string_view("(\0", 2)) == std::string::npos;
        const std::uint32_t startMask = FirstFour(std::string(shortPart, '\xFF'));
        const std::uint32_t startWanted = FirstFour(memberLower) & startMask;
        auto matchesHumps = [&](std::size_t row) {
            const std::string_view initials(initials_.data() + initialOffsets_[row],
                                            initialOffsets_[row + 1] - initialOffsets_[row]);
            return humps > 0 && mayBeHumps(row) && IsSubsequence(humpInitials, initials) &&
                   MatchesHumps(memberPart, std::string_view(labels_.data() + labelOffsets_[row], heads_[row].nameLength),
                                leads_);
        };
        auto classify = [&](std::size_t row) -> std::uint8_t {
            if (memberPart.empty())
                return Exact;
            const Head head = heads_[row];
            bool mayStart = true;
            if (quickTests) {
                mayStart = (head.start & startMask) == startWanted;
                // The label begins with the whole member part, and the name goes on after it.
                if (mayStart && memberLower.size() <= 4 && head.nameLength > memberLower.size())
                    return LabelPrefix;
                const std::uint64_t pairs = head.pairs;
                if ((pairs & needHumpPairs) != needHumpPairs)
                    return None;
                if ((pairs & needPairs) != needPairs)
                    return matchesHumps(row) ? Humps : None;
            }
            const std::string_view label = LoweredLabel(row);
            const std::size_t nameLength = head.nameLength;
            if (mayStart && StartsWith(label, memberLower)) {
                if (label.size() != memberLower.size() && nameLength != memberLower.size())
                    return LabelPrefix;
                // Named so. "get" before "GET": the name as typed before one that differs in case.
                const std::string_view written(labels_.data() + labelOffsets_[row], label.size());
                return Equal(written, memberPart) || Equal(written.substr(0, nameLength), memberPart)
                           ? ExactCase
                           : Exact;
            }
            if (matchesHumps(row))
                return Humps;
            if (FindAtCharacter(label, memberLower, leads_) < nameLength)
                return InName;
            return None;
        };
        auto typeCategory = [&](std::size_t row) -> std::uint8_t {
            std::uint8_t& match = typeMatch[type_[row]];
            if (match == kUnknown)
                match = static_cast<std::uint8_t>(TypeMatch(type_[row], typed));
            return match == 0 ? std::uint8_t(None) : classify(row);
        };
        auto consider = [&](std::size_t row) { category[row] = std::min(category[row], typeCategory(row)); };
        if (among) {
            if (!typePart.empty())
                rankAmong(typeCategory);
            else if (!memberPart.empty())
                rankAmong(classify); // every type named so: no type to look up
            else
                rankAmong([](std::size_t) { return std::uint8_t(Exact); });
            return;
        }
        if (!typePart.empty()) {
            for (std::size_t t = 0; t < types_.size(); ++t) {
                if (typeMatch[t] == 0)
                    continue;
                for (std::size_t at = typeStart_[t]; at < typeStart_[t + 1]; ++at)
                    consider(byType_[at]);
            }
        } else if (memberPart.empty()) {
            // every type, every member
            std::fill(category.begin(), category.end(), std::uint8_t(Exact));
        } else {
            // Every type: the labels that hold the member part, then the names it spells in humps.
            // Only a hit that begins in the name counts (or one at the label's start), and without a
            // "(" (never a trail byte) the member part stands wholly in the name there: the names
            // alone are searched. Else the subjects, which hold the labels whole, and each hit is
            // checked in its label.
            std::vector<std::uint32_t> hits;
            if (memberPart.find('(') == std::string::npos) {
                nameFilter_.Filter(memberPart, hits);
            } else {
                filter_.Filter(memberPart, hits);
                hits.erase(std::remove_if(hits.begin(), hits.end(),
                                          [&](std::uint32_t row) {
                                              return FindAtCharacter(LoweredLabel(row), memberLower,
                                                                     leads_) == std::string_view::npos;
                                          }),
                           hits.end());
            }
            for (const std::uint32_t row : hits) // every type named so: no type to look up
                category[row] = std::min(category[row], classify(row));
            if (humps > 1) {
                for (std::size_t row = 0; row < count; ++row) {
                    if (mayBeHumps(row) && category[row] > Humps && matchesHumps(row))
                        category[row] = Humps;
                }
            }
        }
    }

    if (among) {
        rankAmong([](std::size_t) { return std::uint8_t(None); });
        return;
    }
    // How many are found (before the kind is looked at), in a pass without branches: which way
    // they are ranked below, both giving the same order.
    std::size_t kept = 0;
    for (std::size_t row = 0; row < count; ++row)
        kept += category[row] != None;
    out.clear();
    if (kept > count / 16) {
        // Many kept: the kept rows in group order from byGroup_, each group's best found over its
        // rows there (groupFirst_ marks where each group begins), then each row to its rank's
        // bucket in that order, which keeps the order that sorting by rank, group and position
        // gives.
        std::vector<std::uint32_t> found;
        std::vector<std::uint8_t> ranks;
        found.reserve(kept);
        ranks.reserve(kept);
        std::size_t run = 0; // where the last group's kept rows begin in found
        std::uint8_t best = None;
        auto endRun = [&] {
            for (; run < found.size(); ++run) {
                ranks[run] = static_cast<std::uint8_t>(best * 2 + typeRank(found[run]));
                ++start[ranks[run] + 1];
            }
            best = None;
        };
        // Whether a group begins at a place in (from, to].
        auto groupBegins = [&](std::size_t from, std::size_t to) {
            ++from;
            std::size_t word = from / 64;
            std::uint64_t bits = groupFirst_[word] & (~std::uint64_t(0) << (from % 64));
            for (const std::size_t last = to / 64; word < last; bits = groupFirst_[++word]) {
                if (bits)
                    return true;
            }
            return (bits & (~std::uint64_t(0) >> (63 - to % 64))) != 0;
        };
        std::size_t lastKept = 0;
        for (std::size_t at = 0; at < count; ++at) {
            const std::uint32_t row = byGroup_[at];
            const std::uint8_t rowCategory = category[row];
            if (rowCategory != None && kindKept(row)) {
                if (found.empty() || groupBegins(lastKept, at))
                    endRun();
                found.push_back(row);
                ranks.push_back(rowCategory);
                best = std::min(best, rowCategory);
                lastKept = at;
            }
        }
        endRun();
        for (std::size_t r = 1; r < start.size(); ++r)
            start[r] += start[r - 1];
        out.resize(found.size());
        for (std::size_t i = 0; i < found.size(); ++i)
            out[start[ranks[i]]++] = found[i];
        if (rowsFound)
            *rowsFound = std::move(found);
    } else {
        // Few found: eight categories at a time skipped while none of them is found.
        out.reserve(kept);
        constexpr std::uint64_t kNoneOfEight = ~std::uint64_t(0);
        static_assert(None == 0xFF, "eight None bytes are all ones");
        for (std::size_t row = 0; row < count; ++row) {
            if (row % 8 == 0 && row + 8 <= count) {
                std::uint64_t eight;
                std::memcpy(&eight, category.data() + row, 8);
                if (eight == kNoneOfEight) {
                    row += 7;
                    continue;
                }
            }
            if (category[row] != None && kindKept(row))
                out.push_back(static_cast<std::uint32_t>(row));
        }
        std::vector<std::uint8_t> groupBest(groups_, None);
        for (const std::uint32_t row : out)
            groupBest[group_[row]] = std::min(groupBest[group_[row]], category[row]);
        auto rank = [&](std::uint32_t row) {
            return static_cast<std::uint32_t>(groupBest[group_[row]]) * 2 + typeRank(row);
        };
        if (rowsFound) {
            // Kept for the next keystroke in group order.
            *rowsFound = out;
            std::vector<std::uint32_t> groups;
            groups.reserve(out.size());
            for (const std::uint32_t row : out)
                groups.push_back(group_[row]);
            SortByKey(groups, *rowsFound);
        }
        // The rank above the group's bits: (rank, group) in as few digits as the groups allow.
        int rankShift = 1;
        while (rankShift < 28 && (std::uint32_t(1) << rankShift) < groups_)
            ++rankShift;
        std::vector<std::uint32_t> keys;
        keys.reserve(out.size());
        for (const std::uint32_t row : out)
            keys.push_back(rank(row) << rankShift | group_[row]);
        SortByKey(keys, out);
    }
    if (!takenAll_) {
        for (std::uint32_t& row : out)
            row = taken_[row];
    }
}

int FindMemberByName(const std::vector<javadoc::MemberEntry>& members, const std::string& Name) {
    return FindMemberInTable(javadoc::MemberTable::FromEntries(members), Name);
}

int FindMemberInTable(const javadoc::MemberTable& members, const std::string& Name) {
    const std::size_t hash = Name.find('#');
    const std::string pattern =
        UpperAnsi(hash == std::string::npos ? Name : Name.substr(0, hash) + ".html" + Name.substr(hash));
    std::string subject; // one buffer for every member's subject
    for (std::size_t i = 0; i < members.Size(); ++i) {
        const javadoc::MemberView member = members.View(i);
        subject.assign(PageFile(member.href));
        subject += '#';
        subject += member.label;
        subject += '|';
        subject += member.kind;
        subject = UpperAnsi(std::move(subject));
        if (ContainsAtCharacter(subject, pattern))
            return static_cast<int>(i);
    }
    return -1;
}
