#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "tests/fixtures/LibraryBuilder.h"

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
    auto reader = std::make_shared<VLRedRockLoadOperation>();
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

} // namespace standintest
