/*
 * Probes the X display by opening a connection and closing it again, and words the message for a
 * failure. An environment variable that is set but empty counts as unset throughout.
 */
#include "DisplayCheck.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The value of a Qt option given as "-name value" or "--name value"; the last one counts, as in Qt.
const char* OptionValue(int argc, char* argv[], const char* name) {
    // The loop ends one short of argc, so a name with no value after it is ignored.
    const char* value = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-')
            ++arg;
        if (arg[0] == '-' && std::strcmp(arg + 1, name) == 0)
            value = argv[++i];
    }
    return value;
}

} // namespace

bool CanOpenDisplay(int argc, char* argv[]) {
    const char* platform = OptionValue(argc, argv, "platform");
    if (!platform)
        platform = Environment("QT_QPA_PLATFORM");
    // Only three letters are compared, so "xcb:x" is still tried below.
    if (platform ? std::strncmp(platform, "xcb", 3) != 0 : Environment("WAYLAND_DISPLAY") != nullptr)
        return true;
    // Without the option the name is null and xcb takes DISPLAY. xcb_connect returns an object
    // even on failure, so it is disconnected either way.
    xcb_connection_t* connection = xcb_connect(OptionValue(argc, argv, "display"), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

std::string NoDisplayMessage() {
    const char* locale = Environment("LC_ALL");
    if (!locale)
        locale = Environment("LC_MESSAGES");
    if (!locale)
        locale = Environment("LANG");
    // A prefix test: "ja_JP.UTF-8" matches.
    if (locale && std::strncmp(locale, "ja", 2) == 0)
        return "lanterra: 画面を開けません。デスクトップの中で起動してください"
               "（DISPLAY が設定されていないか、その X サーバーにつながりません）。";
    return "lanterra: cannot open a display. Start it on a desktop "
           "(DISPLAY is not set, or its X server does not answer).";
}
