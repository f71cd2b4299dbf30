/*
 * Checks the drawn pictures pixel by pixel: the program icon, the two-part toolbar glyphs, the
 * icons cut from them and the small kind images. Pixmaps and icons go through ImageOf to reach one
 * image format, and CountPixels and CountOpaque then turn a picture into numbers that a test can
 * compare. The glyph tests take the left 16 columns as the normal state and the right 16 as the
 * disabled one, with the pixel at (0, 15) giving the key colour. The tests keep no state between
 * them; a contact sheet for the eye is drawn only on request.
 */
#include "app/Icons.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>

namespace {

const QRgb kOlive = qRgb(128, 128, 0);
const QRgb kPurple = qRgb(128, 0, 128);
const QRgb kGrey = qRgb(128, 128, 128);
const QRgb kSilver = qRgb(192, 192, 192);
const QRgb kWhite = qRgb(255, 255, 255);

const QList<QRgb> kVgaColours = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

// Sets alpha to 255 so that a comparison looks at red, green and blue only. The constants above
// come from qRgb, which gives alpha 255 already: 0x00808000 becomes 0xff808000 and then equals
// kOlive.
QRgb Opaque(QRgb c) {
    return c | 0xff000000u;
}

// A pixmap's image format can differ by platform, and QImage's == calls pictures of different
// formats unequal. One fixed format lets whole images be compared, and ARGB32 keeps colours
// unmultiplied by alpha.
QImage ImageOf(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage ImageOf(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal) {
    return ImageOf(icon.pixmap(QSize(size, size), mode));
}

// Each channel is held to the limit on its own, and the limit itself passes: with tolerance 32,
// (223, 0, 0) is near (255, 0, 0) and (222, 0, 0) is not. Alpha takes no part.
bool Near(QRgb a, QRgb b, int tolerance) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

int CountPixels(const QImage& image, const std::function<bool(QRgb)>& wanted) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += wanted(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// Only alpha 255 counts; a half-transparent pixel is left out whatever its colour. A caller that
// expects 0 pixels of a foreign colour therefore speaks of the opaque ones alone.
int CountOpaque(const QImage& image, const std::function<bool(QRgb)>& wanted) {
    return CountPixels(image, [&](QRgb c) { return qAlpha(c) == 255 && wanted(c); });
}

// All pictures enlarged eight times without smoothing, raw and as the program shows them.
QImage ContactSheet() {
    const int zoom = 8;
    const QColor buttonFace(240, 240, 240);
    // Three columns of 256 and four gaps of 16 make 832 pixels of width; the height adds up to
    // 728. The rows start at y = 16, 288, 432, 576 and 664, and the last one needs 32 pixels, so
    // drawing ends at 696.
    QImage sheet(3 * 256 + 4 * 16, 256 + 2 * 128 + 72 + 48 + 6 * 16, QImage::Format_ARGB32);
    sheet.fill(buttonFace);
    QPainter p(&sheet);
    const auto draw = [&](int x, int y, const QImage& image, int scale) {
        p.drawImage(QRect(x, y, image.width() * scale, image.height() * scale), image);
    };
    int y = 16;
    draw(16, y, ImageOf(Icons::ProgramIcon(), 32), zoom);
    // The first copy lies on the grey button face and this one on white, so the transparent parts
    // show on both grounds.
    p.fillRect(16 + 256 + 16, y, 256, 256, Qt::white);
    draw(16 + 256 + 16, y, ImageOf(Icons::ProgramIcon(), 32), zoom);
    y += 256 + 16;
    const QImage glyphs[] = {Icons::ReloadPageGlyph(), Icons::ToTopPageGlyph(), Icons::SetHelpPathGlyph()};
    for (int i = 0; i < 3; ++i)
        draw(16 + i * (256 + 16), y, glyphs[i], zoom);
    y += 128 + 16;
    for (int i = 0; i < 3; ++i) {
        const QIcon icon = Icons::GlyphIcon(glyphs[i]);
        draw(16 + i * (256 + 16), y, ImageOf(icon, 16), zoom);
        // The disabled picture starts 16 * 8 = 128 pixels to the right of the normal one, so the
        // pair lines up under the two halves of the raw glyph in the row above.
        draw(16 + i * (256 + 16) + 128, y, ImageOf(icon, 16, QIcon::Disabled), zoom);
    }
    y += 128 + 16;
    const auto kinds = Icons::KindImages();
    // A kind image is 9 * 8 = 72 pixels wide, so steps of 88 leave 16 between two of them.
    p.fillRect(16, y, 3 * 88, 72, Qt::white);
    for (int i = 0; i < 3; ++i)
        draw(16 + i * 88, y, ImageOf(kinds[i]), zoom);
    y += 72 + 16;
    // Actual size, for the real impression.
    draw(16, y, ImageOf(Icons::ProgramIcon(), 32), 1);
    for (int i = 0; i < 3; ++i)
        draw(64 + i * 24, y, ImageOf(Icons::GlyphIcon(glyphs[i]), 16), 1);
    p.fillRect(150, y, 60, 12, Qt::white);
    for (int i = 0; i < 3; ++i)
        draw(150 + i * 20, y + 1, ImageOf(kinds[i]), 1);
    return sheet;
}

} // namespace

// QtTest runs the slots in declaration order. A slot ending in _data fills the table for the slot
// named without that suffix, which then runs once per row and reads the row with QFETCH. A changed
// column must therefore keep the same name and type in both.
class IconsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programIconIsAHatOnASheet();
    void programImageAtThemeSizes_data();
    void programImageAtThemeSizes();
    void glyph_data();
    void glyph();
    void glyphIconKeysExactlyTheKeyColour_data();
    void glyphIconKeysExactlyTheKeyColour();
    void glyphIconKeepsNearKeyColoursAndCutsBothHalves();
    void glyphIconEnlargesBlockByBlock_data();
    void glyphIconEnlargesBlockByBlock();
    void kindImage_data();
    void kindImage();
    void exceptionBarIsDarkerAndUnderTheLetter();
    void kindImagesDiffer();
};

// QtTest calls this before the other slots, and a failure here keeps them from running, so a sheet
// that was asked for but cannot be saved stops the test. With the variable unset or empty nothing
// is drawn.
void IconsTest::initTestCase() {
    // LANTERRA_ICONS_SHEET=<file.png> saves an enlarged contact sheet for looking at the pictures.
    const QString sheetPath = qEnvironmentVariable("LANTERRA_ICONS_SHEET");
    if (!sheetPath.isEmpty())
        QVERIFY(ContactSheet().save(sheetPath));
}

void IconsTest::programIconIsAHatOnASheet() {
    const QIcon icon = Icons::ProgramIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage image = ImageOf(icon, 32);
    QCOMPARE(image.size(), QSize(32, 32));

    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    // A blended edge colour would be counted here, so 0 means that the opaque pixels use the 16
    // listed colours only.
    QCOMPARE(CountOpaque(image, [](QRgb c) { return !kVgaColours.contains(Opaque(c)); }), 0);

    // The yellow hat lies on the light sheet, so the yellow's centre of mass is above the white's.
    long yellowRows = 0, whiteRows = 0;
    int yellow = 0, white = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) != 255)
                continue;
            if (Opaque(c) == qRgb(255, 255, 0))
                ++yellow, yellowRows += y;
            else if (Opaque(c) == kWhite)
                ++white, whiteRows += y;
        }
    // The two minimums also keep the division below from dividing by 0, since a failed QVERIFY
    // leaves the function.
    QVERIFY(yellow >= 40);
    QVERIFY(white >= 40);
    // Rows count downwards, so the higher shape has the smaller mean: 40 yellow pixels with a row
    // sum of 480 give 12, which lies above a white mean of 20.
    QVERIFY(double(yellowRows) / yellow < double(whiteRows) / white);
}

