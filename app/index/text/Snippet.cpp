#include "app/index/text/PageText.h"
#include "app/index/text/TextIndex.h"

#include <algorithm>
#include <cctype>

namespace javadoc::text {

namespace {

bool IsWordByte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

// The pieces of a term found in text: its words (runs of letters and digits) and its CJK runs as
// typed, each looked for on its own.
std::vector<std::string> Needles(const std::string& term) {
    std::vector<std::string> needles;
    std::string current;
    bool currentCjk = false;
    std::size_t at = 0;
    auto flush = [&] {
        if (!current.empty())
            needles.push_back(current);
        current.clear();
    };
    while (at < term.size()) {
        const std::size_t start = at;
        const char32_t c = NextCodePoint(term, at);
        const bool cjk = IsCjk(c);
        const bool word = cjk || c >= 0x80 ? c != 0xFFFD && c != 0x3000 && !(c >= 0x3000 && c <= 0x303F && !cjk)
                                           : std::isalnum(int(c)) != 0;
        if (!word || cjk != currentCjk)
            flush();
        if (word) {
            currentCjk = cjk;
            current.append(term, start, at - start);
        }
    }
    flush();
    for (std::string& n : needles)
        for (char& c : n)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    return needles;
}

std::size_t CharStart(const std::string& text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return std::min(at, text.size());
}

} // namespace

Snippet MakeSnippet(const std::string& pageText, const TextQuery& query, std::size_t width) {
    std::string lower = pageText;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Every place a piece of the query stands in the text at the start of a word (CJK anywhere).
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (const QueryTerm& term : query.terms) {
        const std::vector<std::string> needles = Needles(term.text);
        for (std::size_t i = 0; i < needles.size(); ++i) {
            const std::string& needle = needles[i];
            const bool cjk = static_cast<unsigned char>(needle[0]) >= 0xE3;
            const bool wholeWord = !cjk && !(term.prefix && i + 1 == needles.size());
            for (std::size_t at = lower.find(needle); at != std::string::npos; at = lower.find(needle, at + 1)) {
                const std::size_t end = at + needle.size();
                if (!cjk && at > 0 && IsWordByte(static_cast<unsigned char>(lower[at - 1])))
                    continue;
                if (wholeWord && end < lower.size() && IsWordByte(static_cast<unsigned char>(lower[end])))
                    continue;
                std::size_t markEnd = end;
                if (!cjk && !wholeWord) // a prefix: the whole word it begins
                    while (markEnd < lower.size() && std::isalnum(static_cast<unsigned char>(lower[markEnd])))
                        ++markEnd;
                found.emplace_back(at, markEnd);
                if (found.size() > 10000)
                    break;
            }
        }
    }
    std::sort(found.begin(), found.end());
    Snippet snippet;
    const std::size_t first = found.empty() ? 0 : found.front().first;
    std::size_t begin = first > width / 4 ? CharStart(pageText, first - width / 4) : 0;
    // Start at a word where one is near.
    const std::size_t space = pageText.find(' ', begin);
    if (begin > 0 && space != std::string::npos && space < first)
        begin = space + 1;
    std::size_t end = std::min(pageText.size(), begin + width);
    end = CharStart(pageText, end);
    if (end < pageText.size()) {
        const std::size_t lastSpace = pageText.rfind(' ', end);
        if (lastSpace != std::string::npos && lastSpace > first && lastSpace > begin)
            end = lastSpace;
    }
    const std::string kEllipsis = "\xE2\x80\xA6";
    if (begin > 0)
        snippet.text = kEllipsis;
    const std::size_t shift = snippet.text.size();
    snippet.text.append(pageText, begin, end - begin);
    if (end < pageText.size())
        snippet.text += kEllipsis;
    std::size_t lastEnd = 0;
    for (const auto& [b, e] : found) {
        if (b < begin || e > end || b < lastEnd)
            continue;
        snippet.marks.emplace_back(b - begin + shift, e - begin + shift);
        lastEnd = e;
    }
    return snippet;
}

Snippet SnippetMaker::Make(const TextHit& hit, const TextQuery& query) {
    try {
        std::shared_ptr<FileStore> store;
        for (auto it = stores_.begin(); it != stores_.end(); ++it)
            if (it->first == hit.reference) {
                store = it->second;
                stores_.erase(it);
                break;
            }
        if (!store)
            store = hit.archive ? OpenArchiveStore(hit.reference) : OpenFolderStore(hit.reference);
        stores_.insert(stores_.begin(), {hit.reference, store});
        if (stores_.size() > 8)
            stores_.pop_back();
        const std::optional<std::string> bytes = ReadPageBytes(*store, hit.page);
        if (!bytes)
            return {};
        return MakeSnippet(ExtractPageText(*bytes).body, query);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace javadoc::text
