#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The readable text of a Javadoc page, for the text index and its snippets. Plain bytes, no GUI class.
namespace javadoc::text {

// Bounds on one page: more bytes than kMaxPageBytes are not read (the page counts as cut off), and
// the text stops at kMaxTextBytes. The biggest class page of the JDK holds well under 1 MB of text;
// what lies beyond these is no page a person reads.
constexpr std::size_t kMaxPageBytes = 16u << 20;
constexpr std::size_t kMaxTextBytes = 4u << 20;
constexpr std::size_t kMaxTitleBytes = 1024;

struct PageText {
    std::string title; // the <title>, whitespace collapsed
    std::string body;  // the main content as UTF-8, whitespace collapsed to single spaces
    bool cutOff = false; // the page or its text went past the bounds
};

// The encoding a page's bytes declare: a byte order mark, else a <meta charset> or an http-equiv
// content type within its first 4 KB; "" when none. The name as written, lower-cased.
std::string DeclaredEncoding(std::string_view page);

// The page's bytes as valid UTF-8: decoded from the declared encoding (Shift_JIS and EUC-JP as
// the Windows and common supersets browsers use), else from UTF-8 when the bytes are UTF-8, else from
// windows-1252. Invalid bytes and NUL become U+FFFD. At most maxBytes of output.
std::string PageToUtf8(std::string_view page, std::size_t maxBytes = 3 * kMaxPageBytes);

// Asked with the page's text so far; true when it holds all the caller needs.
using Enough = std::function<bool(const std::string& body)>;

// The text of a page: where the page has <main> (javadoc 10 on), the text inside it; else the
// body between the top and the bottom navigation bars (older pages mark them with comments); in both
// script, style, noscript, nav, header, footer and the head left out. Entities decoded. Never
// longer than kMaxTextBytes. With enough, the parse ends once it says yes (asked every KB or so of
// text, and only once the page shows where its content starts, so that the text it sees is the
// start of what the whole parse would give); that is no cut-off.
PageText ExtractPageText(std::string_view page, const Enough& enough = nullptr);

// The floor for the parser: every tag skipped, entities left as they are, no encoding handled.
std::string SkipTags(std::string_view page);

// True when bytes are valid UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

} // namespace javadoc::text
