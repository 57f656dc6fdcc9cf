// The loader Varnel preloads into iPhoto: the iPhoto stand-in calls its hook
// first thing and so loads the bundle named by VARN_BUNDLE_PATH, once; any
// other program preloading it loads nothing; an unset or relative path, or a
// folder that is no bundle, loads nothing; and the stand-in's children
// inherit the preload variables without the loader but with every other
// entry.

#include "support/StandIns/StandInHarness.h"
#include "support/TestSupport.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

namespace {

const QString kLoader = buildpaths::string("VARNEL_VARNLOADER_LIBRARY");
const QString kMarkerModule = buildpaths::string("VARNEL_TEST_LOAD_MARKER_MODULE");

class VarnLoader : public ::testing::Test
{
public:
    QString markerPath() const { return m_folder.filePath(QStringLiteral("loaded.txt")); }
    // The lines the marker bundle wrote: one per load.
    QStringList loads() const
    {
        QFile file(markerPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // "<folder>/<name>" laid out as a bundle whose Info.plist names
    // `executableName` and whose Contents/MacOS holds the marker module as "Marker".
    QString layMarkerBundle(const QString& name, const QString& executableName = QStringLiteral("Marker"))
    {
        const QString bundle = m_folder.filePath(name);
        EXPECT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")));
        testsupport::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<plist version=\"1.0\">\n<dict>\n"
                                              "\t<key>CFBundleExecutable</key>\n\t<string>%1</string>\n"
                                              "\t<key>CFBundleIdentifier</key>\n\t<string>com.quillfen.varn</string>\n"
                                              "\t<key>CFBundlePackageType</key>\n\t<string>BNDL</string>\n"
                                              "</dict>\n</plist>\n")
                                   .arg(executableName)
                                   .toUtf8());
        EXPECT_TRUE(QFile::copy(kMarkerModule, bundle + QStringLiteral("/Contents/MacOS/Marker")));
        return bundle;
    }

    // Starts the iPhoto stand-in with these variables; empty on success.
    QString startIPhoto(std::map<QString, QString> environment)
    {
        if (const QString problem = standinharness::sessionBusProblem(); !problem.isEmpty())
            return problem;
        static std::atomic<int> counter{0};
        m_identifier = QStringLiteral("org.varnel.test.loader%1.%2").arg(++counter).arg(QCoreApplication::applicationPid());
        standinharness::BundleContents contents = standinharness::builtBundleContents(QStringLiteral("iPhoto"), QStringLiteral("9.4.3"));
        contents.identifier = m_identifier;
        const QString bundle = m_applications.install(contents);
        if (bundle.isEmpty())
            return QStringLiteral("the bundle could not be installed");
        environment[QStringLiteral("VARNEL_STANDIN_TEST_CONTROLS")] = QStringLiteral("on");
        environment[QStringLiteral("VARNEL_TEST_LOAD_MARKER")] = markerPath();
        return m_run.startAndWait(bundle + QStringLiteral("/Contents/MacOS/") + contents.executableName, m_identifier,
                                  {QStringLiteral("-RootDirectory"), m_folder.filePath(QStringLiteral("Library%1").arg(counter.load()))},
                                  environment);
    }

    // The variables a child of the running stand-in gets, by name.
    std::map<QString, QString> childEnvironment() const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(platform::aebus::busNameForBundleIdentifier(m_identifier),
                                                           QStringLiteral("/org/varnel/StandInTest"),
                                                           QStringLiteral("org.varnel.StandInTest"), QStringLiteral("TestState"));
        call.setArguments({QStringLiteral("childEnvironment")});
        const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
        std::map<QString, QString> variables;
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
            ADD_FAILURE() << "no child environment: " << answer.errorMessage().toStdString();
            return variables;
        }
        QVariant value = answer.arguments().front();
        if (value.canConvert<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        for (const QString& line : value.toStringList())
            variables[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1);
        return variables;
    }

    testsupport::TemporaryFolder m_folder;
    standinharness::ApplicationFolder m_applications;
    standinharness::StandInRun m_run;
    QString m_identifier;
};

} // namespace

TEST_F(VarnLoader, theStandInLoadsTheBundleOnceFirstThing)
{
    const QString bundle = layMarkerBundle(QStringLiteral("Varn.bundle"));
    const QString problem = startIPhoto({{QStringLiteral("LD_PRELOAD"), kLoader},
                                         {QStringLiteral("DYLD_INSERT_LIBRARIES"), kLoader},
                                         {QStringLiteral("VARN_BUNDLE_PATH"), bundle}});
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(loads(), QStringList{QString::number(m_run.pid())});
}

