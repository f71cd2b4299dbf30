#include "PackageListModel.h"

#include "AnsiText.h"
#include "app/index/ClassIndex.h"

namespace {
const QString& AllClasses() {
    static const QString text = QStringLiteral("すべてのクラス");
    return text;
}
} // namespace

void PackageListModel::Load(std::string bytes) {
    beginResetModel();
    FBytes = std::move(bytes);
    FLines = SplitLineViews(FBytes);
    FLoaded = true;
    endResetModel();
}

void PackageListModel::Clear() {
    beginResetModel();
    FLines.clear();
    FBytes.clear();
    FBytes.shrink_to_fit();
    FLoaded = false;
    endResetModel();
}

std::string PackageListModel::ItemBytes(int row) const {
    if (!FLoaded || row < 0 || row > static_cast<int>(FLines.size()))
        return {};
    return row == 0 ? ToAnsi(AllClasses()) : std::string(FLines[row - 1]);
}

int PackageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !FLoaded ? 0 : static_cast<int>(FLines.size()) + 1;
}

QVariant PackageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (index.row() == 0)
        return AllClasses();
    return FromAnsiShown(FLines[index.row() - 1]);
}
