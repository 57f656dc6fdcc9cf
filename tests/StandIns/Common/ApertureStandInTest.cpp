// The Aperture stand-in as a separate process on a bus of the test's own:
// the library lock it holds, its defaults (the argument domain wins for the
// run and never reaches the preference file), that its test controls stay
// off without the environment variable, and that nothing a peer sends on the
// bus stops it from answering.

#include "StandInEvents.h"
#include "support/StandIns/StandInHarness.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QFile>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>

using namespace standincommontest;
using platform::fourCC;
namespace aestatus = platform::aestatus;

namespace {

const QString ApertureIdentifier = QStringLiteral("com.apple.Aperture");

// Whether another process holds the library's lock: tries to take it.
std::optional<bool> apertureLockIsHeld(const QString& library)
{
    const int descriptor = ::open(QFile::encodeName(library + QStringLiteral("/iPhotoLock.data")).constData(),
                                  O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

class ApertureStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString problem = standinharness::sessionBusProblem();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        ASSERT_FALSE(m_aperture.bundlePath().isEmpty());
        ASSERT_EQ(m_aperture.bundleIdentifier(), ApertureIdentifier);
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::Aperture;
        description.name = QStringLiteral("Aperture Library");
        description.extension = QStringLiteral("aplibrary");
        description.version = QStringLiteral("3.4.5");
        const QString pictures = m_user.home() + QStringLiteral("/Pictures");
        QDir().mkpath(pictures);
        m_library = fixtures::LibraryBuilder::build(description, pictures).path;
    }

    void writeApertureDefaults(const platform::ValueDictionary& values)
    {
        fixtures::writeUserPreferences({{ApertureIdentifier, fixtures::PlistForm::Xml, values}}, m_user.path());
    }

    // Starts it and waits until it has opened its library; empty on success.
    QString start(const QStringList& arguments = {}, const QString& controls = QString())
    {
        return m_aperture.start(arguments, controls);
    }

    QString busName() const { return m_aperture.busName(); }

    Answer quit() { return send(eventTo(m_run.pid(), fourCC("aevt"), fourCC("quit"))); }

    standinharness::PrivateUserFolders m_user;
    standinharness::InstalledStandIn m_aperture{QStringLiteral("Aperture")};
    standinharness::StandInRun& m_run = m_aperture.run();
    QString m_library;
};

} // namespace

TEST_F(ApertureStandInTest, HoldsTheLibraryLockUntilItQuitsOrDies)
{
    writeApertureDefaults({{"LibraryPath", platform::Value(QStringLiteral("~/Pictures/Aperture Library.aplibrary"))}});
    const struct Row
    {
        const char* ending;
        bool quits;
    } rows[] = {{"quit", true}, {"killed", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ending);
        const QString problem = start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(apertureLockIsHeld(m_library), true) << "held while it runs, with \"~\" expanded";
        if (row.quits) {
            const Answer answer = quit();
            EXPECT_EQ(answer.sent, aestatus::NoError);
            EXPECT_EQ(answer.error, 0);
            ASSERT_TRUE(m_run.waitForExit(10000));
            EXPECT_EQ(m_run.process().exitCode(), 0);
        } else {
            m_run.kill();
        }
        EXPECT_EQ(apertureLockIsHeld(m_library), false) << "released once it has gone";
    }
}

TEST_F(ApertureStandInTest, ArgumentDefaultsWinForTheRunAndNeverReachThePreferenceFile)
{
    writeApertureDefaults({{"LibraryPath", platform::Value(QStringLiteral("/no/such/library.aplibrary"))},
                           {"Kept", platform::Value(QStringLiteral("as it was"))}});
    const QString file = platform::StandardPaths::preferencesFile(ApertureIdentifier);
    const QByteArray before = testsupport::readFile(file);

    const QString problem = start({QStringLiteral("-LibraryPath"), m_library, QStringLiteral("-Forced"),
                                   QStringLiteral("for this run")},
                                  QStringLiteral("on"));
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(apertureLockIsHeld(m_library), true) << "the library named by the argument is the one opened";

    const QDBusMessage path = m_aperture.callTestInterface(QStringLiteral("TestState"), {QStringLiteral("libraryPath")});
    ASSERT_EQ(path.type(), QDBusMessage::ReplyMessage) << path.errorMessage().toStdString();
    EXPECT_EQ(path.arguments().value(0).value<QDBusVariant>().variant().toString(), m_library);
    const struct Row
    {
        const char* key;
        const char* value;
    } rows[] = {{"Forced", "for this run"}, {"Kept", "as it was"}};
    for (const Row& row : rows) {
        const QDBusMessage value = m_aperture.callTestInterface(QStringLiteral("DefaultValue"), {QString::fromLatin1(row.key)});
        ASSERT_EQ(value.type(), QDBusMessage::ReplyMessage) << row.key;
        EXPECT_EQ(platform::propertyListFromData(value.arguments().value(0).toString().toUtf8(), nullptr, nullptr),
                  platform::Value(QString::fromUtf8(row.value)))
            << row.key;
    }
    const QDBusMessage missing = m_aperture.callTestInterface(QStringLiteral("DefaultValue"), {QStringLiteral("Absent")});
    EXPECT_EQ(missing.arguments().value(0).toString(), QString());
    const QDBusMessage names = m_aperture.callTestInterface(QStringLiteral("TestStateNames"));
    EXPECT_EQ(names.arguments().value(0).toStringList(), QStringList({QStringLiteral("libraryPath")}));
    const QDBusMessage unknown = m_aperture.callTestInterface(QStringLiteral("TestState"), {QStringLiteral("selection")});
    EXPECT_EQ(unknown.errorName(), QStringLiteral("org.varnel.StandInTest.UnknownState"));
    const QDBusMessage launched = m_aperture.callTestInterface(QStringLiteral("LaunchArguments"));
    EXPECT_EQ(launched.arguments().value(0).toStringList().mid(1),
              QStringList({QStringLiteral("-LibraryPath"), m_library, QStringLiteral("-Forced"), QStringLiteral("for this run")}));
    const QDBusMessage environment = m_aperture.callTestInterface(QStringLiteral("Environment"));
    EXPECT_TRUE(environment.arguments().value(0).toStringList().contains(QStringLiteral("VARNEL_STANDIN_TEST_CONTROLS=on")));
    const QDBusMessage entries = m_aperture.callTestInterface(QStringLiteral("ArgumentDomain"));
    QStringList domain = entries.arguments().value(0).toStringList();
    domain.sort();
    EXPECT_EQ(domain, QStringList({QStringLiteral("Forced=for this run"), QStringLiteral("LibraryPath=") + m_library}));

    EXPECT_EQ(quit().error, 0);
    ASSERT_TRUE(m_run.waitForExit(10000));
    EXPECT_EQ(testsupport::readFile(file), before) << "the preference file is as it was before the run";
}

