// Launching iPhoto for the plug-in: the environment it is given (the loader
// and plug-in among the program's resources, iPhoto's own LSEnvironment, the
// active library's name, a loader path with ":"), that iPhoto gets exactly
// that environment, a launch while iPhoto runs, and a launch while an iPhoto
// that has quit still holds its library's lock or its bus name.

#include "OpenLibraryTestSupport.h"

#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Commit/VLLaunchIPhotoOperation.h"
#include "Varnel/Source/Commit/VLQuitOperation.h"
#include "Varnel/Source/Catalogue/VLPluginWatcher.h"

#include "VLOperationTestSupport.h"
#include "IPhotoStandInTestSupport.h"
#include "VarnelTestBundle.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/Exception.h"

#include "Platform/AppleEvents/AEBusNames.h"

#include <QtCore/QFileInfo>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Processes/DistributedNotificationCenter.h"
#include "tests/support/BuildPaths.h"

#include <optional>

namespace vllaunchiphotooperationtests {

using namespace openlibrarytest;
using platform::ErrorPtr;
using platform::Value;
using platform::ValueDictionary;
using vloperationtest::runToEnd;

class VLLaunchIPhotoOperationTest : public OpenLibraryTest
{
};


const QString DyldKey = QStringLiteral("DYLD_INSERT_LIBRARIES");
const QString PreloadKey = QStringLiteral("LD_PRELOAD");
const QString BundlePathKey = QStringLiteral("VARN_BUNDLE_PATH");
const QString LibraryNameKey = QStringLiteral("LIBRARY_NAME");

using VarnelBundle = varneltestbundle::VarnelTestBundle;

using iphotostandintest::ScopedVariable;
using iphotostandintest::iPhotoTestState;

// An LSEnvironment entry of iPhoto's Info.plist.
QString lsEnvironment(const std::vector<std::pair<QString, QString>>& entries)
{
    QString dict = QStringLiteral("<key>LSEnvironment</key><dict>");
    for (const auto& [name, value] : entries)
        dict += QStringLiteral("<key>%1</key><string>%2</string>").arg(name, value);
    return dict + QStringLiteral("</dict>");
}

std::optional<QString> entry(const std::map<QString, QString>& environment, const QString& name)
{
    const auto found = environment.find(name);
    return found == environment.end() ? std::nullopt : std::optional<QString>(found->second);
}


// The loader goes first in both preload variables, joined with iPhoto's own
// value of the same variable; the program's own value is replaced, not
// joined; without the loader only iPhoto's values are left. The plug-in is
// named when the bundle has it.
TEST_F(VLLaunchIPhotoOperationTest, theLaunchEnvironmentInjectsTheLoaderBeforeIPhotosOwnLibraries)
{
    ScopedVariable inherited("DYLD_INSERT_LIBRARIES", QByteArrayLiteral("/inherited/lib.dylib"));
    const auto iPhotos = lsEnvironment({{DyldKey, QStringLiteral("/opt/iphoto.dylib")},
                                        {PreloadKey, QStringLiteral("/opt/iphoto.so")},
                                        {QStringLiteral("IPHOTO_ONLY"), QStringLiteral("1")}});
    const struct
    {
        const char* name;
        QString plistEntries;
        bool withLoader;
        bool withPlugin;
        // "L" stands for the loader's path.
        std::optional<QString> dyld;
        std::optional<QString> preload;
        std::optional<QString> iPhotoOnly;
    } cases[] = {
        {"iPhoto's own libraries", iPhotos, true, true, QStringLiteral("L:/opt/iphoto.dylib"),
         QStringLiteral("L:/opt/iphoto.so"), QStringLiteral("1")},
        {"no LSEnvironment", QString(), true, true, QStringLiteral("L"), QStringLiteral("L"), std::nullopt},
        {"no loader, no plug-in", iPhotos, false, false, QStringLiteral("/opt/iphoto.dylib"),
         QStringLiteral("/opt/iphoto.so"), QStringLiteral("1")},
        {"no loader and nothing of iPhoto's", QString(), false, true, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        InstalledIPhoto iPhoto(QStringLiteral("9.4.3"), row.plistEntries);
        VarnelBundle program(QStringLiteral("Applications"), row.withLoader, row.withPlugin);
        VLResetIPhotoLaunchEnvironmentForTesting();
        const auto environment = VLIPhotoLaunchEnvironment();
        const auto withLoader = [&](const std::optional<QString>& value) -> std::optional<QString> {
            if (!value)
                return std::nullopt;
            QString text = *value;
            return text.replace(QStringLiteral("L"), program.loaderPath);
        };
        EXPECT_EQ(entry(environment, DyldKey), withLoader(row.dyld));
        EXPECT_EQ(entry(environment, PreloadKey), withLoader(row.preload));
        EXPECT_EQ(entry(environment, QStringLiteral("IPHOTO_ONLY")), row.iPhotoOnly);
        EXPECT_EQ(entry(environment, BundlePathKey),
                  row.withPlugin ? std::optional<QString>(program.pluginPath) : std::nullopt);
        EXPECT_EQ(entry(environment, QStringLiteral("HOME")), qEnvironmentVariable("HOME")) << "the program's own";
    }
}

// ":" separates preload entries, and the dynamic linker also splits
// LD_PRELOAD at blanks: a loader below a folder with either in its name (a
// tab too) is copied into a private folder of the temporary folder and named
// there, in both variables. A copy that cannot be made, or whose own path
// would split the list, stops the launch with the forward-slash failure.
TEST_F(VLLaunchIPhotoOperationTest, aLoaderPathThatSplitsThePreloadListIsCopiedOut)
{
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const QString temporaryPath = folder.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temporaryPath);
    const struct
    {
        const char* what;
        QString folderName;
    } cases[] = {
        {"a colon", QStringLiteral("Photo: Tools")},
        {"a blank", QStringLiteral("Photo Tools")},
        {"a tab", QStringLiteral("Photo\tTools")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        ScopedVariable temporary("TMPDIR", temporaryPath.toLocal8Bit());
        VarnelBundle program(row.folderName, true, true);
        VLResetIPhotoLaunchEnvironmentForTesting();

        const auto environment = VLIPhotoLaunchEnvironment();
        const auto copy = entry(environment, PreloadKey);
        ASSERT_TRUE(copy);
        EXPECT_NE(*copy, program.loaderPath);
        EXPECT_FALSE(copy->contains(u':')) << copy->toStdString();
        EXPECT_FALSE(copy->contains(u' ') || copy->contains(u'\t')) << copy->toStdString();
        EXPECT_EQ(entry(environment, DyldKey), copy);
        const QFileInfo copied(*copy);
        EXPECT_EQ(copied.fileName(), QStringLiteral("VarnLoader.so"));
        EXPECT_EQ(copied.dir().absolutePath().section(u'/', 0, -2), temporaryPath);
        EXPECT_EQ(QFile::permissions(copied.dir().absolutePath())
                      & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                  QFile::Permissions())
            << "the copy's folder is the user's alone";
        EXPECT_EQ(testsupport::readFile(*copy), testsupport::readFile(program.loaderPath));
    }

    // A plain path is named as it is.
    {
        ScopedVariable temporary("TMPDIR", temporaryPath.toLocal8Bit());
        VarnelBundle program(QStringLiteral("Photo-Tools"), true, true);
        VLResetIPhotoLaunchEnvironmentForTesting();
        EXPECT_EQ(entry(VLIPhotoLaunchEnvironment(), PreloadKey), program.loaderPath);
    }

    const QString blankTemporary = folder.filePath(QStringLiteral("my tmp"));
    QDir().mkpath(blankTemporary);
    const struct
    {
        const char* what;
        QString temporary;
    } failures[] = {
        {"no temporary folder", folder.filePath(QStringLiteral("no such folder"))},
        {"a temporary folder with a blank", blankTemporary},
    };
    for (const auto& row : failures) {
        SCOPED_TRACE(row.what);
        ScopedVariable temporary("TMPDIR", row.temporary.toLocal8Bit());
        VarnelBundle program(QStringLiteral("Photo Tools"), true, true);
        VLResetIPhotoLaunchEnvironmentForTesting();
        const auto launcher = std::make_shared<VLLaunchIPhotoOperation>();
        ASSERT_TRUE(runToEnd(launcher));
        ASSERT_TRUE(launcher->operationError());
        EXPECT_EQ(launcher->operationError()->code(), ZRCaughtExceptionErrorCode);
        EXPECT_TRUE(launcher->operationError()->localizedDescription().contains(
            QStringLiteral("the path to Varnel has a forward slash \"/\" character in it")))
            << launcher->operationError()->localizedDescription().toStdString();
        EXPECT_EQ(runningIPhotoPid(), 0);
        EXPECT_TRUE(QDir(row.temporary).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
            << "nothing left in the temporary folder";
    }
}

// LIBRARY_NAME follows the catalogue's active library on every launch, and
// iPhoto gets exactly the launch environment: without an active library it
// has no LIBRARY_NAME, even when this program has one in its own environment.
TEST_F(VLLaunchIPhotoOperationTest, iPhotoGetsTheActiveLibrarysNameAndNothingElse)
{
    ScopedVariable stale("LIBRARY_NAME", QByteArrayLiteral("Stale"));
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    makeCatalogue();
    EXPECT_EQ(entry(VLIPhotoLaunchEnvironment(), LibraryNameKey), QStringLiteral("Alpha"));
    ASSERT_EQ(manager->makeLibraryActive(beta), nullptr);
    EXPECT_EQ(entry(VLIPhotoLaunchEnvironment(), LibraryNameKey), QStringLiteral("Beta"));

    setCurrentIPhotoLibrary(folder.filePath(QStringLiteral("not catalogued")));
    ASSERT_EQ(manager->activeLibrary(), nullptr);
    EXPECT_EQ(entry(VLIPhotoLaunchEnvironment(), LibraryNameKey), std::nullopt);
    const auto launcher = std::make_shared<VLLaunchIPhotoOperation>();
    ASSERT_TRUE(runToEnd(launcher));
    EXPECT_EQ(launcher->operationError(), nullptr);
    const auto report = standintest::skeletonLaunchReport(runningIPhotoPid());
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->variable(LibraryNameKey).isNull()) << report->variable(LibraryNameKey).toStdString();
    EXPECT_EQ(report->flags, platform::LaunchFlags::Background);
}

// A launch while iPhoto runs ends at once without error; iPhoto keeps the
// arguments it was started with.
TEST_F(VLLaunchIPhotoOperationTest, launchingARunningIPhotoChangesNothing)
{
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const pid_t running = iPhoto.launchByHand();
    ASSERT_GT(running, 0);
    const auto launcher = std::make_shared<VLLaunchIPhotoOperation>();
    launcher->setUserDefaults({{QStringLiteral("varnSkipDupeCheck"), Value(QStringLiteral("YES"))}});
    launcher->setActivateAfterLaunch(true);
    ASSERT_TRUE(runToEnd(launcher));
    EXPECT_EQ(launcher->operationError(), nullptr);
    EXPECT_EQ(runningIPhotoPid(), running);
    const auto report = standintest::skeletonLaunchReport(running);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->arguments.size(), 1);
}

// The real loader, and a plug-in that only marks each load: the iPhoto
// stand-in launched for the plug-in loads it once, in its own process, and
// its children get both preload variables without the loader but with
// iPhoto's own "LSEnvironment" entries.
TEST_F(VLLaunchIPhotoOperationTest, theLaunchedIPhotoLoadsThePluginThroughTheLoader)
{
    standinharness::BundleContents contents = standinharness::builtBundleContents(QStringLiteral("iPhoto"), QStringLiteral("9.4.3"));
    const QString ownPreload = buildpaths::string("VARNEL_TEST_LOAD_MARKER_MODULE");
    const QString ownInsert = QStringLiteral("/opt/iPhoto/own.dylib");
    contents.moreInfoEntries += lsEnvironment({{PreloadKey, ownPreload}, {DyldKey, ownInsert}});
    standinharness::ApplicationFolder applications;
    ASSERT_FALSE(applications.install(contents).isEmpty());
    const QString marker = folder.filePath(QStringLiteral("loads.txt"));
    ScopedVariable markerVariable("VARNEL_TEST_LOAD_MARKER", marker.toLocal8Bit());
    ScopedVariable controls("VARNEL_STANDIN_TEST_CONTROLS", QByteArrayLiteral("on"));
    VarnelBundle program(QStringLiteral("Applications"),
                         varneltestbundle::Contents{true, true, buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), ownPreload});
    VLResetIPhotoLaunchEnvironmentForTesting();

