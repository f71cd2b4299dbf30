#include "Icons.h"

#include <QImage>
#include <QPainter>
#include <QtGlobal>

#include <cstring>
#include <utility>

// The pictures are pixel art written out as rows of letters, one letter per pixel, so that they
// keep the crisp look of 16-colour bitmaps and can be touched up by eye.
namespace Icons {

namespace {

// The 16 classic VGA colours, plus the two shades the kind images need that VGA lacks.
struct PaletteEntry {
    char letter;
    QRgb colour;
};
// clang-format off
constexpr PaletteEntry kPalette[] = {
    {'K', qRgb(0, 0, 0)},       {'m', qRgb(128, 0, 0)},     {'g', qRgb(0, 128, 0)},     {'o', qRgb(128, 128, 0)},
    {'n', qRgb(0, 0, 128)},     {'p', qRgb(128, 0, 128)},   {'t', qRgb(0, 128, 128)},   {'s', qRgb(192, 192, 192)},
    {'G', qRgb(128, 128, 128)}, {'R', qRgb(255, 0, 0)},     {'L', qRgb(0, 255, 0)},     {'Y', qRgb(255, 255, 0)},
    {'B', qRgb(0, 0, 255)},     {'F', qRgb(255, 0, 255)},   {'A', qRgb(0, 255, 255)},   {'W', qRgb(255, 255, 255)},
    {'b', qRgb(128, 64, 0)},    {'d', qRgb(0, 72, 0)},
};
// clang-format on

// '.' is the ground: the transparent colour of a glyph, or no colour at all.
QRgb PaletteColour(char letter, QRgb ground) {
    for (const PaletteEntry& entry : kPalette)
        if (entry.letter == letter)
            return entry.colour;
    Q_ASSERT_X(letter == '.', "Icons", "unknown colour letter in pixel art");
    return ground;
}

template <std::size_t Rows>
QImage FromArt(const char* const (&art)[Rows], QImage::Format format, QRgb ground) {
    const int width = int(std::strlen(art[0]));
    QImage image(width, int(Rows), format);
    for (int y = 0; y < int(Rows); ++y) {
        Q_ASSERT(int(std::strlen(art[y])) == width);
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, PaletteColour(art[y][x], ground));
    }
    return image;
}

// The classic disabled look: dark pixels become a grey shape with a white highlight one pixel
// down and right, as if embossed; middle tones become silver so that two-tone pictures (sea and
// land) stay readable; light pixels vanish into the ground.
QImage Greyed(const QImage& picture, QRgb key) {
    QImage greyed(picture.size(), picture.format());
    greyed.fill(key);
    const auto tone = [&](int x, int y) {
        const QRgb c = picture.pixel(x, y);
        return c == key ? 255 : qGray(c);
    };
    for (int y = 0; y + 1 < picture.height(); ++y)
        for (int x = 0; x + 1 < picture.width(); ++x)
            if (tone(x, y) < 96)
                greyed.setPixel(x + 1, y + 1, qRgb(255, 255, 255));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (tone(x, y) < 96)
                greyed.setPixel(x, y, qRgb(128, 128, 128));
            else if (tone(x, y) < 192)
                greyed.setPixel(x, y, qRgb(192, 192, 192));
        }
    return greyed;
}

// A speed-button glyph: the 16 x 16 picture, then its greyed twin, on the transparent colour.
QImage TwoPictureGlyph(const char* const (&art)[16], QRgb key) {
    const QImage normal = FromArt(art, QImage::Format_RGB32, key);
    QImage glyph(32, 16, QImage::Format_RGB32);
    QPainter painter(&glyph);
    painter.drawImage(0, 0, normal);
    painter.drawImage(16, 0, Greyed(normal, key));
    return glyph;
}

const QRgb kOliveKey = qRgb(128, 128, 0);
const QRgb kPurpleKey = qRgb(128, 0, 128);
const QRgb kClear = qRgba(0, 0, 0, 0);

