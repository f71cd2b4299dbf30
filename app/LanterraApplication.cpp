#include "LanterraApplication.h"

#include <QMessageBox>
#include <cstdio>
#include <exception>

LanterraApplication::LanterraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Lanterra"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    // Lets the desktop match the window to the installed menu entry and its icon.
    setDesktopFileName(QStringLiteral(LANTERRA_APP_ID));
}

bool LanterraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("Unknown error"));
    }
    return false;
}

void LanterraApplication::ShowError(const QString& text) {
    // Also on standard error, where a message box's text cannot be copied from.
    std::fprintf(stderr, "Lanterra: %s\n", text.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lanterra"), text, QMessageBox::Ok);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        LanterraApplication::ShowError(QString::fromLocal8Bit(e.what()));
    }
}
