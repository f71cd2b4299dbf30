#include "GraphicsMode.h"

#include <QCoreApplication>
#include <QQuickWindow>

bool UsesGpu() {
    return qEnvironmentVariable("LANTERRA_GPU") == QLatin1String("1");
}

void ChooseGraphicsMode() {
    if (UsesGpu()) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the browser's GPU path needs it
        return;
    }
    // No OpenGL for the X windows: the widgets draw into shared memory as they do anyway, and the
    // browser composites its pages in software. What the user has set stays.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