// clang-format off
const char* const kProgramArt[32] = {
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "..............KKKK..............",
    "............KKYYYoKK............",
    "...........KYWYYYoYYK...........",
    "..........KYWYYYYoYYoK..........",
    "..........KYWYYYYoYYoK..........",
    ".........KYWYYYYYoYYooK.........",
    ".........KYYYYYYYoYYooK.........",
    "........KYYYYYYYYoYYoooK........",
    "........KYYYYYYYYoYYoooK........",
    "........KYYYYYYYYoYYoooK........",
    "........KYYYYYYYYoYYoooK........",
    ".....KKKKKKKKKKKKKKKKKKKKKK.....",
    "...KYYYYYYYYYYYYYYYYYYYYYYYYYK..",
    "...KooooooooooooooooooooooooooK.",
    "..KWKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    ".KWGGGWKWWWWWWWWWWWWWWWWWWWWWWK.",
    ".KGWWWGKWWWWWWWWWWWWWWWWWWWWWWK.",
    "KWGWGGWGKWWWWWWWWWWWWWWWWWWWWWK.",
    "KWGWGWWGKsssssssssssssssssssssK.",
    "KWGWGWGWKsssssssssssssssssssssK.",
    "KWGWWGWWKsssssssssssssssssssssK.",
    ".KWGWWGKssssssssssssssssssssssK.",
    ".KWWGGWKGGGGGGGGGGGGGGGGGGGGGGK.",
    "..KWWWKGGGGGGGGGGGGGGGGGGGGGGK..",
    "...KKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "................................",
    "................................",
};

// No olive here: olive is this glyph's transparent colour.
const char* const kReloadPageArt[16] = {
    ".........R......",
    ".........RR.....",
    ".....RRRRRRR....",
    "....RRRRRRRR....",
    "...RRR...RR.....",
    "..RRR....R......",
    ".RRR...KK.......",
    ".RR....KK....R..",
    ".RR....KK....RR.",
    ".RR....KK....RR.",
    ".RR..........RR.",
    ".RRR...KK...RRR.",
    "..RRR..KK..RRR..",
    "...RRR....RRR...",
    "....RRRRRRRR....",
    ".....RRRRRR.....",
};

// The land is true olive: this glyph's transparent colour is purple, so olive stays visible.
const char* const kToTopPageArt[16] = {
    "................",
    ".....nnnnnn.....",
    "...nnBooBBBnn...",
    "..nBoooooBBBBn..",
    "..nBooooBBBoon..",
    ".nBoooooBBooooo.",
    ".nBBoooBBBoooon.",
    ".nBBBooBBBoooBn.",
    ".nBBBBoBBBBooBn.",
    ".nBBBBooBBBooBn.",
    ".nBBBBoooBBBoBn.",
    "..nBBBooBBBBBn..",
    "..nBBBoBBBBBBn..",
    "...nnBBBBBBnn...",
    ".....nnnnnn.....",
    "................",
};

const char* const kSetHelpPathArt[16] = {
    "................",
    "KKKKKK.KK.KK..KK",
    "KGGGGK.KK.KWK.WK",
    "KKKKKK.sK.KWWWWK",
    "..oo...sK..KWWK.",
    "..oo...sK..KWWK.",
    "..oo...sK..KWWK.",
    "..oo...sK..KWWK.",
    "..oo..RRRR.KWWK.",
    "..oo..RRRm.KWWK.",
    "..oo..RRRm.KWWK.",
    "..oo..RRRm.KWWK.",
    "..oo..RRRm.KWWK.",
    "..oo..RRRm.KWWK.",
    "..oo...Rm...KK..",
    "................",
};

const char* const kClassArt[9] = {
    ".........",
    "...bbbb..",
    "..bb..bb.",
    ".bb......",
    ".bb......",
    ".bb......",
    "..bb..bb.",
    "...bbbb..",
    ".........",
};

