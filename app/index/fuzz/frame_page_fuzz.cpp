// Frame pages of any bytes, with and without Shift-JIS lead bytes:
// - SplitLines gives lines free of line-end bytes that join back to the text before its first NUL,
//   each line end read as one LF and a final one dropped;
// - MakeClassEntry gives the entry the two token cuts give (the href marker, then the closing quote),
//   with a kind letter chosen from the text after the quote only;
// - ReadClassEntries, the one-pass reader, gives what MakeClassEntries(SplitLines(...)) gives;
// - the byte searches under them find what a plain search finds.
#include "util/ByteSearch.h"
#include "app/index/reader/ClassEntry.h"
#include "util/Lines.h"
#include "platform/CodePage.h"
#include "util/StrToken.h"
#include "util/fuzz/FuzzCheck.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The text before the first NUL, every CR LF and lone CR turned into LF.
std::string NormalizedLineEnds(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void CheckSplitLines(const std::string& bytes, const std::vector<std::string>& lines) {
    const std::string normalized = NormalizedLineEnds(bytes);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        FUZZ_CHECK(lines[i].find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
        joined += lines[i];
        if (i + 1 < lines.size())
            joined += '\n';
    }
    // A final line end adds no empty line, so it is the one LF that the join does not give back.
    std::string expected = normalized;
    if (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    FUZZ_CHECK(joined == expected);
    size_t lineEnds = 0;
    for (char c : normalized)
        lineEnds += c == '\n';
    const bool unterminated = !normalized.empty() && normalized.back() != '\n';
    FUZZ_CHECK(lines.size() == lineEnds + (unterminated ? 1 : 0));
}

// The class entry as the token routines cut it.
std::string EntryByTokens(std::string line) {
    CutTokenStr(line, "HREF=\"", TSysCharSet());
    const std::string href = CutToken(line, '"', TSysCharSet());
    const char kind = line.find("<I>") != std::string::npos         ? 'i'
                      : line.find("Exception") != std::string::npos ? 'e'
                                                                    : 'c';
    return href + '|' + kind;
}

void CheckClassEntry(const std::string& line) {
    const std::string entry = MakeClassEntry(line);
    FUZZ_CHECK(entry == EntryByTokens(line));
    FUZZ_CHECK(entry.size() >= 2 && entry[entry.size() - 2] == '|');
    FUZZ_CHECK(entry.back() == 'i' || entry.back() == 'e' || entry.back() == 'c');
    const std::string href = entry.substr(0, entry.size() - 2);
    const size_t marker = line.find("HREF=\"");
    if (marker == std::string::npos) {
        FUZZ_CHECK(href.empty());
    } else if (platform::LeadBytes().none()) {
        // Every byte is a character: the href runs from the marker to the next quote.
        const size_t start = marker + 6;
        const size_t quote = line.find('"', start);
        FUZZ_CHECK(href ==
                   line.substr(start, quote == std::string::npos ? std::string::npos : quote - start));
        FUZZ_CHECK(href.find('"') == std::string::npos);
    }
}

void CheckByteSearch(std::string_view text, std::string_view needle) {
    FUZZ_CHECK(FindBytes(text, needle) == text.find(needle));
    // Walk the characters from the text's start: a lead byte takes its trail byte along.
    const platform::LeadByteSet& leads = platform::LeadBytes();
    const size_t probe = text.empty() ? 0 : needle.size() % text.size();
    size_t expected = std::string_view::npos;
    bool probeStarts = false;
    for (size_t p = 0; p < text.size(); p += leads.test(static_cast<unsigned char>(text[p])) ? 2 : 1) {
        if (expected == std::string_view::npos && text.compare(p, needle.size(), needle) == 0)
            expected = p;
        probeStarts = probeStarts || p == probe;
    }
    FUZZ_CHECK(FindAtCharacter(text, needle, leads) == expected);
    if (!text.empty())
        FUZZ_CHECK(StartsCharacter(text, probe, leads) == probeStarts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = SplitLines(bytes);
    CheckSplitLines(bytes, lines);

    for (const char* codePage : {"UTF-8", "CP932"}) {
        platform::SetCodePage(codePage);
        std::vector<std::string> expected;
        for (const std::string& line : lines) {
            CheckClassEntry(line);
            if (line.find("<A") != std::string::npos)
                expected.push_back(MakeClassEntry(line));
        }
        CheckClassEntry(bytes); // line ends and NUL bytes inside a line are bytes like any other
        const std::vector<std::string> entries = MakeClassEntries(lines);
        FUZZ_CHECK(entries == expected);
        FUZZ_CHECK(ReadClassEntries(bytes) == entries);

        const std::string_view text(bytes);
        const size_t length = size ? data[0] % 9 : 0;
        CheckByteSearch(text, text.substr(size / 2, length));
        CheckByteSearch(text.substr(1 % (size + 1)), text.substr(0, length));
    }
    return 0;
}
