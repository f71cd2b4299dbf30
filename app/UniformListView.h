#pragma once

#include <QListView>

// A list view whose rows all have the height the delegate gives its first row, laid out by
// arithmetic: row r lies at r times that height. QListView lays out every row on each model reset
// (an offset and a scroll step per row), which for a member search of a million rows took most of a
// keystroke; here a reset costs the same for any number of rows.
//
// It draws, selects, scrolls (per item or per pixel, as the style says), moves the cursor and
// places tooltips as QListView does in its list mode, top to bottom without wrapping, for a model
// with one column and no hidden rows.
class UniformListView : public QListView {
    Q_OBJECT
public:
    explicit UniformListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    int RowCount() const;
    // The rows' height, as the delegate sizes the first row; 0 without rows.
    int RowHeight() const;
    void UpdateRowHeight();
    bool PerItem() const { return verticalScrollMode() == ScrollPerItem; }
    // The rows wholly in the viewport's height, at least 1.
    int RowsPerPage() const;
    // The rows that intersect the content rectangle's span from top to bottom (content coordinates).
    std::pair<int, int> RowsAcross(int top, int bottom) const;

    int FRowHeight = 0;
};
