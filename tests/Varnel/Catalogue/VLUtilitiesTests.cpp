#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "CatalogueStandIn.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace vlutilitiestests {

using fixtures::LibraryDescription;
using fixtures::LibraryKind;

QString versionText(const std::shared_ptr<ZRVersionNumber>& version)
{
    return version ? version->versionString() : QStringLiteral("(none)");
}

LibraryDescription filesLibrary(const QString& name, const QString& extension)
{
    LibraryDescription library;
    library.kind = LibraryKind::Files;
    library.name = name;
    library.extension = extension;
    return library;
}

fixtures::LooseFile textFile(const QString& path, const QString& text)
{
    return {.relativePath = path, .content = {.kind = fixtures::ContentKind::Text, .text = text}};
}

TEST(VLUtilitiesTest, tellsALibrarysTypeFromItsModelFileThenItsExtension)
{
    struct Row
    {
        const char* what;
        LibraryDescription library;
        VLLibraryType type;
    };
    std::vector<Row> rows;
    rows.push_back({"aplibrary without a model file", filesLibrary("A", "aplibrary"), VLLibraryTypeAperture});
    LibraryDescription markedIPhoto = filesLibrary("B", "aplibrary");
    markedIPhoto.markers.isIPhotoLibrary = true;
    rows.push_back({"aplibrary marked as iPhoto's", markedIPhoto, VLLibraryTypeIPhoto});
    rows.push_back({"the extension in capitals", filesLibrary("C", "APLIBRARY"), VLLibraryTypeIPhoto});
    LibraryDescription markedAperture = filesLibrary("D", "photolibrary");
    markedAperture.markers.isIPhotoLibrary = false;
    rows.push_back({"photolibrary marked as Aperture's", markedAperture, VLLibraryTypeAperture});
    LibraryDescription damagedModel = filesLibrary("E", "aplibrary");
    damagedModel.looseFiles = {textFile("Database/DataModelVersion.plist", "not a property list")};
    rows.push_back({"a damaged model file counts as absent", damagedModel, VLLibraryTypeAperture});
    LibraryDescription aperture;
    aperture.kind = LibraryKind::Aperture;
    aperture.version = "3.2.4";
    rows.push_back({"an Aperture library", aperture, VLLibraryTypeAperture});

    testsupport::TemporaryFolder folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = fixtures::LibraryBuilder::build(row.library, folder.path()).path;
        EXPECT_EQ(VLLibraryTypeAtPath(path), row.type);
    }
    EXPECT_EQ(VLLibraryTypeAppName(VLLibraryTypeIPhoto), QStringLiteral("iPhoto"));
    EXPECT_EQ(VLLibraryTypeAppName(VLLibraryTypeAperture), QStringLiteral("Aperture"));
    EXPECT_TRUE(VLLibraryTypeAppName(static_cast<VLLibraryType>(2)).isNull());
}

