#pragma once

#include <QAbstractListModel>
#include <string>
#include <string_view>
#include <vector>

// The items of the package list: "すべてのクラス", then one item per line of the package-list file.
// The file's bytes are kept whole and each item is converted only when shown, so that a huge
// package-list costs little more than its own size. A shelf's lines show its references' labels
// (HeaderRole true) with their packages set in under each.
class PackageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    static constexpr int HeaderRole = Qt::UserRole + 1;

    // Replaces the items by "すべてのクラス" and the lines of bytes. One reset. A shelf's lines
    // (shelfLines) are shown as its references and their packages.
    void Load(std::string bytes, bool shelfLines = false);
    // No items at all, and no title. One reset.
    void Clear();
    // A name shown with "すべてのクラス" (a project's): "すべてのクラス（name）"; "" for none.
    void SetTitle(const QString& title);

    // The item's text as bytes of the code page in force; "" outside the items.
    std::string ItemBytes(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    bool FLoaded = false;
    bool FShelfLines = false;
    QString FTitle;
    std::string FBytes;
    std::vector<std::string_view> FLines;
};
