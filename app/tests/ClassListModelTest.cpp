/*
 * Fills a list model from a shared vector of "path|letter" strings plus a list of row indices,
 * then reads it back. Entry and UserRole give an entry's raw bytes, DisplayRole the name converted
 * for display. One test puts a view on the model to see what a refill does to its selection.
 */
#include "app/ClassListModel.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QListView>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::string>;

std::shared_ptr<const Entries> MakeEntries(Entries entries) {
    return std::make_shared<const Entries>(std::move(entries));
}

TEST(ClassListModelTest, ShowsTheChosenRowsOfTheEntries) {
    ClassListModel model;
    // The index list picks and orders the rows: {1, 2} makes entry 1 row 0 and entry 2 row 1, and
    // leaves entry 0 out.
    model.Refill(MakeEntries({"java/lang/String.html|c", "java/util/Map.Entry.html|i", "NoExtension|c"}),
                 {1, 2});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.Entry(0), "java/util/Map.Entry.html|i");
    EXPECT_EQ(model.Entry(1), "NoExtension|c");
    EXPECT_EQ(model.Entry(2), "");
    EXPECT_EQ(model.Entry(-1), "");
    EXPECT_EQ(model.data(model.index(0), Qt::UserRole).toByteArray(),
              QByteArray("java/util/Map.Entry.html|i"));
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("Map.Entry"));
    // An entry without ".html" still takes up a row, but its shown name is empty.
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), QString());
    EXPECT_FALSE(model.data(model.index(2), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.rowCount(model.index(0)), 0) << "a list has no children";
}

TEST(ClassListModelTest, ShownNameIsConvertedFromTheCodePage) {
    platform::SetCodePage("CP932");
    ClassListModel model;
    // In CP932 the second byte of ポ is 0x7C, the same as the '|' separator, so cutting at the
    // first such byte would split the character.
    model.Refill(MakeEntries({"jp/\x83\x7C\x83\x8A.html|i"}), {0}); // ポリ
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QString::fromUtf8("ポリ"));
    EXPECT_EQ(model.data(model.index(0), Qt::UserRole).toByteArray(),
              QByteArray("jp/\x83\x7C\x83\x8A.html|i"));
    // The tests that follow share this process. The checks above are EXPECTs, so a failed one
    // still gets here.
    platform::SetCodePage("UTF-8");
}

TEST(ClassListModelTest, OneResetPerRefillAndNoSelectionAfterwards) {
    ClassListModel model;
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    model.Refill(MakeEntries({"A.html|c", "B.html|c", "C.html|c"}), {0, 1, 2});
    view.setCurrentIndex(model.index(1));
    ASSERT_TRUE(view.selectionModel()->hasSelection());

    // Created after the first Refill, so the spies count only the second.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    model.Refill(MakeEntries({"D.html|c", "E.html|c"}), {1, 0});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_FALSE(view.selectionModel()->hasSelection());
    EXPECT_FALSE(view.currentIndex().isValid());
    EXPECT_EQ(model.Entry(0), "E.html|c");
}

TEST(ClassListModelTest, KeepsItsEntriesWhenTheOwnerMovesOn) {
    auto entries = std::make_shared<Entries>(Entries{"a/Kept.html|c"});
    ClassListModel model;
    model.Refill(entries, {0});
    entries = std::make_shared<Entries>(); // the window replaces its vector
    EXPECT_EQ(model.Entry(0), "a/Kept.html|c");
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("Kept"));

    // With no vector, the index 0 must not become a row.
    model.Refill(nullptr, {0});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin when constructed; a value already
    // set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
