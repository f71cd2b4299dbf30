/*
 * Places rows by multiplying and dividing with one cached height. RowHeight measures the first row
 * when first asked, doItemsLayout drops that number, and updateGeometries turns rows and height
 * into scroll bar ranges. verticalOffset turns the bar's value back into pixels, so the rest works
 * in content coordinates: content y minus the offset is viewport y. Painting, hit tests and
 * selection ask RowsAcross which rows a span of pixels meets, and visualRect gives a row's place,
 * so their row arithmetic must stay in agreement.
 */
#include "UniformListView.h"

#include <QAbstractItemDelegate>
#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

UniformListView::UniformListView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
}

// A model without columns counts as having no rows, as no valid index could be made in it. A
// result above 0 also means that model() is not null, which the callers rely on when they use it
// unchecked.
int UniformListView::RowCount() const {
    const QAbstractItemModel* items = model();
    if (!items || items->columnCount(rootIndex()) <= 0)
        return 0;
    return items->rowCount(rootIndex());
}

// Measures on demand: 0 in FRowHeight means not measured yet. Without rows nothing is stored, so
// the first call after rows arrive measures them.
int UniformListView::RowHeight() const {
    if (FRowHeight <= 0 && RowCount() > 0) {
        // The first row stands for every row, as QListView's uniform item sizes take it.
        const QModelIndex first = model()->index(0, modelColumn(), rootIndex());
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = viewport()->rect();
        const QAbstractItemDelegate* delegate = itemDelegateForIndex(first);
        const int height = delegate ? delegate->sizeHint(option, first).height() : 0;
        // The cache is filled from a const method, hence the cast. At least 1 is stored, so that a
        // delegate answering 0 neither causes a division by zero nor is asked again on each call.
        const_cast<UniformListView*>(this)->FRowHeight = std::max(1, height);
    }
    return FRowHeight;
}

// Only forgets the height; the next RowHeight call asks the delegate again.
void UniformListView::UpdateRowHeight() {
    FRowHeight = 0;
}

// Rounds down: a viewport of 210 pixels with rows of 20 gives 10. A viewport lower than one row
// still gives 1.
int UniformListView::RowsPerPage() const {
    const int height = RowHeight();
    return height > 0 ? std::max(1, viewport()->height() / height) : 1;
}

// Both ends are inclusive, and first > last means no row. With 10 rows of 20 pixels, the span 35
// to 60 gives rows 1 to 3. A span below the last row, 250 to 260, gives {12, 9}, so callers must
// compare the two before using either as a row.
std::pair<int, int> UniformListView::RowsAcross(int top, int bottom) const {
    const int rows = RowCount();
    const int height = RowHeight();
    if (rows <= 0 || height <= 0 || bottom < 0 || bottom < top)
        return {0, -1};
    const int first = std::max(0, top) / height;
    const int last = std::min(rows - 1, bottom / height);
    return {first, last};
}

// Gives viewport coordinates, so a row scrolled off above has a negative top. Row 12 of 20 pixels
// at offset 200 has its top at 40. An index of another parent or column gets an empty rectangle,
// which scrollTo takes as nothing to do.
QRect UniformListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn() ||
        index.row() >= RowCount())
        return {};
    const int height = RowHeight();
    return QRect(-horizontalOffset(), index.row() * height - verticalOffset(), viewport()->width(), height);
}

QModelIndex UniformListView::indexAt(const QPoint& point) const {
    const auto [first, last] = RowsAcross(point.y() + verticalOffset(), point.y() + verticalOffset());
    if (first > last)
        return {};
    const QModelIndex index = model()->index(last, modelColumn(), rootIndex());
    // RowsAcross looked at y alone; this check also turns away a point left or right of the
    // viewport.
    return visualRect(index).contains(point) ? index : QModelIndex();
}

void UniformListView::doItemsLayout() {
    // The height must go first: the base call leads to updateGeometries, which would otherwise
    // compute the ranges from the old height.
    UpdateRowHeight();
    // Only the scroll bars and the viewport: there is no per-row layout to make.
    QAbstractItemView::doItemsLayout();
}

void UniformListView::updateGeometries() {
    const int rows = RowCount();
    const int height = RowHeight();
    QScrollBar* vertical = verticalScrollBar();
    if (geometry().isEmpty() || rows <= 0 || height <= 0) {
        vertical->setRange(0, 0);
    } else if (PerItem()) {
        // One step per row, a page the rows wholly shown, as QListView scrolls per item.
        const qint64 contents = qint64(rows) * height;
        // (QListView counts the end of the last row as one more step when every row is shown.)
        const int page = contents <= viewport()->height() ? rows + 1 : viewport()->height() / height;
        vertical->setSingleStep(1);
        vertical->setPageStep(page);
        // The greatest value is the top row that still lets the last one show whole: 100 rows of
        // 20 pixels in 210 give a page of 10 and a range of 0 to 90. When all rows fit, the upper
        // end is -1, which setRange raises to 0.
        vertical->setRange(0, rows - page);
    } else {
        // Computed in 64 bits because rows times height can pass the range of int. 100 rows of 20
        // pixels in 210 leave 1790 to scroll; 5 such rows leave -110, which the clamp makes 0.
        const qint64 beyond = qint64(rows) * height - viewport()->height();
        vertical->setSingleStep(height);
        vertical->setPageStep(viewport()->height());
        vertical->setRange(0, int(std::clamp<qint64>(beyond, 0, INT_MAX)));
    }
    horizontalScrollBar()->setRange(0, 0); // every row is the viewport's width
    QAbstractItemView::updateGeometries();
}

