#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

// Where the window's outer frame is on screen, as the settings keep it: the frame of the normal
// state, also while the window is maximized. A frame set before the window manager has framed the
// window is matched once the window is first exposed, when its margins are certain: the window tells
// of each exposure of its native window (which drawing with OpenGL may replace by another one).
//
// Threads: GUI thread. Errors: none; a window manager that reports no frame leaves the client area
// where it was set.
class FramePlacement : public QObject {
    Q_OBJECT
public:
    explicit FramePlacement(QWidget* window);

    QRect FrameBounds() const;
    // Sizes and moves the window so that its frame is this (also before the window is shown); the
    // window's native window must exist.
    void SetFrameBounds(const QRect& frame);
    // The window's state changed (the window manager changes the frame before it reports it).
    void StateChanged();
    // The window's native window was exposed.
    void WindowExposed();

signals:
    // The frame set before the window was shown has been matched on screen.
    void frameMatched();

private:
    void NoteNormalFrameMargins();

    QWidget* FWindow;
    QRect FPendingFrame; // frame still to be matched once the window manager's frame is known
    // The window manager's frame in the normal state; a maximized window's frame is another one.
    QMargins FNormalMargins;
};
