#pragma once

#include "platform/CodePage.h"

#include <string>
#include <string_view>
#include <vector>

// Camel humps, as Java IDEs match them: a text is cut into humps where a capital, a digit run or a
// letter after punctuation begins ("CHM" -> C H M, "HMap" -> H Map, "cIA" -> c I A, "Map.E" -> Map. E);
// a name is cut into words the same way, a run of capitals ending where a small letter follows
// ("IOException" -> IO Exception, "CASE_INSENSITIVE" -> CASE INSENSITIVE). The text matches when its
// humps, in order, each begin at a word start of the name and go on there byte for byte, A-Z
// without case; words may be skipped, and a hump that begins with a capital may also go on straight
// after the last one on a capital of the same word ("IOE", "URLC" for "URLConnection").
// A text with a lead byte of the code page in force has no humps: it matches no name this way.

// True when text matches name in camel humps.
bool MatchesHumps(std::string_view text, std::string_view name, const platform::LeadByteSet& leads);

// The number of humps of a text (0 for an empty text or one with a lead byte). A text of one hump
// matches a name only where it also stands in it as a substring.
std::size_t HumpCount(std::string_view text, const platform::LeadByteSet& leads);

// The first byte of each hump of text, lowered ("cia" for "cIA"); empty where HumpCount is 0.
std::string HumpInitials(std::string_view text, const platform::LeadByteSet& leads);

// The humps of text, in order ("get", "C" for "getC"); none where HumpCount is 0.
std::vector<std::string_view> HumpPieces(std::string_view text, const platform::LeadByteSet& leads);

// The lowered bytes where a hump may begin in name: each word's first and every other capital ("chm"
// for "ConcurrentHashMap", "ioe" for "IOException"). A text can match the name only when its
// HumpInitials are a subsequence of these: a quick test before MatchesHumps.
std::string WordInitials(std::string_view name, const platform::LeadByteSet& leads);
// The same, appended to out.
void AppendWordInitials(std::string_view name, const platform::LeadByteSet& leads, std::string& out);

// True when needle's bytes appear in text in order, not necessarily next to each other. Both are a
// few bytes (word starts), tested for a million names a keystroke: inline, one plain pass.
inline bool IsSubsequence(std::string_view needle, std::string_view text) {
    const std::size_t n = needle.size();
    if (n == 0)
        return true;
    std::size_t at = 0;
    for (const char c : text) {
        if (c == needle[at] && ++at == n)
            return true;
    }
    return false;
}
