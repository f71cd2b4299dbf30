/*
 * Runs full-text queries and the indexing behind them, and reports both to the window by signals.
 * IndexReference waits a short delay, then hands the reference's sources to FLoader, whose
 * progress is passed on only if the work lasts. Find runs on a single worker thread, which
 * searches the index, turns hits into rows and posts them back through the mailbox; FRows is
 * replaced on the GUI thread just before found(). Loader and queries share one index. Each query
 * carries a number, so that an answer overtaken by a newer question is dropped.
 */
#include "TextSearch.h"

#include "TextIndexLoader.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/text/TextIndex.h"
#include "util/AnsiText.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace {

using javadoc::text::TextSource;

// The references whose pages a reference shows: a shelf's each, else itself. A lone reference's
// stamp is left for the indexing worker to take: it reads the disk, and a query needs none.
std::vector<TextSource> SourcesOf(const std::shared_ptr<const javadoc::Reference>& reference) {
    std::vector<TextSource> sources;
    if (!reference)
        return sources;
    if (const auto* shelf = dynamic_cast<const javadoc::Shelf*>(reference.get())) {
        // The order matters: Find uses a source's position in this list as its part number.
        for (std::size_t i = 0; i < shelf->PartCount(); ++i) {
            const javadoc::ShelfPart& part = shelf->Part(i);
            sources.push_back({part.book.path, part.book.stamp, part.book.label, part.reference});
        }
        return sources;
    }
    if (!reference->Files())
        return sources;
    const std::string path = reference->Files()->Location();
    // The empty stamp tells the loader's worker to take it. The empty label tells Find that this
    // is no shelf.
    sources.push_back({path, javadoc::SourceStamp(), std::string(), reference});
    return sources;
}

// The snippet as rich text for a tooltip: the text escaped, each match in bold.
QString SnippetHtml(const javadoc::text::Snippet& snippet) {
    if (snippet.text.empty())
        return {};
    QString html = QStringLiteral("<qt>");
    std::size_t at = 0;
    // Marks are byte ranges in the UTF-8 text, the end excluded. For "a list of" with the mark 2
    // to 6 the result is "a ", "list" in bold, then " of". Each piece is escaped by itself, so the
    // tags added here stay tags. A mark that overlaps the one before or runs past the end is left
    // out, and its text shows plain.
    for (const auto& [begin, end] : snippet.marks) {
        if (begin < at || end > snippet.text.size())
            continue;
        html += QString::fromUtf8(snippet.text.data() + at, qsizetype(begin - at)).toHtmlEscaped();
        html += QStringLiteral("<b>") +
                QString::fromUtf8(snippet.text.data() + begin, qsizetype(end - begin)).toHtmlEscaped() +
                QStringLiteral("</b>");
        at = end;
    }
    html += QString::fromUtf8(snippet.text.data() + at, qsizetype(snippet.text.size() - at)).toHtmlEscaped();
    return html + QStringLiteral("</qt>");
}

// The index of a file, one for the whole program: a window made while an earlier one's workers still
// finish a page shares that index (and its hold on the file) instead of finding the file held.
std::shared_ptr<javadoc::text::TextIndex> SharedIndex(const std::string& file) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<javadoc::text::TextIndex>> open;
    const std::lock_guard<std::mutex> lock(mutex);
    // The map holds weak pointers, so an index goes with its last user; a later call finds the
    // entry expired and makes a new one. The lock is held throughout, so two callers cannot both
    // open the same file.
    std::shared_ptr<javadoc::text::TextIndex> index = open[file].lock();
    if (!index) {
        index = std::make_shared<javadoc::text::TextIndex>(file);
        open[file] = index;
    }
    return index;
}

} // namespace

TextSearch::TextSearch(const std::string& indexFile, QObject* parent)
    : QObject(parent), FIndex(SharedIndex(indexFile)),
      FQueries(new QThreadPool), FMailbox(std::make_shared<Mailbox>(this)),
      FLastAsked(std::make_shared<std::atomic<int>>(0)) {
    // With one thread queries run in turn, and those overtaken while waiting are skipped when
    // their turn comes.
    FQueries->setMaxThreadCount(1);
    FLoader = new TextIndexLoader(FIndex, this);
    FStartDelay.setSingleShot(true);
    FStartDelay.setInterval(kStartDelayMs);
    connect(&FStartDelay, &QTimer::timeout, this, [this] {
        // Taking the reference out of FToIndex keeps this object from holding on to it after the
        // start.
        std::vector<TextSource> sources = SourcesOf(std::exchange(FToIndex, nullptr));
        if (!sources.empty())
            FLoader->Start(std::move(sources));
    });
    FProgressDelay.setSingleShot(true);
    FProgressDelay.setInterval(kProgressDelayMs);
    // Indexing that ends before this fires shows no progress at all, so a quick pass over
    // unchanged references does not flicker on the status bar.
    connect(&FProgressDelay, &QTimer::timeout, this, [this] {
        FShowsProgress = !FProgress.isEmpty();
        if (FShowsProgress)
            emit progressText(FProgress);
    });
    connect(FLoader, &TextIndexLoader::progress, this, [this](int done, int total) {
        // The last count gives an empty text, which takes a progress text already shown away
        // again.
        FProgress = done < total ? TextIndexLoader::ProgressText(done, total) : QString();
        if (FShowsProgress)
            emit progressText(FProgress);
        else if (!FProgressDelay.isActive() && !FProgress.isEmpty())
            FProgressDelay.start();
    });
    connect(FLoader, &TextIndexLoader::finished, this, [this](bool) {
        FProgress.clear();
        FProgressDelay.stop();
        if (std::exchange(FShowsProgress, false))
            emit progressText(QString());
    });
    connect(FLoader, &TextIndexLoader::unavailable, this, &TextSearch::unavailable);
    connect(FLoader, &TextIndexLoader::problem, this, &TextSearch::problem);
}

