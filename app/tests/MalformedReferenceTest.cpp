#include "FormTestSupport.h"

#include "app/browser/BrowserEngineSetup.h"

#include "util/AnsiText.h"
#include "app/ClassListModel.h"
#include "app/LanterraApplication.h"
#include "app/StartupMode.h"
#include "app/index/reader/ClassEntry.h"
#include "util/Lines.h"

#include <QComboBox>
#include <QListView>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace formtest;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

// Stands for the folder of the first package item, "すべてのクラス" in the code page in force.
const std::string kAllClassesFolder = "<ALL>";

std::string InCodePage(std::string path) {
    const auto at = path.find(kAllClassesFolder);
    if (at != std::string::npos)
        path.replace(at, kAllClassesFolder.size(), ToAnsi(QStringLiteral("すべてのクラス")));
    return path;
}

// One thing in a reference folder: a file with its bytes, a folder, or a symbolic link to a target.
struct Node {
    enum Kind { File, Folder, Link } kind;
    std::string path;
    std::string bytes; // a link's target
};

void Build(const std::string& root, const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
        const std::string path = root + InCodePage(node.path);
        fs::create_directories(fs::path(path).parent_path());
        if (node.kind == Node::File)
            WriteFile(path, node.bytes);
        else if (node.kind == Node::Folder)
            fs::create_directories(path + "/inner");
        else
            fs::create_symlink(node.bytes, path);
    }
}

QStringList PackageItems(const TLanterraMainForm& form) {
    QStringList items;
    for (int i = 0; i < form.PackageList->count(); ++i)
        items << form.PackageList->itemText(i);
    return items;
}

// Chooses a package item as the user does.
void Choose(TLanterraMainForm& form, int item) {
    form.PackageList->setCurrentIndex(item);
    emit form.PackageList->activated(item);
}

// A window that has run FormCreate as the program runs it: an error would show as a message box.
std::unique_ptr<TLanterraMainForm> LoadThroughWindow(const std::string& manual, QStringList& messages) {
    WriteIni(IniWithManual(manual));
    MessageBoxCatcher boxes;
    auto form = std::make_unique<TLanterraMainForm>();
    RunHandler([&] { form->FormCreate(); });
    messages = boxes.texts;
    return form;
}

// Draws the whole window and the open drop-down once, as a user would first see them.
void PaintEverything(TLanterraMainForm& form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.grab().isNull());
    if (form.PackageList->count() == 0)
        return; // nothing to drop down
    form.PackageList->showPopup();
    QVERIFY(!form.PackageList->view()->grab().isNull());
    form.PackageList->hidePopup();
}

// Bytes drawn from pieces that matter to the readers (markers, quotes, line ends, lead bytes)
// and plain random bytes, always the same for a seed.
std::string RandomIndexBytes(unsigned seed, std::size_t size, bool withNul) {
    static const char* const pieces[] = {"<A",   "HREF=\"", "\"", "<I>",  "Exception", "\r",    "\n",
                                         "\r\n", ".",       "/",  "\x81", "\x9F\"",    "\xE0<A"};
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < size) {
        const unsigned pick = random() % 40;
        if (pick < std::size(pieces)) {
            bytes += pieces[pick];
        } else {
            char byte = static_cast<char>(random() % 256);
            if (byte == '\0' && !withNul)
                byte = 'z';
            bytes += byte;
        }
    }
    return bytes;
}

std::string LongName(std::size_t size, char separator) {
    std::string name;
    while (name.size() < size)
        name += std::string("abcdefghi") + separator;
    name.resize(size);
    return name;
}

// ---- Settings folder and file ----

struct FolderMode {
    explicit FolderMode(std::string folder) : folder_(std::move(folder)) {
        struct stat st {};
        ::stat(folder_.c_str(), &st);
        mode_ = st.st_mode & 07777;
    }
    ~FolderMode() { ::chmod(folder_.c_str(), mode_); }
    void Set(mode_t mode) { ::chmod(folder_.c_str(), mode); }

private:
    std::string folder_;
    mode_t mode_ = 0755;
};

// While it lives, no file of this process may grow beyond limit bytes, as on a full disk; writing
// past it fails with EFBIG instead of raising SIGXFSZ. Only the soft limit moves, so it goes back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        active_ = limit != RLIM_INFINITY;
        if (!active_)
            return;
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        const struct rlimit lowered { limit, previous_.rlim_max };
        active_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        if (!active_)
            return;
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool active() const { return active_; }

private:
    bool active_ = false;
    struct rlimit previous_ {};
    void (*previousHandler_)(int) = SIG_DFL;
};

