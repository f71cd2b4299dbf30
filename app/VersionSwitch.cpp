/*
 * Offers the versions of the page shown in a tool bar list and opens the matching page, or a page
 * of changes between two versions. SetReference and PageShown record the shelf and the place in
 * it, and Offer rebuilds the list from them. A choice or a step ends in Open, which reports
 * through openPage and notice; TakeLink answers links in the written change pages. Slow reading
 * runs on workers that hold the shelf by shared pointer. Their answers return to the GUI thread
 * and count only if the request number taken at the start is still current.
 */
#include "VersionSwitch.h"

#include "ChangePage.h"
#include "LanterraApplication.h"
#include "app/browser/ReferenceScheme.h"
#include "app/index/reader/MemberTable.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/versions/VersionChanges.h"
#include "app/index/versions/VersionFamily.h"
#include "app/index/versions/VersionPage.h"
#include "util/AnsiText.h"

#include <QComboBox>
#include <QDir>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

// Keeps member tables by part number. Workers hold the store by shared pointer, so one still
// running can finish with it after SetReference has put a new store in place. The mutex guards the
// map alone; the tables are const and can be read without it.
struct VersionSwitch::MemberStore {
    std::mutex mutex;
    std::map<std::size_t, std::shared_ptr<const javadoc::MemberTable>> members;

    // Reads the members of a part on first asking: call on a worker. Empty where they cannot be read.
    std::shared_ptr<const javadoc::MemberTable> Get(const javadoc::Shelf& shelf, std::size_t part) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            const auto kept = members.find(part);
            if (kept != members.end())
                return kept->second;
        }
        // Read without the lock, so that a slow part does not hold up workers asking for others.
        // Two workers may thus read the same part at once.
        std::optional<javadoc::MemberTable> read = shelf.PartMembers(part);
        // A failed read is kept as an empty table, so the part is not read again while this store
        // lives.
        auto table =
            std::make_shared<const javadoc::MemberTable>(read ? std::move(*read) : javadoc::MemberTable());
        const std::lock_guard<std::mutex> lock(mutex);
        // emplace leaves an entry already there alone: when two workers read the same part, the
        // later table is dropped and both return the first.
        return members.emplace(part, std::move(table)).first->second;
    }
};

namespace {

QString LabelOf(const javadoc::Shelf& shelf, std::size_t part) {
    return FromAnsi(shelf.Part(part).book.label);
}

// Watches a worker's result and hands it to done on the GUI thread, unless owner went first.
template <typename Result, typename Work, typename Done>
void RunOnWorker(QObject* owner, Work work, Done done) {
    // The watcher is a child of owner and goes with it, after which done is not called. The work
    // itself is not stopped, so it must hold all it uses by value or shared pointer and not reach
    // into owner.
    auto* watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, owner, [watcher, done] {
        // The deletion waits for the event loop, so the result can still be taken from the watcher
        // below.
        watcher->deleteLater();
        RunHandler([&] { done(watcher->result()); });
    });
    // Set only after connecting, as the finished signal of quick work could otherwise be missed.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

} // namespace

VersionSwitch::VersionSwitch(QWidget* toolBar)
    : QObject(toolBar), FToolBar(toolBar), FVersions(new QComboBox(toolBar)),
      FChanges(new QToolButton(toolBar)), FMembers(std::make_shared<MemberStore>()) {
    FVersions->setObjectName(QStringLiteral("VersionList"));
    FVersions->setToolTip(
        QStringLiteral("このページを別のバージョンで表示します（Alt+PageDown：古いバージョン、"
                       "Alt+PageUp：新しいバージョン）"));
    FVersions->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FVersions->hide();
    FChanges->setObjectName(QStringLiteral("VersionChanges"));
    FChanges->setText(QStringLiteral("変更点"));
    FChanges->setToolTip(QStringLiteral("前のバージョンからの変更点を表示します"));
    FChanges->setAutoRaise(true);
    // A click leaves the keyboard focus where it was.
    FChanges->setFocusPolicy(Qt::NoFocus);
    FChanges->hide();
    // activated comes only from the user's choice, not from the index that Offer sets.
    connect(FVersions, &QComboBox::activated, this,
            [this](int index) { RunHandler([=] { SwitchTo(index); }); });
    connect(FChanges, &QToolButton::clicked, this, [this] { RunHandler([this] { ShowChanges(); }); });
}

VersionSwitch::~VersionSwitch() = default;

// Places the two from right to left and returns the left edge of what they take, for the next
// widget. With right = 800, a button of 50 and a list of 120, the button starts at 750, the list
// at 628, and 628 is returned. When hidden, they take nothing and right comes back unchanged.
int VersionSwitch::Layout(int right, int top, int height) {
    if (FVersions->isHidden())
        return right;
    const int buttonWidth = FChanges->sizeHint().width();
    FChanges->setGeometry(right - buttonWidth, top, buttonWidth, height);
    const int comboWidth = std::max(FVersions->sizeHint().width(), 80);
    FVersions->setGeometry(right - buttonWidth - 2 - comboWidth, top, comboWidth, height);
    return right - buttonWidth - 2 - comboWidth;
}

