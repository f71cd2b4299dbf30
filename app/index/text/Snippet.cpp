#include "app/index/text/PageText.h"
#include "app/index/text/TextIndex.h"

#include <algorithm>
#include <cctype>

namespace javadoc::text {

namespace {

constexpr std::size_t kSnippetWidth = 240;
// Text read past a snippet's end: its last word is whole.
constexpr std::size_t kSnippetSlack = 64;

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

// The pieces of a query to look for in a page's text, and where they stand in it.
class Matcher {
public:
    explicit Matcher(const TextQuery& query) {
        for (const QueryTerm& term : query.terms) {
            const std::vector<std::string> needles = Needles(term.text);
            for (std::size_t i = 0; i < needles.size(); ++i) {
                const bool cjk = static_cast<unsigned char>(needles[i][0]) >= 0xE3;
                needles_.push_back({needles[i], cjk, !cjk && !(term.prefix && i + 1 == needles.size())});
                longest_ = std::max(longest_, needles[i].size());
            }
        }
    }

    // Every place a piece of the query stands in lower (the text lower-cased) at the start of a word
    // (CJK anywhere), from byte `from` on; at most `most` of them for each piece.
    void Find(const std::string& lower, std::size_t from, std::size_t most,
              std::vector<std::pair<std::size_t, std::size_t>>& found) const {
        for (const Needle& n : needles_) {
            std::size_t count = 0;
            for (std::size_t at = lower.find(n.text, from); at != std::string::npos && count < most;
                 at = lower.find(n.text, at + 1)) {
                const std::size_t end = at + n.text.size();
                if (!n.cjk && at > 0 && IsWordByte(static_cast<unsigned char>(lower[at - 1])))
                    continue;
                if (n.wholeWord && end < lower.size() && IsWordByte(static_cast<unsigned char>(lower[end])))
                    continue;
                std::size_t markEnd = end;
                if (!n.cjk && !n.wholeWord) // a prefix: the whole word it begins
                    while (markEnd < lower.size() && std::isalnum(static_cast<unsigned char>(lower[markEnd])))
                        ++markEnd;
                found.emplace_back(at, markEnd);
                ++count;
            }
        }
    }

    std::size_t Longest() const { return longest_; }
    bool Empty() const { return needles_.empty(); }

private:
    struct Needle {
        std::string text;
        bool cjk;
        bool wholeWord;
    };
    std::vector<Needle> needles_;
    std::size_t longest_ = 0;
};

void LowerInto(std::string& lower, const std::string& text) {
    const std::size_t from = lower.size();
    lower.append(text, from, std::string::npos);
    for (std::size_t i = from; i < lower.size(); ++i)
        lower[i] = char(std::tolower(static_cast<unsigned char>(lower[i])));
}

} // namespace

Snippet MakeSnippet(const std::string& pageText, const TextQuery& query, std::size_t width) {
    std::string lower;
    LowerInto(lower, pageText);
    std::vector<std::pair<std::size_t, std::size_t>> found;
    Matcher(query).Find(lower, 0, 10000, found);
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
        // The page is parsed only as far as the first match and the text shown after it: the
        // snippet of a big page comes from its first screens.
        const Matcher matcher(query);
        std::string lower;
        std::size_t checked = 0;
        std::size_t first = std::string::npos;
        const Enough enough = [&](const std::string& body) {
            if (matcher.Empty())
                return false;
            LowerInto(lower, body);
            if (first == std::string::npos) {
                std::vector<std::pair<std::size_t, std::size_t>> found;
                // A match may lie across the last look's end.
                matcher.Find(lower, checked > matcher.Longest() ? checked - matcher.Longest() : 0, 1, found);
                checked = lower.size();
                for (const auto& [begin, end] : found)
                    if (end < lower.size()) // a word ending at the text's end may go on
                        first = std::min(first, begin);
            }
            return first != std::string::npos && lower.size() > first + kSnippetWidth + kSnippetSlack;
        };
        return MakeSnippet(ExtractPageText(*bytes, enough).body, query, kSnippetWidth);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace javadoc::text