TEST_F(ApertureStandInTest, ControlsAndTheTestInterfaceAreOffWithoutTheVariable)
{
    writeApertureDefaults({{"LibraryPath", platform::Value(m_library)}});
    // With controls on, --hang-quit would leave the quit unanswered.
    const QString problem = start({QStringLiteral("--hang-quit")});
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QDBusMessage state = m_aperture.callTestInterface(QStringLiteral("LaunchArguments"));
    EXPECT_EQ(state.type(), QDBusMessage::ErrorMessage) << "no test interface";
    // Nor test events: 'dnot' would post notifications receivers trust as Aperture's.
    for (const char* id : {"lnch", "dnot", "shwn", "lock", "unlk", "chkp"}) {
        AEDescriptor event = eventTo(m_run.pid(), fourCC("Test"), platform::FourCharCode::fromString(QString::fromLatin1(id)).value());
        event.putKeyedItem(platform::aetype::KeyDirectObject, textDescriptor(m_library));
        EXPECT_EQ(send(event).error, aestatus::EventNotHandled) << id;
    }
    EXPECT_EQ(send(eventTo(m_run.pid(), fourCC("misc"), fourCC("actv"))).error, 0) << "application events stay";
    const Answer answer = quit();
    EXPECT_EQ(answer.sent, aestatus::NoError);
    EXPECT_EQ(answer.error, 0);
    ASSERT_TRUE(m_run.waitForExit(10000));
    EXPECT_EQ(m_run.process().exitCode(), 0);
}

TEST_F(ApertureStandInTest, QuitPointControlsRefuseAndADescriptionThatDoesNotParseIsRefused)
{
    writeApertureDefaults({{"LibraryPath", platform::Value(m_library)}});
    ASSERT_TRUE(start({}, QStringLiteral("point quit 1 refuse -128")).isEmpty());
    EXPECT_EQ(quit().error, -128) << "the first quit is refused";
    EXPECT_TRUE(m_run.isRunning());
    EXPECT_EQ(apertureLockIsHeld(m_library), true) << "a refused quit keeps the library";
    EXPECT_EQ(quit().error, 0) << "the second goes through";
    ASSERT_TRUE(m_run.waitForExit(10000));

    const QString problem = start({}, QStringLiteral("event core/getd 0 kill"));
    EXPECT_FALSE(problem.isEmpty()) << "it never comes up";
    ASSERT_TRUE(m_run.waitForExit(10000));
    EXPECT_EQ(m_run.process().exitCode(), 2);
}

TEST_F(ApertureStandInTest, BytesThatAreNoEventLeaveItAnswering)
{
    writeApertureDefaults({{"LibraryPath", platform::Value(m_library)}});
    ASSERT_TRUE(start().isEmpty());
    AEDescriptor valid = eventTo(m_run.pid(), fourCC("core"), fourCC("getd"));
    valid.putKeyedItem(platform::aetype::KeyDirectObject, albumNameSpecifier(1));
    valid.putKeyedItem(fourCC("data"), textDescriptor(QStringLiteral("some text to mangle")));
    const QByteArray flattened = valid.flatten();

    std::mt19937 random(20261215);
    const auto below = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    QDBusConnection bus = QDBusConnection::sessionBus();
    int answered = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        switch (below(3)) {
        case 0: // noise
            bytes.resize(below(600));
            for (char& byte : bytes)
                byte = char(below(256));
            break;
        case 1: // a real event with bytes changed
            bytes = flattened;
            for (int flips = 1 + below(8); flips > 0; --flips)
                bytes[below(bytes.size())] = char(below(256));
            break;
        default: // a real event cut short or run on
            bytes = flattened.left(below(flattened.size()));
            if (below(2))
                bytes += flattened.mid(below(flattened.size()));
            break;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(busName(), QLatin1String(platform::aebus::ObjectPath),
                                                           QLatin1String(platform::aebus::Interface),
                                                           QLatin1String(platform::aebus::SendMethod));
        call << bytes;
        const QDBusMessage reply = bus.call(call, QDBus::Block, 20000);
        ASSERT_NE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NoReply")) << "round " << round;
        ASSERT_TRUE(m_run.isRunning()) << "round " << round;
        answered += reply.type() == QDBusMessage::ReplyMessage;
    }
    EXPECT_EQ(answered, 300) << "every message gets a reply event, with an error where it is no event";
    const Answer shown = send(eventTo(m_run.pid(), fourCC("Test"), fourCC("shwn")));
    EXPECT_EQ(shown.sent, aestatus::NoError);
    EXPECT_EQ(apertureLockIsHeld(m_library), true);
}
