/*
 * Turns the quick-search text into rows of the class list, and the chosen row into signals that
 * say which page to open. Refill sends the text one of three ways: to the text search, answered
 * later by TextFound; to the member search; or through the class filter, which SetClassEntries
 * must have set for the same entries. Members are read on first use, and MembersLoaded then
 * carries out what had to wait: a member to open by name, a refill of the list, and an Enter
 * pressed too early. A change of reference resets the loader and the package's member filter.
 */
#include "SearchPane.h"

#include "util/AnsiText.h"
#include "ClassListModel.h"
#include "LanterraApplication.h"
#include "MemberIndexLoader.h"
#include "PackageListModel.h"
#include "ReferenceRegistry.h"
#include "TextSearch.h"
#include "app/index/reader/Reference.h"
#include "util/StrToken.h"
#include "util/stdVCLCtrl.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <utility>

namespace {

// A class's fully qualified name from its page's path: "java/util/Map.Entry.html" gives
// "java.util.Map.Entry". A module's folder (its name has dots, a package folder never has) and
// relative steps are not part of it; a bare page name belongs to the package chosen.
std::string QualifiedTypeName(std::string href, const std::string& package) {
    // With neither sign present the search gives npos, and substr then keeps the whole path.
    href = href.substr(0, href.find_first_of("#?"));
    // The size test comes first, so size() - 5 can't wrap around on a short name; a page called
    // just ".html" keeps its name.
    if (href.size() > 5 && href.compare(href.size() - 5, 5, ".html") == 0)
        href.resize(href.size() - 5);
    // Splits at each slash: "java.base/java/util/Map.Entry" gives "java.base", "java", "util" and
    // "Map.Entry".
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = href.find('/', start);
        parts.push_back(href.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string name;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Drops "java.base" from that example, as well as "..", "." and the empty parts a leading
        // or doubled slash leaves. The last part is exempt, because a nested class has a dot in
        // its own name.
        if (!last && (parts[i].empty() || parts[i].find('.') != std::string::npos))
            continue;
        name += (name.empty() ? "" : ".") + parts[i];
    }
    if (name.find('.') == std::string::npos && !package.empty())
        name = package + "." + name;
    return name;
}

} // namespace

SearchPane::SearchPane(QComboBox* packageList, QLineEdit* quickSearch, QListView* classesList,
                       PackageListModel* packageModel, ClassListModel* classesModel,
                       const ReferenceRegistry& references, TextSearch* textSearch, QObject* parent)
    : QObject(parent), FPackageList(packageList), FQuickSearch(quickSearch), FClassesList(classesList),
      FPackageModel(packageModel), FClassesModel(classesModel), FReferences(references), FTextSearch(textSearch),
      FMemberLoader(new MemberIndexLoader(this)) {
    // The handlers run inside RunHandler, so that an error raised in them is shown and doesn't
    // escape into Qt's event loop.
    connect(FTextSearch, &TextSearch::found, this, [this] { RunHandler([this] { TextFound(); }); });
    connect(FMemberLoader, &MemberIndexLoader::loaded, this, [this] { RunHandler([this] { MembersLoaded(); }); });
    connect(FMemberLoader, &MemberIndexLoader::failed, this, [this](const QString& error) {
        LanterraApplication::ShowError(error);
        if (!FPendingMemberName.empty()) { // the command-line member cannot be found: as for a class
            FPendingMemberName.clear();
            RunHandler([this] { emit notFound(); });
        }
    });
}

std::string SearchPane::PackageFolder() const {
    return FReferences.Current()->PackageFolder(FPackageModel->ItemBytes(FPackageList->currentIndex()));
}

void SearchPane::ReferenceChanged() {
    FMemberLoader->Reset(); // the members of another reference
    // The filter is remembered by package row alone, and the same row can be another package in
    // the new reference.
    FMemberFilterValid = false;
    // The lambda holds its own shared pointer, which keeps this reference alive for as long as the
    // model may ask for labels.
    FClassesModel->SetSourceLabels([reference = FReferences.Current()](std::string_view href) {
        return reference->SourceLabel(href);
    });
}

// ---- Class finder -------------------------------------------------------------------------------

void SearchPane::SetClassEntries(const ClassEntries& entries) {
    // A shelf's classes come with their filter made on its loader's worker.
    if (std::shared_ptr<const ClassFilter> prepared = FReferences.ClassFilterFor(entries)) {
        FClassFilter = std::move(prepared);
        return;
    }
    // A new filter is made instead of resetting the present one, which may be the object shared
    // with the registry and is const here.
    auto filter = std::make_shared<ClassFilter>();
    filter->Reset(entries);
    FClassFilter = std::move(filter);
}

