// Imports into the real iPhoto stand-in of 8.1.2, 9.2.3 and 9.4.3, launched
// through the catalogue with the real loader and plug-in and the commit's
// launch defaults, as a commit runs them: each photo of the new event must
// come from the file the map names (its bytes are compared), iPhoto 8
// imports through a private folder of links that is gone afterwards, files
// that are missing or that iPhoto refuses are logged once and left out, an
// import that makes no event gives 1616, an iPhoto killed mid-import gives
// the crash error, a cancellation ends the wait at once, and a Varnel killed
// mid-import leaves its folder for the next run's clean-up and the library
// whole.

#include "Varnel/Commit/KillTestSupport.h"
#include "Varnel/Commit/VLCommitTestSupport.h"

#include "Varnel/Source/Commit/VLImportOperation.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptEvent.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUBoolean.h"
#include "EventGlue/AUObjectSpecifier.h"
#include "EventGlue/CUCacheOperations.h"

#include "ZRFoundation/ZRIndexMap.h"

#include "tests/fixtures/ImageFileWriter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <optional>
#include <set>
#include <thread>

namespace vlimportoperationstandintests {

using namespace openlibrarytest;
using iphotostandintest::ScopedVariable;
using platform::ErrorPtr;
using platform::Value;
using platform::ValueDictionary;
using vloperationtest::BodyTask;

using Indices = std::vector<std::uint64_t>;

const QString NotFoundLine = QStringLiteral("A file could not be imported into iPhoto because the file was not found at ");
const QString NotImportedLine = QStringLiteral("iPhoto failed to successfully import the photo at ");

// A task that opens the library in iPhoto with the commit's launch defaults
// and waits for the plug-in, then imports the files as one event, the
// import being its sub-operation as in a commit.
class ImportTask : public BodyTask
{
public:
    ImportTask(std::shared_ptr<VLLibrary> library, QStringList paths, QString eventName)
        : BodyTask([this](BodyTask&, ErrorPtr* error) { return run(error); })
        , m_library(std::move(library))
        , m_paths(std::move(paths))
        , m_eventName(std::move(eventName))
    {
    }
    ValueDictionary iPhotoUserDefaults() const override
    {
        return {{QStringLiteral("varnSkipDupeCheck"), Value(QStringLiteral("YES"))},
                {QStringLiteral("AutoSplitNonCameraImport"), Value(QStringLiteral("NO"))},
                {QStringLiteral("GeocodeLookupPreference"), Value(QStringLiteral("2"))}};
    }
    std::shared_ptr<VLImportOperation> import() const
    {
        std::lock_guard lock(m_mutex);
        return m_import;
    }

private:
    Value run(ErrorPtr* error)
    {
        if (const ErrorPtr opening = openLibrary(m_library, true)) {
            platform::setError(error, opening);
            return Value();
        }
        if (m_paths.isEmpty())
            return Value();
        auto import = std::make_shared<VLImportOperation>(std::make_shared<VLScriptApplication>(), m_paths, m_eventName);
        {
            std::lock_guard lock(m_mutex);
            m_import = import;
        }
        return performSubOperation(import, 0.0f, error);
    }

