/*
 * Paints the rows of the class list as a small image, a name and an optional paler label, and
 * answers tooltip requests for them. paint() asks the model's roles what kind of row it has: a
 * valid member kind first, then a text hit, otherwise a class entry read from its bytes. All three
 * end in DrawItem, which alone knows the layout. CutOffText repeats DrawItem's text offset, so the
 * two must change together.
 */
#include "ClassesListDelegate.h"

#include "util/AnsiText.h"
#include "ClassListModel.h"
#include "app/index/search/ClassFilter.h"
#include "util/stdGraphics.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
// Width and height, in pixels, that the layout allows for an image; the image itself is not scaled
// to it.
const int kImageSize = 9;
}

ClassesListDelegate::ClassesListDelegate(const std::array<QPixmap, 3>& images, int itemHeight,
                                         QObject* parent)
    : QStyledItemDelegate(parent), FImages(images), FItemHeight(itemHeight) {}

// The same height for each row, without looking at the index.
QSize ClassesListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), FItemHeight);
}

// Answers the name of a member row too wide for its row, and an empty string for a name that fits
// or a row of another kind.
QString ClassesListDelegate::CutOffText(const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!index.data(ClassListModel::MemberKindRole).isValid())
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    // A row 200 pixels wide leaves 190 for the name: one of 191 gets a tooltip, one of 190 does
    // not. The label is not counted.
    const int room = option.rect.width() - (kImageSize + 1);
    return QFontMetrics(option.font).horizontalAdvance(text) > room ? text : QString();
}

bool ClassesListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // A text search's row shows the words of its page around the match.
    const QString text = index.data(ClassListModel::TextHitRole).isValid()
                             ? index.data(Qt::ToolTipRole).toString()
                             : CutOffText(option, index);
    // Hiding takes away a tip still showing for another row. The rectangle given to showText makes
    // the tip go once the mouse leaves this row.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    // Counts as handled even when there was nothing to show.
    return true;
}

void ClassesListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QVariant memberKind = index.data(ClassListModel::MemberKindRole);
    if (memberKind.isValid()) {
        // The remainder keeps the number inside the image array, whatever the model answers.
        const std::size_t kind = static_cast<std::size_t>(memberKind.toInt()) % FMemberImages.size();
        QString label = index.data(ClassListModel::SourceLabelRole).toString();
        // A new member without a source label still gets one, made of the mark alone.
        if (index.data(ClassListModel::NewInVersionRole).toBool())
            label = QStringLiteral("新 ") + label;
        DrawItem(painter, FMemberImages[kind], index.data(Qt::DisplayRole).toString(), option.rect,
                 option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus, option.palette,
                 option.font, label);
        return;
    }
    // Text hits share the first class image, as they carry no entry to take a kind from.
    if (index.data(ClassListModel::TextHitRole).isValid()) {
        DrawItem(painter, FImages[0], index.data(Qt::DisplayRole).toString(), option.rect,
                 option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus, option.palette,
                 option.font, index.data(ClassListModel::SourceLabelRole).toString());
        return;
    }
    const std::string entry = index.data(Qt::UserRole).toByteArray().toStdString();
    QString label = index.data(ClassListModel::SourceLabelRole).toString();
    if (index.data(ClassListModel::NewInVersionRole).toBool())
        label = QStringLiteral("新 ") + label; // quiet, as the label is: new since the version before
    // ClassesListDrawItem takes no label, so a row with one goes to DrawItem directly.
    if (!label.isEmpty()) {
        DrawItem(painter, FImages[KindIndex(entry)], FromAnsiShown(ShownName(entry)), option.rect,
                 option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus, option.palette,
                 option.font, label);
        return;
    }
    ClassesListDrawItem(painter, entry, option.rect, option.state & QStyle::State_Selected,
                        option.state & QStyle::State_HasFocus, option.palette, option.font);
}

// Needs only the entry's bytes, not a model index; the row is drawn without a label.
void ClassesListDelegate::ClassesListDrawItem(QPainter* painter, const std::string& entry, QRect Rect,
                                              bool selected, bool focused, const QPalette& palette,
                                              const QFont& font) const {
    DrawItem(painter, FImages[KindIndex(entry)], FromAnsiShown(ShownName(entry)), Rect, selected, focused,
             palette, font);
}

void ClassesListDelegate::DrawItem(QPainter* painter, const QPixmap& image, const QString& text, QRect Rect,
                                   bool selected, bool focused, const QPalette& palette, const QFont& font,
                                   const QString& label) const {
    // Rect's left edge moves right as the parts are drawn; the clip, the fill and the focus frame
    // need the whole row.
    const QRect item = Rect;

    const QBrush brush = selected ? palette.highlight() : palette.base();
    const QColor textColour = selected ? palette.highlightedText().color() : palette.text().color();

    // Paired with restore() at the end: the clip, pen and inverting mode set below would otherwise
    // carry over to whatever this painter draws next.
    painter->save();
    painter->setClipRect(item);
    painter->fillRect(item, brush);
    // On a high-resolution screen each image pixel becomes a block of device pixels, not a blur.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawPixmap(Rect.left(), Rect.top() + CenterOffset(Rect.height(), kImageSize), image);

    // The name starts 10 pixels in: the image's 9 and a gap of 1.
    Rect.setLeft(Rect.left() + kImageSize + 1);
    painter->setFont(font);
    painter->setPen(textColour);
    // The text's own background gets the same brush as the row, so it does not stand out from the
    // fill.
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->setBackground(brush);
    // Single line, centred vertically, "&" drawn as itself.
    painter->drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (!label.isEmpty()) {
        // The reference the row comes from, after the name and quieter than it.
        QColor quiet = textColour;
        // Being partly transparent, the colour mixes with the row's fill and so follows the
        // palette, selected or not.
        quiet.setAlphaF(selected ? 0.75f : 0.5f);
        painter->setPen(quiet);
        painter->setBackgroundMode(Qt::TransparentMode);
        // Starts one space after the name: a name of 60 pixels and a space of 4 put the label at
        // 10 + 64 = 74 from the row's left. What passes the right edge is clipped.
        Rect.setLeft(Rect.left() + QFontMetrics(font).horizontalAdvance(text + QLatin1Char(' ')));
        painter->drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    }

    if (selected || focused) {
        // The dotted focus frame, drawn by inverting what is under it, over the whole item: on the
        // selected entry, and on the focused one even when nothing is selected. Drawn once, as a
        // second inversion would wipe it out.
        QPen pen(Qt::white, 1, Qt::DotLine);
        painter->setPen(pen);
        // With a brush set, drawRect would invert the inside of the row as well.
        painter->setBrush(Qt::NoBrush);
        // Leaves the gaps between the dots untouched.
        painter->setBackgroundMode(Qt::TransparentMode);
        // XOR with white flips every colour bit, so the dots contrast with either fill: 0078D7
        // becomes FF8728.
        painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height. For a row
        // of 200 by 20, drawing 199 by 19 keeps the right and bottom edges inside the clip.
        painter->drawRect(item.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
