#include "StatusText.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

StatusText::StatusText(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

bool StatusText::IsCut() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize StatusText::minimumSizeHint() const {
    // A long text must not widen the window: the panel asks for its minimum only.
    return QSize(minimumWidth(), QLabel::minimumSizeHint().height());
}

QSize StatusText::sizeHint() const {
    return minimumSizeHint();
}

void StatusText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

bool StatusText::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // A tooltip set on purpose (what could not be read) comes first; a cut text shows whole.
        QString tip = toolTip();
        if (IsCut())
            tip = tip.isEmpty() ? text() : text() + QLatin1Char('\n') + tip;
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        }
        return true;
    }
    return QLabel::event(event);
}