void IconsTest::programImageAtThemeSizes_data() {
    QTest::addColumn<int>("size");
    // The multiples of 32 take the exact branch of the test; 16, 22, 24 and 48 take the one for
    // fractional scales.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

// The installed icon files are these pictures: the window's pixel art, with square sharp pixels at
// whole multiples and without a halo or holes at the sizes in between.
void IconsTest::programImageAtThemeSizes() {
    QFETCH(int, size);
    const QImage art = ImageOf(Icons::ProgramIcon(), 32);
    const QImage image = Icons::ProgramImageAt(size);
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());

    if (size % 32 == 0) {
        // At size 64, n is 2 and pixel (5, 7) must equal art pixel (2, 3), alpha included.
        const int n = size / 32;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                QCOMPARE(image.pixel(x, y), art.pixel(x / n, y / n));
        return;
    }
    // Each pixel covers part of the art; where that part and its neighbours are all clear (or all
    // opaque), so is the pixel.
    int clear = 0, opaque = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The art pixels this pixel covers, plus one more on each side. At size 48, x = 10
            // covers art columns 6 and 7, so the left is 320 / 48 - 1 = 5 and the right is 351 /
            // 48 + 1 = 8. Taking 1 off before the division keeps a pixel that ends exactly on a
            // column's border from counting the next column as covered. The intersection cuts what
            // lies outside the art, such as column -1 at x = 0.
            const QRect area = QRect(QPoint(x * 32 / size - 1, y * 32 / size - 1),
                                     QPoint(((x + 1) * 32 - 1) / size + 1, ((y + 1) * 32 - 1) / size + 1))
                                   .intersected(art.rect());
            int artOpaque = 0;
            for (int ay = area.top(); ay <= area.bottom(); ++ay)
                for (int ax = area.left(); ax <= area.right(); ++ax)
                    artOpaque += qAlpha(art.pixel(ax, ay)) == 255;
            const int alpha = qAlpha(image.pixel(x, y));
            // An area that mixes opaque and other pixels lies on an edge, where a blend is
            // allowed; such a pixel is neither checked nor counted.
            if (artOpaque == 0) {
                QCOMPARE(alpha, 0);
                ++clear;
            } else if (artOpaque == area.width() * area.height()) {
                QCOMPARE(alpha, 255);
                ++opaque;
            }
        }
    // The counts prove that the loop really tested something: at size 22 there must be more than
    // 48 clear and more than 48 opaque pixels.
    QVERIFY(clear > size * size / 10);
    QVERIFY(opaque > size * size / 10);
}

