#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

class QComboBox;
class QTemporaryDir;
class QToolButton;
class QWidget;
namespace javadoc {
class MemberTable;
class Reference;
class Shelf;
} // namespace javadoc

// The versions of the library whose page is shown, where a shelf holds more than one: a drop-down
// near the address box that shows the same page in another version, the keys that step to the next
// older or newer one, and the page of what changed since the version before. It also works out
// which classes are new in their version, for the lists' quiet marker.
//
// Threads: GUI thread; member indexes are read and compared on workers, which report back by
// queued signals; a result for a shelf or page no longer shown is dropped. Errors: a member index
// that cannot be read leaves the switch to a class's page and the comparison to classes.
class VersionSwitch : public QObject {
    Q_OBJECT
public:
    // The controls are made in the tool bar, hidden until a page of a library with versions shows.
    explicit VersionSwitch(QWidget* toolBar);
    ~VersionSwitch() override;

    QComboBox* Versions() const { return FVersions; }
    QToolButton* ChangesButton() const { return FChanges; }
    // Places the shown controls so that they end at right; gives where they begin (right when hidden).
    int Layout(int right, int top, int height);

    // The reference shown changed: the switch offers versions only of a shelf's pages.
    void SetReference(std::shared_ptr<const javadoc::Reference> reference);
    // A page was shown, by the address the user sees (a file, or an archive's entry).
    void PageShown(const QUrl& url);

    // Shows the page in the next older (steps > 0) or newer (steps < 0) version; false when there is none.
    bool Step(int steps);
    // Shows the page in the version at this index of the drop-down.
    void SwitchTo(int index);
    // Makes the page of what changed from the version before the shown one to it.
    void ShowChanges();
    // Makes the page of what changed from one part of the shelf to another.
    void ShowChangesBetween(std::size_t older, std::size_t newer);
    // A link of the change page: the page it names opens. False for any other link.
    bool TakeLink(const QUrl& url);

    // The shelf's members were read: those new in their version are worked out.
    void MembersLoaded(const std::shared_ptr<const javadoc::MemberTable>& members);
    // The members new in their version, as "3/org/x/Y.html#anchor"; null until known.
    std::shared_ptr<const std::unordered_set<std::string>> NewMembers() const { return FNewMembers; }

    // The classes new in their version, as the shelf's hrefs of all classes; null until known.
    std::shared_ptr<const std::unordered_set<std::string>> NewClasses() const { return FNewClasses; }

signals:
    // A page of the shelf to open (its page path and anchor).
    void openPage(const std::string& pagePath, const std::string& anchor);
    // The window's own page to show (the changes), from its folder.
    void showOwnPage(const QString& folder, const QUrl& url);
    void notice(const QString& text);
    // The controls appeared or went.
    void layoutChanged();
    // The classes new in their version are known (NewClasses).
    void newClassesKnown();
    void newMembersKnown();

private:
    // The members of a part, read once (on a worker) and kept.
    struct MemberStore;
    void Offer(const std::vector<std::size_t>& family);
    void Open(std::size_t to);

    QWidget* FToolBar;
    QComboBox* FVersions;
    QToolButton* FChanges;
    std::shared_ptr<const javadoc::Shelf> FShelf;
    std::shared_ptr<MemberStore> FMembers;
    bool FHasPage = false;
    std::size_t FPart = 0;            // the shown page's part
    std::string FPath;                // and its path there
    std::string FAnchor;              // and the place on it
    std::vector<std::size_t> FFamily; // the drop-down's parts, newest first
    unsigned FRequest = 0;            // the last switch or comparison asked for; older results are dropped
    unsigned FShelfRequest = 0;       // the last shelf whose new classes are worked out
    std::unique_ptr<QTemporaryDir> FOwnFolder; // holds the change page
    QUrl FChangePage;
    std::shared_ptr<const std::unordered_set<std::string>> FNewClasses;
    std::shared_ptr<const std::unordered_set<std::string>> FNewMembers;
    // The new classes are being worked out; another shelf that grew meanwhile waits for them.
    bool FNewClassesRunning = false;
    bool FNewClassesAgain = false;
    void FindNewClasses();
};
