#include "QuietStart.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>
#include <cstring>

namespace {

QtMessageHandler gShown = nullptr;

// Warnings of Qt's own category that every start without OpenGL or a session's runtime folder
// gives, and that nobody can act on: the program draws in software on purpose.
const char* const kStartupChatter[] = {
    "QStandardPaths: XDG_RUNTIME_DIR not set",
    "QXcbIntegration: Cannot create platform OpenGL context",
    "No suitable graphics backend found",
};

void ShowUnlessChatter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && (!context.category || std::strcmp(context.category, "default") == 0)) {
        for (const char* chatter : kStartupChatter)
            if (message.startsWith(QLatin1String(chatter)))
                return;
    }
    gShown(type, context, message);
}

} // namespace

void QuietenDiagnostics() {
    if (qgetenv("LANTERRA_DEBUG") == "1")
        return;
    // Information is for developers; pages' console output belongs to their authors.
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n"
                                                    "js.warning=false\n"
                                                    "qt.webengine*.warning=false\n"));
    gShown = qInstallMessageHandler(ShowUnlessChatter); // Qt's default one when none was installed
    // Chromium's own log: fatal errors only.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + (flags.isEmpty() ? "" : " ") + "--log-level=3");
}