void IconsTest::glyph_data() {
    QTest::addColumn<QImage>("glyph");
    QTest::addColumn<QRgb>("key");
    QTest::newRow("ReloadPage") << Icons::ReloadPageGlyph() << kOlive;
    QTest::newRow("ToTopPage") << Icons::ToTopPageGlyph() << kPurple;
    QTest::newRow("SetHelpPath") << Icons::SetHelpPathGlyph() << kPurple;
}

// Two 16-colour pictures side by side on the key colour; the second one greyed.
void IconsTest::glyph() {
    QFETCH(QImage, glyph);
    QFETCH(QRgb, key);
    QCOMPARE(glyph.size(), QSize(32, 16));
    // Both halves show the key in their bottom left corner. The keying test reads the key from (0,
    // 15), so a glyph must leave that corner empty.
    QCOMPARE(Opaque(glyph.pixel(0, 15)), key);
    QCOMPARE(Opaque(glyph.pixel(16, 15)), key);

    const QImage normal = glyph.copy(0, 0, 16, 16);
    const QImage greyed = glyph.copy(16, 0, 16, 16);
    QCOMPARE(CountOpaque(normal, [](QRgb c) { return !kVgaColours.contains(Opaque(c)); }), 0);
    QVERIFY(normal != greyed);

    // Greyed: grey and silver shapes with a white highlight, on the key colour and nothing else.
    const int others = CountOpaque(greyed, [&](QRgb c) {
        return Opaque(c) != key && Opaque(c) != kGrey && Opaque(c) != kSilver && Opaque(c) != kWhite;
    });
    QCOMPARE(others, 0);
    // A blank greyed half would pass the colour check above; these minimums demand real shapes and
    // real ground.
    QVERIFY(CountOpaque(greyed, [](QRgb c) { return Opaque(c) == kGrey; }) >= 20);
    QVERIFY(CountOpaque(greyed, [](QRgb c) { return Opaque(c) == kWhite; }) >= 5);
    QVERIFY(CountOpaque(greyed, [&](QRgb c) { return Opaque(c) == key; }) >= 40);
}

// Olive is the key of ReloadPage but part of the picture in the other two, whose key is purple.
// Those rows would fail if icons were cut by one fixed colour.
void IconsTest::glyphIconKeysExactlyTheKeyColour_data() {
    QTest::addColumn<QImage>("glyph");
    QTest::addColumn<QList<QRgb>>("visibleColours");
    QTest::newRow("ReloadPage: red arrow, black mark")
        << Icons::ReloadPageGlyph() << QList<QRgb>{qRgb(255, 0, 0), qRgb(0, 0, 0)};
    QTest::newRow("ToTopPage: blue sea, olive land")
        << Icons::ToTopPageGlyph() << QList<QRgb>{qRgb(0, 0, 255), kOlive};
    QTest::newRow("SetHelpPath: olive handle, red handle, black and white tool")
        << Icons::SetHelpPathGlyph() << QList<QRgb>{kOlive, qRgb(255, 0, 0), qRgb(0, 0, 0), kWhite};
}

