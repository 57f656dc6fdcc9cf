#include "Varnel/Source/Catalogue/VLPreferences.h"

#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/TypedStreamArchiver.h"
#include "support/TestSupport.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <chrono>

namespace vlpreferencestests {

using platform::Value;
using platform::ValueDictionary;

ValueDictionary readPlist(const QString& path)
{
    return platform::readPropertyListFile(path, nullptr, nullptr).dictionary();
}

QByteArray archivedColors(const platform::ValueArray& colors)
{
    platform::ErrorPtr error;
    const QByteArray data = platform::TypedStreamArchiver::archivedData(Value(colors), &error);
    EXPECT_FALSE(data.isEmpty()) << (error ? error->localizedDescription().toStdString() : std::string());
    return data;
}

bool isDefaultGrey(const std::shared_ptr<platform::Color>& color)
{
    return color && color->isEqual(*platform::Color::calibratedRGB(0.4, 0.4, 0.4, 1.0));
}

// A test folder with its own home and XDG folders.
class PreferencesTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};

    QString home() const { return platform::StandardPaths::homeFolder(); }
    // A saved copy at a fresh path holding `values`.
    QString savedCopy(const QString& name, const ValueDictionary& values,
                      fixtures::PlistForm form = fixtures::PlistForm::Xml)
    {
        const QString path = folder.filePath(name + QStringLiteral(".photolibrary/com.apple.iPhoto.plist"));
        QDir().mkpath(QFileInfo(path).path());
        fixtures::writePlistFile(path, form, values);
        return path;
    }
};

} // namespace vlpreferencestests

using namespace vlpreferencestests;

