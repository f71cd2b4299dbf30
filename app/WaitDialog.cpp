#include "WaitDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// How long a window manager may take to map the dialog before loading starts all the same.
const int kExposeTimeoutMs = 2000;
} // namespace

WaitDialog::WaitDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QApplication::applicationName());
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(new QLabel(QStringLiteral("しばらくおまちください"), this));
}

void WaitDialog::ShowCentred() {
    adjustSize();
    if (const QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
}

void WaitDialog::ShowNow() {
    ShowCentred();
    // Loading blocks the event loop, so whatever is on screen when it starts stays there: a paint
    // before the window manager has mapped the window never reaches the screen.
    WaitUntilExposed();
    repaint();
    // Hands the painted pixels to the display server; input stays queued until loading has ended.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WaitDialog::WaitUntilExposed() {
    QWindow* window = windowHandle();
    if (!window || window->isExposed())
        return;
    QEventLoop loop;
    QTimer::singleShot(kExposeTimeoutMs, &loop, &QEventLoop::quit);
    FExposeWait = &loop;
    window->installEventFilter(this);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->removeEventFilter(this);
    FExposeWait = nullptr;
}

bool WaitDialog::eventFilter(QObject* watched, QEvent* event) {
    if (FExposeWait && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed())
        FExposeWait->quit(); // the wait ends once this event has been handled, painting included
    return QDialog::eventFilter(watched, event);
}