    const std::shared_ptr<VLLibrary> m_library;
    const QStringList m_paths;
    const QString m_eventName;
    mutable std::mutex m_mutex;
    std::shared_ptr<VLImportOperation> m_import;
};

// iPhoto's importing flag, asked from this thread; none when it does not answer.
std::optional<bool> iPhotoIsImporting()
{
    const auto event = AUAppleEvent::getDataEventToApp(
        VLIPhotoAddress(), AUObjectSpecifier::propertySpecifierWithContainer(nullptr, platform::fourCC("impo")));
    ErrorPtr error;
    const auto reply = event->sendWithMode(AUAppleEvent::kWaitReplyMode, 600, &error);
    if (error || !reply || reply->replyError() || !reply->reply())
        return std::nullopt;
    const auto flag = std::dynamic_pointer_cast<AUBoolean>(reply->reply()->coerceToBoolean());
    return flag ? std::optional<bool>(flag->boolValue()) : std::nullopt;
}

// A file to import: a JPEG with its own colours and capture date, a text
// that only looks like a photo (iPhoto refuses it), or a small movie.
struct DropFile
{
    QString relativePath;
    enum class Kind { Photo, NotAnImage, Movie } kind = Kind::Photo;
};

// The real stand-in of the version with the loader and plug-in, and its
// library "Alpha", empty and in the version's format, as iPhoto's current
// library (the commit's tests' set-up, VLCommitTestSupport.h).
class VLImportOperationStandIn : public commitframetest::CommitStandInTest, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        CommitStandInTest::SetUp();
        registerScriptModel();
        // Made before iPhoto starts, as the application's start-up makes it:
        // the plug-in reports its load once, and a report that comes before
        // the watcher exists is heard by nobody.
        (void)VLPluginWatcher::sharedWatcher();
        QDir().mkpath(temporary());
        m_tmp.emplace("TMPDIR", QFile::encodeName(temporary()));
        installStandIn(GetParam());
        // Launches on a busy machine take their time; only faults should fail.
        defaults()->setObject(Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
        makeDestination(GetParam());
    }

    void TearDown() override
    {
        CommitStandInTest::TearDown();
        m_tmp.reset();
    }

    bool isIPhoto8() const { return GetParam().startsWith(QLatin1String("8.")); }
    QString temporary() const { return folder.filePath(QStringLiteral("tmp")); }

