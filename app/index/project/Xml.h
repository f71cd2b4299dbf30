#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A build file's XML (POM, .classpath, IDEA library) read into a small tree through libxml2's SAX
// parser. Entities are never expanded: a document that declares any (or any attribute's default,
// which would be copied into every element) is refused, which is enough for build files and leaves
// no room for expansion bombs. Plain bytes, no GUI class.
namespace javadoc::project {

struct XmlElement {
    std::string name; // local name, without its namespace prefix
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // the text directly inside it, trimmed
    std::vector<XmlElement> children;

    // The first child of that name, or null.
    const XmlElement* Child(std::string_view childName) const;
    // The text of the first child of that name, or "".
    std::string ChildText(std::string_view childName) const;
    std::string Attribute(std::string_view attributeName) const;
};

// Files larger than this are refused unread: no build file comes near it.
constexpr std::size_t kMaxXmlBytes = 8 * 1024 * 1024;

// The document's root element. Throws std::runtime_error, its text a reason in Japanese, for a
// malformed document, one that declares entities or attribute defaults, one nested deeper than 256 elements or one of more
// than kMaxXmlBytes.
XmlElement ParseXml(std::string_view bytes);

// Reads the file and parses it; the reason of a failure names the file.
XmlElement ReadXmlFile(const std::string& path);

} // namespace javadoc::project
