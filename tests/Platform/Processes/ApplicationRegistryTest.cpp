#include "Platform/Processes/ApplicationRegistry.h"

#include "StandIns/SkeletonBundle.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <cstdlib>

using platform::ApplicationRegistry;
using platform::FourCharCode;

namespace {

void registryTestWriteBundle(const QString& bundle, const QString& entries)
{
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    testsupport::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                           QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<plist version=\"1.0\"><dict>%1</dict></plist>\n")
                               .arg(entries)
                               .toUtf8());
}

QString registryTestEntries(const QString& identifier, const QString& executable, const QString& more = QString())
{
    return QStringLiteral("<key>CFBundleIdentifier</key><string>%1</string>"
                          "<key>CFBundleExecutable</key><string>%2</string>%3")
        .arg(identifier, executable, more);
}

} // namespace

TEST(ApplicationRegistry, FindsTheFirstBundleInFolderOrderAndAnswersItsInfo)
{
    testsupport::TemporaryFolder root;
    const QString first = root.filePath(QStringLiteral("first"));
    const QString second = root.filePath(QStringLiteral("second"));
    registryTestWriteBundle(second + QStringLiteral("/Photos.app"),
                            registryTestEntries(QStringLiteral("org.example.Photos"), QStringLiteral("Photos"),
                                                QStringLiteral("<key>CFBundleVersion</key><string>2</string>")));
    registryTestWriteBundle(
        first + QStringLiteral("/Other Name.app"),
        registryTestEntries(QStringLiteral("org.example.Photos"), QStringLiteral("Run"),
                            QStringLiteral("<key>CFBundleShortVersionString</key><string>8.1.2</string>"
                                           "<key>CFBundleVersion</key><string>419</string>"
                                           "<key>CFBundleSignature</key><string>iPho</string>")));
    standintest::ApplicationPathScope scope({first, second});

    const auto record = ApplicationRegistry::applicationWithBundleIdentifier(QStringLiteral("ORG.example.photos"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bundlePath, first + QStringLiteral("/Other Name.app"));
    EXPECT_EQ(record->executablePath, first + QStringLiteral("/Other Name.app/Contents/MacOS/Run"));
    EXPECT_EQ(record->name, QStringLiteral("Other Name"));
    EXPECT_EQ(record->version, QStringLiteral("8.1.2"));
    EXPECT_EQ(record->signature, FourCharCode("iPho"));
    EXPECT_EQ(record->infoDictionary.value(QStringLiteral("CFBundleVersion")).toString(), QStringLiteral("419"));
    EXPECT_EQ(ApplicationRegistry::allApplications().size(), 2u);
    EXPECT_FALSE(ApplicationRegistry::applicationWithBundleIdentifier(QStringLiteral("org.example.None")));
}

TEST(ApplicationRegistry, ReadsInfoPlistAfreshOnEveryLookUp)
{
    testsupport::TemporaryFolder root;
    const QString bundle = root.filePath(QStringLiteral("A.app"));
    registryTestWriteBundle(bundle, registryTestEntries(QStringLiteral("org.example.A"), QStringLiteral("A"),
                                                        QStringLiteral("<key>CFBundleVersion</key><string>1</string>")));
    standintest::ApplicationPathScope scope({root.path()});
    ASSERT_TRUE(ApplicationRegistry::applicationWithBundleIdentifier(QStringLiteral("org.example.A")));
    EXPECT_EQ(ApplicationRegistry::applicationWithBundleIdentifier(QStringLiteral("org.example.A"))->version,
              QStringLiteral("1"));

    registryTestWriteBundle(bundle, registryTestEntries(QStringLiteral("org.example.A"), QStringLiteral("A"),
                                                        QStringLiteral("<key>CFBundleVersion</key><string>2</string>")));
    EXPECT_EQ(ApplicationRegistry::applicationWithBundleIdentifier(QStringLiteral("org.example.A"))->version,
              QStringLiteral("2"));

    registryTestWriteBundle(bundle, registryTestEntries(QStringLiteral("org.example.B"), QStringLiteral("A")));
    EXPECT_FALSE(ApplicationRegistry::applicationWithBundleIdentifier(QStringLiteral("org.example.A")));
}

TEST(ApplicationRegistry, RefusesBundlesWhoseExecutableLeavesTheBundleOrIsMissing)
{
    struct Case
    {
        const char* executable;
        bool accepted;
    };
    const Case cases[] = {{"Run", true}, {"../../../bin/sh", false}, {"..", false}, {"", false}, {"a/b", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        testsupport::TemporaryFolder root;
        const QString bundle = root.filePath(QStringLiteral("X.app"));
        registryTestWriteBundle(bundle, registryTestEntries(QStringLiteral("org.example.X"),
                                                            QString::fromUtf8(c.executable)));
        platform::ErrorPtr error;
        const auto record = ApplicationRegistry::applicationAtPath(bundle, &error);
        EXPECT_EQ(record.has_value(), c.accepted);
        EXPECT_EQ(error == nullptr, c.accepted);
    }
}

TEST(ApplicationRegistry, SignatureIsUnknownUnlessFourCharacters)
{
    const std::pair<const char*, FourCharCode> cases[] = {
        {"", FourCharCode("????")}, {"<key>CFBundleSignature</key><string>Skel</string>", FourCharCode("Skel")},
        {"<key>CFBundleSignature</key><string>Toolong</string>", FourCharCode("????")},
        {"<key>CFBundleSignature</key><integer>4</integer>", FourCharCode("????")}};
    for (const auto& [entry, expected] : cases) {
        SCOPED_TRACE(entry);
        testsupport::TemporaryFolder root;
        const QString bundle = root.filePath(QStringLiteral("S.app"));
        registryTestWriteBundle(bundle, registryTestEntries(QStringLiteral("org.example.S"), QStringLiteral("S"),
                                                            QString::fromUtf8(entry)));
        const auto record = ApplicationRegistry::applicationAtPath(bundle);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->signature, expected);
    }
}