    // Files below "drops", each with bytes of its own; their paths.
    QStringList dropFiles(const std::vector<DropFile>& files)
    {
        QStringList paths;
        for (const DropFile& file : files) {
            const QString path = folder.filePath(QStringLiteral("drops/") + file.relativePath);
            QDir().mkpath(QFileInfo(path).path());
            ++m_seed;
            fixtures::FileContent content;
            switch (file.kind) {
            case DropFile::Kind::Photo:
                content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = fixtures::utcDate(2012, 7, 1, 8, m_seed % 60),
                           .seed = m_seed};
                break;
            case DropFile::Kind::NotAnImage:
                content = {.kind = fixtures::ContentKind::Text, .text = QStringLiteral("not an image %1\n").arg(m_seed)};
                break;
            case DropFile::Kind::Movie:
                content = {.kind = fixtures::ContentKind::Movie, .size = 2048 + m_seed};
                break;
            }
            testsupport::writeFile(path, fixtures::fileContentBytes(content, QString::number(m_seed)));
            paths << path;
        }
        return paths;
    }

    // Runs a task that opens the library and imports; it has ended.
    std::shared_ptr<ImportTask> runImport(const QStringList& paths, const QString& eventName)
    {
        auto task = std::make_shared<ImportTask>(alpha, paths, eventName);
        task->setLogger(vloperationtest::capturingLogger(m_log));
        EXPECT_TRUE(vloperationtest::runToEnd(task));
        return task;
    }

    void openIPhoto()
    {
        const auto task = runImport({}, QString());
        ASSERT_TRUE(task->isFinished()) << m_log->lines().join(u'\n').toStdString() << "\nwaiting in: " << waitingIn(task);
        ASSERT_FALSE(task->operationError()) << task->operationError();
        ASSERT_GT(runningIPhotoPid(), 0);
    }

    // The chain of sub-operations a task is in, with their progress messages.
    static std::string waitingIn(const std::shared_ptr<ZROperation>& task)
    {
        QStringList chain;
        for (auto operation = task; operation; operation = operation->subOperation())
            chain << operation->objectClass().name() + QStringLiteral(" (") + operation->progressMessage() + QLatin1Char(')');
        return chain.join(QStringLiteral(" > ")).toStdString();
    }

    // The private folders of imports in the temporary folder.
    QStringList importFolders() const
    {
        return QDir(temporary()).entryList({VLImportOperation::ImportFolderPrefix + QLatin1Char('*')},
                                           QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Checks a successful import's result against the files: every photo of
    // the event holds the bytes of the file the map names for it, and no
    // two photos name the same file. The map's entries.
    Indices checkResult(const std::shared_ptr<ImportTask>& task, const QStringList& paths)
    {
        if (const ErrorPtr error = task->operationError()) {
            ADD_FAILURE() << error;
            return {};
        }
        const ValueDictionary result = task->operationResult().dictionary();
        const auto event = result.count(VLImportOperation::ResultEventKey)
                               ? result.at(VLImportOperation::ResultEventKey).objectAs<VLScriptEvent>()
                               : nullptr;
        const auto map = result.count(VLImportOperation::PhotoIndexMapKey)
                             ? result.at(VLImportOperation::PhotoIndexMapKey).objectAs<ZRIndexMap>()
                             : nullptr;
        if (!event || !map) {
            ADD_FAILURE() << "no event or no map";
            return {};
        }
        const platform::ValueArray photos = event->photosArray();
        EXPECT_EQ(std::uint64_t(photos.size()), map->count()) << "one entry per photo";
        std::set<std::uint64_t> seen;
        for (std::uint64_t k = 0; k < map->count() && k < std::uint64_t(photos.size()); ++k) {
            const std::uint64_t position = map->indexForIndex(k);
            EXPECT_TRUE(seen.insert(position).second) << "two photos from file " << position;
            if (position >= std::uint64_t(paths.size())) {
                ADD_FAILURE() << "entry " << k << " names no file";
                continue;
            }
            const auto photo = photos[std::size_t(k)].objectAs<VLScriptPhoto>();
            if (!photo) {
                ADD_FAILURE() << "photo " << k << " is no photo";
                continue;
            }
            EXPECT_EQ(testsupport::readFile(photo->path().toString()), testsupport::readFile(paths[qsizetype(position)]))
                << "photo " << k << " (" << photo->path().toString().toStdString() << ") is the file "
                << paths[qsizetype(position)].toStdString();
        }
        return Indices(map->indices().begin(), map->indices().end());
    }

    // The event's name as iPhoto has it.
    static QString eventName(const std::shared_ptr<ImportTask>& task)
    {
        const auto event = task->operationResult().dictionary().at(VLImportOperation::ResultEventKey).objectAs<VLScriptEvent>();
        const auto fresh = std::dynamic_pointer_cast<VLScriptEvent>(CUScriptObject::scriptObjectWithSpecifier(event->specifier()));
        const auto read = std::make_shared<BodyTask>([&](BodyTask& self, ErrorPtr* error) {
            self.performSubOperation(fresh->operationToCacheKeyPath(QStringLiteral("name")), 0.0f, error);
            return Value();
        });
        read->setRequiresOperationLock(false);
        EXPECT_TRUE(vloperationtest::runToEnd(read));
        EXPECT_FALSE(read->operationError()) << read->operationError();
        return fresh->name().toString();
    }

    std::optional<ScopedVariable> m_tmp;
    std::shared_ptr<vloperationtest::LineCapture> m_log = std::make_shared<vloperationtest::LineCapture>();
    int m_seed = 0;
};

INSTANTIATE_TEST_SUITE_P(WithPlugin, VLImportOperationStandIn,
                         ::testing::Values(QStringLiteral("8.1.2"), QStringLiteral("9.2.3"), QStringLiteral("9.4.3")),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             QString name = QStringLiteral("iPhoto") + info.param;
                             return name.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

// One event per import, each photo mapped to its own file. With iPhoto 8 and
// an event name the files go through a folder of links named after the
// event, which iPhoto lists in the links' name order; otherwise the files go
// as they are and the map is the identity. Files missing or refused have no
// entry and are logged once each.
TEST_P(VLImportOperationStandIn, importsFilesAsOneEventAndMapsEachPhotoToItsFile)
{
    using Kind = DropFile::Kind;
    const auto photos = [](const QString& folder, std::initializer_list<const char*> names) {
        std::vector<DropFile> files;
        for (const char* name : names)
            files.push_back({folder + QLatin1Char('/') + QString::fromUtf8(name)});
        return files;
    };
    std::vector<DropFile> tenWithOneRefused = photos(QStringLiteral("ten"), {"IMG_1000.JPG", "IMG_1001.JPG", "IMG_1002.JPG",
                                                                            "IMG_1003.JPG", "IMG_1004.JPG", "IMG_1005.JPG",
                                                                            "IMG_1006.JPG", "IMG_1007.JPG", "IMG_1008.JPG",
                                                                            "IMG_1009.JPG"});
    tenWithOneRefused[4].kind = Kind::NotAnImage;
    const Indices all3{0, 1, 2};
    const Indices nineOfTen{0, 1, 2, 3, 5, 6, 7, 8, 9};
    const struct
    {
        const char* why = "";
        std::vector<DropFile> files{};
        QString eventName{};
        std::optional<int> missing{};  // this file is removed before the import
        Indices expected8{};           // the map with iPhoto 8, and with iPhoto 9
        Indices expected9{};
        std::optional<QString> eventName8{};  // the event's name in iPhoto 8
        QString loggedOnce8{};                // a line logged exactly once, for the file at loggedAbout
        QString loggedOnce9{};
        int loggedAbout = -1;
    } cases[] = {
        {.why = "links in name order", .files = photos(QStringLiteral("order"), {"b.jpg", "A.jpg", "c.jpg"}),
         .eventName = QStringLiteral("Trip 3/4"), .expected8 = {1, 0, 2}, .expected9 = all3,
         .eventName8 = QStringLiteral("Trip 3_4")},
        {.why = "two files of one name",
         .files = {{QStringLiteral("x/IMG_0001.JPG")}, {QStringLiteral("y/IMG_0001.JPG")}},
         .eventName = QStringLiteral("Twins"), .expected8 = {1, 0}, .expected9 = {0, 1}, .eventName8 = QStringLiteral("Twins")},
        {.why = "a missing file among five", .files = photos(QStringLiteral("five"), {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}),
         .eventName = QStringLiteral("Five"), .missing = 2, .expected8 = {0, 1, 3, 4}, .expected9 = {0, 1, 3, 4},
         .eventName8 = QStringLiteral("Five"), .loggedOnce8 = NotFoundLine, .loggedOnce9 = NotImportedLine, .loggedAbout = 2},
        {.why = "two files of one name, the first missing",
         .files = {{QStringLiteral("gone/x/IMG_0001.JPG")}, {QStringLiteral("gone/y/IMG_0001.JPG")}},
         .eventName = QStringLiteral("Twin"), .missing = 0, .expected8 = {1}, .expected9 = {1},
         .eventName8 = QStringLiteral("Twin"), .loggedOnce8 = NotFoundLine, .loggedOnce9 = NotImportedLine, .loggedAbout = 0},
        {.why = "iPhoto refuses one of ten", .files = tenWithOneRefused, .eventName = QStringLiteral("Ten"),
         .expected8 = nineOfTen, .expected9 = nineOfTen, .eventName8 = QStringLiteral("Ten"), .loggedOnce8 = NotImportedLine,
         .loggedOnce9 = NotImportedLine, .loggedAbout = 4},
        {.why = "no event name", .files = photos(QStringLiteral("unnamed"), {"c.jpg", "b.jpg", "a.jpg"}), .expected8 = all3,
         .expected9 = all3},
        {.why = "a movie among the files",
         .files = {{QStringLiteral("movie/c.jpg")}, {QStringLiteral("movie/b.mov"), Kind::Movie}, {QStringLiteral("movie/a.jpg")}},
         .eventName = QStringLiteral("Film"), .expected8 = all3, .expected9 = all3},
        {.why = "a name that cannot name a folder", .files = photos(QStringLiteral("dots"), {"c.jpg", "b.jpg", "a.jpg"}),
         .eventName = QStringLiteral(".."), .expected8 = all3, .expected9 = all3},
    };
    openIPhoto();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        QStringList paths = dropFiles(row.files);
        if (row.missing) {
            ASSERT_TRUE(QFile::remove(paths[*row.missing]));
        }
        const int linesBefore = int(m_log->lines().size());
        const auto task = runImport(paths, row.eventName);
        EXPECT_EQ(checkResult(task, paths), isIPhoto8() ? row.expected8 : row.expected9);
        if (isIPhoto8() && row.eventName8) {
            EXPECT_EQ(eventName(task), *row.eventName8) << "imported through the event folder";
        }
        const QStringList lines = m_log->lines().mid(linesBefore);
        const QString once = isIPhoto8() ? row.loggedOnce8 : row.loggedOnce9;
        EXPECT_EQ(lines.filter(NotFoundLine).size() + lines.filter(NotImportedLine).size(), once.isEmpty() ? 0 : 1)
            << lines.join(u'\n').toStdString();
        if (!once.isEmpty()) {
            EXPECT_EQ(lines.filter(once + paths[row.loggedAbout]).size(), 1) << lines.join(u'\n').toStdString();
        }
        EXPECT_EQ(importFolders(), QStringList()) << "the private folder is gone";
    }
}

// Files iPhoto takes none of make no event: 1616 naming the event.
TEST_P(VLImportOperationStandIn, anImportThatMakesNoEventGives1616)
{
    openIPhoto();
    const QStringList paths = dropFiles({{QStringLiteral("none/a.jpg"), DropFile::Kind::NotAnImage},
                                         {QStringLiteral("none/b.jpg"), DropFile::Kind::NotAnImage}});
    const auto task = runImport(paths, QStringLiteral("Nothing"));
    const ErrorPtr error = task->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), VLErrorDomain);
    EXPECT_EQ(error->code(), VLImportedEventMissingError);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Could not find newly imported event “Nothing” in iPhoto library."));
    EXPECT_EQ(importFolders(), QStringList());
}

