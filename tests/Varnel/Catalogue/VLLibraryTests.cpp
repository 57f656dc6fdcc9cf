#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "Varnel/Source/Catalogue/VLLibraryBookmark.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRFoundation/ZRCalculateFolderSizeOperation.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/FileStatus.h"
#include "Platform/Files/Trash.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ScopedEnvironment.h"
#include "Platform/Foundation/StandardPaths.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace vllibrarytests {

using platform::Value;
using platform::ValueDictionary;

class LibraryTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};

    void SetUp() override { VLLibrary::setBookmarkSearchTimeLimit(std::chrono::seconds(5)); }

    QString home() const { return platform::StandardPaths::homeFolder(); }

    // An iPhoto library of the version (AlbumData.xml only) in `parent` below home.
    QString makeLibrary(const QString& parent, const QString& name, const QString& version = QStringLiteral("9.4.3"),
                        const QString& extension = QStringLiteral("photolibrary"))
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::AlbumData;
        description.name = name;
        description.extension = extension;
        description.version = version;
        const QString where = home() + u'/' + parent;
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    static void move(const QString& from, const QString& to)
    {
        QDir().mkpath(QFileInfo(to).path());
        ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    }
};

bool isUUID(const QString& text)
{
    return !QUuid::fromString(text).isNull();
}

} // namespace vllibrarytests

using namespace vllibrarytests;

TEST_F(LibraryTest, createdFromAPath)
{
    const QString trip = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Trip"));
    const QString plain = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Plain"), QStringLiteral("8.1.2"),
                                      QString());
    const struct
    {
        QString path;
        QString expectedPath;  // null: no library
        QString name;
    } cases[] = {
        {QStringLiteral("~/Pictures/Trip.photolibrary"), trip, QStringLiteral("Trip")},
        {plain, plain, QStringLiteral("Plain")},
        {home() + QStringLiteral("/Pictures/Missing.photolibrary"),
         home() + QStringLiteral("/Pictures/Missing.photolibrary"), QStringLiteral("Missing")},
        {QStringLiteral("Pictures/Trip"), QString(), QString()},
        {QStringLiteral("/"), QString(), QString()},
        {QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto library = VLLibrary::create(c.path);
        if (c.expectedPath.isNull()) {
            EXPECT_EQ(library, nullptr);
            continue;
        }
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->path(), c.expectedPath);
        EXPECT_EQ(library->name(), c.name);
        EXPECT_TRUE(isUUID(library->GUID()));
        EXPECT_NE(library->displayArchive(), nullptr);
        EXPECT_EQ(library->savedPrefs(), VLPreferences::prefsForPath(c.expectedPath + "/com.apple.iPhoto.plist"));
        // A bookmark only for a folder that is there.
        EXPECT_EQ(library->bookmarkData().isEmpty(), !QFileInfo::exists(c.expectedPath));
    }
    EXPECT_NE(VLLibrary::create(trip)->GUID(), VLLibrary::create(trip)->GUID());
    EXPECT_EQ(VLLibrary::create(trip)->versionNumber()->versionString(), "9.4.3");
}