// A reference that is not a shelf becomes null in the cast, which empties and hides the list. A
// shelf counts as grown when it has the same location and at least as many parts; then the page,
// the member store and the new classes and members found so far are kept.
void VersionSwitch::SetReference(std::shared_ptr<const javadoc::Reference> reference) {
    auto shelf = std::dynamic_pointer_cast<const javadoc::Shelf>(std::move(reference));
    // A shelf that grew keeps its parts' numbers and the members read of them.
    const bool grown = shelf && FShelf && shelf->Files()->Location() == FShelf->Files()->Location() &&
                       shelf->PartCount() >= FShelf->PartCount();
    if (!grown) {
        FMembers = std::make_shared<MemberStore>();
        FHasPage = false;
        Offer({});
    }
    FShelf = std::move(shelf);
    if (!grown) {
        // Makes the answers of workers started for the former shelf count as overtaken. A grown
        // shelf keeps the number, so results under way for it are still accepted.
        ++FShelfRequest;
        FNewClasses.reset();
        FNewMembers.reset();
    }
    if (!FShelf)
        return;
    FindNewClasses();
    // The parts added may include further versions of the page shown, so its list is built again.
    // FPart still fits because a grown shelf keeps its numbering.
    if (FHasPage)
        Offer(javadoc::FamilyOf(*FShelf, FPart));
}

void VersionSwitch::FindNewClasses() {
    // A shelf grows in many batches: one run at a time, the last shelf once it ends.
    if (!FShelf)
        return;
    // Calls during a run only set a flag, so ten batches arriving meanwhile cause one more run,
    // not ten.
    if (FNewClassesRunning) {
        FNewClassesAgain = true;
        return;
    }
    FNewClassesRunning = true;
    const unsigned request = FShelfRequest;
    using Hrefs = std::shared_ptr<const std::unordered_set<std::string>>;
    RunOnWorker<Hrefs>(
        this,
        [shelf = FShelf] {
            auto added = std::make_shared<std::unordered_set<std::string>>();
            for (std::size_t part = 0; part < shelf->PartCount(); ++part) {
                // A part without an older version adds nothing: with nothing to compare against,
                // its classes are not counted as new. The hrefs of all parts go into one set.
                const std::size_t older = javadoc::OlderVersion(*shelf, part);
                if (older != std::size_t(-1))
                    added->merge(javadoc::NewClassHrefs(*shelf, older, part));
            }
            return Hrefs(std::move(added));
        },
        [this, request](const Hrefs& added) {
            // Cleared before FindNewClasses is called again, which would otherwise only set the
            // flag and start nothing. The answer of a run overtaken by a larger shelf is dropped
            // unused.
            FNewClassesRunning = false;
            if (std::exchange(FNewClassesAgain, false)) {
                FindNewClasses();
                return;
            }
            if (request != FShelfRequest || !FShelf) // another reference meanwhile
                return;
            FNewClasses = added;
            emit newClassesKnown();
        });
}

// Compares on a worker and publishes through FNewMembers and newMembersKnown. A null table changes
// nothing. The worker shares ownership of the table, so the caller may let go of it at once.
void VersionSwitch::MembersLoaded(const std::shared_ptr<const javadoc::MemberTable>& members) {
    if (!FShelf || !members)
        return;
    const unsigned request = FShelfRequest;
    using Places = std::shared_ptr<const std::unordered_set<std::string>>;
    RunOnWorker<Places>(
        this,
        [shelf = FShelf, members] {
            return Places(std::make_shared<const std::unordered_set<std::string>>(
                javadoc::NewMemberPlaces(*shelf, *members)));
        },
        [this, request](const Places& added) {
            if (request != FShelfRequest)
                return;
            FNewMembers = added;
            emit newMembersKnown();
        });
}

// Starts from having no page, so an address outside the shelf hides the list. FPart, FPath and
// FAnchor then keep older values and mean something only while FHasPage is true.
void VersionSwitch::PageShown(const QUrl& url) {
    FHasPage = false;
    if (FShelf) {
        QString file;
        QString entry;
        // An address is either an archive with an entry or a local file with an empty entry. Other
        // addresses leave file empty and are not looked up.
        if (!SplitArchiveUrl(url, file, entry))
            file = url.isLocalFile() ? url.toLocalFile() : QString();
        if (!file.isEmpty()) {
            if (const auto page = javadoc::LocatePage(*FShelf, ToAnsi(file), ToAnsi(entry))) {
                FHasPage = true;
                FPart = page->part;
                FPath = page->path;
                // Kept in its encoded form. An empty anchor matters later: Open then needs no
                // member table.
                FAnchor = ToAnsi(url.fragment(QUrl::FullyEncoded));
            }
        }
    }
    Offer(FHasPage ? javadoc::FamilyOf(*FShelf, FPart) : std::vector<std::size_t>());
}

