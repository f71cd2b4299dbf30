#include "ReferenceRegistry.h"
#include "app/index/reader/OpenReference.h"

#include "LanterraApplication.h"
#include "ShelfLoader.h"
#include "WaitDialog.h"
#include "app/index/project/Project.h"
#include "app/index/reader/FrameReference.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/shelf/ShelfCache.h"
#include "settings/SettingsLocation.h"
#include "util/AnsiText.h"

#include <QDir>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace {

const int kArchiveWaitDelay = 300; // ms

// What the window shows before any reference is open: nothing, read from nowhere.
std::shared_ptr<const javadoc::Reference> NoReference() {
    return std::make_unique<javadoc::FrameReference>(javadoc::OpenFolderStore(""), "api/");
}

} // namespace

ReferenceRegistry::ReferenceRegistry(QWidget* window)
    : QObject(window), FWindow(window), FReference(NoReference()), FArchiveLoader(new ReferenceLoader(this)),
      FShelfLoader(new ShelfLoader(this)) {
    connect(FArchiveLoader, &ReferenceLoader::listed, this, [this](const ReferenceLoader::Result& result) {
        RunHandler([this, &result] { ArchiveListed(result); });
    });
    connect(FArchiveLoader, &ReferenceLoader::loaded, this, [this](const ReferenceLoader::Result& result) {
        RunHandler([this, &result] { ArchiveLoaded(result); });
    });
    connect(FShelfLoader, &ShelfLoader::grew, this,
            [this](std::shared_ptr<const javadoc::Shelf> shelf, std::shared_ptr<const ClassFilter> filter) {
                RunHandler([&] { ShelfGrown(std::move(shelf), std::move(filter)); });
            });
    connect(FShelfLoader, &ShelfLoader::progress, this, &ReferenceRegistry::shelfProgress);
    connect(FShelfLoader, &ShelfLoader::finished, this, [this](const QStringList& problems) {
        RunHandler([this, &problems] { emit shelfRead(problems); });
    });
}

ReferenceRegistry::~ReferenceRegistry() = default;

void ReferenceRegistry::Cancel() {
    FArchiveLoader->Cancel();
    FArchiveWait.reset();
    FArchiveListed = false;
    FShelfLoader->Cancel();
    FShelf.reset();
    FShelfFilter.reset();
    FProject.reset();
    FProjectOpen = false;
    ++FProjectLoad;
    FStartPending = false;
    FTopPageWhenRead = false;
}

ReferenceRegistry::Kind ReferenceRegistry::Open(const std::string& path) {
    if (javadoc::IsShelfFolder(path)) {
        // A folder of references: they are found and read on workers and join the reference as they
        // are read (shelfGrew). What was read of them is kept between starts.
        FShelf = std::make_shared<javadoc::Shelf>(path, ShelfCache());
        FProject.reset();
        FProjectOpen = javadoc::project::IsProjectFolder(path);
        SetCurrent(FShelf);
        if (FProjectOpen)
            StartProject(path);
        else
            FShelfLoader->Start(path, FShelfCache);
        return Kind::Shelf;
    }
    if (javadoc::IsArchiveManual(path)) {
        // An archive is read on a worker; it becomes the reference when archiveRead is emitted.
        SetCurrent(NoReference());
        FArchiveLoader->Start(path, ShelfCache());
        // Most archives are read in a few tens of milliseconds; a slow one shows the wait dialog
        // until it is read.
        QTimer::singleShot(kArchiveWaitDelay, this, [this] {
            if (FArchiveLoader->Loading() && !FArchiveListed && !FArchiveWait) {
                FArchiveWait = std::make_unique<WaitDialog>(FWindow);
                FArchiveWait->ShowCentred();
            }
        });
        return Kind::Archive;
    }
    SetCurrent(javadoc::OpenReference(path));
    return Kind::Folder;
}

const std::shared_ptr<javadoc::ShelfBookCache>& ReferenceRegistry::ShelfCache() {
    // Opened on first use, on the thread that first looks something up.
    if (!FShelfCache)
        FShelfCache = javadoc::OpenShelfCache(ShelfCacheFile(CurrentSettingsEnvironment()));
    return FShelfCache;
}

