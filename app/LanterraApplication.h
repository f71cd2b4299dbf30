#pragma once

#include <QApplication>
#include <functional>

// The application object: an error that escapes an event handler is shown in a message box with
// caption "Lanterra", and the program goes on.
class LanterraApplication : public QApplication {
    Q_OBJECT
public:
    LanterraApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error's text the way the application does for every handler.
    static void ShowError(const QString& text);
};

// Runs a handler; an error it raises is shown by the application's error handler.
void RunHandler(const std::function<void()>& handler);