TEST_F(LibraryTest, catalogueRecordsRoundTrip)
{
    const QString existing = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Kept"));
    const QString missing = home() + QStringLiteral("/Gone.photolibrary");
    const QByteArray storedBookmark = QByteArrayLiteral("stored bookmark bytes");
    const QString store = home() + QStringLiteral("/store.sqlite");

    // A record without GUID or view state: a new GUID, and the rest written back.
    const auto fresh = VLLibrary::create(ValueDictionary{{"path", Value(existing)},
                                                         {"name", Value(QStringLiteral("Holidays"))},
                                                         {"bookmarkData", Value(storedBookmark)},
                                                         {"sqlStorePath", Value(store)}});
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(isUUID(fresh->GUID()));
    EXPECT_EQ(fresh->name(), "Holidays");
    const ValueDictionary record = fresh->infoDictionary();
    EXPECT_EQ(record.at("GUID"), Value(fresh->GUID()));
    EXPECT_EQ(record.at("sqlStorePath"), Value(store));
    EXPECT_EQ(record.at("path"), Value(existing));
    EXPECT_FALSE(record.contains("savedViewState"));
    // The folder is there: its fresh bookmark wins over the stored one.
    EXPECT_NE(record.at("bookmarkData"), Value(storedBookmark));
    EXPECT_EQ(VLLibraryBookmark::recordedPath(fresh->bookmarkData()), existing);

    // Written back and read again: the same record.
    EXPECT_EQ(VLLibrary::create(record)->infoDictionary(), record);

    // A missing folder keeps its stored bookmark; a GUID and view state are kept.
    const ValueDictionary viewState{{"selectedAlbum", Value(std::int32_t(4))}};
    const auto away = VLLibrary::create(ValueDictionary{{"path", Value(missing)},
                                                        {"GUID", Value(QStringLiteral("GUID-1"))},
                                                        {"savedViewState", Value(viewState)},
                                                        {"bookmarkData", Value(storedBookmark)}});
    ASSERT_NE(away, nullptr);
    EXPECT_EQ(away->bookmarkData(), storedBookmark);
    EXPECT_EQ(away->GUID(), "GUID-1");
    EXPECT_TRUE(away->name().isNull());
    const ValueDictionary awayRecord = away->infoDictionary();
    EXPECT_EQ(awayRecord.at("savedViewState"), Value(viewState));
    EXPECT_FALSE(awayRecord.contains("name"));
    EXPECT_FALSE(awayRecord.contains("sqlStorePath"));

    EXPECT_EQ(VLLibrary::create(ValueDictionary{{"path", Value(QStringLiteral("relative/path"))}}), nullptr);
    EXPECT_EQ(VLLibrary::create(ValueDictionary{}), nullptr);
}

TEST_F(LibraryTest, databaseFolderFollowsTheVersion)
{
    const struct
    {
        const char* version;  // nullptr: unreadable
        const char* extension;
        bool inApdb;
    } cases[] = {
        {"9.0", "photolibrary", false},  {"9.1.4", "photolibrary", false}, {"9.1.5", "photolibrary", true},
        {"9.2", "photolibrary", true},   {"3.1.3", "aplibrary", false},    {"3.2", "aplibrary", true},
        {nullptr, "photolibrary", true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(unreadable)");
        const QString name = QStringLiteral("Library%1").arg(index++);
        QString path;
        if (c.version) {
            path = makeLibrary(QStringLiteral("Versions"), name, QString::fromLatin1(c.version),
                               QString::fromLatin1(c.extension));
        } else {
            path = home() + QStringLiteral("/Versions/") + name + QStringLiteral(".photolibrary");
            QDir().mkpath(path);
        }
        const auto library = VLLibrary::create(path);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->databaseInApdbFolder(), c.inApdb);
        const QString folder = c.inApdb ? QStringLiteral("/Database/apdb/") : QStringLiteral("/Database/");
        EXPECT_EQ(library->currentIPhoto9LibraryDatabasePath(), path + folder + QStringLiteral("Library.apdb"));
        EXPECT_EQ(library->currentIPhoto9HistoryDatabasePath(), path + folder + QStringLiteral("History.apdb"));
        // The Time Machine marker stays in "Database" whatever the version.
        EXPECT_EQ(library->tmSyncPath(), path + QStringLiteral("/Database/tmSync.plist"));
    }
}

