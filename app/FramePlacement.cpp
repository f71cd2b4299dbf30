#include "FramePlacement.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>

FramePlacement::FramePlacement(QWidget* window) : QObject(window), FWindow(window) {}

void FramePlacement::StateChanged() {
    if (FWindow->isVisible())
        NoteNormalFrameMargins();
}

void FramePlacement::NoteNormalFrameMargins() {
    if (!FWindow->windowHandle() ||
        (FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QMargins margins = FWindow->windowHandle()->frameMargins();
    if (!margins.isNull())
        FNormalMargins = margins;
}

QRect FramePlacement::FrameBounds() const {
    QMargins margins = FWindow->windowHandle() ? FWindow->windowHandle()->frameMargins() : QMargins();
    if (margins.isNull() && !FWindow->isVisible()) {
        // Once hidden (at exit) the window manager has taken its frame back; the widget still
        // knows the frame the window had on screen.
        const QRect frame = FWindow->frameGeometry();
        const QRect inner = FWindow->geometry();
        margins = QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    }
    // Stored bounds are those of the normal state, also while the window is maximized: the
    // restored client area in the frame of the normal state.
    if (FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return FWindow->normalGeometry().marginsAdded(FNormalMargins.isNull() ? margins : FNormalMargins);
    return FWindow->geometry().marginsAdded(margins);
}

void FramePlacement::SetFrameBounds(const QRect& frame) {
    const QMargins margins = FWindow->windowHandle()->frameMargins();
    FWindow->resize(std::max(0, frame.width() - margins.left() - margins.right()),
                    std::max(0, frame.height() - margins.top() - margins.bottom()));
    FWindow->move(frame.topLeft()); // a window's position is that of its frame
    // Until a window manager has framed the window on screen its frame is not certain (the margins
    // it reports before may not be the ones it draws): match the frame once the window is exposed.
    FPendingFrame = !FWindow->isVisible() ? frame : QRect();
}

void FramePlacement::WindowExposed() {
    if (FPendingFrame.isNull() || !FWindow->windowHandle())
        return;
    if (!FWindow->windowHandle()->isExposed())
        return;
    const QRect frame = FPendingFrame;
    FPendingFrame = QRect();
    const QMargins margins = FWindow->windowHandle()->frameMargins();
    if (margins.isNull())
        return;
    // The client area inside that frame, set as such: a frame position given before the frame was
    // known can land off by the margins.
    const QRect client = frame.marginsRemoved(margins);
    if (FWindow->geometry() != client)
        FWindow->setGeometry(client.x(), client.y(), std::max(0, client.width()), std::max(0, client.height()));
    FWindow->frameGeometry(); // keeps this frame for FrameBounds after the window is hidden
    NoteNormalFrameMargins();
    emit frameMatched();
}
