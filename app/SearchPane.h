#pragma once

#include "app/index/search/ClassFilter.h"
#include "app/index/search/MemberFilter.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ClassListModel;
class MemberIndexLoader;
class PackageListModel;
class QComboBox;
class QLineEdit;
class QListView;
class QMouseEvent;
class ReferenceRegistry;
class TextSearch;

// The search pane's finding: the class finder over the window's class entries and the member search
// (a quick-search text with "#", or a dotted name no class matches), whose members are read on first
// use. It fills the class list and says only which page to open; the window opens it.
//
// Threads: GUI thread; the members are read on a worker (MemberIndexLoader) and reported by a queued
// signal. Errors: members that cannot be read are shown by the application's error box.
class SearchPane : public QObject {
    Q_OBJECT
public:
    using ClassEntries = std::vector<std::string>;

    // The controls and models are the window's; references is where the reference shown is kept.
    SearchPane(QComboBox* packageList, QLineEdit* quickSearch, QListView* classesList,
               PackageListModel* packageModel, ClassListModel* classesModel, const ReferenceRegistry& references,
               TextSearch* textSearch, QObject* parent);

    // The window's class entries changed: the finder searches these from now on.
    void SetClassEntries(const ClassEntries& entries);
    // Refills the class list for the quick-search text: classes of entries, or members.
    void Refill(const std::shared_ptr<const ClassEntries>& entries);
    // The selected entry's page (a member's at its place): emits openPage.
    void OpenSelected();
    // A class entry's page, of the package chosen: emits openPage.
    void OpenEntry(std::string entry);
    // Opens the member named ("Type#member"), once the members are read if they are not yet.
    void OpenMemberByName(const std::string& name);
    // Enter in the quick search: the selected entry, or the first; waits for members being read.
    void QuickSearchEnter();
    // How the window opens pages in a new tab: whether the page opened now goes to a new tab
    // (Ctrl+Enter), and running an opening so that its page does; an Enter that waits for the members
    // or the pages found opens where it was asked to.
    void SetNewTabs(std::function<bool()> opensInNewTab, std::function<void(const std::function<void()>&)> inNewTab) {
        FOpensInNewTab = std::move(opensInNewTab);
        FInNewTab = std::move(inNewTab);
    }

    // The reference changed: its members are read anew when next asked for.
    void ReferenceChanged();
    // A member named on the command line is no longer to be opened.
    void ForgetPendingMember() { FPendingMemberName.clear(); }
    std::string PackageFolder() const;

    // The user's choices in the lists (the package line, the selected entry), kept while they refill.
    struct Choices {
        std::string packageLine;
        std::string entry; // "" when none is selected
    };
    Choices CurrentChoices() const;
    // Chooses the kept package line again, or the first line when it is gone; returns its row.
    int ChoosePackage(const Choices& choices);
    // Selects the kept entry again when the list holds it.
    void SelectEntry(const Choices& choices);

    // The fully qualified name of the selected entry ("Type#member(...)" for a member), and copying it.
    QString SelectedQualifiedName() const;
    void CopySelectedName();

    // The class list's mouse as a list box's; true when the event is taken.
    bool ClassesListMouse(QMouseEvent* event);
    // An arrow key in the class list with nothing selected selects the first entry; true when it did.
    bool SelectFirstEntryOnArrow(int key);

signals:
    void openPage(const std::string& relPath, const std::string& anchor);
    // A page the text search found was opened: its first match is to be shown, as the find bar does.
    void findInPage(const QString& text);
    // The entry the user chose in the list is to be opened (as a double click would).
    void entryChosen();
    // The list is to be refilled for the quick-search text (the members came).
    void refillAsked();
    // A name asked for was not found (the window shows its top page).
    void notFound();
    // The reference's members have been read (all of them, for every later member search).
    void membersLoaded(const std::shared_ptr<const javadoc::MemberTable>& members);

private:
    void MemberSearchChange(const std::string& text);
    void MembersLoaded();
    void TextFound();

    QComboBox* FPackageList;
    QLineEdit* FQuickSearch;
    QListView* FClassesList;
    PackageListModel* FPackageModel;
    ClassListModel* FClassesModel;
    const ReferenceRegistry& FReferences;
    TextSearch* FTextSearch;

    std::shared_ptr<const ClassFilter> FClassFilter = std::make_shared<ClassFilter>();
    // The last texts and their rows: a keystroke that extends the text looks among these only.
    FilterMemo FClassMemo;
    FilterMemo FMemberMemo;
    MemberIndexLoader* FMemberLoader;
    MemberFilter FMemberFilter; // a package's members; the loader makes the filter over all of them
    bool FMemberFilterValid = false; // FMemberFilter holds the loaded members of the package below
    int FMemberFilterPackage = -1;
    std::string FPendingMemberName; // the command-line member, opened once the members are read
    QString FPendingEnter; // the quick-search text of an Enter pressed while the members were read
    bool FPendingInNewTab = false; // and it was asked for in a new tab
    std::function<bool()> FOpensInNewTab;
    std::function<void(const std::function<void()>&)> FInNewTab;
    // Opens the pending Enter's entry, where it was asked to open.
    void OpenPendingEnter();
};
