#pragma once

#include "app/index/text/TextPages.h"
#include "app/index/text/TextQuery.h"
#include "app/index/shelf/ShelfBook.h"

#include <atomic>
#include <condition_variable>
#include <set>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

// The text of the pages of every reference opened, in one SQLite FTS5 file beside the shelf's cache.
// Plain bytes, no GUI class.
namespace javadoc::text {

// The index file beside the shelf's cache file ("…/lanterra/shelf.sqlite" gives
// "…/lanterra/text.sqlite"); "" for "".
std::string TextIndexFileBeside(const std::string& shelfCacheFile);

// The schema version kept in the file's user_version: a file of any other version is made anew.
constexpr int kTextIndexVersion = 1;

// A reference to index: keyed like the shelf's books, by its path and stamp.
struct TextSource {
    std::string path;  // the folder (ending with "/") or archive its pages are read from: Files()->Location()
    SourceStamp stamp; // StampOf(path)
    std::string label; // what the lists show for it
    std::shared_ptr<const Reference> reference;
};

struct TextHit {
    std::string reference; // TextSource::path of the reference the page lies in
    bool archive = false;  // that path is an archive
    std::string label;     // its label
    std::string page;      // the page as the reference's PagePath names it
    std::string name;      // class, package or module name ("" for an overview)
    PageKind kind = PageKind::Class;
    double score = 0;      // bm25: lower is better
    bool nameMatch = false; // a class page whose name is a word of the query: listed first
};

// A few lines of a page's text around the first match, the matches marked.
struct Snippet {
    std::string text; // UTF-8, "…" where cut
    std::vector<std::pair<std::size_t, std::size_t>> marks; // byte ranges [begin, end) in text, in order
};

// The snippet of a page's extracted text (ExtractPageText(…).body) for the query.
Snippet MakeSnippet(const std::string& pageText, const TextQuery& query, std::size_t width = 240);

// Snippets of hits, read from the pages themselves; keeps the last few stores it opened. Used by
// one thread at a time.
class SnippetMaker {
public:
    // The hit's page read, its text extracted and cut around the first match; an empty snippet when
    // the page cannot be read.
    Snippet Make(const TextHit& hit, const TextQuery& query);

private:
    std::vector<std::pair<std::string, std::shared_ptr<FileStore>>> stores_;
};

// The index. The file is opened (or made, its missing folders with mode 0700, never through a link)
// on first use. A file that is not an index of this version, or is found broken, is made anew. A
// file that another process holds, or that is read-only (or its folder), turns text search off for
// this process: Usable() is false and Problem() tells why; nothing throws. Safe to use from several
// threads: indexing runs on workers, searching may run beside it.
class TextIndex {
public:
    explicit TextIndex(std::string file);
    ~TextIndex();
    TextIndex(const TextIndex&) = delete;
    TextIndex& operator=(const TextIndex&) = delete;

    // Opens the file when not yet open; false when text search is off.
    bool Usable();
    // Why text search is off, for the user; "" while it is on.
    std::string Problem() const;

    enum class Outcome { Indexed, Unchanged, Stopped, Off };
    // done pages of total are in the index.
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    // Indexes the reference's pages (TextPagesOf) in batches, each committed with where the next
    // batch starts, so that a stop (stop set, the program closed, a crash) loses at most the batch
    // being read and the next call goes on from there. A reference whose stamp changed has its rows
    // replaced. Pages that cannot be read, or are cut at the bounds, are named in problems
    // ("path: reason") and indexed as far as they could be read. Throws platform::FileError when the
    // reference's lists cannot be read.
    //
    // threads read and parse pages side by side (the caller's thread among them, and the only one
    // that writes); pages go into the index in their order whatever the thread that read them.
    Outcome Index(const TextSource& source, const std::atomic<bool>* stop = nullptr,
                  const Progress& progress = nullptr, std::vector<std::string>* problems = nullptr,
                  unsigned threads = 1);

    // Pages committed at once (fewer when their text passes a few MB): a stop loses at most what is
    // read and not yet committed.
    static constexpr std::size_t kBatchPages = 256;

    // True when the reference is fully indexed for this stamp.
    bool Indexed(const std::string& path, const SourceStamp& stamp);

    // Forgets the references below folder (paths beginning with it) other than those in kept.
    void Forget(const std::string& folder, const std::vector<std::string>& kept);
    // Forgets the references whose folder or archive no longer exists.
    void ForgetMissing();

    // The best pages for the query among the references whose paths are in scope (all when scope
    // is empty): all terms present, ranked by bm25, class pages named by a word of the query first.
    std::vector<TextHit> Search(const TextQuery& query, const std::vector<std::string>& scope = {},
                                std::size_t limit = 20);

    struct Counts {
        std::int64_t references = 0;
        std::int64_t pages = 0;
        std::int64_t orphans = 0; // rows of replaced pages still in the text table
    };
    Counts Count();

    // Text rows of pages replaced or forgotten stay in the table (a contentless table cannot delete
    // them without their text) and are never shown. Once they pass this share of the live rows, the
    // text table is emptied and every reference indexed anew.
    static constexpr double kOrphanShare = 0.5;
    static constexpr std::int64_t kOrphanFloor = 20000;

private:
    struct Db;
    bool Open();
    void Off(const std::string& problem);
    void Broken();
    bool Compact();

    const std::string file_;
    std::mutex lifecycle_; // opening and turning off
    std::mutex write_;     // the writing connection
    std::mutex read_;      // the reading connection
    // The references being indexed: a second call for one of them waits for the first, which a
    // stop ends at its next page (two at once would read the same batch twice).
    std::mutex busyMutex_;
    std::condition_variable busyDone_;
    std::set<std::string> busy_;
    std::unique_ptr<Db> db_;
    std::atomic<bool> open_{false};
    std::atomic<bool> off_{false};
    std::atomic<bool> broken_{false};
    std::string problem_;
    mutable std::mutex problemMutex_;
    int lockFd_ = -1;
};

} // namespace javadoc::text
