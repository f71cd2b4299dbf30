/*
 * Serves a flat list whose row 0 is a fixed "all classes" item and whose row n is line n - 1 of
 * the loaded bytes. Load and Clear swap the whole content inside a model reset, and the views in
 * FLines point into FBytes, so the two change together. Text is converted in data, row by row as a
 * view asks.
 */
#include "PackageListModel.h"

#include "util/AnsiText.h"
#include "util/Lines.h"
#include "app/index/shelf/Shelf.h"

#include <QFont>

namespace {
const QString& AllClasses() {
    static const QString text = QStringLiteral("すべてのクラス");
    return text;
}
} // namespace

void PackageListModel::Load(std::string bytes, bool shelfLines) {
    beginResetModel();
    FShelfLines = shelfLines;
    FBytes = std::move(bytes);
    // Split only after the move: views taken from bytes could dangle once its content has moved to
    // FBytes.
    FLines = SplitLineViews(FBytes);
    FLoaded = true;
    endResetModel();
}

void PackageListModel::Clear() {
    beginResetModel();
    FLines.clear();
    FBytes.clear();
    // clear alone keeps the capacity, which a huge list would go on holding.
    FBytes.shrink_to_fit();
    FLoaded = false;
    FTitle.clear();
    endResetModel();
}

void PackageListModel::SetTitle(const QString& title) {
    FTitle = title;
    // The title shows in row 0 only, and that row does not exist before Load.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(0));
}

std::string PackageListModel::ItemBytes(int row) const {
    // Row equal to the line count is valid because of the fixed row: three lines give rows 0 to 3.
    if (!FLoaded || row < 0 || row > static_cast<int>(FLines.size()))
        return {};
    return row == 0 ? ToAnsi(AllClasses()) : std::string(FLines[row - 1]);
}

int PackageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !FLoaded ? 0 : static_cast<int>(FLines.size()) + 1;
}

QVariant PackageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // A shelf's line: a reference's own line in bold, its packages set in under it.
    const javadoc::ShelfLine shelf = index.row() == 0 || !FShelfLines
                                         ? javadoc::ShelfLine()
                                         : javadoc::SplitShelfLine(FLines[index.row() - 1]);
    // A shelf line without a package is a reference's heading; HeaderRole below uses the same
    // test.
    if (role == Qt::FontRole && shelf.shelf && shelf.package.empty()) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == HeaderRole)
        return shelf.shelf && shelf.package.empty();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (index.row() == 0)
        return FTitle.isEmpty() ? AllClasses() : AllClasses() + QStringLiteral("（") + FTitle + QStringLiteral("）");
    if (shelf.shelf)
        return shelf.package.empty() ? FromAnsiShown(shelf.label)
                                     : QStringLiteral("    ") + FromAnsiShown(shelf.package);
    return FromAnsiShown(FLines[index.row() - 1]);
}
