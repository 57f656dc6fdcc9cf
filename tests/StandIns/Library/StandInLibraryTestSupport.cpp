#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>

#include <map>

namespace standintest {

namespace {

QString text(const platform::Value& value)
{
    if (value.isNone() || value.isNull())
        return QStringLiteral("-");
    if (value.isDate())
        return value.toDate().description();
    return value.toString();
}

QString namesOf(const std::shared_ptr<VLIDList>& list, const std::map<std::int64_t, QString>& names)
{
    QStringList result;
    for (std::int64_t id : list ? list->ids() : std::vector<std::int64_t>()) {
        const auto found = names.find(id);
        result << (found != names.end() ? found->second : QStringLiteral("#%1").arg(id));
    }
    return u'[' + result.join(QStringLiteral(", ")) + u']';
}

void describeAlbums(const std::vector<VLContainer*>& albums, const QString& parent,
                    const std::map<std::int64_t, QString>& names, QStringList& lines)
{
    int index = 0;
    for (VLContainer* container : albums) {
        auto* album = dynamic_cast<VLAlbum*>(container);
        if (!album)
            continue;
        const QString path = parent.isEmpty() ? album->name() : parent + u'/' + album->name();
        lines << QStringLiteral("album %1 #%2 (%3): %4 comment=%5")
                     .arg(path)
                     .arg(index++)
                     .arg(album->containerType().toString(), namesOf(album->photoIDList(), names),
                          text(album->valueForKey(QStringLiteral("comment"))));
        const std::vector<VLAlbum*> children = album->orderedChildAlbums();
        describeAlbums(std::vector<VLContainer*>(children.begin(), children.end()), path, names, lines);
    }
}

} // namespace

QStringList StandInLibraryTest::dropFiles(const QString& folderName, const std::vector<ImportFile>& files)
{
    fixtures::LibraryDescription folder;
    folder.kind = fixtures::LibraryKind::Files;
    folder.name = folderName;
    int seed = 0;
    for (const ImportFile& file : files) {
        fixtures::LooseFile loose{.relativePath = file.name};
        if (file.movie) {
            loose.content = {.kind = fixtures::ContentKind::Movie, .size = 2048};
        } else if (file.exifDate) {
            loose.content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = file.exifDate, .seed = ++seed};
        } else {
            loose.content = {.kind = fixtures::ContentKind::Text, .text = "not an image\n"};
        }
        folder.looseFiles.push_back(loose);
    }
    const fixtures::BuiltLibrary built = fixtures::LibraryBuilder::build(folder, m_folder.filePath(QStringLiteral("drops")));
    QStringList paths;
    for (const ImportFile& file : files)
        paths << built.path + u'/' + file.name;
    return paths;
}

std::unique_ptr<standin::RedRockLibrary> StandInLibraryTest::newLibrary(const QString& name,
                                                                        const standin::LibraryVersion& version)
{
    const QString path = m_folder.filePath(QStringLiteral("libraries/") + name);
    platform::ErrorPtr error;
    EXPECT_TRUE(standin::RedRockLibrary::create(path, version, &error)) << error;
    auto library = standin::RedRockLibrary::open(path, version, &error);
    EXPECT_NE(library, nullptr) << error;
    return library;
}

