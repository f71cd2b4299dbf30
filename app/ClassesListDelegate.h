#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>
#include <array>

// Draws the items of the class list: the kind icon, then the class name, and where the list mixes
// references (a shelf) the label of the row's reference after it in a quieter colour.
class ClassesListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ClassesListDelegate(const std::array<QPixmap, 3>& images, int itemHeight, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A member row whose text is cut off shows it whole in its tooltip; other rows show none.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The text of a member row when the row is too narrow for it, else an empty text.
    static QString CutOffText(const QStyleOptionViewItem& option, const QModelIndex& index);

    // Draws one entry into Rect; selected items get the highlight colours, selected and focused
    // ones the focus frame.
    void ClassesListDrawItem(QPainter* painter, const std::string& entry, QRect Rect, bool selected,
                             bool focused, const QPalette& palette, const QFont& font) const;

    // The kind images of members (method, field, constructor), drawn like those of classes.
    void SetMemberImages(const std::array<QPixmap, 3>& images) { FMemberImages = images; }

private:
    // One item: the image, then the text, in the list's way.
    void DrawItem(QPainter* painter, const QPixmap& image, const QString& text, QRect Rect, bool selected,
                  bool focused, const QPalette& palette, const QFont& font, const QString& label = {}) const;

    std::array<QPixmap, 3> FImages;
    std::array<QPixmap, 3> FMemberImages;
    int FItemHeight;
};
