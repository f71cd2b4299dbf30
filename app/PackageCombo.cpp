#include "PackageCombo.h"

#include <QAbstractItemView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <functional>
#include <vector>

int PackageCombo::PopupWidth() const {
    // A list can be huge (a shelf's): only the lines longest in characters are measured.
    constexpr int kMeasured = 64;
    std::vector<std::pair<int, int>> lengths; // characters, row
    lengths.reserve(std::size_t(count()));
    for (int i = 0; i < count(); ++i)
        lengths.emplace_back(int(itemText(i).size()), i);
    const auto measured = lengths.begin() + std::min<std::ptrdiff_t>(kMeasured, std::ptrdiff_t(lengths.size()));
    std::partial_sort(lengths.begin(), measured, lengths.end(), std::greater<>());
    const QFontMetrics metrics = view()->fontMetrics();
    int widest = 0;
    for (auto it = lengths.begin(); it != measured; ++it)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(it->second)));
    // The item's own margins and a vertical scroll bar where the list is long.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view()) + 8 +
                        view()->frameWidth() * 2;
    const int scrollBar = count() > maxVisibleItems() ? view()->verticalScrollBar()->sizeHint().width() : 0;
    int width = std::max(this->width(), widest + margins + scrollBar);
    if (const QScreen* shown = screen())
        width = std::min(width, shown->availableGeometry().width());
    return width;
}

void PackageCombo::showPopup() {
    view()->setMinimumWidth(PopupWidth());
    QComboBox::showPopup();
}
