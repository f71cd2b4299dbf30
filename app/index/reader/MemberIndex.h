#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace javadoc {

class MemberTable;

// One member of a type as a reference's member index lists it: a method, a field or enum constant,
// or a constructor. Plain bytes, no GUI class.
struct MemberEntry {
    std::string href;   // the type's page, relative to the Javadoc root
    std::string anchor; // the member's place in that page, as the reference writes it (escapes kept)
    std::string label;  // the signature as the reference writes it: "computeIfAbsent(K, Function<…>)"
    char kind = 'm';    // 'm' method, 'f' field or enum constant, 'k' constructor

    bool operator==(const MemberEntry& other) const {
        return href == other.href && anchor == other.anchor && label == other.label && kind == other.kind;
    }
};

// The members of one index page of javadoc up to 8 (index-all.html, or a page of index-files/ when
// inFolder): every <dt> item whose first link points into a type page ("…html#…"), of the kind its
// description names ("Method in …", "Static variable in …", "Constructor for …", "Enum constant in …",
// "Element in …"). Items of types and packages have no "#" and are left out. Appended in page order;
// hrefs lose their leading "./" (and "../" of a page in index-files/). Broken markup gives what can
// be read.
void ReadIndexPageMembers(std::string_view bytes, bool inFolder, std::vector<MemberEntry>& out);
void ReadIndexPageMembers(std::string_view bytes, bool inFolder, MemberTable& out);

// How a member's anchor follows from its label where the search index gives no "url"/"u".
enum class AnchorStyle {
    Html4, // javadoc 9: "()<>," become "-", blanks and "[" go, "]" becomes ":A"
    Html5, // javadoc 10 and later: the label without blanks
};

// The anchor javadoc's pages give a member of that label, in the given style.
std::string AnchorOfLabel(std::string_view label, AnchorStyle style);

// 'k' when the label is a constructor of the type (its name is the type's simple name), 'm' for
// another label with parameters, 'f' for one without.
char KindOfLabel(std::string_view label, std::string_view type);

// The members of a member-search-index.js, in its order. folderOf gives the folder of a package's
// pages below the Javadoc root (module given where the item names one); the type page is that folder
// and the item's type name. Items without a type or label are left out.
//
// A member named like its type is a constructor or a method of that name: its own "u"/"url" tells
// where it has one (a constructor's anchor is "<init>(…)"), and an index whose constructors all carry
// one (javadoc 11 on) makes one without it a method. javadoc 10 gave many constructors none: those
// are taken for constructors and their positions in out are appended to open, where given, for
// SettleByPage to tell from the type's page.
void ReadSearchIndexMembers(
    std::string_view bytes, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    std::vector<MemberEntry>& out, std::vector<std::size_t>* open = nullptr);
void ReadSearchIndexMembers(
    std::string_view bytes, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    MemberTable& out, std::vector<std::size_t>* open = nullptr);
// The same with the index read a block at a time, by read(to, room) (the bytes it wrote, 0 at the
// end), so that it is never held whole; size is about how many bytes it has, for the table's room.
void ReadSearchIndexMembers(
    const std::function<std::size_t(char* to, std::size_t room)>& read, std::size_t size, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    MemberTable& out, std::vector<std::size_t>* open = nullptr);

// A member index that can be read from any byte on: readFrom(offset) gives a read function as
// above from that byte of the index on, or an empty one where it cannot be read so.
using ReadIndexFrom =
    std::function<std::function<std::size_t(char* to, std::size_t room)>(std::uint64_t offset)>;

// From this size on a member index is read on two threads: below it the second thread costs more
// than it saves (the JDK's index cut short, medians of 400 readings: 1.26 against 1.09 ms at 512 KB,
// 2.89 against 3.23 ms at 1 MB).
constexpr std::size_t kSplitMembersFrom = std::size_t(1) << 20;

// The same, read on two threads where the index has at least splitFrom bytes: the second reads
// from the first object past some 43 % of it (where the first also asks for the packages' folders)
// and makes its members apart, which are then joined to the first's. What it gives and what it throws are what one thread gives and throws (the first error
// in the index's order wins; a second part found not to start at an object is dropped and the first
// thread reads on). readFrom and folderOf are called on the calling thread only; the read function
// of the second part is called on the other.
void ReadSearchIndexMembers(
    const ReadIndexFrom& readFrom, std::size_t size, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    MemberTable& out, std::vector<std::size_t>* open = nullptr, std::size_t splitFrom = kSplitMembersFrom);
// The same with the second thread reading from splitAt on, whatever byte lies there: for tests.
void ReadSearchIndexMembersSplitAt(
    const ReadIndexFrom& readFrom, std::uint64_t splitAt, std::size_t size, AnchorStyle style,
    const std::function<std::string(std::string_view package, std::string_view module)>& folderOf,
    MemberTable& out, std::vector<std::size_t>* open = nullptr);

// True when a page defines the anchor (id="…" or name="…", the value as javadoc escapes it or raw).
bool PageDefinesAnchor(std::string_view page, std::string_view anchor);

// Settles the members at the given positions, all of one type and left open by
// ReadSearchIndexMembers, by the type's page: a method where the page defines the label's own anchor
// and not the constructor's; where it defines both (a constructor and a method of the same
// signature), the first of the label is the constructor and any later one the method.
void SettleByPage(std::string_view page, std::vector<MemberEntry>& members,
                  const std::vector<std::size_t>& open);
void SettleByPage(std::string_view page, MemberTable& members, const std::vector<std::size_t>& open);

// The text of some markup: tags dropped, character references resolved ("&amp;" is "&"), runs of
// blanks one space, no blank at either end.
std::string MarkupText(std::string_view markup);

} // namespace javadoc
