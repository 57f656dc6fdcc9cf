#include "ScriptObjectTestSupport.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/Foundation/MainQueue.h"
#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"
#include "ZRFoundation/ZROperation.h"
#include "tests/fixtures/LibraryDescription.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <atomic>
#include <chrono>
#include <thread>

namespace scriptobjecttest {

void registerScriptModel()
{
    const platform::ErrorPtr error = VLRegisterScriptModel();
    ASSERT_FALSE(error) << error->description().toStdString();
}

platform::ErrorPtr run(const std::shared_ptr<ZROperation>& operation, platform::Value* result)
{
    operation->start();
    if (result)
        *result = operation->operationResult();
    return operation->operationError();
}

platform::ErrorPtr runServingEvents(const std::shared_ptr<ZROperation>& operation, platform::Value* result)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        operation->start();
        done = true;
    });
    const bool ended = platform::runMainLoopUntil([&] { return done.load(); }, std::chrono::seconds(60));
    worker.join();
    EXPECT_TRUE(ended) << "the operation ended";
    if (result)
        *result = operation->operationResult();
    return operation->operationError();
}

void IPhotoStandInTest::SetUp()
{
    StandInLibraryTest::SetUp();
    if (HasFatalFailure())
        return;
    registerScriptModel();
    const QString version = GetParam();
    const QStringList dropped =
        dropFiles(QStringLiteral("Trip"), {{QStringLiteral("beach.jpg"), fixtures::utcDate(2012, 7, 1, 9, 30)},
                                           {QStringLiteral("dunes.jpg"), fixtures::utcDate(2012, 7, 1, 11, 0)},
                                           {QStringLiteral("harbour.jpg"), fixtures::utcDate(2012, 7, 3, 18, 0)}});
    std::unique_ptr<standin::StandInLibrary> library;
    if (isIPhoto8())
        library = newIPhoto8Library(QStringLiteral("Proxies"), version);
    else
        library = newLibrary(QStringLiteral("Proxies"), {standin::LibraryFormat::IPhoto9, version});
    ASSERT_NE(library, nullptr);
    platform::ErrorPtr error;
    const auto imported = library->importFiles({dropped, QStringLiteral("Trip")}, {}, &error);
    ASSERT_TRUE(imported) << error;
    ASSERT_EQ(imported->photos.size(), 3u);
    ASSERT_EQ(imported->events.size(), 1u);
    m_event = imported->events.front();
    const QString names[] = {QStringLiteral("beach"), QStringLiteral("dunes"), QStringLiteral("harbour")};
    for (const standin::ImportedPhoto& photo : imported->photos)
        m_photos[names[photo.pathIndex]] = photo.photo;
    const auto album = library->createAlbum(QStringLiteral("Best"), standin::AlbumKind::Album, {}, &error);
    ASSERT_TRUE(album) << error;
    m_album = *album;
    ASSERT_TRUE(library->addPhotosToAlbum(m_album, {m_photos.at(QStringLiteral("harbour")), m_photos.at(QStringLiteral("beach"))},
                                          &error))
        << error;
    ASSERT_TRUE(library->findOrAddKeyword(QStringLiteral("Sea"), &error)) << error;
    m_libraryPath = library->path();
    // Closed: iPhoto takes the library's lock.
    library.reset();
    m_applications = std::make_unique<standinharness::ApplicationFolder>();
    standinharness::BundleContents contents = standinharness::builtBundleContents(QStringLiteral("iPhoto"), version);
    contents.identifier = QStringLiteral("com.apple.iPhoto");
    ASSERT_FALSE(m_applications->install(contents).isEmpty());
}

void IPhotoStandInTest::TearDown()
{
    if (m_iPhoto.isRunning())
        m_iPhoto.kill();
    m_applications.reset();
    StandInLibraryTest::TearDown();
}

QString IPhotoStandInTest::launch(const QString& testControls)
{
    const QString executable = m_applications->path() + QStringLiteral("/iPhoto.app/Contents/MacOS/") +
                               standinharness::builtBundleContents(QStringLiteral("iPhoto")).executableName;
    std::map<QString, QString> environment{
        {QStringLiteral("LD_PRELOAD"), buildpaths::string("VARNEL_VARNLOADER_LIBRARY")},
        {QStringLiteral("VARN_BUNDLE_PATH"), buildpaths::string("VARNEL_VARN_BUNDLE")},
    };
    if (!testControls.isEmpty())
        environment[QStringLiteral("VARNEL_STANDIN_TEST_CONTROLS")] = testControls;
    const QString problem = m_iPhoto.startAndWait(executable, QStringLiteral("com.apple.iPhoto"),
                                                  {QStringLiteral("-RootDirectory"), m_libraryPath}, environment);
    if (!problem.isEmpty())
        return problem;
    // The plug-in's suite joins iPhoto's once it has finished launching.
    QElapsedTimer timer;
    timer.start();
    const auto address = AUAddress::addressWithBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
    while (timer.elapsed() < 20000) {
        const auto count = AUAppleEvent::countEventToApp(address, nullptr, platform::fourCC("Vrol"));
        platform::ErrorPtr error;
        const auto reply = count->sendWithMode(AUAppleEvent::kWaitReplyMode, 600, &error);
        if (!error && reply && !reply->replyError())
            return QString();
        QThread::msleep(50);
    }
    return QStringLiteral("the plug-in did not answer");
}

QVariant IPhotoStandInTest::testState(const QString& name) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        platform::aebus::busNameForBundleIdentifier(QStringLiteral("com.apple.iPhoto")), QStringLiteral("/org/varnel/StandInTest"),
        QStringLiteral("org.varnel.StandInTest"), QStringLiteral("TestState"));
    call.setArguments({name});
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return QVariant();
    const QVariant value = answer.arguments().front();
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

std::string versionName(const ::testing::TestParamInfo<QString>& info)
{
    QString name = QStringLiteral("iPhoto") + info.param;
    return name.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
}

} // namespace scriptobjecttest
