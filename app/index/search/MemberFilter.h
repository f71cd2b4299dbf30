#pragma once

#include "app/index/reader/MemberIndex.h"
#include "app/index/reader/MemberTable.h"
#include "app/index/search/ClassFilter.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// The quick search over member entries: plain bytes, no GUI class.
//
// A quick-search text that holds "#" asks for members. A member's match subject is its type's page
// file name, "#", its label and "|" with its kind letter ("Map.html#computeIfAbsent(K, Function<? super
// K, ? extends V>)|m"), matched as class entries are: a substring, A-Z without case. The parameters
// stand between a member's name and its kind, so a text with "|" is matched in two parts: the text
// before its last "|" within the subject, and the rest ("|", "|m") within the "|" and kind letter.
// "#computeIfAbsent|m" thus finds the methods of that name and "#|f" every field; for a text with
// "#", or with none of "#", "::" and ".", whatever a plain substring test finds is found too.
//
// A text also names a type and a member as a Java developer writes them: "String#format",
// "String::format", "String.format", "java.util.Map#get". The type part (a trailing ".html" aside)
// keeps the types whose name holds it or spells it in camel humps; with a dot, the part before its
// last dot must stand in the package and outer type names ("java.util.HM"). The member part keeps
// the members whose label begins with it, whose name holds it, or whose name it spells in camel
// humps ("#cIA" -> computeIfAbsent).
//
// The best match comes first: the members named exactly so (as typed, then in another case), then
// those whose label begins with the text, then the camel humps, then any other hit; within each, the types
// named exactly so before the others, then the reference's order. All overloads of one method that are listed
// stand together, where the best of them belongs.

// True when the command-line argument names a member ("String#format").
bool AsksForMembers(const std::string& text);

// True when a quick-search text asks for members whatever the class entries hold: it holds "#" or
// "::".
bool IsMemberQuery(const std::string& text);

// True when a quick-search text that lists no class entry is read as "Type.member": it holds a dot
// with text on both sides of the last one ("Map.Entry" lists a class entry and stays a class query).
bool MayNameMember(const std::string& text);

// The match subject of a member.
std::string MemberSubject(const javadoc::MemberEntry& member);
std::string MemberSubject(const javadoc::MemberView& member);

// The name a list shows for a member: "Map#computeIfAbsent(K, Function<? super K, ? extends V>)".
std::string MemberShownName(const javadoc::MemberEntry& member);
std::string MemberShownName(const javadoc::MemberView& member);

// The kind icon of a member among the member images: 0 method, 1 field, 2 constructor.
int MemberKindIndex(const javadoc::MemberEntry& member);
int MemberKindIndex(const javadoc::MemberView& member);

// Keeps the lowered match subjects of the members of all types, or of one package's types, so that
// each keystroke is one pass.
class MemberFilter {
public:
    // Takes the members whose page lies directly in folder (relative to the Javadoc root), or below
    // it for a folder ending with "/", or all of them when all is true.
    void Reset(const std::vector<javadoc::MemberEntry>& members, bool all, const std::string& folder);
    void Reset(const javadoc::MemberTable& members, bool all, const std::string& folder);

    // Positions in members (as given to Reset) of the taken members the text finds, best match
    // first (see above); an empty text gives every taken member in their order. out is replaced.
    void Filter(const std::string& text, std::vector<std::uint32_t>& out) const;
    // The same, looking among memo's members only where the text extends memo's text and reads
    // the same way (the same type part before the same "#" or "::"); memo then holds this text's,
    // in the order of their overload groups (so that ranking them needs no sort).
    void Filter(const std::string& text, std::vector<std::uint32_t>& out, FilterMemo& memo) const;

private:
    // Filter over all taken members, or over the taken positions among gives (in the order of
    // their overload groups, then position, as rows gets them); rows gets the taken positions
    // found, in that order.
    void FilterAmong(const std::string& text, const std::vector<std::uint32_t>* among,
                     std::vector<std::uint32_t>& out, std::vector<std::uint32_t>* rows) const;

