#include "ClassListModel.h"

#include "AnsiText.h"
#include "app/index/ClassFilter.h"
#include "platform/CodePage.h"

#include <QByteArray>
#include <QString>

ClassListModel::ClassListModel(QObject* parent) : QAbstractListModel(parent) {}

void ClassListModel::Refill(std::shared_ptr<const std::vector<std::string>> entries,
                            std::vector<std::uint32_t> rows) {
    beginResetModel();
    entries_ = std::move(entries);
    rows_ = std::move(rows);
    if (!entries_)
        rows_.clear();
    endResetModel();
}

const std::string& ClassListModel::Entry(int row) const {
    static const std::string none;
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return none;
    return (*entries_)[rows_[static_cast<std::size_t>(row)]];
}

QModelIndex ClassListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0 || parent.isValid() || static_cast<std::size_t>(row) >= rows_.size())
        return {};
    return createIndex(row, 0);
}

int ClassListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ClassListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const std::string& entry = Entry(index.row());
    if (role == Qt::UserRole)
        return QByteArray(entry.data(), static_cast<qsizetype>(entry.size()));
    if (role == Qt::DisplayRole)
        return FromAnsiShown(ShownName(entry));
    return {};
}