void SearchPane::Refill(const std::shared_ptr<const ClassEntries>& entries) {
    const std::string text = ToAnsi(FQuickSearch->text());
    if (TextSearch::IsTextQuery(text)) { // "?words": the pages' text, answered by TextFound
        // The leading "?" is cut off: "?hash map" searches for "hash map". The words go as UTF-8,
        // not as the ANSI text used for the other searches.
        FTextSearch->Find(FQuickSearch->text().mid(1).toUtf8().toStdString(), FReferences.Current());
        return;
    }
    if (IsMemberQuery(text)) {
        MemberSearchChange(text);
        return;
    }
    std::vector<std::uint32_t> rows;
    FClassFilter->FilterWithHumps(text, rows, FClassMemo);
    // Classes come first: a dotted text that matches a class stays in the class finder, and only
    // one without any match is tried as a member.
    if (rows.empty() && MayNameMember(text)) { // "String.format"
        MemberSearchChange(text);
        return;
    }
    FClassesModel->Refill(entries, std::move(rows));
}

void SearchPane::OpenSelected() {
    std::string entry = GetSelectedText(*FClassesList);
    if (entry.empty()) // nothing selected
        return;
    if (const ClassListModel::TextRow* hit = FClassesModel->TextRowAt(FClassesList->currentIndex().row())) {
        // Copied because hit points into the model, whose rows may be replaced by whatever handles
        // the signals below.
        const std::string page = hit->page;
        // Sent before openPage, so the text to find is known by the time the page is asked for.
        emit findInPage(TextSearch::FindBarText(FQuickSearch->text().mid(1).toUtf8().toStdString()));
        emit openPage(page, {});
        return;
    }
    const javadoc::Reference& reference = *FReferences.Current();
    if (const std::optional<javadoc::MemberEntry> member =
            FClassesModel->Member(FClassesList->currentIndex().row())) {
        // A member's href starts at the reference's top, so it is resolved as in the list of all
        // packages, whichever package is chosen.
        emit openPage(reference.PagePath(true, {}, member->href), member->anchor);
        return;
    }
    OpenEntry(std::move(entry));
}

void SearchPane::OpenEntry(std::string entry) {
    const javadoc::Reference& reference = *FReferences.Current();
    const std::string href = CutToken(entry, '|', {});
    const int package = FPackageList->currentIndex();
    // Row 0 stands for all packages, and -1 (no current line) counts the same; from row 1 on, the
    // href is resolved within the chosen package.
    emit openPage(reference.PagePath(package <= 0, FPackageModel->ItemBytes(package), href), {});
}

void SearchPane::QuickSearchEnter() {
    if ((FClassesModel->ShowsMembers() && !FMemberLoader->Loaded()) ||
        (TextSearch::IsTextQuery(ToAnsi(FQuickSearch->text())) && FTextSearch->Searching())) {
        FPendingEnter = FQuickSearch->text(); // opened once the members are read or the pages found
        // Asked now, while the key press is being handled; when the rows arrive, Ctrl may long be
        // up.
        FPendingInNewTab = FOpensInNewTab && FOpensInNewTab();
        return;
    }
    // The selected entry, or the first one when none is.
    if (!FClassesList->selectionModel()->hasSelection()) {
        if (FClassesModel->rowCount() == 0)
            return;
        FClassesList->setCurrentIndex(FClassesModel->index(0));
    }
    emit entryChosen();
}

bool SearchPane::ClassesListMouse(QMouseEvent* event) {
    // As a list box: only the left button selects and opens.
    if (event->button() != Qt::LeftButton && event->button() != Qt::NoButton)
        return true;
    // Also takes a left click made while another button is held, and moves with such a button
    // down.
    if (event->buttons() & ~Qt::LeftButton)
        return true;
    // A click below the last entry keeps the selection, so Enter still opens it.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        !FClassesList->indexAt(event->position().toPoint()).isValid()) {
        FClassesList->setFocus(Qt::MouseFocusReason);
        return true;
    }
    return false;
}

bool SearchPane::SelectFirstEntryOnArrow(int key) {
    // A list box with nothing selected selects its first item on an arrow key; Qt's view would
    // only move its cursor past that item.
    if ((key != Qt::Key_Down && key != Qt::Key_Up) || FClassesList->selectionModel()->hasSelection() ||
        FClassesModel->rowCount() == 0)
        return false;
    FClassesList->setCurrentIndex(FClassesModel->index(0));
    return true;
}

SearchPane::Choices SearchPane::CurrentChoices() const {
    const QModelIndex current = FClassesList->currentIndex();
    // Qt can have a current row that isn't selected; such a row is not a choice to keep.
    const bool selected = current.isValid() && FClassesList->selectionModel()->isSelected(current);
    return {FPackageModel->ItemBytes(FPackageList->currentIndex()),
            selected ? FClassesModel->Entry(current.row()) : std::string()};
}

int SearchPane::ChoosePackage(const Choices& choices) {
    int row = 0;
    // Starts at 1 because row 0 is the fallback already. Lines are compared by content, since a
    // refill may move a package to another row.
    for (int i = 1; i < FPackageModel->rowCount() && !choices.packageLine.empty(); ++i)
        if (FPackageModel->ItemBytes(i) == choices.packageLine) {
            row = i;
            break;
        }
    FPackageList->setCurrentIndex(row);
    return row;
}

void SearchPane::SelectEntry(const Choices& choices) {
    if (choices.entry.empty())
        return;
    for (int i = 0; i < FClassesModel->rowCount(); ++i)
        if (FClassesModel->Entry(i) == choices.entry) {
            FClassesList->setCurrentIndex(FClassesModel->index(i));
            return;
        }
}