    const auto launcher = std::make_shared<VLLaunchIPhotoOperation>();
    ASSERT_TRUE(runToEnd(launcher));
    EXPECT_EQ(launcher->operationError(), nullptr);
    const pid_t pid = runningIPhotoPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(standinharness::waitUntilAnswering(pid).isEmpty());
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(marker)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList{QString::number(pid)});

    QDBusMessage call = QDBusMessage::createMethodCall(platform::aebus::busNameForBundleIdentifier(QStringLiteral("com.apple.iPhoto")),
                                                       QStringLiteral("/org/varnel/StandInTest"),
                                                       QStringLiteral("org.varnel.StandInTest"), QStringLiteral("TestState"));
    call.setArguments({QStringLiteral("childEnvironment")});
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    ASSERT_FALSE(answer.arguments().isEmpty());
    QVariant value = answer.arguments().front();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    const QStringList child = value.toStringList();
    EXPECT_TRUE(child.contains(QStringLiteral("LD_PRELOAD=") + ownPreload)) << child.join(u'\n').toStdString();
    EXPECT_TRUE(child.contains(QStringLiteral("DYLD_INSERT_LIBRARIES=") + ownInsert)) << child.join(u'\n').toStdString();
}

// The real loader and plug-in in iPhoto stand-ins of several versions: a
// supported iPhoto gives the success report (status 2, and the wait for the
// plug-in ends without error); an old one, or one whose photo-info record is
// not the expected one, the refusal as error 1005 with the plug-in's text.
TEST_F(VLLaunchIPhotoOperationTest, thePluginReportsItsLoadToVarnel)
{
    const struct
    {
        const char* version;
        QByteArray encoding; // what the stand-in declares for photoInfo; its own when empty
        std::optional<QString> refusal;
    } cases[] = {
        {"9.4.3", {}, std::nullopt},
        {"9.2", {}, std::nullopt},
        {"7.1.5", {}, QStringLiteral("Unsupported version number 7.1.5")},
        {"8.1.2", {}, std::nullopt},
        {"9.3.1", QByteArrayLiteral("^{IPPhotoInfo=}"), QStringLiteral("Copying photos with iPhoto 9.3.1 is not supported")},
        {"9.4.3", QByteArrayLiteral("^{IPPhotoInfo=}"), QStringLiteral("Copying photos with iPhoto 9.4.3 is not supported")},
        {"8.1.2", QByteArrayLiteral("^{IPPhotoInfo=}"), QStringLiteral("Method signature mismatch for photo info")},
    };
    const auto watcher = VLPluginWatcher::sharedWatcher();
    int runs = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.version) + (row.encoding.isEmpty() ? "" : " with another photo-info record"));
        standinharness::ApplicationFolder applications;
        ASSERT_FALSE(applications.install(standinharness::builtBundleContents(QStringLiteral("iPhoto"), QString::fromLatin1(row.version)))
                         .isEmpty());
        ScopedVariable controls("VARNEL_STANDIN_TEST_CONTROLS", QByteArrayLiteral("on"));
        ScopedVariable encoding("VARNEL_STANDIN_PHOTOINFO_ENCODING",
                                row.encoding.isEmpty() ? std::nullopt : std::optional<QByteArray>(row.encoding));
        VarnelBundle program(QStringLiteral("Applications"),
                             varneltestbundle::Contents{true, true, buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), {},
                                                        buildpaths::string("VARNEL_VARN_BUNDLE")});
        VLResetIPhotoLaunchEnvironmentForTesting();

        const auto launcher = std::make_shared<VLLaunchIPhotoOperation>();
        // A library of each case's own: versions differ in their formats.
        launcher->setUserDefaults({{QStringLiteral("RootDirectory"),
                                    Value(folder.filePath(QStringLiteral("Library %1 %2").arg(QString::fromLatin1(row.version)).arg(++runs)))}});
        ASSERT_TRUE(runToEnd(launcher));
        ASSERT_EQ(launcher->operationError(), nullptr);
        const auto task = std::make_shared<vloperationtest::BodyTask>([](vloperationtest::BodyTask& self, ErrorPtr* error) {
            platform::setError(error, self.ensurePluginIsLoaded());
            return Value();
        });
        ASSERT_TRUE(runToEnd(task));
        if (!row.refusal) {
            EXPECT_EQ(task->operationError(), nullptr) << task->operationError()->localizedDescription().toStdString();
            EXPECT_EQ(watcher->currentStatus(), VLPluginWatcher::Loaded);
        } else {
            ASSERT_TRUE(task->operationError());
            EXPECT_EQ(task->operationError()->code(), 1005);
            EXPECT_EQ(task->operationError()->localizedDescription(), *row.refusal);
            EXPECT_EQ(watcher->currentStatus(), VLPluginWatcher::LoadFailed);
        }
        endIPhoto();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return watcher->currentStatus() == VLPluginWatcher::NotRunning; },
                                               vloperationtest::Patience));
    }
}

