#include "WaitDialog.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

WaitDialog::WaitDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QApplication::applicationName());
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(new QLabel(QStringLiteral("しばらくおまちください"), this));
}

void WaitDialog::ShowNow() {
    adjustSize();
    if (const QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    // Paint it before loading starts; input stays queued until the loading has ended.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}