QString SearchPane::SelectedQualifiedName() const {
    const QModelIndex current = FClassesList->currentIndex();
    if (!current.isValid() || !FClassesList->selectionModel()->isSelected(current))
        return QString();
    const javadoc::Reference& reference = *FReferences.Current();
    // A member's path already names its package, so none is passed: "java/lang/String.html" with
    // the label "length()" gives "java.lang.String#length()".
    if (const std::optional<javadoc::MemberEntry> member = FClassesModel->Member(current.row()))
        return FromAnsi(QualifiedTypeName(reference.OwnHref(member->href), {}) + "#" + member->label);
    std::string entry = GetSelectedText(*FClassesList);
    const std::string href = reference.OwnHref(CutToken(entry, '|', {}));
    // With a package chosen the href may be a bare page: "HashMap.html" in java.util becomes
    // "java.util.HashMap".
    const int package = FPackageList->currentIndex();
    return FromAnsi(QualifiedTypeName(
        href, package > 0 ? reference.PackageName(FPackageModel->ItemBytes(package)) : std::string()));
}

void SearchPane::CopySelectedName() {
    const QString name = SelectedQualifiedName();
    if (!name.isEmpty())
        QGuiApplication::clipboard()->setText(name);
}

// ---- Member search ------------------------------------------------------------------------------

void SearchPane::MemberSearchChange(const std::string& text) {
    if (!FMemberLoader->Loaded()) {
        // Read on first use on a thread of its own; the list fills when MembersLoaded runs.
        FMemberLoader->Start(FReferences.Current());
        // Puts the list into member mode while still empty. QuickSearchEnter and MembersLoaded ask
        // ShowsMembers to tell that a member search is waiting.
        FClassesModel->RefillMembers(nullptr, {});
        return;
    }
    // The filter over all members comes made from the loader's thread; a package's is made here,
    // from its own members only.
    const int package = FPackageList->currentIndex();
    const MemberFilter* filter = FMemberLoader->AllFilter().get();
    if (package > 0) {
        // Typing on within one package reuses its filter; choosing another row, a new load or a
        // new reference makes it anew.
        if (!FMemberFilterValid || FMemberFilterPackage != package) {
            FMemberFilter.Reset(*FMemberLoader->Entries(), false, PackageFolder());
            FMemberFilterValid = true;
            FMemberFilterPackage = package;
        }
        filter = &FMemberFilter;
    }
    std::vector<std::uint32_t> rows;
    filter->Filter(text, rows, FMemberMemo);
    FClassesModel->RefillMembers(FMemberLoader->Entries(), std::move(rows));
}

void SearchPane::MembersLoaded() {
    // A filter made earlier was built from entries that this load has replaced.
    FMemberFilterValid = false;
    emit membersLoaded(FMemberLoader->Entries());
    if (!FPendingMemberName.empty()) {
        const std::string name = FPendingMemberName;
        FPendingMemberName.clear();
        OpenMemberByName(name);
    }
    // Skipped when the user has gone back to classes meanwhile. It comes before OpenPendingEnter,
    // which needs the new rows to choose from.
    if (FClassesModel->ShowsMembers())
        emit refillAsked();
    OpenPendingEnter();
}

void SearchPane::OpenPendingEnter() {
    // Emptied before anything opens, because QuickSearchEnter may store a new waiting Enter. One
    // whose text has changed since is dropped: Enter on "String#for" doesn't open a result for
    // "String#form".
    const QString enter = std::exchange(FPendingEnter, QString());
    if (enter.isEmpty() || enter != FQuickSearch->text())
        return;
    if (std::exchange(FPendingInNewTab, false) && FInNewTab)
        FInNewTab([this] { QuickSearchEnter(); });
    else
        QuickSearchEnter();
}

void SearchPane::TextFound() {
    if (!TextSearch::IsTextQuery(ToAnsi(FQuickSearch->text())))
        return; // the user has typed on
    // The rows go in first, as the waiting Enter opens the first of them when none is selected. If
    // the search is still running then, QuickSearchEnter just waits again.
    FClassesModel->RefillTextRows(FTextSearch->Rows());
    OpenPendingEnter();
}

// Called before the members are loaded, it only stores the name and starts the loader;
// MembersLoaded then calls it again to do the lookup. There is one slot, so a later name replaces
// an earlier one still waiting.
void SearchPane::OpenMemberByName(const std::string& name) {
    if (!FMemberLoader->Loaded()) {
        // Opened once the members are read, after the window has come up.
        FPendingMemberName = name;
        FMemberLoader->Start(FReferences.Current());
        return;
    }
    const javadoc::MemberTable& members = *FMemberLoader->Entries();
    const int row = FindMemberByName(members, name);
    if (row < 0) {
        emit notFound();
        return;
    }
    const javadoc::MemberEntry member = members.Entry(static_cast<std::size_t>(row));
    emit openPage(FReferences.Current()->PagePath(true, {}, member.href), member.anchor);
}