TEST_F(LibraryTest, dataFilesInOrder)
{
    const auto library = VLLibrary::create(QStringLiteral("/Volumes/Disk/Lib"));
    ASSERT_NE(library, nullptr);
    QStringList expected{library->checksumDatabasePath()};
    for (const char* name :
         {"com.apple.iPhoto.plist", "AlbumData.xml", "Library.iPhoto", "Library6.iPhoto", "Dir.data", "Library.data",
          "iPhoto.db", "iPhotoMain.db", "iPhotoAux.db", "face.db", "face_blob.db", "iLifeShared",
          "Database/apdb/Library.apdb", "Database/Library.apdb", "Database/apdb/Properties.apdb",
          "Database/Properties.apdb", "Database/apdb/Faces.db", "Database/Faces.db", "Database/apdb/ImageProxies.apdb",
          "Database/ImageProxies.apdb", "Database/apdb/History.apdb", "Database/History.apdb",
          "iLifeShared/AlbumData2.xml", "ApertureData.xml", "Aperture.aplib", "Info.plist", "ProjectDBVersion.plist",
          "Projects.db", "SharingActivity.db", "Database/apdb/Keywords.plist", "Database/apdb/DataModelVersion.plist"})
        expected.append(QStringLiteral("/Volumes/Disk/Lib/") + QString::fromLatin1(name));
    EXPECT_EQ(library->allDataFilePaths(), expected);
    EXPECT_EQ(expected.size(), 32);
    EXPECT_TRUE(library->checksumDatabasePath().startsWith("/Volumes/Disk/Lib/"));
    EXPECT_EQ(library->savedPrefsPath(), "/Volumes/Disk/Lib/com.apple.iPhoto.plist");
    EXPECT_EQ(library->iPhoto92LibraryDatabasePath(), "/Volumes/Disk/Lib/Database/apdb/Library.apdb");
}

// The search by inode takes a folder only when it was born when the recorded
// one was: a deleted library's inode number may be given to another folder.
TEST_F(LibraryTest, aFolderReusingARecordedInodeIsNotTakenForTheLibrary)
{
    const QString other = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Other"));
    const auto dates = platform::itemDatesAtPath(other);
    if (!dates || !dates->creationDate)
        GTEST_SKIP() << "this file system keeps no birth times";
    // A bookmark of a library "Gone" that had the inode "Other" has now.
    const QByteArray magic = QByteArrayLiteral("VarnelAlias1\n");
    const QByteArray real = VLLibraryBookmark::bookmarkDataForPath(other);
    ASSERT_TRUE(real.startsWith(magic));
    ValueDictionary fields = platform::propertyListFromData(real.mid(magic.size()), nullptr, nullptr).dictionary();
    const QString gone = home() + QStringLiteral("/Pictures/Gone.photolibrary");
    fields[QStringLiteral("path")] = Value(gone);
    fields[QStringLiteral("relativePath")] = Value(QStringLiteral("Pictures/Gone.photolibrary"));
    const auto bookmarkBornAt = [&](double shift) {
        ValueDictionary record = fields;
        record[QStringLiteral("creationDate")] =
            Value(platform::Date(dates->creationDate->timeIntervalSinceReferenceDate() + shift));
        return magic + platform::dataFromPropertyList(Value(record), platform::PropertyListFormat::Binary, nullptr);
    };
    const auto isLibrary = [](const QString& path) { return VLLibrary::isValidLibraryAtPath(path); };

    const auto sameBirth = VLLibraryBookmark::resolve(bookmarkBornAt(0), isLibrary);
    EXPECT_EQ(sameBirth.path, other) << "the same folder, moved";
    // The folder is beside the recorded one, searched first: the rest of the
    // disk need not be searched to the default deadline.
    const auto otherBirth = VLLibraryBookmark::resolve(bookmarkBornAt(-3600), isLibrary, std::chrono::seconds(1));
    EXPECT_TRUE(otherBirth.path.isNull()) << otherBirth.path.toStdString();
    ASSERT_TRUE(otherBirth.error);
    EXPECT_EQ(otherBirth.error->code(), 1103);
}

