#include "StartupMode.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QQuickWindow>

namespace {

void AddChromiumFlag(const QByteArray& flag) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(flag))
        return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? flag : flags + ' ' + flag);
}

} // namespace

bool DrawsWithGpu() {
    return qEnvironmentVariable("LANTERRA_GPU") == QLatin1String("1");
}

void ChooseStartupMode() {
    if (DrawsWithGpu()) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the browser's GPU path needs it
    } else {
        // No OpenGL on the X server: the widgets draw into shared memory as always, and Qt Quick
        // and the engine composite the page in software. A choice the user has made stays.
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    // The engine keeps a second zygote for helper processes that run outside the sandbox. Qt runs the
    // GPU and network services inside the main process, so it has nothing to start and only holds
    // memory; the pages' processes still come from the sandboxed zygote.
    AddChromiumFlag("--no-unsandboxed-zygote");
}
