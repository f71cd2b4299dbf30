#pragma once

#include "ClassListModel.h"
#include "Mailbox.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace javadoc {
class Reference;
namespace text {
class TextIndex;
}
} // namespace javadoc
class TextIndexLoader;

// The search of the pages' text: "?" and words in the quick search. The pages of the reference
// shown (each of a shelf's references) are indexed on idle workers once its lists are filled, into
// the index file beside the shelf's cache; a query runs on a worker of its own, with the snippets of
// the pages found, while indexing goes on. Nothing here waits on a file on the GUI thread.
//
// Threads: GUI thread; results and progress come back by queued signals, and the answer to a query
// overtaken by a newer one is dropped. Errors: an index file that is broken beyond repair, locked by
// another program or read-only means no text search, said once by unavailable(); pages that cannot
// be read or are cut off are named by problem().
class TextSearch : public QObject {
    Q_OBJECT
public:
    // indexFile: where the index is kept ("" keeps none: text search finds nothing).
    explicit TextSearch(const std::string& indexFile, QObject* parent = nullptr);
    ~TextSearch() override; // stops indexing and waits for the page being read

    // Indexes the reference's pages in the background (a shelf's references each), starting a moment
    // later so that the page and the lists of a start come first; the work for an earlier reference
    // stops.
    void IndexReference(std::shared_ptr<const javadoc::Reference> reference);
    // True while pages are being indexed or are about to be.
    bool Indexing() const;
    // True while the pages themselves are read (the start delay over).
    bool ReadingPages() const;
    // Stops indexing (at exit); what was committed is kept.
    void Stop();

    // Looks for the typed words (the text after "?") in the reference's pages; found() answers.
    void Find(const std::string& typed, std::shared_ptr<const javadoc::Reference> reference);
    // True while the answer to the last Find has not come.
    bool Searching() const { return FAnswered != FAsked; }
    const std::vector<ClassListModel::TextRow>& Rows() const { return FRows; }

    // The words a found page is searched for with the find bar: the first term typed.
    static QString FindBarText(const std::string& typed);
    // The quick-search text that asks for a text search ("?words"), and its words.
    static bool IsTextQuery(const std::string& quickSearch) { return !quickSearch.empty() && quickSearch[0] == '?'; }

    static constexpr int kMaxRows = 20; // the best pages; each gets a snippet read from its page
    // Indexing starts this long after the lists are filled; its progress shows only once it has run
    // this long (a small reference is done before, and the status bar does not flicker).
    static constexpr int kStartDelayMs = 2000;
    static constexpr int kProgressDelayMs = 3000;

signals:
    // The rows of the last Find are in Rows().
    void found();
    // "本文索引 3 / 5" while indexing, "" once done.
    void progressText(const QString& text);
    void unavailable(const QString& reason);
    void problem(const QString& text);

private:
    std::shared_ptr<javadoc::text::TextIndex> FIndex;
    TextIndexLoader* FLoader = nullptr;
    QTimer FStartDelay;
    std::shared_ptr<const javadoc::Reference> FToIndex; // waiting for FStartDelay
    QTimer FProgressDelay;
    QString FProgress;          // the last progress text of the run, "" when none runs
    bool FShowsProgress = false; // the run has gone on long enough to show it
    std::unique_ptr<QThreadPool> FQueries; // one thread: each query waits for the one before
    std::shared_ptr<Mailbox> FMailbox;
    std::shared_ptr<std::atomic<int>> FLastAsked; // the workers' view of FAsked
    int FAsked = 0;
    int FAnswered = 0;
    std::vector<ClassListModel::TextRow> FRows;
};
