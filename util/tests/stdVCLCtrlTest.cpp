/*
 * Drives GetSelectedText through a real QListView: before any selection, with the second row
 * selected, and after clearing.
 */
#include "util/stdVCLCtrl.h"

#include <QApplication>
#include <QListView>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

TEST(GetSelectedTextTest, EmptyWithoutSelectionElseTheItemBytes) {
    QStandardItemModel model;
    for (const char* entry : {"a/One.html|c", "b/Two.html|i"}) {
        auto* item = new QStandardItem(QString::fromUtf8(entry));
        item->setData(QByteArray(entry), Qt::UserRole);
        model.appendRow(item);
    }
    QListView list;
    list.setModel(&model);
    EXPECT_EQ(GetSelectedText(list), "");

    // In the view's default single-selection mode this also selects the row.
    list.setCurrentIndex(model.index(1, 0));
    EXPECT_EQ(GetSelectedText(list), "b/Two.html|i");

    // The current index stays on row 1, so the empty result comes from the selection check.
    list.clearSelection();
    EXPECT_EQ(GetSelectedText(list), "");
}

} // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before any widget is created.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