// The names in folder that hold part: the settings file and any temporary file made beside it
// (".name.ini.<pid>-<n>.tmp"). Other test programs write their own files in the same folder
// while this one runs.
std::set<std::string> FolderNames(const std::string& folder, const std::string& part) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(part) != std::string::npos)
            names.insert(name);
    }
    return names;
}

std::string SizeText(const QRect& frame) {
    return std::to_string(frame.top()) + "," + std::to_string(frame.left()) + "," +
           std::to_string(frame.top() + frame.height()) + "," + std::to_string(frame.left() + frame.width());
}

} // namespace

class MalformedReferenceTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        RemoveIni();
        platform::SetCodePage("UTF-8");
    }
    void cleanup() {
        RemoveIni();
        platform::SetCodePage("UTF-8");
    }

    // ---- Index files that are not what they should be ----

    void malformedIndexFiles_data() {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < MalformedCases().size(); ++i)
            QTest::newRow(MalformedCases()[i].name) << int(i);
    }

    void malformedIndexFiles() {
        QFETCH(int, row);
        const MalformedCase& c = MalformedCases()[row];
        testsupport::TempDir dir;
        Build(dir.path(), c.nodes);
        QStringList messages;
        auto form = LoadThroughWindow(dir.path(), messages);
        QCOMPARE(messages, QStringList());
        QCOMPARE(PackageItems(*form), c.items);
        QCOMPARE(form->PackageList->currentIndex(), c.items.isEmpty() ? -1 : 0);
        QCOMPARE(form->Entries(), c.entries);
        QCOMPARE(form->ClassesModel()->rowCount(), int(c.entries.size()));
        PaintEverything(*form);
    }

    void packageWithoutFolderEmptiesTheList() {
        testsupport::TempDir dir;
        Build(dir.path(), {{Node::File, "api/package-list", "no.such.one\nno.such.two\n"},
                           {Node::File, "api/allclasses-frame.html",
                            "<A HREF=\"a/One.html\">One</A>\n<A HREF=\"a/Two.html\"><I>Two</I></A>\n"}});
        QStringList messages;
        auto form = LoadThroughWindow(dir.path(), messages);
        QCOMPARE(messages, QStringList());
        QCOMPARE(form->Entries(), (Entries{"a/One.html|c", "a/Two.html|i"}));
        QCOMPARE(form->ClassesModel()->rowCount(), 2);

        MessageBoxCatcher boxes;
        Choose(*form, 2);
        QCOMPARE(form->GetPackageFolder(), std::string("no/such/two"));
        QVERIFY(form->Entries().empty());
        QCOMPARE(form->ClassesModel()->rowCount(), 0);
        QCOMPARE(boxes.texts, QStringList());

        Choose(*form, 0); // back to every class
        QCOMPARE(form->ClassesModel()->rowCount(), 2);
    }

    void randomBytes_data() {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("withNul");
        QTest::addColumn<QString>("codePage");
        QTest::newRow("with NUL bytes, UTF-8") << 11u << true << "UTF-8";
        QTest::newRow("without NUL bytes, UTF-8") << 12u << false << "UTF-8";
        QTest::newRow("without NUL bytes, CP932") << 13u << false << "CP932";
        QTest::newRow("without NUL bytes, CP932, other seed") << 14u << false << "CP932";
    }

    void randomBytes() {
        QFETCH(unsigned, seed);
        QFETCH(bool, withNul);
        QFETCH(QString, codePage);
        platform::SetCodePage(codePage.toStdString());
        const std::string packageList = RandomIndexBytes(seed, 64 * 1024, withNul);
        const std::string framePage = RandomIndexBytes(seed + 100, 256 * 1024, withNul);
        testsupport::TempDir dir;
        Build(dir.path(), {{Node::File, "api/package-list", packageList},
                           {Node::File, "api/allclasses-frame.html", framePage}});
        QStringList messages;
        auto form = LoadThroughWindow(dir.path(), messages);
        QCOMPARE(messages, QStringList());

        // Every line is an item, whatever its bytes; the entries are those of the page read line by line.
        const std::vector<std::string> lines = SplitLines(packageList);
        QVERIFY(lines.size() >= 2);
        QCOMPARE(form->PackageList->count(), int(lines.size()) + 1);
        for (std::size_t i = 0; i < lines.size(); ++i)
            QCOMPARE(form->PackageList->itemText(int(i) + 1), FromAnsi(lines[i]));
        const Entries expected = MakeClassEntries(SplitLines(framePage));
        QVERIFY(withNul || expected.size() > 100);
        QCOMPARE(form->Entries(), expected);
        QCOMPARE(form->ClassesModel()->rowCount(), int(expected.size()));
        PaintEverything(*form);

        // A package whose name is garbage has no page: no entries, and nothing raised.
        MessageBoxCatcher boxes;
        const int item = form->PackageList->count() / 2;
        Choose(*form, item);
        std::string folder = lines[item - 1];
        std::replace(folder.begin(), folder.end(), '.', '/');
        QCOMPARE(form->GetPackageFolder(), folder);
        QVERIFY(form->Entries().empty());
        QCOMPARE(boxes.texts, QStringList());
    }

    void longSingleLine() {
        const std::size_t size = 1024 * 1024;
        const std::string package = LongName(size, '.'); // no line end
        const std::string href = LongName(size, 'j') + ".html";
        testsupport::TempDir dir;
        Build(dir.path(),
              {{Node::File, "api/package-list", package},
               {Node::File, "api/allclasses-frame.html",
                "<A HREF=\"" + href + "\" target=\"classFrame\">Long</A><A HREF=\"x.html\"><I>"}});
        QStringList messages;
        auto form = LoadThroughWindow(dir.path(), messages);
        QCOMPARE(messages, QStringList());
        QCOMPARE(form->PackageList->count(), 2);
        QCOMPARE(form->Entries(), Entries{href + "|i"});
        QCOMPARE(form->ClassesModel()->rowCount(), 1);

        // What is drawn is the start of the name, not a megabyte of text on every paint.
        const QString shownPackage = form->PackageList->itemText(1);
        QVERIFY(!shownPackage.isEmpty());
        QVERIFY(shownPackage.size() <= 4096);
        QVERIFY(QString::fromStdString(package).startsWith(shownPackage));
        const QString shownClass = form->ClassesModel()->data(form->ClassesModel()->index(0)).toString();
        QVERIFY(!shownClass.isEmpty());
        QVERIFY(shownClass.size() <= 4096);
        QVERIFY(QString::fromStdString(href).startsWith(shownClass));
        PaintEverything(*form);

        // The package's folder is the whole line all the same.
        Choose(*form, 1);
        std::string folder = package;
        std::replace(folder.begin(), folder.end(), '.', '/');
        QCOMPARE(form->GetPackageFolder(), folder);
        QVERIFY(form->Entries().empty());
        form->PackageList->setCurrentIndex(1); // the long item shown in the box itself
        QVERIFY(!form->grab().isNull());
    }

    void dropDownOpensBelowTheBox() {
        // A pick-only list: the items drop down under the box, also with an item far down chosen,
        // and the box does not measure them all to size the list.
        testsupport::TempDir dir;
        std::string packages;
        for (int i = 0; i < 60; ++i)
            packages += "p" + std::to_string(i) + "\n";
        Build(dir.path(), {{Node::File, "api/package-list", packages}});
        QStringList messages;
        auto form = LoadThroughWindow(dir.path(), messages);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->PackageList->setCurrentIndex(40);
        form->PackageList->showPopup();
        QWidget* popup = form->PackageList->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const QPoint boxBottom = form->PackageList->mapToGlobal(QPoint(0, form->PackageList->height()));
        QVERIFY2(popup->geometry().top() >= boxBottom.y() - 1,
                 qPrintable(QStringLiteral("list at %1, box ends at %2")
                                .arg(popup->geometry().top())
                                .arg(boxBottom.y())));
        form->PackageList->hidePopup();
    }

    // ---- Settings written at exit when the disk or the rights say no ----

    void settingsAtExit_data() {
        QTest::addColumn<bool>("folderClosed");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<int>("error");
        QTest::newRow("folder takes no new file, file writable: written in place")
            << true << 0644 << false << 0;
        QTest::newRow("folder takes no new file, file read-only") << true << 0444 << false << EACCES;
        QTest::newRow("full disk") << false << 0644 << true << EFBIG;
        QTest::newRow("full disk, folder takes no new file: old bytes written back")
            << true << 0644 << true << EFBIG;
    }

    void settingsAtExit() {
        QFETCH(bool, folderClosed);
        QFETCH(int, fileMode);
        QFETCH(bool, fullDisk);
        QFETCH(int, error);
        testsupport::TempDir manual;
        auto form = CreateForm(IniWithManual(manual.path()));
        form->SetSearchPaneWidth(123);
        // The file as another run left it meanwhile. Without a full disk it is longer than what is
        // written now, so that a write in place must also cut it short; with a full disk there is
        // room for no byte beyond its present size.
        const std::string old =
            "[General]\r\nManual=" + std::string(fullDisk ? 1 : 400, 'o') + "/\r\nLeftWidth=250\r\n";
        WriteFile(IniPath(), old);
        ::chmod(IniPath().c_str(), mode_t(fileMode));
        struct stat before {};
        QCOMPARE(::stat(IniPath().c_str(), &before), 0);

        QStringList messages;
        {
            // The settings file lives beside the test program: its folder is closed for this step alone.
            const std::string folder = fs::path(IniPath()).parent_path().string();
            const std::string ini = fs::path(IniPath()).filename().string();
            const std::set<std::string> names = FolderNames(folder, ini);
            FolderMode folderMode(folder);
            if (folderClosed)
                folderMode.Set(0555);
            MessageBoxCatcher boxes;
            {
                testsupport::WithoutFileOverride unprivileged;
                RunHandler([&] {
                    FileSizeLimit limit(fullDisk ? rlim_t(old.size()) : RLIM_INFINITY);
                    QVERIFY(!fullDisk || limit.active());
                    form->FormDestroy();
                });
            }
            messages = boxes.texts;
            QCOMPARE(FolderNames(folder, ini), names); // no temporary file left behind
        }

        struct stat after {};
        QCOMPARE(::stat(IniPath().c_str(), &after), 0);
        QCOMPARE(int(after.st_mode & 07777), fileMode);
        if (folderClosed)
            QCOMPARE(after.st_ino, before.st_ino); // the file itself was written, not replaced
        if (error == 0) {
            QCOMPARE(messages, QStringList());
            QCOMPARE(QByteArray::fromStdString(ReadFile(IniPath())),
                     QByteArray::fromStdString("[General]\r\nManual=" + manual.path() +
                                               "\r\nLeftWidth=123\r\nSize=" + SizeText(form->FrameBounds()) +
                                               "\r\n\r\n"));
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(QString::fromStdString(IniPath())), qPrintable(messages[0]));
            QVERIFY2(messages[0].contains(QString::fromLocal8Bit(std::strerror(error))),
                     qPrintable(messages[0]));
            QCOMPARE(QByteArray::fromStdString(ReadFile(IniPath())), QByteArray::fromStdString(old));
        }
    }

