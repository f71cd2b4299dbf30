// Build files of any bytes through the XML reader and the POM model:
// - a document is either refused (std::runtime_error) or read, never more;
// - nothing is expanded: the names, attributes and texts read never add up to more bytes than the
//   document holds, however its entities are declared;
// - no element is nested deeper than the reader's bound.
#include "app/index/project/Pom.h"
#include "app/index/project/Xml.h"
#include "util/fuzz/FuzzCheck.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using namespace javadoc::project;

std::size_t Bytes(const XmlElement& element, std::size_t depth) {
    FUZZ_CHECK(depth <= 256);
    std::size_t bytes = element.name.size() + element.text.size();
    for (const auto& [name, value] : element.attributes)
        bytes += name.size() + value.size();
    for (const XmlElement& child : element.children)
        bytes += Bytes(child, depth + 1);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    XmlElement root;
    try {
        root = ParseXml(bytes);
    } catch (const std::runtime_error&) {
        return 0;
    }
    FUZZ_CHECK(Bytes(root, 1) <= size);
    try {
        const Pom pom = PomOf(root);
        FUZZ_CHECK(pom.artifact.size() <= size);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
