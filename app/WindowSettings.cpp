#include "WindowSettings.h"

#include "settings/ExIniFiles.h"

namespace {

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}
TRect ToTRect(const QRect& r) {
    return TRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

} // namespace

WindowSettings WindowSettings::Read(const WindowSettings& defaults) {
    TMemIniFileEx ini;
    ini.Section = "General";
    WindowSettings settings;
    settings.reference = ini.ReadStr("Manual", defaults.reference);
    settings.frame = ToQRect(ini.ReadRect("Size", ToTRect(defaults.frame)));
    settings.searchPaneWidth = ini.ReadInt("LeftWidth", defaults.searchPaneWidth);
    settings.zoom = ini.ReadInt("Zoom", defaults.zoom);
    settings.dark = ini.ReadInt("Dark", defaults.dark ? 1 : 0) != 0;
    return settings;
}

bool WindowSettings::ReadDark() {
    TMemIniFileEx ini;
    ini.Section = "General";
    return ini.ReadInt("Dark", 0) != 0;
}

void WindowSettings::Write() const {
    TMemIniFileEx ini;
    ini.Section = "General";
    ini.WriteStr("Manual", reference);
    ini.WriteRect("Size", ToTRect(frame));
    ini.WriteInt("LeftWidth", searchPaneWidth);
    if (zoom != 100)
        ini.WriteInt("Zoom", zoom);
    else
        ini.DeleteKey(ini.Section, "Zoom");
    if (dark)
        ini.WriteInt("Dark", 1);
    else
        ini.DeleteKey(ini.Section, "Dark");
    ini.Flush();
}
