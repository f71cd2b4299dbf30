/*
 * Runs TextIndexLoader over real references and checks its signals and what the index holds
 * afterwards. Each test opens references through SourceOf, hands them to Start and waits on a
 * signal spy, whose wait runs the event loop that main's application object provides. The index is
 * a SQLite file in a temporary directory, shared between the test and the loader by shared
 * pointer. One test stops the loader midway and opens the same file again with a new index and
 * loader, so what the first run wrote carries over.
 */
#include "app/TextIndexLoader.h"
#include "app/index/reader/OpenReference.h"
#include "app/index/shelf/ShelfWalk.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {

using namespace javadoc::text;

const std::string kFixtures = LANTERRA_FIXTURES "/";

// The stamp is taken of the very path the opened reference reports, not of the string passed in,
// so path and stamp describe the same place. The source also holds the reference, which keeps it
// alive while the loader has the source.
TextSource SourceOf(const std::string& manual, const std::string& label) {
    std::shared_ptr<const javadoc::Reference> reference = javadoc::OpenReference(manual);
    const std::string path = reference->Files()->Location();
    return {path, javadoc::StampOf(path), label, reference};
}

std::size_t Hits(TextIndex& index, const std::string& typed) { return index.Search(ParseTextQuery(typed)).size(); }

TEST(TextIndexLoader, IndexesTwoReferencesAndReportsProgress) {
    testsupport::TempDir dir;
    auto index = std::make_shared<TextIndex>(dir.file("cache/text.sqlite"));
    TextIndexLoader loader(index);
    QSignalSpy progress(&loader, &TextIndexLoader::progress);
    QSignalSpy finished(&loader, &TextIndexLoader::finished);
    QSignalSpy unavailable(&loader, &TextIndexLoader::unavailable);
    // The spies are attached before this call, so no signal can be missed however early it is
    // sent.
    loader.Start({SourceOf(kFixtures + "text-search/ja-sjis/", "sjis"), SourceOf(kFixtures + "text-search/ja-utf8/", "utf8")});
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(unavailable.isEmpty());
    ASSERT_FALSE(progress.isEmpty());
    // The two counts are done and total, here one for each source given to Start.
    EXPECT_EQ(progress.last().at(0).toInt(), 2);
    EXPECT_EQ(progress.last().at(1).toInt(), 2);
    EXPECT_FALSE(loader.Running());
    EXPECT_EQ(Hits(*index, "空白"), 1u);
    EXPECT_EQ(Hits(*index, "whitespace"), 1u);
    EXPECT_EQ(TextIndexLoader::ProgressText(37, 137), QStringLiteral("本文索引 37 / 137"));
}

TEST(TextIndexLoader, StoppedAtExitLosesNothing) {
    testsupport::TempDir dir;
    const std::string manual = dir.file("many/");
    ::mkdir(manual.c_str(), 0755);
    ::mkdir((manual + "api").c_str(), 0755);
    ::mkdir((manual + "api/p").c_str(), 0755);
    testsupport::WriteFile(manual + "api/package-list", "p\n");
    std::string list;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "C" + std::to_string(i);
        // Every class needs its own link in this list and its own page under api/p; the package
        // itself is named by package-list.
        list += "<A HREF=\"p/" + name + ".html\" title=\"class in p\">" + name + "</A>\n";
        testsupport::WriteFile(manual + "api/p/" + name + ".html",
                               "<html><body><main>word" + std::to_string(i) + " shared</main></body></html>");
    }
    testsupport::WriteFile(manual + "api/allclasses-frame.html", list);
    const std::string file = dir.file("cache/text.sqlite");
    std::int64_t pagesAtStop = 0;
    {
        // Index and loader live in this block, so both are gone before the same file is opened
        // again below.
        auto index = std::make_shared<TextIndex>(file);
        TextIndexLoader loader(index);
        QSignalSpy finished(&loader, &TextIndexLoader::finished);
        loader.Start({SourceOf(manual, "many"), SourceOf(kFixtures + "text-search/ja-utf8/", "utf8")});
        // The window closes while the first batches are written.
        while (index->Count().pages == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Stop comes before Wait, so Wait only has to outlast the work in hand, not all 3000
        // pages.
        loader.Stop();
        loader.Wait();
        // (Both references may have been done before the stop came.)
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
        pagesAtStop = index->Count().pages;
    }
    EXPECT_GT(pagesAtStop, 0);
    auto index = std::make_shared<TextIndex>(file);
    TextIndexLoader loader(index);
    QSignalSpy finished(&loader, &TextIndexLoader::finished);
    loader.Start({SourceOf(manual, "many"), SourceOf(kFixtures + "text-search/ja-utf8/", "utf8")});
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    // The exact total shows that pages stored before the stop are neither lost nor stored twice.
    EXPECT_EQ(index->Count().pages, 3000 + 4); // and two classes, a package and the overview
    // Each number is in one page only: the first and last pages written, 0 and 2999, must both be
    // found.
    EXPECT_EQ(Hits(*index, "word0"), 1u);
    EXPECT_EQ(Hits(*index, "word2999"), 1u);
}

TEST(TextIndexLoader, UnusableIndexSaidOnce) {
    testsupport::TempDir dir;
    // The index path will be a symbolic link to this one-byte file.
    testsupport::WriteFile(dir.file("target"), "x");
    ::symlink(dir.file("target").c_str(), dir.file("text.sqlite").c_str());
    auto index = std::make_shared<TextIndex>(dir.file("text.sqlite"));
    TextIndexLoader loader(index);
    QSignalSpy finished(&loader, &TextIndexLoader::finished);
    QSignalSpy unavailable(&loader, &TextIndexLoader::unavailable);
    loader.Start({SourceOf(kFixtures + "text-search/ja-sjis/", "sjis"), SourceOf(kFixtures + "text-search/ja-utf8/", "utf8")});
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    // Two sources were given, yet the signal must come once and not once for each.
    EXPECT_EQ(unavailable.size(), 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