TextSearch::~TextSearch() {
    Stop();
    // Posted answers use this object, so the mailbox closes before the members go. A query still
    // running works on its own copies and shared pointers, which is why its pool may be left
    // behind.
    FMailbox->Close();
    *FLastAsked = -1; // a query not yet begun is not run
    // A snippet read from a file that does not answer is left to end with the program.
    if (!FQueries->waitForDone(TextIndexLoader::kExitWaitMs))
        (void)FQueries.release();
}

void TextSearch::IndexReference(std::shared_ptr<const javadoc::Reference> reference) {
    FLoader->Stop(); // an earlier reference's pages
    FToIndex = std::move(reference);
    // Starting again restarts the delay: of several references opened quickly only the last is
    // indexed.
    FStartDelay.start();
}

bool TextSearch::Indexing() const {
    // The delay counts as indexing, although no page is read yet.
    return FStartDelay.isActive() || FLoader->Running();
}

bool TextSearch::ReadingPages() const {
    return FLoader->Running();
}

void TextSearch::Stop() {
    // The timer must stop too, or its timeout would start the loader again after this call.
    FStartDelay.stop();
    FToIndex.reset();
    FLoader->Stop();
}

QString TextSearch::FindBarText(const std::string& typed) {
    const javadoc::text::TextQuery query = javadoc::text::ParseTextQuery(typed);
    // Only the first term is given; a query without terms gives an empty text.
    return query.terms.empty() ? QString() : QString::fromStdString(query.terms.front().text);
}

void TextSearch::Find(const std::string& typed, std::shared_ptr<const javadoc::Reference> reference) {
    // FAsked is compared on the GUI thread, FLastAsked on the worker. If 6 and 7 are asked while 5
    // is searching, 5's answer is dropped on arrival, 6 returns at once and 7 fills the rows.
    const int asked = ++FAsked;
    *FLastAsked = asked;
    const javadoc::text::TextQuery query = javadoc::text::ParseTextQuery(typed);
    std::vector<TextSource> sources = SourcesOf(reference);
    const std::shared_ptr<javadoc::text::TextIndex> index = FIndex;
    const std::shared_ptr<Mailbox> mailbox = FMailbox;
    const std::shared_ptr<std::atomic<int>> lastAsked = FLastAsked;
    FQueries->start([this, mailbox, lastAsked, asked, query, sources = std::move(sources), index] {
        if (asked != lastAsked->load()) // overtaken: a newer query is waiting
            return;
        std::vector<ClassListModel::TextRow> rows;
        // An empty query or a reference without sources still posts its empty list, which clears
        // the earlier rows.
        if (!query.Empty() && !sources.empty()) {
            std::vector<std::string> scope;
            std::unordered_map<std::string, std::size_t> partOf; // the shelf's part numbers
            for (std::size_t i = 0; i < sources.size(); ++i) {
                scope.push_back(sources[i].path);
                // emplace keeps the first entry, so for a path listed twice the lower part number
                // counts.
                partOf.emplace(sources[i].path, i);
            }
            // A shelf with a single part is told from a lone reference by its label.
            const bool shelf = sources.size() > 1 || !sources.front().label.empty();
            std::vector<javadoc::text::TextHit> hits;
            try {
                hits = index->Search(query, scope, kMaxRows);
            } catch (const std::exception&) {
                hits.clear(); // the index went away under us: nothing found
            }
            javadoc::text::SnippetMaker snippets;
            for (const javadoc::text::TextHit& hit : hits) {
                const auto part = partOf.find(hit.reference);
                if (part == partOf.end())
                    continue;
                ClassListModel::TextRow row;
                // A hit on "a/B.html" in part 3 of a shelf becomes "3/a/B.html"; in a lone
                // reference it stays as it is.
                row.page = shelf ? std::to_string(part->second) + "/" + hit.page : hit.page;
                row.name = QString::fromUtf8(hit.name.empty() ? hit.page.c_str() : hit.name.c_str());
                row.label = QString::fromUtf8(hit.label.c_str());
                row.snippet = SnippetHtml(snippets.Make(hit, query));
                rows.push_back(std::move(row));
            }
        }
        mailbox->Post([this, asked, rows = std::move(rows)]() mutable { // on the GUI thread
            if (asked != FAsked)
                return;
            // Both members are set before the signal, so whoever handles found() sees the new
            // answer.
            FAnswered = asked;
            FRows = std::move(rows);
            emit found();
        });
    });
}
