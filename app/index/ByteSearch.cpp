#include "ByteSearch.h"

#include <cstring>

namespace {

// From a character start, steps over whole characters until reaching or passing target: the result is
// target when a character starts there, target + 1 when target is a trail byte.
std::size_t StepTo(std::string_view text, std::size_t pos, std::size_t target,
                   const platform::LeadByteSet& leads) {
    while (pos < target)
        pos += leads.test(static_cast<unsigned char>(text[pos])) ? 2 : 1;
    return pos;
}

} // namespace

bool StartsCharacter(std::string_view text, std::size_t pos, const platform::LeadByteSet& leads) {
    return StepTo(text, 0, pos, leads) == pos;
}

std::size_t FindAtCharacter(std::string_view text, std::string_view needle,
                            const platform::LeadByteSet& leads) {
    if (needle.empty())
        return text.empty() ? std::string_view::npos : 0;
    const bool anyLeads = leads.any();
    std::size_t from = 0;
    std::size_t character = 0; // a character start at or before from
    while (from < text.size()) {
        const void* hit = needle.size() == 1 ? std::memchr(text.data() + from, needle[0], text.size() - from)
                                             : ::memmem(text.data() + from, text.size() - from, needle.data(),
                                                        needle.size());
        if (!hit)
            break;
        const std::size_t pos = static_cast<const char*>(hit) - text.data();
        if (!anyLeads)
            return pos;
        character = StepTo(text, character, pos, leads);
        if (character == pos)
            return pos;
        from = pos + 1; // a trail byte; the next character starts right after it
    }
    return std::string_view::npos;
}