// FFamily and the list are filled in the same order, so an index in the list is also an index in
// FFamily, which SwitchTo relies on. An empty family is allowed while FShelf is null, as the shelf
// is then not touched.
void VersionSwitch::Offer(const std::vector<std::size_t>& family) {
    const bool wasShown = !FVersions->isHidden();
    // A single version leaves nothing to switch to, so it is treated like none.
    FFamily = family.size() > 1 ? family : std::vector<std::size_t>();
    const QSignalBlocker block(FVersions);
    FVersions->clear();
    for (const std::size_t part : FFamily) {
        const std::string version = javadoc::FamilyVersion(FShelf->Part(part).book);
        FVersions->addItem(FromAnsi(version), QVariant::fromValue(qulonglong(part)));
        FVersions->setItemData(FVersions->count() - 1, LabelOf(*FShelf, part), Qt::ToolTipRole);
    }
    const auto at = std::find(FFamily.begin(), FFamily.end(), FPart);
    if (at != FFamily.end())
        FVersions->setCurrentIndex(int(at - FFamily.begin()));
    FVersions->setVisible(!FFamily.empty());
    FChanges->setVisible(!FFamily.empty());
    // The oldest version still shows the button, but disabled, as there is nothing before it to
    // compare with.
    FChanges->setEnabled(!FFamily.empty() && javadoc::OlderVersion(*FShelf, FPart) != std::size_t(-1));
    // isHidden tells whether the list itself was hidden, even while its window is not yet shown.
    // The signal is sent only when the list appears or goes.
    if (wasShown != !FFamily.empty())
        emit layoutChanged();
}

// Positive steps go towards older versions. False means that no versions are offered for this
// page; true means that the step was dealt with, even if only by a notice. With three versions at
// index 2, Step(1) reaches 3, past the end, and says there is none older.
bool VersionSwitch::Step(int steps) {
    const auto at = std::find(FFamily.begin(), FFamily.end(), FPart);
    if (!FHasPage || at == FFamily.end())
        return false;
    const auto index = (at - FFamily.begin()) + steps;
    if (index < 0 || index >= std::ptrdiff_t(FFamily.size())) {
        emit notice(steps > 0 ? QStringLiteral("これより古いバージョンはありません")
                              : QStringLiteral("これより新しいバージョンはありません"));
        return true;
    }
    Open(FFamily[std::size_t(index)]);
    return true;
}

void VersionSwitch::SwitchTo(int index) {
    if (index < 0 || std::size_t(index) >= FFamily.size() || !FHasPage)
        return;
    // activated also comes when the version already shown is chosen again; that opens nothing.
    if (FFamily[std::size_t(index)] != FPart)
        Open(FFamily[std::size_t(index)]);
}

void VersionSwitch::Open(std::size_t to) {
    // The same counter serves ShowChangesBetween, so the newest request of either kind overtakes
    // those before it.
    const unsigned request = ++FRequest;
    const javadoc::PartPage from{FPart, FPath};
    auto deliver = [this, request, to](const javadoc::VersionPage& page) {
        if (request != FRequest)
            return;
        emit openPage(page.pagePath, page.anchor);
        const QString label = LabelOf(*FShelf, to);
        const QString missing = FromAnsi(page.missing);
        // found tells how near the page comes to the one wanted: the same page, its package or the
        // top page. For the same page, a missing name that is not empty is what this version
        // lacks, and the notice names it.
        switch (page.found) {
        case javadoc::VersionPage::Found::Top:
            emit notice(
                QStringLiteral("%1 には %2 がありません。トップページを表示します").arg(label, missing));
            break;
        case javadoc::VersionPage::Found::Package:
            emit notice(QStringLiteral("%1 には %2 がありません。パッケージのページを表示します")
                            .arg(label, missing));
            break;
        case javadoc::VersionPage::Found::Same:
            emit notice(missing.isEmpty()
                            ? QStringLiteral("%1 を表示しています").arg(label)
                            : QStringLiteral("%1 には %2 がありません。クラスのページを表示します")
                                  .arg(label, missing));
            break;
        }
    };
    // Without an anchor the answer is delivered within this call, on the GUI thread. With one, the
    // members of the target version are needed, and reading them may take long, so a worker does
    // it.
    if (FAnchor.empty()) {
        // A class's page needs only the class lists already held.
        deliver(javadoc::PageInVersion(*FShelf, from, {}, to, nullptr));
        return;
    }
    RunOnWorker<javadoc::VersionPage>(
        this,
        [shelf = FShelf, store = FMembers, from, anchor = FAnchor, to] {
            const auto members = store->Get(*shelf, to);
            // An empty table is passed as null, so unreadable members count as having no table.
            // The local shared pointer keeps the table alive during the call.
            return javadoc::PageInVersion(*shelf, from, anchor, to,
                                          members->Empty() ? nullptr : members.get());
        },
        deliver);
}