// The error number of the reply to an event of that class and ID sent to the process (0: none).
int iPhotoEventError(pid_t pid, platform::FourCharCode eventClass, platform::FourCharCode eventID)
{
    const std::int32_t process = pid;
    const auto target = platform::AEDescriptor::create(platform::FourCharCode("kpid"), &process, sizeof process);
    const auto event = platform::AEDescriptor::createAppleEvent(eventClass, eventID, target, -1, 0);
    platform::AEDescriptor reply;
    const platform::AEStatus sent = platform::AESendMessage(event, &reply, platform::kAEWaitReply, 20 * 60);
    if (sent != 0)
        return sent;
    platform::AEDescriptor number;
    if (reply.keyedItem(platform::FourCharCode("errn"), platform::FourCharCode("long"), number) != 0)
        return 0;
    std::int32_t value = 0;
    number.getData(&value, sizeof value);
    return value;
}

// The real loader and plug-in patch the stand-in they load into, per
// version: "varnSkipDupeCheck" (present, even "NO") switches the duplicate
// check off; library windows are titled with the library's name from
// Varnel and keep the first title made until Varnel signals a new name;
// iPhoto 9 photos get the single-coordinate setters; the delegate answering
// finishedLaunching NO three times holds the report back until the fourth
// question; the suite Varn8 joins iPhoto's, and only iPhoto's non-localized
// suite is read. Without the plug-in nothing of that happens; an unreadable
// Varn8.ss still gives the success report and leaves 'Varn' events
// unanswered (-1708).
TEST_F(VLLaunchIPhotoOperationTest, thePluginPatchesTheIPhotoItRunsIn)
{
    // Varnel's active library is "Family": iPhoto is launched with that name.
    setCurrentIPhotoLibrary(makeLibraryFolder(QStringLiteral("Family")));
    manager = VLLibraryManager::create();
    manager->setAutosave(false);
    ASSERT_TRUE(manager->activeLibrary());
    ASSERT_EQ(manager->activeLibrary()->name(), QStringLiteral("Family"));

    const QString family = QStringLiteral("iPhoto Library - Family");
    const struct
    {
        const char* what;
        const char* version;
        bool withPlugin;
        bool unreadableSuite;
        std::optional<QString> skipDupeCheck;
        QByteArray finishedLaunchingNo;
        QStringList titles;
        QStringList answers;       // among the host's answers
        QStringList notAnswered;   // not among them
        int suiteFiles;
        int finishedLaunchingAsked;
    } cases[] = {
        {"iPhoto 9 with the plug-in", "9.4.3", true, false, QStringLiteral("NO"), "3", {family},
         {QStringLiteral("importsDuplicates=true"), QStringLiteral("isLogEnabled=false"), QStringLiteral("photo answers setGpsLatitude:"),
          QStringLiteral("photo answers setGpsLongitude:"), QStringLiteral("suites=iPhoto,Varn8")},
         {}, 1, 4},
        {"iPhoto 8 with the plug-in", "8.1.2", true, false, std::nullopt, {}, {family},
         {QStringLiteral("importsDuplicates=false"), QStringLiteral("isLogEnabled=false"), QStringLiteral("suites=iPhoto,Varn8")},
         {QStringLiteral("photo answers setGpsLatitude:")}, 1, 1},
        {"an unreadable Varn8.ss", "9.4.3", true, true, std::nullopt, {}, {family},
         {QStringLiteral("importsDuplicates=false"), QStringLiteral("suites=iPhoto")}, {}, 1, 1},
        {"iPhoto 9 without the plug-in", "9.4.3", false, false, QStringLiteral("YES"), {}, {QStringLiteral("iPhoto Library")},
         {QStringLiteral("importsDuplicates=false"), QStringLiteral("isLogEnabled=false"), QStringLiteral("suites=iPhoto")},
         {QStringLiteral("photo answers setGpsLatitude:")}, 2, 0},
    };
    const auto watcher = VLPluginWatcher::sharedWatcher();
    int runs = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        standinharness::ApplicationFolder applications;
        ASSERT_FALSE(applications.install(standinharness::builtBundleContents(QStringLiteral("iPhoto"), QString::fromLatin1(row.version)))
                         .isEmpty());
        ScopedVariable controls("VARNEL_STANDIN_TEST_CONTROLS", QByteArrayLiteral("on"));
        ScopedVariable answersNo("VARNEL_STANDIN_FINISHED_LAUNCHING_NO",
                                 row.finishedLaunchingNo.isEmpty() ? std::nullopt : std::optional<QByteArray>(row.finishedLaunchingNo));
        VarnelBundle program(QStringLiteral("Applications"),
                             varneltestbundle::Contents{true, row.withPlugin, buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), {},
                                                        row.withPlugin ? buildpaths::string("VARNEL_VARN_BUNDLE") : QString()});
        if (row.unreadableSuite)
            testsupport::writeFile(program.pluginPath + QStringLiteral("/Contents/Resources/Varn8.ss"), QByteArrayLiteral("<plist><dict>"));
        VLResetIPhotoLaunchEnvironmentForTesting();

        const auto launcher = std::make_shared<VLLaunchIPhotoOperation>();
        platform::ValueDictionary launchDefaults{
            {QStringLiteral("RootDirectory"),
             Value(folder.filePath(QStringLiteral("Run %1/iPhoto Library").arg(++runs)))}};
        if (row.skipDupeCheck)
            launchDefaults[QStringLiteral("varnSkipDupeCheck")] = Value(*row.skipDupeCheck);
        launcher->setUserDefaults(launchDefaults);
        ASSERT_TRUE(runToEnd(launcher));
        ASSERT_EQ(launcher->operationError(), nullptr);
        const pid_t pid = runningIPhotoPid();
        ASSERT_GT(pid, 0);
        if (row.withPlugin) {
            const auto task = std::make_shared<vloperationtest::BodyTask>([](vloperationtest::BodyTask& self, ErrorPtr* error) {
                platform::setError(error, self.ensurePluginIsLoaded());
                return Value();
            });
            ASSERT_TRUE(runToEnd(task));
            EXPECT_EQ(task->operationError(), nullptr) << task->operationError()->localizedDescription().toStdString();
            EXPECT_EQ(watcher->currentStatus(), VLPluginWatcher::Loaded);
        } else {
            ASSERT_TRUE(standinharness::waitUntilAnswering(pid).isEmpty());
        }

        EXPECT_EQ(iPhotoTestState(QStringLiteral("finishedLaunchingAsked")).toInt(), row.finishedLaunchingAsked);
        EXPECT_EQ(iPhotoTestState(QStringLiteral("scriptSuiteFiles")).toStringList().size(), row.suiteFiles);
        const QStringList answers = iPhotoTestState(QStringLiteral("hostAnswers")).toStringList();
        for (const QString& answer : row.answers)
            EXPECT_TRUE(answers.contains(answer)) << answer.toStdString() << " not in\n" << answers.join(u'\n').toStdString();
        for (const QString& answer : row.notAnswered)
            EXPECT_FALSE(answers.contains(answer)) << answer.toStdString();
        EXPECT_EQ(iPhotoTestState(QStringLiteral("windowTitles")).toStringList(), row.titles);
        if (row.unreadableSuite) {
            EXPECT_EQ(iPhotoEventError(pid, platform::FourCharCode("Varn"), platform::FourCharCode("RGFC")), -1708);
        }

        if (row.withPlugin && !row.unreadableSuite) {
            // A second window asks with another display name and gets the title made first.
            EXPECT_EQ(iPhotoTestState(QStringLiteral("openSecondWindow")).toStringList(), (QStringList{family, family}));
            // Varnel's signal drops the title: each window takes the document's name again.
            ASSERT_TRUE(platform::DistributedNotificationCenter::post(QStringLiteral("com.mac.kpellam.Varnel.libraryNameChange"), QString(),
                                                                      Value()));
            const QStringList renamed{QStringLiteral("Other Library - Family"), QStringLiteral("Other Library - Family")};
            EXPECT_TRUE(platform::runMainLoopUntil(
                [&] { return iPhotoTestState(QStringLiteral("windowTitles")).toStringList() == renamed; }, vloperationtest::Patience))
                << iPhotoTestState(QStringLiteral("windowTitles")).toStringList().join(u'|').toStdString();
        }

        endIPhoto();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return watcher->currentStatus() == VLPluginWatcher::NotRunning; },
                                               vloperationtest::Patience));
    }
}

