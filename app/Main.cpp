#include "Main.h"

#include "Icons.h"

TLanterraMainForm::TLanterraMainForm(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Lanterra"));
    setWindowIcon(Icons::ProgramIcon());
}