const char* const kInterfaceArt[9] = {
    ".........",
    "....nnnnn",
    "......nn.",
    ".....nn..",
    ".....nn..",
    "....nn...",
    "....nn...",
    "..nnnnn..",
    ".........",
};

const char* const kExceptionArt[9] = {
    ".gggggg..",
    ".gg......",
    ".gg......",
    ".ggggg...",
    ".gg......",
    ".gg......",
    ".gggggg..",
    ".........",
    ".dddd....",
};

const char* const kMethodArt[9] = {
    ".........",
    ".mm...mm.",
    ".mmm.mmm.",
    ".mm.m.mm.",
    ".mm.m.mm.",
    ".mm...mm.",
    ".mm...mm.",
    ".mm...mm.",
    ".........",
};

const char* const kFieldArt[9] = {
    ".........",
    "..tttttt.",
    "..tt.....",
    "..tt.....",
    "..ttttt..",
    "..tt.....",
    "..tt.....",
    "..tt.....",
    ".........",
};

const char* const kConstructorArt[9] = {
    ".........",
    ".pp...pp.",
    ".pp..pp..",
    ".pp.pp...",
    ".pppp....",
    ".pp.pp...",
    ".pp..pp..",
    ".pp...pp.",
    ".........",
};
// clang-format on

} // namespace

QIcon ProgramIcon() {
    return QIcon(QPixmap::fromImage(ProgramImage()));
}

QImage ProgramImage() {
    return FromArt(kProgramArt, QImage::Format_ARGB32, kClear);
}

QImage ProgramImageAt(int size) {
    const QImage art = ProgramImage();
    const int whole = (size + art.width() - 1) / art.width() * art.width();
    const QImage blocks = art.scaled(whole, whole, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (whole == size)
        return blocks;
    return blocks.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ReloadPageGlyph() {
    return TwoPictureGlyph(kReloadPageArt, kOliveKey);
}
QImage ToTopPageGlyph() {
    return TwoPictureGlyph(kToTopPageArt, kPurpleKey);
}
QImage SetHelpPathGlyph() {
    return TwoPictureGlyph(kSetHelpPathArt, kPurpleKey);
}

QIcon GlyphIcon(const QImage& glyph) {
    const QRgb key = glyph.pixel(0, glyph.height() - 1);
    QImage argb = glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if ((argb.pixel(x, y) & RGB_MASK) == (key & RGB_MASK))
                argb.setPixel(x, y, kClear);
    QIcon icon;
    // On a screen of two or three device pixels per pixel each picture pixel becomes a square block
    // of them: the icon's own smooth scaling would blur the pixel art.
    for (const int scale : {1, 2, 3}) {
        for (const auto& [mode, left] : {std::pair{QIcon::Normal, 0}, std::pair{QIcon::Disabled, 16}}) {
            QPixmap picture = QPixmap::fromImage(
                argb.copy(left, 0, 16, 16)
                    .scaled(16 * scale, 16 * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            picture.setDevicePixelRatio(scale);
            icon.addPixmap(picture, mode);
        }
    }
    return icon;
}

std::array<QPixmap, 3> KindImages() {
    return {QPixmap::fromImage(FromArt(kClassArt, QImage::Format_ARGB32, kClear)),
            QPixmap::fromImage(FromArt(kInterfaceArt, QImage::Format_ARGB32, kClear)),
            QPixmap::fromImage(FromArt(kExceptionArt, QImage::Format_ARGB32, kClear))};
}

std::array<QPixmap, 3> MemberKindImages() {
    return {QPixmap::fromImage(FromArt(kMethodArt, QImage::Format_ARGB32, kClear)),
            QPixmap::fromImage(FromArt(kFieldArt, QImage::Format_ARGB32, kClear)),
            QPixmap::fromImage(FromArt(kConstructorArt, QImage::Format_ARGB32, kClear))};
}

} // namespace Icons