TEST_F(PreferencesTest, readsIPhotosValuesWithTheirFallbacks)
{
    // "Pictures" is a link: the fallback library path is resolved through it.
    QDir(home()).mkpath(QStringLiteral("RealPictures"));
    ASSERT_TRUE(QFile::link(home() + QStringLiteral("/RealPictures"), home() + QStringLiteral("/Pictures")));
    const QString fallback = home() + QStringLiteral("/RealPictures/iPhoto Library");
    const auto red = std::make_shared<platform::Color>(platform::Color::Space::CalibratedRGB,
                                                       std::vector<double>{0.5, 0.25, 0.125, 1.0});
    struct Case
    {
        const char* name;
        ValueDictionary values;
        QString libraryPath;
        bool switches;
        std::int32_t geocode;
        std::shared_ptr<platform::Color> color;  // null: the grey
    };
    const Case cases[] = {
        {"empty", {}, fallback, false, 0, nullptr},
        {"tilde",
         {{"RootDirectory", Value(QStringLiteral("~/Trips/Lib.photolibrary"))},
          {"DPAPClient.isEnabled", Value(true)},
          {"AskHotPlugAction", Value(std::int32_t(1))},
          {"ShowUserHidden", Value(true)},
          {"AutoSplitNonCameraImport", Value(std::int64_t(1))},
          {"GeocodeLookupPreference", Value(std::int32_t(2))},
          {"BackgroundColors", Value(archivedColors({Value(red)}))}},
         home() + QStringLiteral("/Trips/Lib.photolibrary"), true, 2, red},
        {"damagedColour", {{"BackgroundColors", Value(QByteArray("not an archive"))}}, fallback, false, 0, nullptr},
        {"emptyColours", {{"BackgroundColors", Value(archivedColors({}))}}, fallback, false, 0, nullptr},
        {"colourNotData", {{"BackgroundColors", Value(QStringLiteral("red"))}}, fallback, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prefs = VLPreferences::prefsForPath(savedCopy(QString::fromLatin1(c.name), c.values));
        EXPECT_EQ(prefs->libraryPath(), c.libraryPath);
        EXPECT_EQ(prefs->lookForSharedLibraries(), c.switches);
        EXPECT_EQ(prefs->askAboutCamera(), c.switches);
        EXPECT_EQ(prefs->showHiddenPhotos(), c.switches);
        EXPECT_EQ(prefs->autoSplitEvents(), c.switches);
        EXPECT_EQ(prefs->geocodeLookupPref(), c.geocode);
        if (c.color)
            EXPECT_TRUE(prefs->browserBackgroundColor()->isEqual(*c.color));
        else
            EXPECT_TRUE(isDefaultGrey(prefs->browserBackgroundColor()));
        EXPECT_TRUE(prefs->autosaveChanges());
        EXPECT_FALSE(prefs->readFromUserDefaults());
    }
}

TEST_F(PreferencesTest, oneSetPerExactPath)
{
    const QString path = home() + QStringLiteral("/Same.photolibrary/com.apple.iPhoto.plist");
    EXPECT_EQ(VLPreferences::prefsForPath(path), VLPreferences::prefsForPath(path));
    const QString tildePath = QStringLiteral("~/Same.photolibrary/com.apple.iPhoto.plist");
    EXPECT_NE(VLPreferences::prefsForPath(tildePath), VLPreferences::prefsForPath(path));
}

TEST_F(PreferencesTest, savingKeepsOtherKeysAndWhatOthersWroteMeanwhile)
{
    const QString path = savedCopy(QStringLiteral("Merge"), {{"OtherKey", Value(QStringLiteral("kept"))}},
                                   fixtures::PlistForm::Binary);
    const auto prefs = VLPreferences::prefsForPath(path);

    // iPhoto writes the file after the set read it.
    ValueDictionary written = readPlist(path);
    written["WrittenMeanwhile"] = Value(std::int32_t(7));
    fixtures::writePlistFile(path, fixtures::PlistForm::Binary, written);

    prefs->setAskAboutCamera(true);
    const ValueDictionary saved = readPlist(path);
    EXPECT_EQ(saved.at("AskHotPlugAction"), Value(true));
    EXPECT_EQ(saved.at("WrittenMeanwhile"), Value(std::int32_t(7)));
    EXPECT_EQ(saved.at("OtherKey"), Value(QStringLiteral("kept")));
    EXPECT_EQ(saved.at("RootDirectory"), Value(prefs->libraryPath()));
    EXPECT_EQ(saved.at("GeocodeLookupPreference"), Value(std::int32_t(0)));
    EXPECT_FALSE(saved.contains("BackgroundColors"));
}

TEST_F(PreferencesTest, samePathSavesAndAnUnchangedSwitchDoesNot)
{
    const QString path = savedCopy(QStringLiteral("Autosave"), {{"AskHotPlugAction", Value(true)}});
    const auto prefs = VLPreferences::prefsForPath(path);
    fixtures::writePlistFile(path, fixtures::PlistForm::Xml, {{"Marker", Value(true)}});

    prefs->setAskAboutCamera(true);
    EXPECT_EQ(readPlist(path), (ValueDictionary{{"Marker", Value(true)}}));

    prefs->setLibraryPath(prefs->libraryPath());
    EXPECT_TRUE(readPlist(path).contains("RootDirectory"));
    EXPECT_EQ(readPlist(path).at("AskHotPlugAction"), Value(true));
}

TEST_F(PreferencesTest, severalChangesWriteOnceAndRestoreAutosave)
{
    const QString path = savedCopy(QStringLiteral("Several"), {});
    const auto prefs = VLPreferences::prefsForPath(path);
    // Each change notice sees the file as it was: nothing is written before the end.
    std::vector<ValueDictionary> seen;
    std::vector<platform::ObservationToken> tokens;
    for (const char* key : {"askAboutCamera", "showHiddenPhotos", "geocodeLookupPref"})
        tokens.push_back(platform::observe(
            *prefs, QString::fromLatin1(key), platform::ObservingOption::New,
            [&](platform::Object&, const platform::KeyValueChange&) { seen.push_back(readPlist(path)); }));

    const platform::ErrorPtr error =
        prefs->changeValuesForKeysWithDictionary({{"askAboutCamera", Value(true)},
                                                  {"showHiddenPhotos", Value(true)},
                                                  {"geocodeLookupPref", Value(std::int32_t(3))}});
    EXPECT_EQ(error, nullptr);
    ASSERT_EQ(seen.size(), 3u);
    for (const ValueDictionary& before : seen)
        EXPECT_TRUE(before.empty());
    const ValueDictionary saved = readPlist(path);
    EXPECT_EQ(saved.at("AskHotPlugAction"), Value(true));
    EXPECT_EQ(saved.at("ShowUserHidden"), Value(true));
    EXPECT_EQ(saved.at("GeocodeLookupPreference"), Value(std::int32_t(3)));
    EXPECT_TRUE(prefs->autosaveChanges());

    prefs->setAutosaveChanges(false);
    EXPECT_EQ(prefs->changeValue(Value(true), "autoSplitEvents"), nullptr);
    EXPECT_EQ(readPlist(path).at("AutoSplitNonCameraImport"), Value(true));
    EXPECT_FALSE(prefs->autosaveChanges());
}

TEST_F(PreferencesTest, unreadableSavedCopyReturnsItsErrorAndStaysUntouched)
{
    const QString path = savedCopy(QStringLiteral("Damaged"), {{"ShowUserHidden", Value(true)}});
    const auto prefs = VLPreferences::prefsForPath(path);
    ASSERT_TRUE(prefs->showHiddenPhotos());

    testsupport::writeFile(path, fixtures::notAPlistBytes());
    EXPECT_NE(prefs->refreshPrefData(), nullptr);
    EXPECT_TRUE(prefs->showHiddenPhotos());

    EXPECT_NE(prefs->changeValue(Value(true), "askAboutCamera"), nullptr);
    EXPECT_EQ(testsupport::readFile(path), fixtures::notAPlistBytes());
    EXPECT_FALSE(prefs->prefsDictionary().has_value());

    // A saved copy that is not there is no success either.
    const auto missing = VLPreferences::prefsForPath(folder.filePath("Missing.photolibrary/com.apple.iPhoto.plist"));
    EXPECT_NE(missing->savePrefData(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(missing->prefsPath()));
}

TEST_F(PreferencesTest, globalSetReadsAndMergesIntoIPhotosDomain)
{
    const QString global = VLPreferences::globalPrefsPath();
    EXPECT_TRUE(global.startsWith(folder.path()));
    const auto prefs = VLPreferences::prefsForPath(global);
    EXPECT_TRUE(prefs->readFromUserDefaults());
    EXPECT_TRUE(prefs->watchPrefsFile());
    // No domain yet: the fallbacks, and no error.
    EXPECT_EQ(prefs->refreshPrefData(), nullptr);
    EXPECT_EQ(prefs->libraryPath(), home() + QStringLiteral("/Pictures/iPhoto Library"));
    EXPECT_FALSE(prefs->askAboutCamera());
    EXPECT_EQ(prefs->geocodeLookupPref(), 0);

    // iPhoto writes its domain; the set's save keeps iPhoto's newer keys.
    fixtures::writeUserPreferences({{"com.apple.iPhoto", fixtures::PlistForm::Binary,
                                     {{"RootDirectory", Value(home() + QStringLiteral("/A.photolibrary"))},
                                      {"iPhotoWroteThis", Value(QStringLiteral("yes"))}}}},
                                   folder.path());
    const QString library = home() + QStringLiteral("/B.photolibrary");
    prefs->setLibraryPath(library);
    const ValueDictionary domain = readPlist(global);
    EXPECT_EQ(domain.at("RootDirectory"), Value(library));
    EXPECT_EQ(domain.at("iPhotoWroteThis"), Value(QStringLiteral("yes")));

    // iPhoto switching libraries reaches the set through its watcher.
    const QString switched = home() + QStringLiteral("/C.photolibrary");
    fixtures::writeUserPreferences({{"com.apple.iPhoto", fixtures::PlistForm::Binary,
                                     {{"RootDirectory", Value(switched)}}}},
                                   folder.path());
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return prefs->libraryPath() == switched; }, std::chrono::seconds(10)));
    prefs->setWatchPrefsFile(false);
    EXPECT_EQ(prefs->fileWatcher(), nullptr);

    // A damaged domain is left as it is.
    testsupport::writeFile(global, fixtures::notAPlistBytes());
    EXPECT_NE(prefs->changeValue(Value(true), "askAboutCamera"), nullptr);
    EXPECT_EQ(testsupport::readFile(global), fixtures::notAPlistBytes());
}