private:
    struct MalformedCase {
        const char* name;
        std::vector<Node> nodes;
        QStringList items;
        Entries entries;
    };

    static const std::vector<MalformedCase>& MalformedCases() {
        const QString all = QStringLiteral("すべてのクラス");
        const std::string page = "<A HREF=\"a/Page.html\">Page</A>\n";
        const std::string fallback = "<A HREF=\"Fallback.html\">Fallback</A>\n";
        const Node packageList{Node::File, "api/package-list", "java.lang\n"};
        const Node fallbackPage{Node::File, "api/<ALL>/package-frame.html", fallback};
        static const std::vector<MalformedCase> cases = {
            {"package-list of NUL bytes only",
             {{Node::File, "api/package-list", std::string(4096, '\0')},
              {Node::File, "api/allclasses-frame.html", page}},
             {all},
             {"a/Page.html|c"}},
            {"frame page of NUL bytes only",
             {packageList, {Node::File, "api/allclasses-frame.html", std::string(4096, '\0')}},
             {all, "java.lang"},
             {}},
            {"package-list is a folder",
             {{Node::Folder, "api/package-list", ""}, {Node::File, "api/allclasses-frame.html", page}},
             {},
             {}},
            {"package-list is a link loop",
             {{Node::Link, "api/package-list", "loop"},
              {Node::Link, "api/loop", "package-list"},
              {Node::File, "api/allclasses-frame.html", page}},
             {},
             {}},
            {"frame page is a folder",
             {packageList, {Node::Folder, "api/allclasses-frame.html", ""}},
             {all, "java.lang"},
             {}},
            {"frame page is a folder: the first item's package page is tried",
             {packageList, {Node::Folder, "api/allclasses-frame.html", ""}, fallbackPage},
             {all, "java.lang"},
             {"Fallback.html|c"}},
            {"frame page is a link loop",
             {packageList,
              {Node::Link, "api/allclasses-frame.html", "loop.html"},
              {Node::Link, "api/loop.html", "allclasses-frame.html"}},
             {all, "java.lang"},
             {}},
            {"frame page is a link loop: the first item's package page is tried",
             {packageList, {Node::Link, "api/allclasses-frame.html", "allclasses-frame.html"}, fallbackPage},
             {all, "java.lang"},
             {"Fallback.html|c"}},
            {"frame page is a dangling link: the first item's package page is tried",
             {packageList, {Node::Link, "api/allclasses-frame.html", "gone.html"}, fallbackPage},
             {all, "java.lang"},
             {"Fallback.html|c"}},
        };
        return cases;
    }
};

int main(int argc, char** argv) {
    ChooseStartupMode(); // as the program starts
    PrepareBrowserEngine();
    LanterraApplication app(argc, argv);
    MalformedReferenceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MalformedReferenceTest.moc"