// iPhoto killed in the middle of the import: the crash error, whatever the
// last poll answered, and no folder left.
TEST_P(VLImportOperationStandIn, iPhotoKilledMidImportGivesTheCrashError)
{
    setStandInControls(QStringLiteral("point import.mid 1 kill"));
    openIPhoto();
    const QStringList paths = dropFiles({{QStringLiteral("crash/a.jpg")}, {QStringLiteral("crash/b.jpg")},
                                         {QStringLiteral("crash/c.jpg")}, {QStringLiteral("crash/d.jpg")}});
    const auto task = runImport(paths, QStringLiteral("Crash"));
    const ErrorPtr error = task->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), VLErrorDomain);
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The import could not be completed because iPhoto unexpectedly quit."));
    EXPECT_FALSE(VLIPhotoIsRunning());
    EXPECT_EQ(importFolders(), QStringList());
}

// A cancellation while iPhoto imports (slowly) ends the wait within the
// poll under way, with the user-cancel error; the folder goes all the same.
TEST_P(VLImportOperationStandIn, aCancellationEndsTheWaitAtOnce)
{
    setStandInControls(QStringLiteral("point import.mid 1 delay 30000"));
    openIPhoto();
    const QStringList paths = dropFiles({{QStringLiteral("slow/a.jpg")}, {QStringLiteral("slow/b.jpg")},
                                         {QStringLiteral("slow/c.jpg")}, {QStringLiteral("slow/d.jpg")}});
    auto task = std::make_shared<ImportTask>(alpha, paths, QStringLiteral("Slow"));
    task->setLogger(vloperationtest::capturingLogger(m_log));
    task->startInBackground();
    const auto polled = [&] { return !m_log->lines().filter(QStringLiteral("Send: ")).filter(QStringLiteral("'impo'")).isEmpty(); };
    ASSERT_TRUE(platform::runMainLoopUntil(polled, Patience)) << "the import is waited for";
    ASSERT_TRUE(task->import());
    const qsizetype linesBeforeCancel = m_log->lines().size();
    task->cancel();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));
    const ErrorPtr error = task->operationError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(isUserCancelledError(error)) << error;
    EXPECT_EQ(error->code(), ZRUserCancelledErrorCode);
    // At most the poll that was under way when the cancellation came.
    const QStringList polls = m_log->lines().mid(linesBeforeCancel).filter(QStringLiteral("Send: ")).filter(QStringLiteral("'impo'"));
    EXPECT_LE(polls.size(), 1) << polls.join(u'\n').toStdString();
    EXPECT_EQ(importFolders(), QStringList());
    if (const pid_t pid = runningIPhotoPid(); pid > 0)
        ::kill(pid, SIGKILL);
}