// iPhoto's stand-in 9.4.3 on a library of the test's own, and an iPhoto
// that goes away as a killed one does: Varnel quits it, its process ends,
// and a child of it keeps what the row says held (the library's lock, the
// bus name of "com.apple.iPhoto", or both) until the test lets go.
class VLLaunchAfterAGoingAwayIPhotoTest : public VLLaunchIPhotoOperationTest
{
protected:
    void SetUp() override
    {
        VLLaunchIPhotoOperationTest::SetUp();
        ASSERT_FALSE(m_applications.install(standinharness::builtBundleContents(QStringLiteral("iPhoto"), QStringLiteral("9.4.3")))
                         .isEmpty());
        m_library = folder.filePath(QStringLiteral("Pictures/iPhoto Library.photolibrary"));
        m_linger = folder.filePath(QStringLiteral("going away"));
    }

    void TearDown() override
    {
        letGo();
        VLLaunchIPhotoOperationTest::TearDown();
    }

    std::shared_ptr<VLLaunchIPhotoOperation> launcher(std::uint32_t timeout) const
    {
        const auto launch = std::make_shared<VLLaunchIPhotoOperation>();
        launch->setTimeout(timeout);
        launch->setUserDefaults({{QStringLiteral("RootDirectory"), Value(m_library)}});
        return launch;
    }

