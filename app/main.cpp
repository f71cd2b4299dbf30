#include "Main.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lanterra"));
    TLanterraMainForm form;
    form.show();
    return app.exec();
}
