// The class list's view lays its rows out by arithmetic; beside a QListView over the same rows it
// must scroll, place, select and move the cursor the same way.
#include "app/UniformListView.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Rows as the class list's delegate sizes them: the list's width, a fixed height.
class FixedRows : public QStyledItemDelegate {
public:
    // The tests' coordinates rest on these 12 pixels: with row 0 at the top, y 11 is its last line
    // and y 12 the first of row 1.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), 12);
    }
};

QStringList Rows(int count) {
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << QStringLiteral("row %1").arg(i);
    return rows;
}

// The same rows in a QListView and in the view of ours, side by side, laid out.
struct Pair {
    // Both views get the same settings, model and delegate, so any difference the tests find comes
    // from the view class itself. Each view makes its own selection model in setModel, so cursor
    // and selection stay separate.
    explicit Pair(int rows, QAbstractItemView::ScrollMode mode) : model(Rows(rows)) {
        for (QListView* view : {static_cast<QListView*>(&theirs), static_cast<QListView*>(&ours)}) {
            view->setUniformItemSizes(true);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setSelectionMode(QAbstractItemView::SingleSelection);
            view->setVerticalScrollMode(mode);
            view->setItemDelegate(&delegate);
            view->setModel(&model);
            // 25 rows take 300 of the 305 pixels, before any frame is taken off, so a row cut at
            // the bottom edge is part of each comparison.
            view->resize(200, 305); // not a whole number of rows
            view->show();
            view->doItemsLayout();
        }
        // Show and resize events still waiting would change the scroll bars later, so they are
        // handled before a test compares anything.
        QApplication::processEvents();
    }
    // Model and delegate are declared before the views that point to them, so they are destroyed
    // after them.
    QStringListModel model;
    FixedRows delegate;
    QListView theirs;
    UniformListView ours;
};

// The values count rows in per-item mode and pixels in per-pixel mode; both views run in the same
// mode, so they can be compared directly.
void ExpectSameScrollBar(const Pair& views, const std::string& where) {
    const QScrollBar* theirs = views.theirs.verticalScrollBar();
    const QScrollBar* ours = views.ours.verticalScrollBar();
    EXPECT_EQ(ours->minimum(), theirs->minimum()) << where;
    EXPECT_EQ(ours->maximum(), theirs->maximum()) << where;
    EXPECT_EQ(ours->value(), theirs->value()) << where;
    EXPECT_EQ(ours->pageStep(), theirs->pageStep()) << where;
    EXPECT_EQ(ours->singleStep(), theirs->singleStep()) << where;
}

class UniformListViewTest : public testing::TestWithParam<QAbstractItemView::ScrollMode> {};

TEST_P(UniformListViewTest, ScrollsAndPlacesRowsAsQListView) {
    Pair views(1000, GetParam());
    ExpectSameScrollBar(views, "laid out");
    const QAbstractItemView::ScrollHint hints[] = {
        QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
        QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter};
    // The views are not reset between steps: EnsureVisible starts from where the row before was
    // centred. Going from 999 back to 250 and 3 makes it scroll upwards too.
    for (const int row : {0, 1, 30, 500, 998, 999, 250, 3}) {
        for (const QAbstractItemView::ScrollHint hint : hints) {
            const std::string where = "row " + std::to_string(row) + ", hint " + std::to_string(int(hint));
            views.theirs.scrollTo(views.model.index(row), hint);
            views.ours.scrollTo(views.model.index(row), hint);
            ExpectSameScrollBar(views, where);
            // The bounds keep the neighbours inside the model: row 998 gives 999, row 3 gives 0.
            for (const int other : {0, row, std::min(999, row + 5), std::max(0, row - 5)})
                EXPECT_EQ(views.ours.visualRect(views.model.index(other)),
                          views.theirs.visualRect(views.model.index(other)))
                    << where << ", rect of " << other;
            for (const QPoint point :
                 {QPoint(5, 0), QPoint(5, 11), QPoint(5, 12), QPoint(150, 200), QPoint(5, 304)})
                EXPECT_EQ(views.ours.indexAt(point), views.theirs.indexAt(point))
                    << where << ", at " << point.x() << "," << point.y();
        }
    }
}

TEST_P(UniformListViewTest, KeysAndClicksMoveAndSelectAsQListView) {
    Pair views(1000, GetParam());
    // The last two keys press against the first row, where the cursor cannot go further up.
    const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Up,   Qt::Key_PageUp,
                            Qt::Key_End,  Qt::Key_Up,       Qt::Key_PageUp,   Qt::Key_Down, Qt::Key_PageDown,
                            Qt::Key_Home, Qt::Key_PageUp,   Qt::Key_Up};
    for (QListView* view : {static_cast<QListView*>(&views.theirs), static_cast<QListView*>(&views.ours)})
        view->setCurrentIndex(views.model.index(0));
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        QTest::keyClick(&views.theirs, keys[i]);
        QTest::keyClick(&views.ours, keys[i]);
        const std::string where = "after key " + std::to_string(i);
        EXPECT_EQ(views.ours.currentIndex().row(), views.theirs.currentIndex().row()) << where;
        ExpectSameScrollBar(views, where);
    }
    // With row 400 at the top, a click at y 6 meets row 400 and one at y 150 row 412, since 150 /
    // 12 is 12.
    views.theirs.scrollTo(views.model.index(400), QAbstractItemView::PositionAtTop);
    views.ours.scrollTo(views.model.index(400), QAbstractItemView::PositionAtTop);
    for (const QPoint point : {QPoint(10, 6), QPoint(10, 150), QPoint(150, 299)}) {
        QTest::mouseClick(views.theirs.viewport(), Qt::LeftButton, {}, point);
        QTest::mouseClick(views.ours.viewport(), Qt::LeftButton, {}, point);
        const QModelIndexList theirs = views.theirs.selectionModel()->selectedIndexes();
        const QModelIndexList ours = views.ours.selectionModel()->selectedIndexes();
        // These stop the test before front() is called on an empty list.
        ASSERT_EQ(ours.size(), 1);
        ASSERT_EQ(theirs.size(), 1);
        EXPECT_EQ(ours.front().row(), theirs.front().row()) << point.y();
    }
}

TEST_P(UniformListViewTest, FewerRowsThanThePageAndNoRows) {
    // With 25 rows the points fall on y 299, the last line of row 24, and y 301, below all rows.
    // With none they fall on y -1 and 1, and the row scrolled to is -1, an invalid index.
    for (const int rows : {0, 1, 25}) {
        Pair views(rows, GetParam());
        ExpectSameScrollBar(views, std::to_string(rows) + " rows");
        for (const QPoint point : {QPoint(5, 5), QPoint(5, 12 * rows - 1), QPoint(5, 12 * rows + 1)})
            EXPECT_EQ(views.ours.indexAt(point), views.theirs.indexAt(point))
                << rows << " rows, y " << point.y();
        views.theirs.scrollTo(views.model.index(rows - 1), QAbstractItemView::PositionAtTop);
        views.ours.scrollTo(views.model.index(rows - 1), QAbstractItemView::PositionAtTop);
        ExpectSameScrollBar(views, std::to_string(rows) + " rows, the last at the top");
    }
}

INSTANTIATE_TEST_SUITE_P(ScrollModes, UniformListViewTest,
                         testing::Values(QAbstractItemView::ScrollPerItem, QAbstractItemView::ScrollPerPixel),
                         [](const testing::TestParamInfo<QAbstractItemView::ScrollMode>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and they must differ.
                             return std::string(info.param == QAbstractItemView::ScrollPerItem ? "PerItem"
                                                                                               : "PerPixel");
                         });

} // namespace