    static bool busNameHeld()
    {
        return platform::aebus::isNameOwned(platform::aebus::busNameForBundleIdentifier(QStringLiteral("com.apple.iPhoto")));
    }
    bool lockHeld() const { return VLLibrary::isLockedByAnotherProcess(m_library); }

    // An iPhoto opens the library and is quit; it has gone for Varnel but
    // still holds what `holds` names ("lock", "names" or "both").
    void leaveAGoingAwayIPhoto(const QString& holds)
    {
        testsupport::writeFile(m_linger, QByteArrayLiteral("held"));
        ScopedVariable controls("VARNEL_STANDIN_TEST_CONTROLS",
                                QStringLiteral("quit-linger %1 %2").arg(holds, m_linger).toLocal8Bit());
        VLResetIPhotoLaunchEnvironmentForTesting();
        const auto first = launcher(60);
        ASSERT_TRUE(runToEnd(first));
        ASSERT_EQ(first->operationError(), nullptr) << first->operationError()->localizedDescription().toStdString();
        const pid_t pid = runningIPhotoPid();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(standinharness::waitUntilAnswering(pid).isEmpty());
        ASSERT_TRUE(lockHeld()) << "the first iPhoto has the library open";

        const auto quit = std::make_shared<VLQuitOperation>(QStringLiteral("com.apple.iPhoto"));
        quit->setTimeout(60);
        ASSERT_TRUE(runToEnd(quit));
        ASSERT_EQ(quit->operationError(), nullptr) << quit->operationError()->localizedDescription().toStdString();
        ASSERT_FALSE(VLIPhotoIsRunning());
        ASSERT_EQ(lockHeld(), holds != QLatin1String("names")) << "held after the quit: " << holds.toStdString();
        ASSERT_EQ(busNameHeld(), holds != QLatin1String("lock")) << "held after the quit: " << holds.toStdString();
        VLResetIPhotoLaunchEnvironmentForTesting();
    }