void IconsTest::glyphIconKeysExactlyTheKeyColour() {
    QFETCH(QImage, glyph);
    QFETCH(QList<QRgb>, visibleColours);
    const QRgb key = Opaque(glyph.pixel(0, 15));
    const QIcon icon = Icons::GlyphIcon(glyph);

    // Ties each mode to the first column of its half: column 3 of the disabled icon is compared
    // with glyph column 19.
    const struct {
        QIcon::Mode mode;
        int left;
    } halves[] = {{QIcon::Normal, 0}, {QIcon::Disabled, 16}};
    for (const auto& half : halves) {
        const QImage image = ImageOf(icon, 16, half.mode);
        QCOMPARE(image.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb source = Opaque(glyph.pixel(half.left + x, y));
                const QRgb shown = image.pixel(x, y);
                // The cut must be exact both ways: a key pixel turns clear, and any other stays
                // opaque with its colour unchanged.
                if (source == key) {
                    QVERIFY2(qAlpha(shown) == 0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                } else {
                    QCOMPARE(qAlpha(shown), 255);
                    QCOMPARE(Opaque(shown), source);
                }
            }
    }

    // What the picture is made of survives the keying (the globe's land among it).
    const QImage normal = ImageOf(icon, 16);
    // The loop above shows that the icon is a faithful copy; this one shows that the glyph has the
    // named parts at all, with at least three pixels near each colour.
    for (const QRgb colour : visibleColours)
        QVERIFY2(CountOpaque(normal, [&](QRgb c) { return Near(c, colour, 32); }) >= 3,
                 qPrintable(QColor(colour).name()));
    QVERIFY(normal != ImageOf(icon, 16, QIcon::Disabled));
}

void IconsTest::glyphIconKeepsNearKeyColoursAndCutsBothHalves() {
    // RGB32 carries no alpha, so the clear pixels found below can only come from the keying.
    QImage glyph(32, 16, QImage::Format_RGB32);
    glyph.fill(kOlive);
    // This pixel and the next are one step away from kOlive in a single channel, so a key
    // comparison with any tolerance would erase them.
    glyph.setPixel(3, 4, qRgb(129, 128, 0));
    glyph.setPixel(5, 6, qRgb(128, 128, 1));
    // Column 23 lies in the right half and must come out as column 7 of the disabled icon.
    glyph.setPixel(16 + 7, 8, qRgb(255, 0, 0));

    const QIcon icon = Icons::GlyphIcon(glyph);
    const QImage normal = ImageOf(icon, 16);
    const QImage disabled = ImageOf(icon, 16, QIcon::Disabled);
    QCOMPARE(CountOpaque(normal, [](QRgb) { return true; }), 2);
    QCOMPARE(Opaque(normal.pixel(3, 4)), qRgb(129, 128, 0));
    QCOMPARE(Opaque(normal.pixel(5, 6)), qRgb(128, 128, 1));
    QCOMPARE(CountOpaque(disabled, [](QRgb) { return true; }), 1);
    QCOMPARE(Opaque(disabled.pixel(7, 8)), qRgb(255, 0, 0));
}

void IconsTest::glyphIconEnlargesBlockByBlock_data() {
    QTest::addColumn<QImage>("glyph");
    QTest::addColumn<qreal>("ratio");
    for (const qreal ratio : {2.0, 3.0}) {
        QTest::addRow("ReloadPage at %g", ratio) << Icons::ReloadPageGlyph() << ratio;
        QTest::addRow("ToTopPage at %g", ratio) << Icons::ToTopPageGlyph() << ratio;
        QTest::addRow("SetHelpPath at %g", ratio) << Icons::SetHelpPathGlyph() << ratio;
    }
}

void IconsTest::glyphIconEnlargesBlockByBlock() {
    // On a high-resolution screen every pixel of the picture is a square block, in both states.
    QFETCH(QImage, glyph);
    QFETCH(qreal, ratio);
    const QIcon icon = Icons::GlyphIcon(glyph);
    const int device = qRound(16 * ratio);
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        // The ratio 1.0 is passed outright, so the base picture does not depend on the scale of
        // the screen in use.
        const QImage one = ImageOf(icon.pixmap(QSize(16, 16), 1.0, mode));
        QImage many = ImageOf(icon.pixmap(QSize(16, 16), ratio, mode));
        QCOMPARE(many.size(), QSize(device, device));
        many.setDevicePixelRatio(1); // compared pixel by pixel
        // A whole factor with FastTransformation repeats pixels: at ratio 3, pixel (5, 2) fills
        // columns 15 to 17 and rows 6 to 8. The conversion is there because == needs equal
        // formats.
        QCOMPARE(many, one.scaled(device, device, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                           .convertToFormat(many.format()));
    }
}

// Hues are degrees on the HSV circle with both ends included; valueMax caps the brightness, so a
// picture of the right hue still fails when it is too light.
void IconsTest::kindImage_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("hueMin");
    QTest::addColumn<int>("hueMax");
    QTest::addColumn<int>("valueMax");
    QTest::newRow("0 class: brown") << 0 << 15 << 45 << 190;
    QTest::newRow("1 interface: dark blue") << 1 << 220 << 250 << 160;
    QTest::newRow("2 exception: green") << 2 << 100 << 140 << 200;
}

