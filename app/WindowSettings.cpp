/*
 * Carries the window's state between a WindowSettings value and the settings file, through an ini
 * object made anew in each call. Reads and writes name only a key and go by ini.Section, so the
 * section is set before its keys are touched. Tab keys count from 1, the vector from 0.
 */
#include "WindowSettings.h"

#include "settings/ExIniFiles.h"

#include <algorithm>
#include <string>

namespace {

const int kMaxTabs = 100;

// Width is Right - Left, without the 1 that QRect::right() would bring in: Left 10 and Right 310
// give 300, and ToTRect turns that back into 310.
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
    settings.keepTabs = ini.ReadInt("KeepTabs", 0) != 0;
    if (settings.keepTabs) {
        ini.Section = "Tabs";
        // A damaged count stays harmless to the loop: -5 gives 0 tabs, 250 gives 100.
        const int count = std::clamp(ini.ReadInt("Count", 0), 0, kMaxTabs);
        for (int i = 1; i <= count; ++i)
            settings.tabs.push_back({ini.ReadStr("Folder" + std::to_string(i), ""),
                                     ini.ReadStr("Page" + std::to_string(i), "")});
        // With 3 tabs, a stored 9 becomes index 2. The inner max keeps the upper bound at 0 when
        // there are no tabs, since std::clamp needs bounds in order.
        settings.currentTab = std::clamp(ini.ReadInt("Current", 1) - 1, 0, std::max(0, count - 1));
    }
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
    // Back at 100 the key must go, or an earlier 150 would be read at the next start.
    if (zoom != 100)
        ini.WriteInt("Zoom", zoom);
    else
        ini.DeleteKey(ini.Section, "Zoom");
    if (dark)
        ini.WriteInt("Dark", 1);
    else
        ini.DeleteKey(ini.Section, "Dark");
    if (keepTabs)
        ini.WriteInt("KeepTabs", 1);
    else
        ini.DeleteKey(ini.Section, "KeepTabs");
    // The tabs of the last start go, whether kept now or not.
    ini.Section = "Tabs";
    // The old count tells which numbered keys exist, so it is read before "Count" is deleted.
    // Without this, going from 5 tabs to 2 would leave Folder3 to Folder5 behind.
    const int before = std::clamp(ini.ReadInt("Count", 0), 0, kMaxTabs);
    for (int i = 1; i <= before; ++i) {
        ini.DeleteKey("Tabs", "Folder" + std::to_string(i));
        ini.DeleteKey("Tabs", "Page" + std::to_string(i));
    }
    ini.DeleteKey("Tabs", "Count");
    ini.DeleteKey("Tabs", "Current");
    if (keepTabs && !tabs.empty()) {
        const int count = std::min(int(tabs.size()), kMaxTabs);
        ini.WriteInt("Count", count);
        ini.WriteInt("Current", currentTab + 1);
        for (int i = 1; i <= count; ++i) {
            ini.WriteStr("Folder" + std::to_string(i), tabs[std::size_t(i - 1)].folder);
            ini.WriteStr("Page" + std::to_string(i), tabs[std::size_t(i - 1)].page);
        }
    }
    // Tabs no longer kept leave no header behind.
    ini.EraseSectionIfEmpty("Tabs");
    ini.Flush();
}
