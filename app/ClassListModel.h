#pragma once

#include "app/index/reader/MemberTable.h"

#include <QAbstractListModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <optional>
#include <string>
#include <vector>

// The items of the class list: a view onto chosen class entries, with no object per entry.
// Qt::UserRole gives the entry's bytes, Qt::DisplayRole its shown name.
// While it shows members (a quick search for "#…"), Qt::UserRole gives the member's page and anchor
// ("java/util/Map.html#computeIfAbsent(…)"), Qt::DisplayRole "Map#computeIfAbsent(…)" and MemberKindRole
// its kind icon among the member images. SourceLabelRole gives the label of the reference a row
// comes from where the list mixes several (a shelf), else nothing.
class ClassListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int MemberKindRole = Qt::UserRole + 1;
    static constexpr int SourceLabelRole = Qt::UserRole + 2;
    // Set on the rows of a text search ("?…"): Qt::UserRole gives the page's path relative to the
    // reference, Qt::DisplayRole its class or package name, Qt::ToolTipRole the snippet (rich text).
    static constexpr int TextHitRole = Qt::UserRole + 3;
    // True on a class new in its version (a shelf's class that the version before it lacks).
    static constexpr int NewInVersionRole = Qt::UserRole + 4;

    // One page a text search found.
    struct TextRow {
        std::string page; // relative to the reference, as OpenPage takes it
        QString name;     // class, package or module name
        QString label;    // the reference it lies in, where the list mixes several
        QString snippet;  // rich text: the page's words around the match, the match in bold
    };

    explicit ClassListModel(QObject* parent = nullptr);

    // Shows entries[rows[i]] as row i, in one model reset (which also clears any selection). The
    // entries are kept, so the rows stay valid after the owner has moved on to another vector.
    void Refill(std::shared_ptr<const std::vector<std::string>> entries, std::vector<std::uint32_t> rows);

    // The entry shown at row, or an empty string outside the rows (and while members are shown).
    const std::string& Entry(int row) const;

    // Shows members[rows[i]] as row i, in one model reset, as Refill does for class entries.
    void RefillMembers(std::shared_ptr<const javadoc::MemberTable> members, std::vector<std::uint32_t> rows);
    bool ShowsMembers() const { return FShowsMembers; }

    // Shows the pages a text search found, in one model reset.
    void RefillTextRows(std::vector<TextRow> rows);
    bool ShowsTextRows() const { return FShowsText; }
    // The text search's row, or null outside the rows or while other rows are shown.
    const TextRow* TextRowAt(int row) const;
    // The member shown at row, or nothing outside the rows or while class entries are shown.
    std::optional<javadoc::MemberEntry> Member(int row) const;

    // Where the label of an entry's or member's href comes from; "" shows none.
    // The shelf's hrefs of all classes new in their version (null: none known); rows repaint.
    void SetNewClasses(std::shared_ptr<const std::unordered_set<std::string>> hrefs);
    // The same for members, as "href#anchor" of the shelf's members.
    void SetNewMembers(std::shared_ptr<const std::unordered_set<std::string>> places);

    void SetSourceLabels(std::function<std::string(std::string_view href)> labels) {
        FLabels = std::move(labels);
    }

    // A list view lays out every row on a refill and asks for each row's index: answered here
    // without the base class's checks through the virtual row and column counts.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QVariant SourceLabel(std::string_view href) const;

    std::shared_ptr<const std::vector<std::string>> FEntries;
    std::vector<std::uint32_t> FRows;
    std::shared_ptr<const javadoc::MemberTable> FMembers;
    bool FShowsMembers = false;
    std::vector<TextRow> FTextRows;
    bool FShowsText = false;
    std::function<std::string(std::string_view href)> FLabels;
    std::shared_ptr<const std::unordered_set<std::string>> FNewClasses;
    std::shared_ptr<const std::unordered_set<std::string>> FNewMembers;
};
