#pragma once

#include "ClassFilter.h"
#include "MemberScan.h"

#include <cstdint>
#include <string>
#include <vector>

// The quick search over member entries: plain bytes, no GUI class.
//
// A quick-search text that holds "#" asks for members. A member's match subject is its type's page
// file name, "#", its label and "|" with its kind letter ("Map.html#computeIfAbsent(K, Function<? super
// K, ? extends V>)|m"), matched as class entries are: a substring, A-Z without case. The parameters
// stand between a member's name and its kind, so a text with "|" is matched in two parts: the text
// before its last "|" within the subject, and the rest ("|", "|m") within the "|" and kind letter.
// "#computeIfAbsent|m" thus finds the methods of that name and "#|f" every field; whatever a plain
// substring test finds is found too.

// True when a quick-search text asks for members.
bool AsksForMembers(const std::string& text);

// The match subject of a member.
std::string MemberSubject(const javadoc::MemberEntry& member);

// The name a list shows for a member: "Map#computeIfAbsent(K, Function<? super K, ? extends V>)".
std::string MemberShownName(const javadoc::MemberEntry& member);

// The kind icon of a member among the member images: 0 method, 1 field, 2 constructor.
int MemberKindIndex(const javadoc::MemberEntry& member);

// Keeps the lowered match subjects of the members of all types, or of one package's types, so that
// each keystroke is one pass.
class MemberFilter {
public:
    // Takes the members whose page lies directly in folder (relative to the Javadoc root), or all of
    // them when all is true.
    void Reset(const std::vector<javadoc::MemberEntry>& members, bool all, const std::string& folder);

    // Positions in members (as given to Reset) of the taken members whose subject contains the text,
    // lowered for A-Z; an empty text gives every taken member. Order kept. out is replaced.
    void Filter(const std::string& text, std::vector<std::uint32_t>& out) const;

private:
    std::vector<std::uint32_t> taken_; // positions of the taken members
    std::string kinds_;                // their kind letters, lowered
    ClassFilter filter_;
};

// The position of the first member whose match subject contains the name's type part + ".html#" +
// its member part, without regard to case (both upper-cased as UpperAnsi does), or -1: the argument
// "String#format" finds String's first "format…" member.
int FindMemberByName(const std::vector<javadoc::MemberEntry>& members, const std::string& Name);