    // The going-away iPhoto lets go of everything.
    void letGo()
    {
        QFile::remove(m_linger);
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return !lockHeld() && !busNameHeld(); }, Patience));
    }

    standinharness::ApplicationFolder m_applications;
    QString m_library, m_linger;
};

// The launch waits, launching nothing, while the other iPhoto still holds
// what it holds; once it lets go, the iPhoto launched opens the library and
// answers.
TEST_F(VLLaunchAfterAGoingAwayIPhotoTest, theLaunchWaitsUntilTheQuittingIPhotoHasLetGo)
{
    const QString waiting = QStringLiteral("Waiting for the iPhoto that is quitting…");
    for (const char* holds : {"lock", "names", "both"}) {
        SCOPED_TRACE(holds);
        ScopedVariable controls("VARNEL_STANDIN_TEST_CONTROLS", QByteArrayLiteral("on"));
        leaveAGoingAwayIPhoto(QString::fromLatin1(holds));
        const auto launch = launcher(60);
        launch->startInBackground();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return launch->progressMessage() == waiting || launch->isFinished(); }, Patience));
        EXPECT_FALSE(launch->isFinished()) << "the launch did not wait: "
                                           << (launch->operationError() ? launch->operationError()->localizedDescription().toStdString() : "");
        EXPECT_EQ(runningIPhotoPid(), 0) << "nothing launched meanwhile";

        letGo();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return launch->isFinished(); }, Patience));
        ASSERT_EQ(launch->operationError(), nullptr) << launch->operationError()->localizedDescription().toStdString();
        const pid_t pid = runningIPhotoPid();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(standinharness::waitUntilAnswering(pid).isEmpty()) << "the new iPhoto answers";
        EXPECT_EQ(QFileInfo(iPhotoTestState(QStringLiteral("libraryPath")).toString()).canonicalFilePath(),
                  QFileInfo(m_library).canonicalFilePath())
            << "the new iPhoto has the library open";
        endIPhoto();
    }
}

