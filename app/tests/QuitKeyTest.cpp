#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"

#include "app/LanterraApplication.h"
#include "app/StartupMode.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>

// Keys that end the program run the real event loop, which a test program can leave only once
// cleanly; these cases live apart from the other window tests for that reason.

namespace {

QWidget* Control(TLanterraMainForm& form, const QString& name) {
    if (name == "PackageList")
        return form.PackageList;
    if (name == "QuickSearch")
        return form.QuickSearch;
    if (name == "ClassesList")
        return form.ClassesList;
    return form.URLCombo;
}

// Runs the event loop, presses a key in a control, and tells whether the program was told to end.
bool KeyEndsProgram(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTimer::singleShot(0, control, [=] { QTest::keyClick(control, key, modifiers); });
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(99); }); // not ended by the key
    return QCoreApplication::exec() == 0;
}

} // namespace

class QuitKeyTest : public QObject {
    Q_OBJECT

private slots:
    void escEndsProgram_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        for (const char* control : {"PackageList", "QuickSearch", "ClassesList", "URLCombo"}) {
            QTest::addRow("%s", control) << control << Qt::KeyboardModifiers();
            QTest::addRow("%s with Shift+Ctrl", control)
                << control << (Qt::ShiftModifier | Qt::ControlModifier);
        }
    }

    void escEndsProgram() {
        QFETCH(QString, control);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        TLanterraMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QWidget* target = Control(form, control);
        target->setFocus();
        QVERIFY(KeyEndsProgram(target, Qt::Key_Escape, modifiers));
    }

    void otherKeysDoNotEndProgram() {
        TLanterraMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.QuickSearch->setFocus();
        QVERIFY(!KeyEndsProgram(form.QuickSearch, Qt::Key_Q, Qt::NoModifier));
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    QuitKeyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "QuitKeyTest.moc"
