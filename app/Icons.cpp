#include "Icons.h"

// Placeholder pictures until the drawn ones land.
namespace Icons {

namespace {
QImage Blank(int w, int h, QColor transparent) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(transparent);
    return image;
}
} // namespace

QIcon ProgramIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::yellow);
    return QIcon(pm);
}

QImage ReloadPageGlyph() { return Blank(32, 16, QColor(128, 128, 0)); }
QImage ToTopPageGlyph() { return Blank(32, 16, QColor(128, 0, 128)); }
QImage SetHelpPathGlyph() { return Blank(32, 16, QColor(128, 0, 128)); }

QIcon GlyphIcon(const QImage& glyph) {
    const QRgb key = glyph.pixel(0, glyph.height() - 1);
    QImage argb = glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (argb.pixel(x, y) == key)
                argb.setPixel(x, y, qRgba(0, 0, 0, 0));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(argb.copy(0, 0, 16, 16)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(argb.copy(16, 0, 16, 16)), QIcon::Disabled);
    return icon;
}

std::array<QPixmap, 3> KindImages() {
    std::array<QPixmap, 3> images;
    const QColor colours[] = {QColor(128, 64, 0), QColor(0, 0, 128), QColor(0, 128, 0)};
    for (int i = 0; i < 3; ++i) {
        images[i] = QPixmap(9, 9);
        images[i].fill(colours[i]);
    }
    return images;
}

} // namespace Icons