void UniformListView::scrollContentsBy(int dx, int dy) {
    // Per item, dy counts rows: a move of -3 with rows of 20 pixels is passed on as -60.
    QAbstractItemView::scrollContentsBy(dx, PerItem() ? dy * RowHeight() : dy);
}

int UniformListView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int UniformListView::verticalOffset() const {
    const int value = verticalScrollBar()->value();
    // Per item, the bar's value is the number of the top row, so value 7 with rows of 20 pixels is
    // offset 140.
    return PerItem() ? value * RowHeight() : value;
}

void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    // A row wholly in view is only repainted. Otherwise EnsureVisible becomes the hint for the
    // nearer edge, so the view moves no further than needed.
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    if (hint == EnsureVisible && rect.top() < area.top())
        hint = PositionAtTop;
    else if (hint == EnsureVisible && rect.bottom() > area.bottom())
        hint = PositionAtBottom;
    QScrollBar* vertical = verticalScrollBar();
    int value = vertical->value();
    if (PerItem()) {
        const int row = index.row();
        const int shown = std::min(row + 1, RowsPerPage()); // the rows that end at row in the viewport
        // With 10 rows to a page, row 25 at the bottom makes 16 the top row, and centred makes it
        // 20. Near the start, row 3 has shown = 4, so the bottom case gives 0 and not a negative
        // row.
        if (hint == PositionAtTop)
            value = row;
        else if (hint == PositionAtBottom)
            value = row - shown + 1;
        else if (hint == PositionAtCenter)
            value = row - shown / 2;
    } else {
        // rect is relative to the viewport, so its distance is added to the present value. In the
        // bottom case a row at 300 to 319 in an area of 210 adds 110, which puts its last line at
        // 209. The min keeps the top of a row taller than the viewport in sight.
        if (hint == PositionAtTop)
            value += rect.top();
        else if (hint == PositionAtBottom)
            value += std::min(rect.top(), rect.bottom() - area.height() + 1);
        else if (hint == PositionAtCenter)
            value += rect.top() - (area.height() - rect.height()) / 2;
    }
    vertical->setValue(value);
}

// Returns the index to go to without selecting it. With no current index, any action leads to row
// 0; at either end the row stays as it is. A page of 10 rows moves by 9, from row 25 to 16 or 34,
// and by at least 1.
QModelIndex UniformListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = RowCount();
    if (rows <= 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, modelColumn(), rootIndex());
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = row > 0 ? row - 1 : row;
        break;
    case MoveDown:
    case MoveNext:
        row = row + 1 < rows ? row + 1 : row;
        break;
    case MovePageUp:
        // To the row a page above that keeps the current one in view, as QListView moves.
        row = std::max(0, row - std::max(1, RowsPerPage() - 1));
        break;
    case MovePageDown:
        row = std::min(rows - 1, row + std::max(1, RowsPerPage() - 1));
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break; // one column: nothing beside
    }
    return model()->index(row, modelColumn(), rootIndex());
}

void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel())
        return;
    // A rectangle dragged upwards or leftwards has negative sizes, so it is normalized before its
    // top and bottom are used as a span.
    const QRect area = rect.normalized().translated(horizontalOffset(), verticalOffset());
    const auto [first, last] = RowsAcross(area.top(), area.bottom());
    QItemSelection selection;
    if (first <= last) {
        const QModelIndex top = model()->index(first, modelColumn(), rootIndex());
        if (model()->flags(top) & Qt::ItemIsEnabled)
            selection.select(top, model()->index(last, modelColumn(), rootIndex()));
    }
    // An empty selection is passed on too, so that a command with the Clear flag still clears when
    // the rectangle meets no row.
    selectionModel()->select(selection, command);
}

// Cuts each range to the rows in view and adds one rectangle for it, so that selecting a million
// rows costs no more than selecting a screenful. A range of 0 to 999999 with rows 40 to 50 shown
// gives a single rectangle 11 rows high.
QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int height = RowHeight();
    const QRect area = viewport()->rect();
    const int offset = verticalOffset();
    const auto [shownFirst, shownLast] = RowsAcross(offset, offset + area.height() - 1);
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || range.left() > modelColumn() || range.right() < modelColumn())
            continue;
        const int top = std::max(range.top(), shownFirst);
        const int bottom = std::min(range.bottom(), shownLast);
        if (top <= bottom)
            region +=
                QRect(-horizontalOffset(), top * height - offset, area.width(), (bottom - top + 1) * height);
    }
    return region;
}

void UniformListView::paintEvent(QPaintEvent* event) {
    QAbstractItemDelegate* delegate = itemDelegate();
    if (!delegate)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const int offset = verticalOffset();
    // Only the rows that meet the area to repaint are drawn, not all those in the viewport.
    const auto [first, last] = RowsAcross(event->rect().top() + offset, event->rect().bottom() + offset);
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    // The pointer's position maps to a point even when another widget lies over the view, so
    // underMouse is needed as well before a row is drawn as hovered.
    const QModelIndex hover = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    const bool hovering = viewport()->underMouse();
    // As QListView draws each row: its state, the style's row panel, then the delegate.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        // One option serves all rows, so its state starts again from the view's own; otherwise the
        // flags of one row would carry over to the next.
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool rowEnabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
            if (!rowEnabled)
                option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(rowEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && current == index) {
            option.state |= QStyle::State_HasFocus;
            // The local variable state hides the view's method of that name, hence this->.
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, hovering && index == hover);
        const QStyle::State rowState = option.state;
        // The style's panel is drawn without the selected flag, and the delegate then gets the
        // full state back, so showing the selection is left to the delegate.
        option.state &= ~QStyle::State_Selected;
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        option.state = rowState;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}