// The version comes from Info.plist, then AlbumData2.xml, then the first 4096
// bytes of AlbumData.xml; whatever cannot be read counts as absent.
TEST(VLUtilitiesTest, readsALibrarysVersionInOrder)
{
    using fixtures::AlbumData2Location;
    using fixtures::SpecialFile;
    using fixtures::VersionPlacement;
    struct Row
    {
        const char* what;
        std::function<void(LibraryDescription&)> describe;
        QString version;  // "(none)" when no reader answers
    };
    // AlbumData.xml and AlbumData2.xml say 8.0.9; AlbumData2.xml is rewritten
    // with 8.1.2 below, so each answer tells which file gave it.
    const auto iPhoto8 = [](LibraryDescription& library) { library.version = "8.0.9"; };
    const std::vector<Row> rows = {
        {"Info.plist first",
         [&](LibraryDescription& l) { iPhoto8(l), l.markers.infoPlistVersion = QStringLiteral("9.4.3"); }, "9.4.3"},
        {"Info.plist without the key, then AlbumData2.xml",
         [&](LibraryDescription& l) { iPhoto8(l), l.markers.infoPlistWithoutVersion = true; }, "8.1.2"},
        {"a damaged Info.plist counts as absent",
         [&](LibraryDescription& l) { iPhoto8(l), l.looseFiles = {textFile("Info.plist", "<plist><dict><key>")}; },
         "8.1.2"},
        {"an Info.plist that cannot be read (a folder) counts as absent",
         [&](LibraryDescription& l) { iPhoto8(l), l.folders = {QStringLiteral("Info.plist")}; }, "8.1.2"},
        {"AlbumData2.xml in iLifeShared",
         [&](LibraryDescription& l) { iPhoto8(l), l.iPhoto8.albumData2 = AlbumData2Location::ILifeShared; }, "8.1.2"},
        {"no AlbumData2.xml, then the scan",
         [&](LibraryDescription& l) { iPhoto8(l), l.iPhoto8.albumData2 = AlbumData2Location::None; }, "8.0.9"},
        {"a damaged AlbumData2.xml counts as absent",
         [&](LibraryDescription& l) {
             iPhoto8(l), l.iPhoto8.albumData2 = AlbumData2Location::None;
             l.looseFiles = {textFile("AlbumData2.xml", "garbage")};
         },
         "8.0.9"},
        {"the scan finds the version early in AlbumData.xml",
         [](LibraryDescription& l) { l.kind = LibraryKind::AlbumData, l.version = "9.4.3"; }, "9.4.3"},
        {"the scan stops at byte 4096",
         [](LibraryDescription& l) {
             l.kind = LibraryKind::AlbumData, l.version = "7.1.5";
             l.albumData.versionPlacement = VersionPlacement::AfterScanLimit;
         },
         "(none)"},
        {"a character cut at byte 4096 does not cost the version",
         [](LibraryDescription& l) {
             l.kind = LibraryKind::AlbumData, l.version = "9.4.3";
             l.albumData.versionPlacement = VersionPlacement::SplitCharacter;
         },
         "9.4.3"},
        {"no library data at all", [](LibraryDescription& l) { l.kind = LibraryKind::Files; }, "(none)"},
        // Special files in a file's place never block the read: each counts as absent.
        {"a pipe named Info.plist counts as absent",
         [&](LibraryDescription& l) {
             iPhoto8(l), l.markers.infoPlistVersion = QStringLiteral("9.4.3");
             l.damage.specialFiles = {{QStringLiteral("Info.plist"), SpecialFile::Pipe}};
         },
         "8.1.2"},
        {"an endless device named Info.plist counts as absent",
         [&](LibraryDescription& l) {
             iPhoto8(l), l.markers.infoPlistVersion = QStringLiteral("9.4.3");
             l.damage.specialFiles = {{QStringLiteral("Info.plist"), SpecialFile::EndlessDevice}};
         },
         "8.1.2"},
        {"a pipe named AlbumData2.xml counts as absent",
         [&](LibraryDescription& l) {
             iPhoto8(l), l.damage.specialFiles = {{QStringLiteral("AlbumData2.xml"), SpecialFile::Pipe}};
         },
         "8.0.9"},
        {"an endless device named AlbumData2.xml counts as absent",
         [&](LibraryDescription& l) {
             iPhoto8(l), l.damage.specialFiles = {{QStringLiteral("AlbumData2.xml"), SpecialFile::EndlessDevice}};
         },
         "8.0.9"},
        {"a pipe named AlbumData.xml gives no version",
         [&](LibraryDescription& l) {
             iPhoto8(l), l.iPhoto8.albumData2 = AlbumData2Location::None;
             l.damage.specialFiles = {{QStringLiteral("AlbumData.xml"), SpecialFile::Pipe}};
         },
         "(none)"},
        {"an endless device named AlbumData.xml gives no version",
         [&](LibraryDescription& l) {
             iPhoto8(l), l.iPhoto8.albumData2 = AlbumData2Location::None;
             l.damage.specialFiles = {{QStringLiteral("AlbumData.xml"), SpecialFile::EndlessDevice}};
         },
         "(none)"},
    };
    testsupport::TemporaryFolder folder;
    int serial = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LibraryDescription library;
        library.name = QStringLiteral("Library %1").arg(++serial);
        row.describe(library);
        const QString path = fixtures::LibraryBuilder::build(library, folder.path()).path;
        for (const QString& albumData2 : {path + "/AlbumData2.xml", path + "/iLifeShared/AlbumData2.xml"}) {
            const bool damagedOnPurpose = std::any_of(library.looseFiles.begin(), library.looseFiles.end(), [](const auto& f) {
                return f.relativePath == QLatin1String("AlbumData2.xml");
            }) || library.damage.specialFiles.count(QStringLiteral("AlbumData2.xml"));
            if (QFile::exists(albumData2) && !damagedOnPurpose)
                fixtures::writePlistFile(albumData2, fixtures::PlistForm::Xml,
                                         {{"Application Version", platform::Value("8.1.2")}});
        }
        EXPECT_EQ(versionText(VLLibraryVersionAtPath(path)), row.version);
    }
}

