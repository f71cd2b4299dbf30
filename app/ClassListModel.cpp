/*
 * Serves a list view with rows of one of three kinds: class entries, members or text search hits.
 * Each refill replaces the data of one kind and drops the other two within a single model reset,
 * and the two FShows flags tell data() which kind to read. FRows sets the row count for all three.
 * The label function and the sets of new classes and members outlive refills.
 */
#include "ClassListModel.h"

#include "util/AnsiText.h"
#include "app/index/search/ClassFilter.h"
#include "app/index/search/MemberFilter.h"
#include "platform/CodePage.h"

#include <QByteArray>
#include <QString>

ClassListModel::ClassListModel(QObject* parent) : QAbstractListModel(parent) {}

// Gives an invalid value, not an empty string, when there is no label function or no label.
QVariant ClassListModel::SourceLabel(std::string_view href) const {
    if (!FLabels)
        return {};
    const std::string label = FLabels(href);
    if (label.empty())
        return {};
    return FromAnsiShown(label);
}

void ClassListModel::SetNewClasses(std::shared_ptr<const std::unordered_set<std::string>> hrefs) {
    FNewClasses = std::move(hrefs);
    // With no rows index(0) is invalid, so no change is announced; the set is kept for the next
    // refill.
    if (!FRows.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {NewInVersionRole});
}

void ClassListModel::SetNewMembers(std::shared_ptr<const std::unordered_set<std::string>> places) {
    FNewMembers = std::move(places);
    if (!FRows.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {NewInVersionRole});
}

// Each number in rows must be a position in entries; it is used later without a further check.
void ClassListModel::Refill(std::shared_ptr<const std::vector<std::string>> entries,
                            std::vector<std::uint32_t> rows) {
    beginResetModel();
    FEntries = std::move(entries);
    FRows = std::move(rows);
    FMembers.reset();
    FShowsMembers = false;
    FTextRows.clear();
    FShowsText = false;
    // Without entries the rows must go too, as Entry would follow the null pointer for a row still
    // counted.
    if (!FEntries)
        FRows.clear();
    endResetModel();
}

void ClassListModel::RefillMembers(std::shared_ptr<const javadoc::MemberTable> members,
                                   std::vector<std::uint32_t> rows) {
    beginResetModel();
    FMembers = std::move(members);
    FRows = std::move(rows);
    FEntries.reset();
    FShowsMembers = true;
    FTextRows.clear();
    FShowsText = false;
    // As in Refill: Member and data() read the table for each row counted.
    if (!FMembers)
        FRows.clear();
    endResetModel();
}

void ClassListModel::RefillTextRows(std::vector<TextRow> rows) {
    beginResetModel();
    FEntries.reset();
    FMembers.reset();
    FShowsMembers = false;
    FTextRows = std::move(rows);
    FShowsText = true;
    // Text rows are shown in the order given, so FRows is just 0, 1, 2 and so on. It is filled so
    // that index() and rowCount() need not know the kind of row.
    FRows.resize(FTextRows.size());
    for (std::size_t i = 0; i < FRows.size(); ++i)
        FRows[i] = static_cast<std::uint32_t>(i);
    endResetModel();
}

const ClassListModel::TextRow* ClassListModel::TextRowAt(int row) const {
    if (!FShowsText || row < 0 || static_cast<std::size_t>(row) >= FTextRows.size())
        return nullptr;
    return &FTextRows[static_cast<std::size_t>(row)];
}

std::optional<javadoc::MemberEntry> ClassListModel::Member(int row) const {
    if (!FShowsMembers || row < 0 || static_cast<std::size_t>(row) >= FRows.size())
        return std::nullopt;
    return FMembers->Entry(FRows[static_cast<std::size_t>(row)]);
}

// The reference points into the shared entries or to the static empty string. Copy it if it must
// last beyond a refill, which may free the entries.
const std::string& ClassListModel::Entry(int row) const {
    static const std::string none;
    if (FShowsMembers || FShowsText || row < 0 || static_cast<std::size_t>(row) >= FRows.size())
        return none;
    return (*FEntries)[FRows[static_cast<std::size_t>(row)]];
}

// The list is flat: a valid parent or a column other than 0 has no index.
QModelIndex ClassListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0 || parent.isValid() || static_cast<std::size_t>(row) >= FRows.size())
        return {};
    return createIndex(row, 0);
}

int ClassListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QVariant ClassListModel::data(const QModelIndex& index, int role) const {
    // Refuses an index kept from a longer list; the branches below use the row unchecked.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (FShowsText) {
        const TextRow& hit = FTextRows[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::UserRole:
            // The constructor copies the bytes, so the value outlives the row.
            return QByteArray(hit.page.data(), static_cast<qsizetype>(hit.page.size()));
        case Qt::DisplayRole:
            return hit.name;
        case SourceLabelRole:
            return hit.label.isEmpty() ? QVariant() : QVariant(hit.label);
        case Qt::ToolTipRole:
            return hit.snippet.isEmpty() ? QVariant() : QVariant(hit.snippet);
        // Only text rows give a valid value here; the delegate recognises them by that.
        case TextHitRole:
            return true;
        default:
            return {};
        }
    }
    if (FShowsMembers) {
        const javadoc::MemberView member = FMembers->View(FRows[static_cast<std::size_t>(index.row())]);
        if (role == Qt::UserRole) {
            std::string place(member.href);
            place += '#';
            place += member.anchor;
            return QByteArray(place.data(), static_cast<qsizetype>(place.size()));
        }
        if (role == Qt::DisplayRole)
            return FromAnsiShown(MemberShownName(member));
        // Likewise valid only for members, which is how the delegate tells them from classes.
        if (role == MemberKindRole)
            return MemberKindIndex(member);
        if (role == NewInVersionRole) {
            if (!FNewMembers)
                return false;
            // Must be spelled exactly like the keys given to SetNewMembers, "href#anchor".
            std::string place(member.href);
            place += '#';
            place += member.anchor;
            return FNewMembers->count(place) > 0;
        }
        if (role == SourceLabelRole)
            return SourceLabel(member.href);
        return {};
    }
    const std::string& entry = Entry(index.row());
    // The href is the entry up to the first "|": "a/B.html|x" is looked up as "a/B.html". Without
    // a "|" the whole entry is used.
    if (role == NewInVersionRole)
        return FNewClasses && FNewClasses->count(entry.substr(0, entry.find('|'))) > 0;
    if (role == SourceLabelRole)
        return SourceLabel(std::string_view(entry).substr(0, entry.find('|')));
    if (role == Qt::UserRole)
        return QByteArray(entry.data(), static_cast<qsizetype>(entry.size()));
    if (role == Qt::DisplayRole)
        return FromAnsiShown(ShownName(entry));
    return {};
}