ReadBack StandInLibraryTest::readBack(const QString& path)
{
    ReadBack result;
    auto library = makeLibrary(path);
    library->setLibraryType(VLLibraryTypeAtPath(path));
    auto archive = makeArchive(library);
    std::shared_ptr<VLArchiveLoadOperation> reader;
    if (QFileInfo::exists(path + QStringLiteral("/iPhotoMain.db")))
        reader = std::make_shared<VLSQLiteLoadOperation>();
    else
        reader = std::make_shared<VLRedRockLoadOperation>();
    reader->setArchive(archive);
    reader->start();
    result.error = reader->operationError();
    if (result.error || !reader->persistentStore())
        return result;

    auto coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
    platform::ErrorPtr error;
    EXPECT_TRUE(coordinator->addPersistentStore(reader->persistentStore()->path(), &error)) << error;
    auto context = platform::ManagedObjectContext::create(coordinator);
    const auto fetch = [&](const char* entity) {
        return context->executeFetchRequest(platform::FetchRequest(QString::fromLatin1(entity)), &error)
            .value_or(std::vector<platform::ManagedObject*>());
    };
    std::map<std::int64_t, QString> names;
    for (platform::ManagedObject* object : fetch("VLPhoto")) {
        auto* photo = static_cast<VLPhoto*>(object);
        names[photo->idValue()] = photo->name();
        QStringList keywords;
        for (VLKeyword* keyword : photo->keywords().toVector())
            keywords << keyword->name();
        keywords.sort();
        QString current = QStringLiteral("-");
        for (VLImageFile* file : photo->imageFiles().toVector()) {
            if (file->imageTypeValue() != 6)
                continue;
            const QString relative = file->path().mid(path.size() + 1);
            current = relative.section(u'/', 0, 0);
            if (!QFileInfo::exists(file->path()))
                current += QStringLiteral("(missing)");
        }
        ++result.photoCount;
        result.lines << QStringLiteral("photo %1: date=%2 rating=%3 hidden=%4 flagged=%5 visible=%6 comment=%7 "
                                       "latitude=%8 longitude=%9 keywords=[%10] current=%11 editState=%12")
                            .arg(photo->name(), text(photo->valueForKey(QStringLiteral("date"))),
                                 text(photo->valueForKey(QStringLiteral("rating"))),
                                 text(photo->valueForKey(QStringLiteral("hidden"))),
                                 text(photo->valueForKey(QStringLiteral("flagged"))),
                                 text(photo->valueForKey(QStringLiteral("visible"))),
                                 text(photo->valueForKey(QStringLiteral("comment"))),
                                 text(photo->valueForKey(QStringLiteral("latitude"))),
                                 text(photo->valueForKey(QStringLiteral("longitude"))))
                            .arg(keywords.join(QStringLiteral(", ")), current,
                                 text(photo->valueForKey(QStringLiteral("editState"))));
    }
    for (platform::ManagedObject* object : fetch("VLEvent")) {
        auto* event = static_cast<VLEvent*>(object);
        result.eventComments[event->name()] = text(event->valueForKey(QStringLiteral("comment")));
        const auto key = names.find(event->valueForKey(QStringLiteral("keyPhotoKey")).toInt64());
        result.lines << QStringLiteral("event %1: %2 key=%3")
                            .arg(event->name().isNull() ? QStringLiteral("(no name)") : event->name(),
                                 namesOf(event->photoIDList(), names),
                                 key != names.end() ? key->second : QStringLiteral("-"));
    }
    for (platform::ManagedObject* object : fetch("VLAlbumGroup")) {
        auto* group = static_cast<VLAlbumGroup*>(object);
        if (group->idValue() == 4)
            describeAlbums(group->orderedAlbums(), QString(), names, result.lines);
    }
    for (platform::ManagedObject* object : fetch("VLAlbum")) {
        auto* album = static_cast<VLAlbum*>(object);
        const QString type = album->containerType().toString();
        if (type == QLatin1String("tral"))
            result.lines << QStringLiteral("trash: %1").arg(namesOf(album->photoIDList(), names));
        if (type == QLatin1String("aral"))
            result.lines << QStringLiteral("library: %1 photos").arg(album->photoIDList() ? album->photoIDList()->ids().size() : 0);
    }
    result.lines.sort();
    return result;
}

QStringList StandInLibraryTest::integrityProblems(const QString& libraryPath)
{
    QStringList problems;
    QDirIterator it(libraryPath, {QStringLiteral("*.apdb"), QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        platform::SqliteDatabase database(file);
        platform::ErrorPtr error;
        if (!database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) {
            problems << file + QStringLiteral(": ") + error->localizedDescription();
            continue;
        }
        auto results = database.executeQuery(QStringLiteral("PRAGMA integrity_check"), {}, &error);
        if (!results || !results->next(&error) || results->string(0) != QLatin1String("ok"))
            problems << file + QStringLiteral(": ") + (results ? results->string(0) : error->localizedDescription());
    }
    return problems;
}

QStringList StandInLibraryTest::unreferencedMasters(const QString& libraryPath)
{
    QStringList referenced;
    for (const char* folder : {"Database/apdb/Library.apdb", "Database/Library.apdb"}) {
        const QString file = libraryPath + u'/' + QLatin1String(folder);
        if (!QFileInfo::exists(file))
            continue;
        platform::SqliteDatabase database(file);
        platform::ErrorPtr error;
        EXPECT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) << error;
        auto results = database.executeQuery(QStringLiteral("SELECT imagePath FROM RKMaster"), {}, &error);
        while (results && results->next(&error))
            referenced << results->string(0);
        break;
    }
    QStringList unreferenced;
    const QString masters = libraryPath + QStringLiteral("/Masters");
    QDirIterator it(masters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(masters).relativeFilePath(it.next());
        if (!referenced.contains(relative))
            unreferenced << relative;
    }
    return unreferenced;
}