void IconsTest::kindImage() {
    QFETCH(int, index);
    QFETCH(int, hueMin);
    QFETCH(int, hueMax);
    QFETCH(int, valueMax);
    const QImage image = ImageOf(Icons::KindImages()[index]);
    QCOMPARE(image.size(), QSize(9, 9));
    QVERIFY(image.hasAlphaChannel());

    for (const QPoint corner : {QPoint(0, 0), QPoint(8, 0), QPoint(0, 8), QPoint(8, 8)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    const int opaque = CountOpaque(image, [](QRgb) { return true; });
    // Of the 81 pixels at least 40 must be fully clear and 10 fully opaque; a half-clear one
    // counts for neither.
    const int transparent = CountPixels(image, [](QRgb c) { return qAlpha(c) == 0; });
    QVERIFY2(transparent >= 40, "the ground must be transparent");
    QVERIFY(opaque >= 10);
    // Black, grey and white have hue -1 and so fall outside each range. Comparing the result with
    // the opaque count makes one stray pixel enough to fail: 19 of 20 does not pass.
    const int ofHue = CountOpaque(image, [&](QRgb c) {
        const QColor colour(c);
        return colour.hsvHue() >= hueMin && colour.hsvHue() <= hueMax && colour.hsvSaturation() >= 128 &&
               colour.value() >= 40 && colour.value() <= valueMax;
    });
    QCOMPARE(ofHue, opaque);
}

void IconsTest::exceptionBarIsDarkerAndUnderTheLetter() {
    const QImage image = ImageOf(Icons::KindImages()[2]);
    // Rows are walked downwards, so the last assignment leaves the lowest row with an opaque
    // pixel. It stays -1 for an empty picture, and row 0 is refused too because the letter needs a
    // row above the bar.
    int lastRow = -1;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                lastRow = y;
    QVERIFY(lastRow > 0);

    // The bottom row is the short bar, in a darker green than the letter above it.
    int barWidth = 0, barValue = 255, letterValue = 0;
    for (int x = 0; x < 9; ++x) {
        if (qAlpha(image.pixel(x, lastRow)) == 255) {
            ++barWidth;
            // The bar is judged by its darkest pixel and the letter by its brightest, so 255 and 0
            // are neutral starts. A bar value of 100 against a letter value of 160 passes.
            barValue = qMin(barValue, QColor(image.pixel(x, lastRow)).value());
        }
    }
    for (int y = 0; y < lastRow; ++y)
        for (int x = 0; x < 9; ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                letterValue = qMax(letterValue, QColor(image.pixel(x, y)).value());
    QVERIFY(barWidth >= 2 && barWidth <= 6);
    QVERIFY(barValue < letterValue);
}

void IconsTest::kindImagesDiffer() {
    const auto kinds = Icons::KindImages();
    QVERIFY(ImageOf(kinds[0]) != ImageOf(kinds[1]));
    QVERIFY(ImageOf(kinds[0]) != ImageOf(kinds[2]));
    QVERIFY(ImageOf(kinds[1]) != ImageOf(kinds[2]));
}

QTEST_MAIN(IconsTest)
#include "IconsTest.moc"
