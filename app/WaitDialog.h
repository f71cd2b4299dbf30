#pragma once

#include <QDialog>

class QEventLoop;

// "Please wait" while the reference index loads: no icon, no buttons, centred on the screen,
// shown without being modal and painted at once.
class WaitDialog : public QDialog {
    Q_OBJECT
public:
    explicit WaitDialog(QWidget* parent = nullptr);

    // Shows the dialog in front and has it on screen, painted, before the caller goes on loading.
    void ShowNow();
    // Shows the dialog in front; the event loop paints it (for loading that goes on off the GUI thread).
    void ShowCentred();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WaitUntilExposed();

    QEventLoop* FExposeWait = nullptr; // runs while the dialog waits to be on screen
};