TEST_F(VarnLoader, loadsNothingWithoutAnAbsolutePathToABundle)
{
    struct Case
    {
        const char* what;
        std::function<QString(VarnLoader&)> bundlePath; // null string: the variable unset
    };
    const std::vector<Case> cases = {
        {"unset", [](VarnLoader&) { return QString(); }},
        {"empty", [](VarnLoader&) { return QStringLiteral(""); }},
        {"relative",
         [](VarnLoader& test) {
             const QString bundle = test.layMarkerBundle(QStringLiteral("Relative.bundle"));
             // Relative to the folder the stand-in starts in as much as to any.
             return QDir::current().relativeFilePath(bundle);
         }},
        {"a folder that is no bundle",
         [](VarnLoader& test) {
             const QString folder = test.m_folder.filePath(QStringLiteral("Plain"));
             QDir().mkpath(folder);
             QFile::copy(kMarkerModule, folder + QStringLiteral("/Marker"));
             return folder;
         }},
        {"the executable named outside the bundle",
         [](VarnLoader& test) { return test.layMarkerBundle(QStringLiteral("Escaping.bundle"), QStringLiteral("../../Plain/Marker")); }},
        {"the executable missing", [](VarnLoader& test) { return test.layMarkerBundle(QStringLiteral("Missing.bundle"), QStringLiteral("Other")); }},
        {"the marker module itself", [](VarnLoader&) { return kMarkerModule; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        QFile::remove(markerPath());
        std::map<QString, QString> environment{{QStringLiteral("LD_PRELOAD"), kLoader}};
        const QString path = test.bundlePath(*this);
        environment[QStringLiteral("VARN_BUNDLE_PATH")] = path; // a null string removes it
        const QString problem = startIPhoto(environment);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_TRUE(loads().isEmpty()) << loads().join(u' ').toStdString();
        m_run.kill();
    }
}

TEST_F(VarnLoader, anyOtherProgramPreloadingItLoadsNothing)
{
    const QString bundle = layMarkerBundle(QStringLiteral("Varn.bundle"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), kLoader + QLatin1Char(':') + kMarkerModule);
    environment.insert(QStringLiteral("VARN_BUNDLE_PATH"), bundle);
    environment.insert(QStringLiteral("VARNEL_TEST_LOAD_MARKER"), markerPath());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral("/usr/bin/env"), {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(loads().isEmpty());
    // The loader still took itself out of what that program passes on.
    const QStringList lines = QString::fromLocal8Bit(program.readAllStandardOutput()).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("LD_PRELOAD=") + kMarkerModule)) << lines.join(u'\n').toStdString();
}

TEST_F(VarnLoader, childrenOfTheStandInKeepEveryEntryButTheLoader)
{
    const QString bundle = layMarkerBundle(QStringLiteral("Varn.bundle"));
    const QString ownEntry = QStringLiteral("/opt/iPhoto/own.so"); // iPhoto's own "LSEnvironment" value
    struct Case
    {
        const char* what;
        QString preload;
        QString insert;
        std::optional<QString> childPreload; // none: the variable is gone
        std::optional<QString> childInsert;
    };
    const std::vector<Case> cases = {
        {"loader first, an entry after it", kLoader + QLatin1Char(':') + kMarkerModule, kLoader + QLatin1Char(':') + ownEntry,
         kMarkerModule, ownEntry},
        {"the loader alone", kLoader, kLoader, std::nullopt, std::nullopt},
        {"blank-separated, the loader in the middle", kMarkerModule + QLatin1Char(' ') + kLoader + QLatin1Char(' ') + kMarkerModule,
         ownEntry + QLatin1Char(':') + kLoader, kMarkerModule + QLatin1Char(':') + kMarkerModule, ownEntry},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        QFile::remove(markerPath());
        const QString problem = startIPhoto({{QStringLiteral("LD_PRELOAD"), test.preload},
                                             {QStringLiteral("DYLD_INSERT_LIBRARIES"), test.insert},
                                             {QStringLiteral("VARN_BUNDLE_PATH"), bundle}});
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(loads().size(), 1);
        const std::map<QString, QString> child = childEnvironment();
        const auto preload = child.find(QStringLiteral("LD_PRELOAD"));
        const auto insert = child.find(QStringLiteral("DYLD_INSERT_LIBRARIES"));
        EXPECT_EQ(preload == child.end() ? std::nullopt : std::optional<QString>(preload->second), test.childPreload);
        EXPECT_EQ(insert == child.end() ? std::nullopt : std::optional<QString>(insert->second), test.childInsert);
        m_run.kill();
    }
}
