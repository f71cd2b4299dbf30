#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

// Where the window's outer frame is on screen, as the settings keep it: the frame of the normal
// state, also while the window is maximized. A frame set before the window manager has framed the
// window is matched once the window is first exposed, when its margins are certain.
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

signals:
    // The frame set before the window was shown has been matched on screen.
    void frameMatched();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyPendingFrame();
    void NoteNormalFrameMargins();

    QWidget* FWindow;
    QRect FPendingFrame; // frame still to be matched once the window manager's frame is known
    // The window manager's frame in the normal state; a maximized window's frame is another one.
    QMargins FNormalMargins;
};
