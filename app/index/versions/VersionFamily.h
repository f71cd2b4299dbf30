#pragma once

#include "app/index/shelf/Shelf.h"

#include <cstddef>
#include <string>
#include <vector>

// Versions of one library on a shelf: which references are the same library, and in what order.
// Plain bytes, no GUI class.
namespace javadoc {

// What references of one library share: the artifact of a Maven or Gradle layout, else the label
// without its version ("Java SE 17 & JDK 17" and "Java SE 21 & JDK 21" are both "Java SE & JDK").
std::string FamilyName(const ShelfBook& book);
// The version of a reference: that of its layout, else the one its label names ("17"); "" for none.
std::string FamilyVersion(const ShelfBook& book);

// The parts of the shelf that are versions of the same library as part, the newest first (part
// itself among them); ties keep the shelf's order. In a layout, an artifact of the same name in
// another group is another library. A part with no version of its own has no family
// but itself.
std::vector<std::size_t> FamilyOf(const Shelf& shelf, std::size_t part);

// The version just before part's in its family (older), or just after it (newer); npos for none.
std::size_t OlderVersion(const Shelf& shelf, std::size_t part);
std::size_t NewerVersion(const Shelf& shelf, std::size_t part);

} // namespace javadoc