void VersionSwitch::ShowChanges() {
    if (!FShelf || !FHasPage)
        return;
    const std::size_t older = javadoc::OlderVersion(*FShelf, FPart);
    if (older == std::size_t(-1)) {
        emit notice(QStringLiteral("前のバージョンがありません"));
        return;
    }
    ShowChangesBetween(older, FPart);
}

// The part numbers may come from a link that TakeLink split, hence the range check before they are
// used.
void VersionSwitch::ShowChangesBetween(std::size_t older, std::size_t newer) {
    if (!FShelf || older >= FShelf->PartCount() || newer >= FShelf->PartCount())
        return;
    // Made on first use and kept for later pages; QTemporaryDir deletes the folder with its files
    // when it is destroyed.
    if (!FOwnFolder)
        FOwnFolder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lanterra-changes-XXXXXX"));
    if (!FOwnFolder->isValid()) {
        emit notice(QStringLiteral("変更点のページを作れません: %1").arg(FOwnFolder->errorString()));
        return;
    }
    const unsigned request = ++FRequest;
    // Named after the pair of parts, so parts 2 and 5 give changes-2-5.html, and asking for the
    // pair again replaces that file.
    const QString file = FOwnFolder->filePath(QStringLiteral("changes-%1-%2.html").arg(older).arg(newer));
    // An empty error means that the page was written.
    struct Written {
        QString error;
    };
    RunOnWorker<Written>(
        this,
        [shelf = FShelf, store = FMembers, older, newer, file] {
            const auto olderMembers = store->Get(*shelf, older);
            const auto newerMembers = store->Get(*shelf, newer);
            const javadoc::DeprecatedApi olderDeprecated =
                javadoc::ReadDeprecatedApi(*shelf->Part(older).reference);
            const javadoc::DeprecatedApi newerDeprecated =
                javadoc::ReadDeprecatedApi(*shelf->Part(newer).reference);
            const javadoc::VersionChanges changes =
                javadoc::ChangesBetween(*shelf, older, newer, olderMembers.get(), newerMembers.get(),
                                        &olderDeprecated, &newerDeprecated);
            // QSaveFile puts the new file in place only on commit, so a failed write leaves an
            // earlier page for the same pair as it was.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) ||
                out.write(changepage::Html(*shelf, changes).toUtf8()) < 0 || !out.commit())
                return Written{QStringLiteral("%1 (%2)").arg(file, out.errorString())};
            return Written{};
        },
        [this, request, file](const Written& written) {
            // An overtaken answer is not shown, though its file has been written.
            if (request != FRequest)
                return;
            if (!written.error.isEmpty()) {
                emit notice(QStringLiteral("変更点のページを作れません: %1").arg(written.error));
                return;
            }
            FChangePage = QUrl::fromLocalFile(file);
            emit showOwnPage(FOwnFolder->path() + QLatin1Char('/'), FChangePage);
        });
}

// True means that the link is handled here and the caller need not follow it. False is returned
// for addresses outside the own folder and for those inside it that neither split function
// accepts.
bool VersionSwitch::TakeLink(const QUrl& url) {
    if (!FOwnFolder || !FShelf || !url.isLocalFile())
        return false;
    // Both sides are compared fully encoded, so a folder name with a space, %20 in the address,
    // still matches. The closing slash keeps out a folder whose name merely begins the same way.
    const QString base =
        QUrl::fromLocalFile(FOwnFolder->path() + QLatin1Char('/')).toString(QUrl::FullyEncoded);
    const QString link = url.toString(QUrl::FullyEncoded);
    if (!link.startsWith(base))
        return false;
    std::size_t older = 0;
    std::size_t newer = 0;
    if (changepage::SplitCompareLink(link.mid(base.size()), older, newer)) {
        // Runs from the event loop after this method has returned, so the numbers are captured by
        // value. With this as context, the call is dropped if the object goes first.
        QTimer::singleShot(0, this,
                           [this, older, newer] { RunHandler([&] { ShowChangesBetween(older, newer); }); });
        return true;
    }
    std::string pagePath;
    std::string anchor;
    if (!changepage::SplitPageLink(link.mid(base.size()), pagePath, anchor))
        return false;
    // Not inside the engine's question: the page opened may be shown by a fresh page.
    QTimer::singleShot(0, this,
                       [this, pagePath, anchor] { RunHandler([&] { emit openPage(pagePath, anchor); }); });
    return true;
}