TEST_F(LibraryTest, movedFolderIsFoundAgain)
{
    // Moved and renamed: found by its inode.
    const QString original = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Moving"));
    const auto library = VLLibrary::create(original);
    const QString moved = home() + QStringLiteral("/Archive/2012/Renamed.photolibrary");
    move(original, moved);
    platform::ErrorPtr error;
    EXPECT_TRUE(library->updatePathWithAutoMount(false, false, nullptr, nullptr, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(library->path(), moved);
    EXPECT_EQ(VLLibraryBookmark::recordedPath(library->bookmarkData()), moved);
    EXPECT_FALSE(library->updatePathWithAutoMount(false, false, nullptr, nullptr, &error));

    // The whole home folder moved: found relative to the new home.
    const QString inHome = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("AtHome"));
    const auto atHome = VLLibrary::create(inHome);
    const QString newHome = folder.filePath(QStringLiteral("newhome"));
    move(home(), newHome);
    ScopedEnvironment environment;
    environment.set("HOME", newHome);
    EXPECT_TRUE(atHome->updatePathWithAutoMount(false, false, nullptr, nullptr, nullptr));
    EXPECT_EQ(atHome->path(), newHome + QStringLiteral("/Pictures/AtHome.photolibrary"));
}

TEST_F(LibraryTest, locatingOnAQueueReportsThere)
{
    const QString original = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Queued"));
    const auto library = VLLibrary::create(original);
    const QString moved = home() + QStringLiteral("/Queued2.photolibrary");
    move(original, moved);
    std::atomic<int> calls{0};
    std::atomic<bool> changed{false};
    EXPECT_FALSE(library->updatePathWithAutoMount(
        false, false, platform::DispatchQueue::global(), [&](bool result, const platform::ErrorPtr&) {
            changed = result;
            ++calls;
        },
        nullptr));
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return calls.load() == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(changed.load());
    EXPECT_EQ(library->path(), moved);
}

TEST_F(LibraryTest, foldersInTheTrashOrOnAnotherLibrarysPathAreNotTaken)
{
    const auto manager = std::make_shared<VLLibraryManager>();

    const QString trashed = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Trashed"));
    const auto inTrash = VLLibrary::create(trashed);
    manager->addLibrary(inTrash);
    platform::ErrorPtr error;
    ASSERT_TRUE(platform::trashItem(trashed, nullptr, &error));
    EXPECT_FALSE(inTrash->updatePathWithAutoMount(false, false, nullptr, nullptr, &error));
    EXPECT_EQ(inTrash->path(), trashed);

    // The other library's folder went; this one was moved to its path.
    const QString first = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("First"));
    const QString second = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Second"));
    const auto firstLibrary = VLLibrary::create(first);
    const auto secondLibrary = VLLibrary::create(second);
    manager->addLibrary(firstLibrary);
    manager->addLibrary(secondLibrary);
    move(first, home() + QStringLiteral("/Elsewhere/First.photolibrary"));
    move(second, first);
    EXPECT_FALSE(secondLibrary->updatePathWithAutoMount(false, false, nullptr, nullptr, nullptr));
    EXPECT_EQ(secondLibrary->path(), second);
}

TEST_F(LibraryTest, missingVolumeGivesAnErrorNamingIt)
{
    const QString path = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("External"));
    const auto library = VLLibrary::create(path);
    // The same record as if made on a removable volume that is not there now.
    const QByteArray real = library->bookmarkData();
    const qsizetype header = real.indexOf('\n') + 1;
    ValueDictionary fields = platform::propertyListFromData(real.mid(header), nullptr, nullptr).dictionary();
    ASSERT_FALSE(fields.empty());
    fields["path"] = Value(QStringLiteral("/media/holiday/External.photolibrary"));
    fields["mountPoint"] = Value(QStringLiteral("/media/holiday"));
    fields["volumeName"] = Value(QStringLiteral("Holiday Disk"));
    fields["volumeDevice"] = Value(QStringLiteral("/dev/no-such-device"));
    fields.erase("relativePath");
    const QByteArray onVolume = real.left(header) +
        platform::dataFromPropertyList(Value(fields), platform::PropertyListFormat::Binary, nullptr);

    const auto away = VLLibrary::create(ValueDictionary {
        {"path", Value(QStringLiteral("/media/holiday/External.photolibrary"))}, {"bookmarkData", Value(onVolume)}});
    ASSERT_NE(away, nullptr);
    platform::ErrorPtr error;
    EXPECT_FALSE(away->updatePathWithAutoMount(true, false, nullptr, nullptr, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->localizedDescription().contains("Holiday Disk"));
    EXPECT_EQ(away->path(), "/media/holiday/External.photolibrary");
    EXPECT_EQ(away->bookmarkData(), onVolume);
}

