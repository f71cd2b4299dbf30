#include "BrowserEngineSetup.h"

#include "ReferenceScheme.h"

#include <QByteArray>
#include <QtGlobal>

void PrepareBrowserEngine(bool dark) {
    ReferenceScheme::Register();
    // The viewer shows local files only, and some of the engine's traffic passes no request policy:
    // WebRTC opens sockets of its own. So UDP is off for WebRTC unless it goes through a proxy, and
    // every connection goes to a proxy that does not exist, loopback addresses included (Chromium
    // would connect to those directly). Nothing a page sends leaves the program, nor does a name
    // lookup carry data out.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char* own : {"--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
                            "--proxy-server=http://proxy.invalid:1", "--proxy-bypass-list=<-loopback>"}) {
        if (!flags.contains(own))
            flags += (flags.isEmpty() ? "" : " ") + QByteArray(own);
    }
    // Qt WebEngine 6.4 has no switch for a running engine: forced dark is one of its start's settings.
    const QByteArray forceDark = "--blink-settings=forceDarkModeEnabled=true";
    if (dark && !flags.contains(forceDark))
        flags += (flags.isEmpty() ? "" : " ") + forceDark;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}