std::unique_ptr<standin::IPhoto8Library> StandInLibraryTest::newIPhoto8Library(const QString& name, const QString& version)
{
    const QString path = m_folder.filePath(QStringLiteral("libraries/") + name);
    const standin::LibraryVersion libraryVersion{standin::LibraryFormat::IPhoto8, version};
    platform::ErrorPtr error;
    EXPECT_TRUE(standin::IPhoto8Library::create(path, libraryVersion, &error)) << error;
    auto library = standin::IPhoto8Library::open(path, libraryVersion, &error);
    EXPECT_NE(library, nullptr) << error;
    return library;
}

QStringList StandInLibraryTest::everythingFiles()
{
    if (m_everythingFiles.isEmpty())
        m_everythingFiles = dropFiles(QStringLiteral("Holiday"),
                                      {{QStringLiteral("beach.jpg"), fixtures::utcDate(2012, 7, 1, 9, 30)},
                                       {QStringLiteral("dunes.jpg"), fixtures::utcDate(2012, 7, 1, 11)},
                                       {QStringLiteral("sub/beach.jpg"), fixtures::utcDate(2012, 7, 2, 8)},
                                       {QStringLiteral("harbour.jpg"), fixtures::utcDate(2012, 7, 3, 18)},
                                       {QStringLiteral("notes.txt"), std::nullopt},
                                       {QStringLiteral("edited.jpg"), fixtures::utcDate(2012, 7, 1, 9, 30)}});
    return m_everythingFiles;
}

void StandInLibraryTest::applyEverything(standin::StandInLibrary& library, const QByteArray& smartConditions)
{
    using standin::AlbumKind;
    using standin::Id;

    const QStringList paths = everythingFiles();
    platform::ErrorPtr error;
    const auto trip = library.importFiles({paths.mid(0, 3) << paths[4], QStringLiteral("Trip")}, {}, &error);
    ASSERT_TRUE(trip) << error;
    ASSERT_EQ(trip->photos.size(), 3u);
    ASSERT_EQ(trip->skipped.size(), 1u);
    EXPECT_EQ(trip->skipped[0].pathIndex, 3);
    const Id beach = trip->photos[0].photo, dunes = trip->photos[1].photo, beach2 = trip->photos[2].photo;
    const auto split = library.importFiles({{paths[3], paths[1]}, QString(), true}, {}, &error);
    ASSERT_TRUE(split) << error;
    ASSERT_EQ(split->events.size(), 2u);
    const Id harbour = split->photos[0].photo, dunes2 = split->photos[1].photo;

    const auto sea = library.findOrAddKeyword(QStringLiteral("Sea"), &error);
    const auto family = library.findOrAddKeyword(QStringLiteral("Family"), &error);
    ASSERT_TRUE(sea && family) << error;
    ASSERT_EQ(library.findOrAddKeyword(QStringLiteral("Sea"), &error), sea);
    ASSERT_TRUE(library.assignKeywords({*sea}, {beach, dunes}, &error)) << error;
    ASSERT_TRUE(library.assignKeywords({*family, *sea}, {dunes}, &error)) << error;

    const auto folder = library.createAlbum(QStringLiteral("Trips"), AlbumKind::Folder, {}, &error);
    const auto best = library.createAlbum(QStringLiteral("Best"), AlbumKind::Album, {}, &error);
    const auto other = library.createAlbum(QStringLiteral("Other"), AlbumKind::Album, {}, &error);
    const auto rated = library.createAlbum(QStringLiteral("Rated"), AlbumKind::SmartAlbum, smartConditions, &error);
    const auto inner = library.createAlbum(QStringLiteral("Inner"), AlbumKind::Folder, {}, &error);
    ASSERT_TRUE(folder && best && other && rated && inner) << error;
    ASSERT_TRUE(library.moveAlbum(*other, *folder, -1, &error)) << error;
    ASSERT_TRUE(library.moveAlbum(*best, *folder, 0, &error)) << error;
    ASSERT_TRUE(library.moveAlbum(*inner, *folder, 1, &error)) << error;
    ASSERT_FALSE(library.moveAlbum(*folder, *inner, 0, &error));  // never into itself
    ASSERT_TRUE(library.addPhotosToAlbum(*best, {beach2, beach, beach2}, &error)) << error;
    ASSERT_TRUE(library.addPhotosToAlbum(*best, {harbour, beach}, &error)) << error;
    ASSERT_TRUE(library.setAlbumAnnotation(*best, QStringLiteral("Best of the summer"), &error)) << error;
    ASSERT_TRUE(library.setAlbumSortOrder(*best, 0, &error)) << error;
    ASSERT_TRUE(library.addPhotosToAlbum(*other, {dunes, harbour}, &error)) << error;
    ASSERT_TRUE(library.removeAllPhotosFromAlbum(*other, &error)) << error;
    ASSERT_TRUE(library.addPhotosToAlbum(*other, {dunes2}, &error)) << error;
    ASSERT_FALSE(library.addPhotosToAlbum(*rated, {dunes}, &error));  // smart albums hold no rows

    ASSERT_TRUE(library.changePhoto(beach, {.comment = QStringLiteral("Sunset"), .rating = 4, .flagged = true}, &error)) << error;
    ASSERT_TRUE(library.changePhoto(dunes, {.hidden = true}, &error)) << error;
    ASSERT_TRUE(library.changePhoto(beach2, {.name = QStringLiteral("Second beach"),
                                             .date = fixtures::utcDate(2012, 7, 4, 12)}, &error)) << error;
    ASSERT_TRUE(library.changePhoto(harbour, {.latitude = 43.5, .longitude = 7.25}, &error)) << error;
    ASSERT_FALSE(library.changePhoto(harbour, {.rating = 9}, &error));
    ASSERT_TRUE(library.movePhotosToTrash({dunes2}, &error)) << error;
    ASSERT_TRUE(library.changeEvent(trip->events[0], {.name = QStringLiteral("Summer trip"), .comment = QStringLiteral("Hot"),
                                                      .keyPhoto = dunes}, &error)) << error;
    EXPECT_EQ(library.eventComment(trip->events[0]), QStringLiteral("Hot"));
    ASSERT_FALSE(library.changeEvent(trip->events[0], {.keyPhoto = harbour}, &error));  // not its photo
    ASSERT_TRUE(library.recordEditedVersion(beach, {.imagePath = paths[5], .editState = 1,
                                                    .editList = QByteArray("edits")}, &error)) << error;
    ASSERT_TRUE(library.regenerateImages({dunes, harbour}, standin::RegenerateKind::Thumbnails, &error)) << error;
    ASSERT_TRUE(library.regenerateImages({dunes}, standin::RegenerateKind::FaceTiles, &error)) << error;
    ASSERT_TRUE(library.recordPlaceLookup(harbour, &error)) << error;
    EXPECT_EQ(library.placeLookupRequests(), std::vector<Id>{harbour});
    ASSERT_FALSE(library.recordPlaceLookup(99999, &error));
}