// A launch whose time-out passes while the other iPhoto still holds its
// leftovers fails as a launch that timed out (1611, "Try Again" and
// "Cancel"), saying what was held, and launches nothing.
TEST_F(VLLaunchAfterAGoingAwayIPhotoTest, aLaunchThatTimesOutSaysWhatWasStillHeld)
{
    const QString name = QStringLiteral("the name “com.apple.iPhoto” on the session bus");
    const struct
    {
        const char* holds;
        bool lock;
        bool name;
    } rows[] = {
        {"lock", true, false},
        {"names", false, true},
        {"both", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.holds);
        leaveAGoingAwayIPhoto(QString::fromLatin1(row.holds));
        const auto launch = launcher(1);
        ASSERT_TRUE(runToEnd(launch));
        const ErrorPtr error = launch->operationError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 1611);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Could not open iPhoto"));
        const QString suggestion = error->localizedRecoverySuggestion();
        EXPECT_TRUE(suggestion.startsWith(QStringLiteral("iPhoto could not be opened because another iPhoto that is quitting still holds ")))
            << suggestion.toStdString();
        EXPECT_EQ(suggestion.contains(QStringLiteral("the lock of the library at “%1”").arg(m_library)), row.lock) << suggestion.toStdString();
        EXPECT_EQ(suggestion.contains(name), row.name) << suggestion.toStdString();
        EXPECT_EQ(error->localizedRecoveryOptions(), (QStringList{QStringLiteral("Try Again"), QStringLiteral("Cancel")}));
        EXPECT_EQ(runningIPhotoPid(), 0);
        letGo();
    }
}

} // namespace vllaunchiphotooperationtests