// A Varnel killed while iPhoto 8 imports its event folder leaves the folder
// (named after its process id); the next run's clean-up removes it, links
// and all, without touching the files they name or a live run's folder,
// and iPhoto finishes the import with the library whole.
class VLImportOperationKill : public VLImportOperationStandIn
{
};

INSTANTIATE_TEST_SUITE_P(IPhoto8, VLImportOperationKill, ::testing::Values(QStringLiteral("8.1.2")),
                         [](const ::testing::TestParamInfo<QString>&) { return std::string("iPhoto8_1_2"); });

TEST_P(VLImportOperationKill, aKilledVarnelLeavesItsFolderForTheNextRun)
{
    if (qEnvironmentVariableIsSet("VARNEL_IMPORT_KILL_FILES")) {
        // The child: imports into the parent's iPhoto until it is killed.
        m_tmp.reset();
        m_tmp.emplace("TMPDIR", qgetenv("VARNEL_IMPORT_KILL_TMPDIR"));
        const QStringList paths = qEnvironmentVariable("VARNEL_IMPORT_KILL_FILES").split(u'\n');
        auto task = std::make_shared<BodyTask>([&](BodyTask& self, ErrorPtr* error) {
            return self.performSubOperation(
                std::make_shared<VLImportOperation>(std::make_shared<VLScriptApplication>(), paths, QStringLiteral("Killed")),
                0.0f, error);
        });
        task->startInBackground();
        for (;;)
            platform::runMainLoopUntil([] { return false; }, std::chrono::seconds(1));
    }

    setStandInControls(QStringLiteral("point import.mid 1 delay 4000"));
    openIPhoto();
    const QStringList paths = dropFiles({{QStringLiteral("kill/a.jpg")}, {QStringLiteral("kill/b.jpg")},
                                         {QStringLiteral("kill/c.jpg")}, {QStringLiteral("kill/d.jpg")}});
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNEL_IMPORT_KILL_FILES"), paths.join(u'\n'));
    environment.insert(QStringLiteral("VARNEL_IMPORT_KILL_TMPDIR"), temporary());
    killtest::startCurrentTestInChild(child, environment, QProcess::ForwardedErrorChannel);
    ASSERT_TRUE(child.waitForStarted());
    const QString childFolderPrefix = VLImportOperation::ImportFolderPrefix + QString::number(child.processId()) + QLatin1Char('-');
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return importFolders().size() == 1 && iPhotoIsImporting() == std::optional<bool>(true); }, Patience));
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(20000));

    ASSERT_EQ(importFolders().size(), 1);
    const QString leftover = QDir(temporary()).filePath(importFolders().front());
    EXPECT_TRUE(importFolders().front().startsWith(childFolderPrefix)) << importFolders().front().toStdString();
    EXPECT_EQ(QDir(leftover + QStringLiteral("/Killed")).entryList(QDir::Files | QDir::System).size(), 4);

    // A folder of this live process stays.
    QByteArray ownPattern = QFile::encodeName(QDir(temporary()).filePath(
        VLImportOperation::ImportFolderPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX")));
    ASSERT_TRUE(::mkdtemp(ownPattern.data()));
    EXPECT_EQ(VLImportOperation::removeLeftoverImportFolders(), 1);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(ownPattern)));
    for (const QString& path : paths)
        EXPECT_TRUE(QFileInfo::exists(path)) << "the user's file stays: " << path.toStdString();

    // iPhoto goes on and finishes; once quit, its databases are whole.
    ASSERT_TRUE(platform::runMainLoopUntil([] { return iPhotoIsImporting() == std::optional<bool>(false); }, Patience));
    endIPhoto();
    for (const QString& database : killtest::databaseFiles(alphaPath))
        EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
}

} // namespace vlimportoperationstandintests
