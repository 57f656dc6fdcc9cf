#include "Varnel/Readers/IPhoto8ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "tests/fixtures/ExampleLibraries.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/SqliteDatabase.h"

namespace ip8test {

platform::Date fixedNow()
{
    return fixtures::utcDate(2012, 6, 15, 12);
}

fixtures::LibraryDescription oneEventLibrary(std::vector<fixtures::Photo> photos)
{
    fixtures::LibraryDescription library;
    library.events = {{.id = 1, .name = QStringLiteral("Trip"), .date = fixtures::utcDate(2011, 5, 1)}};
    fixtures::Album libraryAlbum{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                                 .name = QStringLiteral("Photos")};
    for (fixtures::Photo& photo : photos) {
        if (photo.event == 0)
            photo.event = 1;
        if (photo.date == platform::Date())
            photo.date = fixtures::utcDate(2011, 5, 1, 10);
        libraryAlbum.photos.push_back(photo.id);
    }
    library.photos = std::move(photos);
    library.albums = {libraryAlbum};
    return library;
}

void executeSql(const QString& databasePath, const QString& sql)
{
    platform::SqliteDatabase database(databasePath);
    platform::ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error));
    ASSERT_TRUE(database.executeScript(sql, &error)) << error->localizedDescription().toStdString();
}

std::vector<std::int64_t> ip8IDs(const std::shared_ptr<VLIDList>& list)
{
    return list ? list->ids() : std::vector<std::int64_t>{};
}

namespace {

QString outlineOf(VLContainer* container)
{
    // Events show their display name (a date when they have no name).
    const bool event = container->containerType() == platform::FourCharCode("roll");
    QString text = container->valueForKey(event ? QStringLiteral("displayName") : QStringLiteral("name")).toString();
    if (auto* album = dynamic_cast<VLAlbum*>(container); album && album->containerType() == platform::FourCharCode("fldr")) {
        QStringList children;
        for (VLAlbum* child : album->orderedChildAlbums())
            children.append(outlineOf(child));
        text += QLatin1Char('[') + children.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return text;
}

} // namespace

QStringList groupOutline(VLArchive& archive, std::int64_t groupID)
{
    QStringList names;
    for (VLAlbumGroup* group : archive.albumGroups().value_or(std::vector<VLAlbumGroup*>{})) {
        if (group->idValue() != groupID)
            continue;
        for (VLContainer* member : group->orderedAlbums())
            names.append(outlineOf(member));
    }
    return names;
}

fixtures::BuiltLibrary IPhoto8ReaderTest::build(fixtures::LibraryDescription description)
{
    description.name = QStringLiteral("Library %1").arg(++m_libraryCount);
    return buildLibrary(description);
}

Read IPhoto8ReaderTest::readLibrary(fixtures::LibraryDescription description,
                                    const std::function<void(VLSQLiteLoadOperation&)>& configure)
{
    return readFolder(build(std::move(description)).path, configure);
}

Read IPhoto8ReaderTest::readFolder(const QString& path, const std::function<void(VLSQLiteLoadOperation&)>& configure)
{
    Read read;
    read.libraryPath = path;
    const readertest::LibraryFingerprint before = readertest::LibraryFingerprint::of(path);
    read.archive = makeArchive(makeLibrary(path));
    read.reader = std::make_shared<VLSQLiteLoadOperation>();
    read.reader->setClock(&fixedNow);
    read.reader->setLogger(readertest::recordingLogger(m_log));
    if (configure)
        configure(*read.reader);
    read.archive->loadWithOperation(read.reader, nullptr, 0.0f, false, false, true);
    read.error = read.reader->operationError();
    const readertest::LibraryFingerprint after = readertest::LibraryFingerprint::of(path);
    EXPECT_TRUE(after == before) << "the read changed the library:\n" << after.differencesFrom(before).toStdString();
    return read;
}

} // namespace ip8test
