/*
 * Reads the entry bytes of the view's current item, provided that item is also selected.
 */
#include "util/stdVCLCtrl.h"

#include <QAbstractItemView>

std::string GetSelectedText(const QAbstractItemView& ListBox) {
    const QModelIndex current = ListBox.currentIndex();
    // A current index can remain after its selection is cleared, so validity alone is not enough.
    if (!current.isValid() || !ListBox.selectionModel() || !ListBox.selectionModel()->isSelected(current))
        return {};
    const QByteArray bytes = current.data(Qt::UserRole).toByteArray();
    return bytes.toStdString();
}
