#pragma once

#include <QIcon>
#include <QPixmap>
#include <array>

// The program's pictures, drawn in code.
namespace Icons {

// 32 x 32: a yellow hard hat lying on a rolled-up sheet.
QIcon ProgramIcon();
QImage ProgramImage();
// The same picture size x size for the desktop's icon theme: whole multiples of 32 keep the
// pixels square and sharp; other sizes are scaled smoothly from the next multiple up.
QImage ProgramImageAt(int size);

// Two-picture glyphs of 32 x 16 (normal picture, then the greyed one). The colour of the
// bottom-left pixel is the transparent colour: olive for ReloadPage, purple for the other two.
QImage ReloadPageGlyph();
QImage ToTopPageGlyph();
QImage SetHelpPathGlyph();

// Cuts a two-picture glyph into an icon with Normal and Disabled pixmaps, the bottom-left
// pixel's colour made transparent.
QIcon GlyphIcon(const QImage& glyph);

// The kind images of 9 x 9 with transparency: 0 class (brown C), 1 interface (dark-blue slanted I),
// 2 exception (green E with a short dark-green bar under it).
std::array<QPixmap, 3> KindImages();

// The member images of 9 x 9 in the same style, lettered as the kind letters of a member search:
// 0 method (maroon M), 1 field or enum constant (teal F), 2 constructor (purple K).
std::array<QPixmap, 3> MemberKindImages();

} // namespace Icons