TEST_F(LibraryTest, samePathKeepsTheBookmarkAndLinksAreFollowed)
{
    const QString path = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Linked"));
    const auto library = VLLibrary::create(path);
    library->setBookmarkData(QByteArrayLiteral("marker"));
    library->setPath(path);
    EXPECT_EQ(library->bookmarkData(), "marker");

    const QString link = home() + QStringLiteral("/Shortcut.photolibrary");
    ASSERT_TRUE(QFile::link(path, link));
    library->setPath(link);
    EXPECT_TRUE(library->updatePathWithAutoMount(false, false, nullptr, nullptr, nullptr));
    EXPECT_EQ(library->path(), path);
    EXPECT_EQ(VLLibraryBookmark::recordedPath(library->bookmarkData()), path);
}

TEST_F(LibraryTest, sizeIsMeasuredOnceAtATimeAndAgainAfterAFailure)
{
    const QString path = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Sized"));
    QDir().mkpath(path + QStringLiteral("/Masters"));
    testsupport::writeFile(path + QStringLiteral("/Masters/photo.jpg"), QByteArray(100000, 'x'));
    const auto library = VLLibrary::create(path);

    library->calculateSizeIfNecessary();
    const auto first = library->sizeOperation();
    ASSERT_NE(first, nullptr);
    library->calculateSizeIfNecessary();
    EXPECT_EQ(library->sizeOperation(), first);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return library->size().has_value(); }, std::chrono::seconds(10)));
    EXPECT_GE(*library->size(), 100000);
    EXPECT_EQ(library->sizeError(), nullptr);
    EXPECT_EQ(library->sizeOperation(), nullptr);
    library->calculateSizeIfNecessary();
    EXPECT_EQ(library->sizeOperation(), nullptr);

    // Cancelled: an error and no size; asking again measures again.
    const auto cancelled = VLLibrary::create(path);
    cancelled->calculateSizeIfNecessary();
    cancelled->cancelSizeCalculation();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !cancelled->sizeOperation(); }, std::chrono::seconds(10)));
    ASSERT_NE(cancelled->sizeError(), nullptr);
    EXPECT_TRUE(isUserCancelledError(cancelled->sizeError()));
    EXPECT_FALSE(cancelled->size().has_value());
    cancelled->calculateSizeIfNecessary();
    EXPECT_NE(cancelled->sizeOperation(), nullptr);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return cancelled->size().has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(*cancelled->size(), *library->size());

    // A folder that is not there fails, and the next request tries again.
    const auto missing = VLLibrary::create(home() + QStringLiteral("/NotThere.photolibrary"));
    missing->calculateSizeIfNecessary();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !missing->sizeOperation(); }, std::chrono::seconds(10)));
    EXPECT_NE(missing->sizeError(), nullptr);
    EXPECT_FALSE(missing->size().has_value());
    missing->calculateSizeIfNecessary();
    EXPECT_NE(missing->sizeOperation(), nullptr);
    missing->setLibraryManager(nullptr);  // leaving the catalogue cancels it
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !missing->sizeOperation(); }, std::chrono::seconds(10)));
}
