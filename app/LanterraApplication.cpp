#include "LanterraApplication.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <exception>

LanterraApplication::LanterraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Lanterra"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    // Lets the desktop match the window to the installed menu entry and its icon.
    setDesktopFileName(QStringLiteral(LANTERRA_APP_ID));
    // The window speaks Japanese whatever the locale: Qt's own dialogs (folder, message boxes) and
    // the pop-up menus of its widgets speak it too. Without Qt's translations installed they stay
    // in English.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    else
        delete translator;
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
