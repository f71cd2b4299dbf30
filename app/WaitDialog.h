#pragma once

#include <QDialog>

// "Please wait" while the reference index loads: no icon, no buttons, centred on the screen,
// shown without being modal and painted at once.
class WaitDialog : public QDialog {
    Q_OBJECT
public:
    explicit WaitDialog(QWidget* parent = nullptr);

    // Shows the dialog in front and has it on screen, painted, before the caller goes on loading.
    void ShowNow();

private:
    void WaitUntilExposed();
};