    struct Type {
        std::string qualified; // its page's path, "/" as "." and without ".html", lowered
        std::string shown;     // its name as the list shows it ("Map.Entry"), case kept
        std::string shownLower;
        std::string initials;  // of the words of shown
        std::string fileLower; // its page's file name, lowered
    };
    // A type part as typed, and what every type is tested against.
    struct TypePart {
        std::string part;
        std::string lowered;
        std::size_t humps;     // of part
        std::size_t dot;       // its last ".", or npos
        std::size_t lastHumps; // of the text after that dot
        std::string initials;  // of part's humps
        std::uint64_t bytes;   // the bits of lowered's bytes
    };
    // 0 when type t does not match the type part, 1 when it does, 2 when it is named exactly so.
    int TypeMatch(std::size_t t, const TypePart& typed) const;

    std::uint64_t generation_ = 0;     // its own filter's at Reset
    std::vector<std::uint32_t> taken_; // positions of the taken members
    bool takenAll_ = false;            // every member is taken: taken_[i] is i
    std::string kinds_;                // their kind letters, lowered
    ClassFilter filter_;
    // Of each taken member: its type, its overloads' group (numbered in the order groups first
    // appear), its label as written (lowered, it ends its subject in filter_), and the lowered first
    // bytes of its name's words.
    std::vector<Type> types_;
    std::vector<std::uint32_t> type_;
    std::vector<std::uint32_t> group_;
    std::uint32_t groups_ = 0;
    std::vector<std::uint32_t> byGroup_;   // taken positions ordered by group, then position
    std::vector<std::uint64_t> groupFirst_; // bit i: byGroup_[i] is the first of its group
    std::vector<std::uint32_t> byType_;    // taken positions ordered by type, then position
    std::vector<std::uint32_t> typeStart_; // type t's positions: byType_[typeStart_[t]..typeStart_[t+1]]
    std::string labels_;
    bool labelsHoldHash_ = false; // some label holds a "#" (no reference writes one)
    bool filesHoldHash_ = false;  // some page file name holds a "#"
    std::vector<std::uint32_t> labelOffsets_ = std::vector<std::uint32_t>(1, 0);
    std::string initials_;
    std::vector<std::uint32_t> initialOffsets_ = std::vector<std::uint32_t>(1, 0);
    // Of each taken member, side by side: the length of its name within the label, the first four
    // bytes of the lowered label (zeros past its end), and one bit per pair of neighbouring bytes
    // of the lowered name (hashed, so a bit set only says such a pair may be there). Most labels
    // are told to begin with a member part, or not to hold it, by these alone.
    struct Head {
        std::uint32_t start;
        std::uint32_t nameLength;
        std::uint64_t pairs;
    };
    std::vector<Head> heads_;
    // One bit per byte of the word starts of each taken member's name (hashed as the pairs).
    std::vector<std::uint32_t> initialBits_;
    // Of each type, one bit per byte its qualified name and its page file name hold.
    std::vector<std::uint64_t> qualifiedBytes_;
    std::vector<std::uint64_t> fileBytes_;
    ClassFilter nameFilter_; // the lowered names, for the member part
    // The lowered label of a taken member, within its subject: "…#label|k".
    std::string_view LoweredLabel(std::size_t row) const {
        const std::string_view subject = filter_.Subject(row);
        const std::size_t length = labelOffsets_[row + 1] - labelOffsets_[row];
        return subject.substr(subject.size() - 2 - length, length);
    }
    platform::LeadByteSet leads_;
};

// The position of the first member whose match subject contains the name's type part + ".html#" +
// its member part, without regard to case (both upper-cased as UpperAnsi does), or -1: the argument
// "String#format" finds String's first "format…" member.
int FindMemberByName(const std::vector<javadoc::MemberEntry>& members, const std::string& Name);
int FindMemberInTable(const javadoc::MemberTable& members, const std::string& Name);
// The same over a table (a template so that FindMemberByName({}, …) still means the vector).
template <typename Table, typename = std::enable_if_t<std::is_same_v<Table, javadoc::MemberTable>>>
int FindMemberByName(const Table& members, const std::string& Name) {
    return FindMemberInTable(members, Name);
}