void ReferenceRegistry::StartProject(const std::string& path) {
    // The build's files are read on the shelf's walking worker in place of a walk; the project
    // comes here before its references, which are then read as any shelf's.
    const int load = ++FProjectLoad;
    const platform::PlaceSearch search = platform::PlaceSearchOfEnvironment();
    FShelfLoader->Start(path, FShelfCache,
                        [this, load, search](const std::string& folder,
                                             const std::function<void(const std::string&)>& found,
                                             std::vector<std::string>& problems, const std::atomic<bool>* stop) {
                            auto project = std::make_shared<const javadoc::project::Project>(
                                javadoc::project::ResolveProject(folder, search, stop));
                            // The loader's destructor waits for this worker, so the registry is there.
                            QMetaObject::invokeMethod(
                                this,
                                [this, load, project] {
                                    if (load != FProjectLoad)
                                        return;
                                    FProject = project;
                                    RunHandler([this] { emit projectResolved(); });
                                },
                                Qt::QueuedConnection);
                            problems.insert(problems.end(), project->problems.begin(), project->problems.end());
                            for (const std::string& reference : project->ReferencePaths())
                                if (!(stop && *stop))
                                    found(reference);
                        });
}

void ReferenceRegistry::SetCurrent(std::shared_ptr<const javadoc::Reference> reference) {
    FReference = std::move(reference);
    emit referenceChanged();
}

std::shared_ptr<const ClassFilter>
ReferenceRegistry::ClassFilterFor(const std::vector<std::string>& entries) const {
    return FShelf && FShelfFilter && &entries == FShelf->ClassEntries(true, {}).get() ? FShelfFilter
                                                                                      : nullptr;
}

bool ReferenceRegistry::ArchiveLoading() const {
    return FArchiveLoader->Loading();
}

bool ReferenceRegistry::ShelfLoading() const {
    return FShelfLoader->Loading();
}

bool ReferenceRegistry::WaitsForFirstShelfPart() const {
    return FShelf && FShelf->PartCount() == 0 && FShelfLoader->Loading();
}

void ReferenceRegistry::ArchiveListed(const ReferenceLoader::Result& result) {
    // The reference is current while its archive opens: what only names its pages works, what reads
    // its files waits for archiveRead (ArchiveLoading stays true until then).
    FArchiveWait.reset();
    FArchiveListed = true;
    SetCurrent(result.reference);
    emit archiveListed(result);
}

void ReferenceRegistry::ArchiveLoaded(const ReferenceLoader::Result& result) {
    FArchiveWait.reset();
    if (std::exchange(FArchiveListed, false) && !result.reference)
        SetCurrent(NoReference()); // the archive listed from the cache could not be opened
    emit archiveRead(result);
}

void ReferenceRegistry::ShelfGrown(std::shared_ptr<const javadoc::Shelf> shelf,
                                   std::shared_ptr<const ClassFilter> filter) {
    if (!FShelf)
        return;
    FShelf = std::move(shelf);
    FShelfFilter = std::move(filter);
    SetCurrent(FShelf);
    emit shelfGrew();
}

QString ReferenceRegistry::ShelfLabelOf(const QString& folder) const {
    if (!FShelf || folder.isEmpty())
        return {};
    const QString path = QDir::cleanPath(folder);
    for (std::size_t i = 0; i < FShelf->PartCount(); ++i) {
        const javadoc::ShelfBook& book = FShelf->Part(i).book;
        const QString part = QDir::cleanPath(FromAnsi(book.path));
        if (path == part || path.startsWith(part + QLatin1Char('/'))) // its Javadoc folder may lie below
            return FromAnsi(book.label);
    }
    return {};
}

std::string ReferenceRegistry::TopPagePath(const std::string& path) const {
    // The reference's own index.html, else that of its Javadoc root: most trees hold only api/ (or
    // an archive only docs/api/), with no page of their own beside it.
    if (path.empty())
        return {};
    if (FReference->Files()->Exists("index.html"))
        return "index.html";
    // A shelf has no page of its own: its top page is the start page.
    if (FShelf)
        return {};
    const std::string root = FReference->Root() + "index.html";
    return FReference->HasPackages() || FReference->Files()->Exists(root) ? root : std::string();
}

bool ReferenceRegistry::HoldsNoReference(const std::string& path) const {
    // An archive whose lists show holds a reference, and is not read here while it opens.
    if (FArchiveListed)
        return false;
    // A shelf says so only once it has been walked.
    return FShelf ? !FShelfLoader->Loading() && FShelf->PartCount() == 0 : !path.empty() && TopPagePath(path).empty();
}
