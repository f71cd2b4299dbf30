// Pages of any bytes through the text extractor, and any text through the query syntax:
// - the text is valid UTF-8 without NUL, within its bounds;
// - text inside a <script> that opens the body never comes out, whatever follows it;
// - CJK cutting keeps valid UTF-8 valid;
// - the FTS5 expression of any typed text is a row of double-quoted strings, each maybe followed by
//   one star: nothing typed can stand outside the quotes.
#include "app/index/text/PageText.h"
#include "app/index/text/TextQuery.h"
#include "util/fuzz/FuzzCheck.h"

#include <cstdint>
#include <string>

namespace {

using namespace javadoc::text;

constexpr const char kSecret[] = "Q7zSECRETzQ7";

void CheckText(const PageText& text) {
    FUZZ_CHECK(IsValidUtf8(text.body));
    FUZZ_CHECK(IsValidUtf8(text.title));
    FUZZ_CHECK(text.body.find('\0') == std::string::npos);
    FUZZ_CHECK(text.body.size() <= kMaxTextBytes);
    FUZZ_CHECK(text.title.size() <= kMaxTitleBytes);
    FUZZ_CHECK(IsValidUtf8(CutCjk(text.body)));
}

// Quoted strings ("" inside for a quote) separated by single spaces, each maybe followed by "*".
bool AllQuoted(const std::string& match) {
    std::size_t i = 0;
    while (i < match.size()) {
        if (match[i] != '"')
            return false;
        ++i;
        for (;;) {
            if (i >= match.size())
                return false;
            if (match[i] == '"') {
                if (i + 1 < match.size() && match[i + 1] == '"') {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        if (i < match.size() && match[i] == '*')
            ++i;
        if (i < match.size()) {
            if (match[i] != ' ')
                return false;
            ++i;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckText(ExtractPageText(bytes));

    const std::string page = std::string("<html><head></head><body><main><script>") + kSecret + bytes;
    const PageText text = ExtractPageText(page);
    CheckText(text);
    FUZZ_CHECK(text.body.find(kSecret) == std::string::npos);

    const std::string match = MatchExpression(ParseTextQuery(bytes));
    FUZZ_CHECK(IsValidUtf8(match));
    FUZZ_CHECK(AllQuoted(match));
    return 0;
}
