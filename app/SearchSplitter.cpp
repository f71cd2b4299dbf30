/*
 * Turns a left-button drag into widths for the pane on its left. A press records the pointer and
 * the bar's own x, and each move adds the pointer's travel to that start and emits the result
 * through SnapWidth; the bar does not move itself here.
 */
#include "SearchSplitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

SearchSplitter::SearchSplitter(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
}

// The upper limit comes first, so a client area of 64 or less gives 0 for whatever is wanted. With
// 400 available the widest is 366: 380 gives 366, 31 stays 31, 30 gives 0.
int SearchSplitter::SnapWidth(int wanted, int available) {
    const int widest = available - kWidth - kMinSize;
    const int width = std::min(wanted, widest);
    return width <= kMinSize ? 0 : width;
}

void SearchSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    FDragging = true;
    FPressX = event->globalPosition().toPoint().x();
    FStartWidth = x(); // the bar stands right of the pane
}

void SearchSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!FDragging || !parentWidget())
        return;
    // Global coordinates, since the bar shifts under the pointer during the drag and local ones
    // would shift with it.
    const int wanted = FStartWidth + event->globalPosition().toPoint().x() - FPressX;
    emit dragged(SnapWidth(wanted, parentWidget()->width()));
}

void SearchSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        FDragging = false;
}

void SearchSplitter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, palette().button());
    painter.setPen(palette().light().color());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().dark().color());
    painter.drawLine(r.topRight(), r.bottomRight());
}