std::map<QString, QStringList> StandInLibraryTest::schemaOf(const QString& path)
{
    std::map<QString, QStringList> schema;
    platform::SqliteDatabase database(path);
    platform::ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return schema;
    }
    auto objects = database.executeQuery(
        QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"), {}, &error);
    std::vector<std::pair<QString, QString>> entries;
    while (objects && objects->next())
        entries.emplace_back(objects->string(0), objects->string(1));
    objects.reset();
    for (const auto& [type, name] : entries) {
        auto columns = database.executeQuery(
            QStringLiteral("PRAGMA %1_info(%2)").arg(type == QLatin1String("index") ? QStringLiteral("index") : QStringLiteral("table"),
                                                     platform::SqliteDatabase::quoteIdentifier(name)),
            {}, &error);
        QStringList names;
        while (columns && columns->next())
            names << columns->string(QStringLiteral("name"));
        schema[type + u' ' + name] = names;
    }
    return schema;
}

QStringList StandInLibraryTest::databaseFiles(const QString& root)
{
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.db"), QStringLiteral("*.apdb")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList StandInLibraryTest::unreferencedOriginals(const QString& libraryPath)
{
    QStringList referenced;
    platform::SqliteDatabase database(libraryPath + QStringLiteral("/iPhotoMain.db"));
    platform::ErrorPtr error;
    EXPECT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) << error;
    auto results = database.executeQuery(QStringLiteral("SELECT relativePath FROM SqFileInfo"), {}, &error);
    while (results && results->next(&error))
        referenced << results->string(0);
    QStringList unreferenced;
    for (const char* folder : {"Originals", "Modified", "Data"}) {
        QDirIterator it(libraryPath + u'/' + QLatin1String(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(libraryPath).relativeFilePath(it.next());
            if (!referenced.contains(relative))
                unreferenced << relative;
        }
    }
    return unreferenced;
}

} // namespace standintest
