#include "ClassListModel.h"

#include "util/AnsiText.h"
#include "app/index/search/ClassFilter.h"
#include "app/index/search/MemberFilter.h"
#include "platform/CodePage.h"

#include <QByteArray>
#include <QString>

ClassListModel::ClassListModel(QObject* parent) : QAbstractListModel(parent) {}

QVariant ClassListModel::SourceLabel(std::string_view href) const {
    if (!labels_)
        return {};
    const std::string label = labels_(href);
    if (label.empty())
        return {};
    return FromAnsiShown(label);
}

void ClassListModel::Refill(std::shared_ptr<const std::vector<std::string>> entries,
                            std::vector<std::uint32_t> rows) {
    beginResetModel();
    entries_ = std::move(entries);
    rows_ = std::move(rows);
    members_.reset();
    showsMembers_ = false;
    if (!entries_)
        rows_.clear();
    endResetModel();
}

void ClassListModel::RefillMembers(std::shared_ptr<const javadoc::MemberTable> members,
                                   std::vector<std::uint32_t> rows) {
    beginResetModel();
    members_ = std::move(members);
    rows_ = std::move(rows);
    entries_.reset();
    showsMembers_ = true;
    if (!members_)
        rows_.clear();
    endResetModel();
}

std::optional<javadoc::MemberEntry> ClassListModel::Member(int row) const {
    if (!showsMembers_ || row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return std::nullopt;
    return members_->Entry(rows_[static_cast<std::size_t>(row)]);
}

const std::string& ClassListModel::Entry(int row) const {
    static const std::string none;
    if (showsMembers_ || row < 0 || static_cast<std::size_t>(row) >= rows_.size())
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
    if (showsMembers_) {
        const javadoc::MemberView member = members_->View(rows_[static_cast<std::size_t>(index.row())]);
        if (role == Qt::UserRole) {
            std::string place(member.href);
            place += '#';
            place += member.anchor;
            return QByteArray(place.data(), static_cast<qsizetype>(place.size()));
        }
        if (role == Qt::DisplayRole)
            return FromAnsiShown(MemberShownName(member));
        if (role == MemberKindRole)
            return MemberKindIndex(member);
        if (role == SourceLabelRole)
            return SourceLabel(member.href);
        return {};
    }
    const std::string& entry = Entry(index.row());
    if (role == SourceLabelRole)
        return SourceLabel(std::string_view(entry).substr(0, entry.find('|')));
    if (role == Qt::UserRole)
        return QByteArray(entry.data(), static_cast<qsizetype>(entry.size()));
    if (role == Qt::DisplayRole)
        return FromAnsiShown(ShownName(entry));
    return {};
}