TEST(VLUtilitiesTest, theScanRefusesInvalidTextOtherThanACutAtItsEnd)
{
    testsupport::TemporaryFolder folder;
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist><dict><key>Application Version</key>"
                            "<string>9.4.3</string>";
    struct Row
    {
        const char* what;
        QByteArray bytes;
        QString version;
    };
    const QByteArray fill(4096 - head.size() - 1, ' ');
    const std::vector<Row> rows = {
        {"an invalid byte inside", head + "\xFF" + fill, "(none)"},
        {"a whole character at the end", head + fill.left(fill.size() - 1) + "\xC3\xA9", "9.4.3"},
        {"a lead byte alone at the end", head + fill + "\xE2", "9.4.3"},
        {"a cut character in a short file", head + "\xE2\x82", "9.4.3"},
        {"no closing string element", QByteArray("<key>Application Version</key><string>9.4"), "(none)"},
        {"an empty file", QByteArray(), "(none)"},
    };
    int serial = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString library = folder.filePath(QStringLiteral("Scan %1").arg(++serial));
        QDir().mkpath(library);
        testsupport::writeFile(VLAlbumDataPathForLibrary(library), row.bytes);
        EXPECT_EQ(versionText(VLLibraryVersionFromAlbumDataScan(library)), row.version);
    }
}

TEST(VLUtilitiesTest, prefersTheTopLevelAlbumData2)
{
    testsupport::TemporaryFolder folder;
    LibraryDescription library;
    library.iPhoto8.albumData2 = fixtures::AlbumData2Location::Both;
    const QString path = fixtures::LibraryBuilder::build(library, folder.path()).path;
    EXPECT_EQ(VLAlbumData2PathForLibrary(path), path + QStringLiteral("/AlbumData2.xml"));
    EXPECT_TRUE(VLAlbumData2PathForLibrary(folder.path()).isNull());
}

// The installed iPhoto decides the default library and the word for events.
TEST(VLUtilitiesTest, theInstalledIPhotoDecidesTheDefaultLibrary)
{
    const QString pictures = platform::StandardPaths::picturesFolder();
    struct Row
    {
        QString installed;  // null: none
        QString library;
        QString event;
    };
    const std::vector<Row> rows = {
        {QStringLiteral("9.2.3"), QStringLiteral("iPhoto Library"), QStringLiteral("Event")},
        {QStringLiteral("9.3"), QStringLiteral("iPhoto Library.photolibrary"), QStringLiteral("Event")},
        {QStringLiteral("6.0.6"), QStringLiteral("iPhoto Library"), QStringLiteral("Roll")},
        {QString(), QStringLiteral("iPhoto Library"), QStringLiteral("Roll")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.installed.toStdString());
        cataloguestandin::InstalledIPhoto iPhoto(row.installed);
        EXPECT_EQ(versionText(VLIPhotoVersion()), row.installed.isNull() ? QStringLiteral("(none)") : row.installed);
        EXPECT_EQ(VLIPhotoAppURL(), row.installed.isNull() ? QUrl() : QUrl::fromLocalFile(iPhoto.bundlePath()));
        EXPECT_EQ(VLDefaultLibraryPath(), pictures + QLatin1Char('/') + row.library);
        EXPECT_EQ(VLCurrentIPhotoLibraryPath(), VLDefaultLibraryPath());
        EXPECT_EQ(VLRollString(true), row.event);
        EXPECT_EQ(VLRollString(false), row.event.toLower());
    }
}

