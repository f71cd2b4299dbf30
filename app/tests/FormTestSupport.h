#pragma once

#include "app/browser/BrowserPage.h"
#include "app/LanterraMainForm.h"
#include "platform/ExecutablePath.h"
#include "testsupport/TestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWebEngineView>
#include <cstdio>
#include <memory>
#include <string>

// Shared pieces of the window tests.
namespace formtest {

// The settings file the window reads and writes: beside the test program, as beside the viewer.
inline std::string IniPath() {
    return platform::ExecutablePath() + ".ini";
}

inline void WriteIni(const std::string& bytes) {
    testsupport::WriteFile(IniPath(), bytes);
}
inline void RemoveIni() {
    std::remove(IniPath().c_str());
}

// A copy of a fixture reference in a temporary folder; path() ends with "/".
class Reference {
public:
    explicit Reference(const std::string& fixture) {
        testsupport::CopyTree(std::string(LANTERRA_FIXTURES) + "/" + fixture, dir_.file("ref"));
    }
    std::string path() const { return dir_.file("ref/"); }
    std::string file(const std::string& rel) const { return path() + rel; }
    const testsupport::TempDir& dir() const { return dir_; }

private:
    testsupport::TempDir dir_;
};

// Closes every message box that opens while it lives and keeps their texts.
class MessageBoxCatcher : public QObject {
public:
    MessageBoxCatcher() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->done(0);
            }
        });
        timer_.start(10);
    }
    QStringList texts;

private:
    QTimer timer_;
};

// A window that has run FormCreate with the given settings file content, as the program does.
inline std::unique_ptr<TLanterraMainForm> CreateForm(const std::string& ini,
                                                     std::vector<std::string> args = {}) {
    WriteIni(ini);
    auto form = std::make_unique<TLanterraMainForm>(std::move(args));
    form->FormCreate();
    return form;
}

// The address the browser shows, as the user knows it (the engine has the reference's own address).
// Nothing while the browser engine has not started (it starts with the window's first frame).
inline QUrl ShownUrl(const TLanterraMainForm& form) {
    const auto* page = form.Browser->findChild<BrowserPage*>();
    return page ? page->ShownUrl(page->url()) : QUrl();
}

// Moves the mouse over a widget by an event of its own. QTest::mouseMove moves the X server's
// pointer instead, which a window of another test on the same server may lie under.
inline void HoverAt(QWidget* widget, const QPoint& pos) {
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Shows the window and gives it the keyboard, also on an X server without a window manager. A
// loaded machine may take longer than QTest's five seconds to map and activate a window.
inline bool ShowActive(QWidget* form, int timeoutMs = 30000) {
    form->show();
    if (!QTest::qWaitForWindowExposed(form, timeoutMs))
        return false;
    form->activateWindow();
    return QTest::qWaitForWindowActive(form, timeoutMs);
}

// The widget of the view that takes the page's input.
inline QWidget* PageWidget(const TLanterraMainForm& form) {
    return form.Browser->focusProxy() ? form.Browser->focusProxy() : form.Browser;
}

// Runs a script in the page and waits for its answer; an invalid QVariant when none comes in time.
inline QVariant Script(const TLanterraMainForm& form, const QString& script, int timeoutMs = 20000) {
    QVariant answer;
    bool done = false;
    form.Browser->page()->runJavaScript(script, [&](const QVariant& v) {
        answer = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        return QVariant();
    return answer;
}

// Answers the next folder dialog: a folder chooses it, an empty string cancels.
inline void AnswerFolderDialog(const QString& folder) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        if (folder.isEmpty()) {
            dialog->reject();
        } else {
            dialog->setDirectory(folder);
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    timer->start(10);
}

inline std::string IniWithManual(const std::string& manual) {
    return "[General]\r\nManual=" + manual + "\r\n";
}

} // namespace formtest
