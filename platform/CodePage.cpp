/*
 * Keeps one process-wide code page, a character set name together with the lead bytes derived from
 * it, and converts text between that set and UTF-8 through iconv. SetCodePage replaces both parts,
 * and until it runs text counts as UTF-8 and passes through unchanged. The references handed out
 * point into the shared state, so they show a later change.
 */
#include "CodePage.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>

namespace platform {
namespace {

struct CodePageState {
    std::string codeset = "UTF-8";
    LeadByteSet leadBytes;
};

CodePageState& State() {
    static CodePageState state;
    return state;
}

// Lets spellings compare equal: "Shift_JIS" and "shift-jis" both become "SHIFTJIS".
std::string Normalized(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c != '-' && c != '_')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

bool IsUtf8(std::string_view codeset) {
    return Normalized(codeset) == "UTF8";
}

std::string Convert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // A set name iconv does not know returns the text unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::string out;
    out.reserve(text.size() * 2);
    char buffer[4096];
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        // E2BIG only means the buffer is full: iconv has moved in and inLeft past what it
        // converted, so the next round goes on from there. On another error one input byte is
        // replaced and skipped, so the UTF-8 input 41 FF 42 becomes "A?B".
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // Unconvertible or cut-off input: keep going after a replacement mark.
            out += '?';
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

LeadByteSet LeadBytesForCodeset(std::string_view codeset) {
    LeadByteSet set;
    const std::string name = Normalized(codeset);
    if (name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS31J" ||
        name == "MSKANJI" || name == "SHIFTJISX0213") {
        for (int b = 0x81; b <= 0x9F; ++b)
            set.set(b);
        for (int b = 0xE0; b <= 0xFC; ++b)
            set.set(b);
    }
    return set;
}

void InitCodePageFromLocale() {
    // nl_langinfo reports the locale in force, which is the C locale until this call adopts the
    // user's.
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    SetCodePage(codeset ? codeset : "UTF-8");
}

const std::string& CodesetName() {
    return State().codeset;
}

void SetCodePage(std::string codeset) {
    // The lead bytes are derived first because the next line moves the name away.
    State().leadBytes = LeadBytesForCodeset(codeset);
    State().codeset = std::move(codeset);
}

const LeadByteSet& LeadBytes() {
    return State().leadBytes;
}

std::string AnsiToUtf8(const std::string& text) {
    if (IsUtf8(CodesetName()) || text.empty())
        return text;
    return Convert(text, "UTF-8", CodesetName().c_str());
}

std::string Utf8ToAnsi(const std::string& text) {
    if (IsUtf8(CodesetName()) || text.empty())
        return text;
    return Convert(text, CodesetName().c_str(), "UTF-8");
}

} // namespace platform