TEST(VLUtilitiesTest, readsTheCurrentLibrariesFromThePreferenceDomains)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders user(folder.path());
    EXPECT_TRUE(VLCurrentApertureLibraryPath().isNull());
    fixtures::writeUserPreferences(
        {{"com.apple.iPhoto", fixtures::PlistForm::Xml, {{"RootDirectory", platform::Value("~/Pictures/Trip Library")}}},
         {"com.apple.Aperture", fixtures::PlistForm::Binary,
          {{"LibraryPath", platform::Value("/Volumes/Big/Aperture Library.aplibrary")}}}},
        folder.path());
    const QString home = platform::StandardPaths::homeFolder();
    EXPECT_EQ(VLCurrentIPhotoLibraryPath(), home + QStringLiteral("/Pictures/Trip Library"));
    EXPECT_EQ(VLCurrentApertureLibraryPath(), QStringLiteral("/Volumes/Big/Aperture Library.aplibrary"));
    EXPECT_EQ(VLGlobalIPhotoPrefsPath(), platform::StandardPaths::preferencesFile("com.apple.iPhoto"));
    EXPECT_TRUE(VLIAppsPrefsPath().endsWith(QStringLiteral("/com.apple.iApps.plist")));
}

TEST(VLUtilitiesTest, uniqueIdentifiersUseTheirAlphabetAndEndWithoutDataBits)
{
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%");
    QSet<QString> seen;
    for (int i = 0; i < 500; ++i) {
        const QString identifier = VLUniqueIDString();
        ASSERT_EQ(identifier.size(), 22) << identifier.toStdString();
        for (const QChar c : identifier)
            ASSERT_TRUE(alphabet.contains(c)) << identifier.toStdString();
        ASSERT_TRUE(QStringLiteral("AQgw").contains(identifier.back())) << identifier.toStdString();
        seen.insert(identifier);
    }
    EXPECT_EQ(seen.size(), 500);
}

// The waits are counted, not slept.
TEST(VLUtilitiesTest, waitsForIPhotoToAnswerWithinFiveTries)
{
    std::vector<double> sleeps;
    const VLSleepFunction previous = VLSetSleepFunctionForTesting([&](double seconds) { sleeps.push_back(seconds); });
    {
        SCOPED_TRACE("older than 9.2: no wait at all");
        cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.1.5"));
        EXPECT_EQ(VLWaitForIPhotoToRespond(), nullptr);
        EXPECT_TRUE(sleeps.empty());
    }
    {
        SCOPED_TRACE("none installed or running: five unanswered tries");
        cataloguestandin::InstalledIPhoto none{QString()};
        const platform::ErrorPtr error = VLWaitForIPhotoToRespond();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("iPhoto is not returning responses to requests for data"));
        EXPECT_EQ(sleeps, std::vector<double>(6, 1.0));
    }
    {
        SCOPED_TRACE("a running iPhoto answers the first try");
        sleeps.clear();
        cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
        const pid_t pid = iPhoto.launch();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(platform::runMainLoopUntil([] { return VLIPhotoIsRunning(); }, 20s));
        EXPECT_EQ(VLWaitForIPhotoToRespond(), nullptr);
        EXPECT_EQ(sleeps, std::vector<double>{1.0});
        ::kill(pid, SIGTERM);
        platform::RunningApplications::waitForExit(pid, 10000);
    }
    VLSetSleepFunctionForTesting(previous);
}

} // namespace vlutilitiestests
