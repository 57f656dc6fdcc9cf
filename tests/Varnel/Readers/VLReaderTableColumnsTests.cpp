// The database readers over libraries whose tables lack columns: libraries of
// other versions do not have every column the snapshot model names. A
// missing column reads as no value with one line in the task log; only a
// missing identifying column fails the read, naming table and column. With
// default settings the sample libraries, Aperture's included, are read by
// their own reader, never by the fallback.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Readers/VLReaderTableColumns.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/IPhoto9Writer.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <map>

using namespace readertest;
using namespace fixtures;

namespace readertablecolumnstest {

// Takes columns out of a table of a built library, as a library of another
// version lacks them; the indexes on a column go first (SQLite drops no
// indexed column). Columns the table lacks already are passed over.
void dropColumns(const QString& databasePath, const QString& table, const QStringList& columns)
{
    platform::SqliteDatabase database(databasePath);
    platform::ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << error;
    const QStringList present = database.columnNames(table, &error);
    ASSERT_FALSE(present.isEmpty()) << table.toStdString() << " in " << databasePath.toStdString();
    for (const QString& column : columns) {
        if (!present.contains(column, Qt::CaseInsensitive))
            continue;
        QStringList indexes;
        auto indexList = database.executeQuery(QStringLiteral("SELECT name FROM pragma_index_list(?)"), {table}, &error);
        while (indexList && indexList->next(&error)) {
            const QString index = indexList->string(0);
            auto indexed = database.executeQuery(QStringLiteral("SELECT name FROM pragma_index_info(?)"), {index}, &error);
            while (indexed && indexed->next(&error)) {
                if (indexed->string(0).compare(column, Qt::CaseInsensitive) == 0)
                    indexes << index;
            }
        }
        indexList.reset();
        for (const QString& index : indexes)
            ASSERT_TRUE(database.executeUpdate(
                QStringLiteral("DROP INDEX %1").arg(platform::SqliteDatabase::quoteIdentifier(index)), {}, &error))
                << error;
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                               .arg(platform::SqliteDatabase::quoteIdentifier(table),
                                                    platform::SqliteDatabase::quoteIdentifier(column)),
                                           {}, &error))
            << error;
    }
}

// What a read gave, object by object, for comparing two reads.
struct Contents
{
    // Photo id -> its faces (each "attribute=value ..." sorted), faces string and places.
    std::map<std::int64_t, QStringList> photos;
    // Event id -> its photo ids.
    std::map<std::int64_t, std::vector<std::int64_t>> events;
    // Place id -> "name latitude longitude".
    std::map<std::int64_t, QString> places;
};

// `leftOut`: detected-face attributes not compared.
Contents contentsOf(VLArchive& archive, const QStringList& leftOut = {})
{
    Contents contents;
    for (VLPhoto* photo : archive.photos().value_or(std::vector<VLPhoto*>{})) {
        QStringList description{QStringLiteral("faces: ") + photo->facesString()};
        QStringList faces;
        for (VLDetectedFace* face : photo->faces().toVector()) {
            QStringList values;
            for (const platform::AttributeDescription* attribute : face->entity()->attributes()) {
                if (!leftOut.contains(attribute->name()))
                    values << attribute->name() + u'=' + platform::format("%@", face->valueForKey(attribute->name()));
            }
            values.sort();
            faces << values.join(u' ');
        }
        faces.sort();
        description << faces;
        QStringList places;
        for (VLPlace* place : photo->places().toVector())
            places << QString::number(place->idValue());
        places.sort();
        description << QStringLiteral("places: ") + places.join(u',');
        contents.photos[photo->idValue()] = description;
    }
    for (VLEvent* event : archive.events().value_or(std::vector<VLEvent*>{})) {
        std::vector<std::int64_t>& ids = contents.events[event->idValue()];
        for (VLPhoto* photo : event->orderedPhotos())
            ids.push_back(photo->idValue());
    }
    for (VLPlace* place : archive.places().value_or(std::vector<VLPlace*>{})) {
        contents.places[place->idValue()] =
            platform::format("%@ %@ %@", place->defaultName() ? place->defaultName()->string() : QString(),
                             place->valueForKey(QStringLiteral("latitude")),
                             place->valueForKey(QStringLiteral("longitude")));
    }
    return contents;
}

// The iPhoto 9 sample with a named place on its first photo.
LibraryDescription version9WithPlace(const QString& name)
{
    LibraryDescription description = sampleVersion9Library();
    description.name = name;
    description.places = {{.id = 5, .defaultName = 51, .type = 16, .latitude = 48.5, .longitude = -4.25,
                           .names = {{.id = 51, .string = QStringLiteral("Brest")},
                                     {.id = 52, .string = QStringLiteral("Brest"), .language = QStringLiteral("fr")}}}};
    description.photos[0].version9.places = {5};
    return description;
}

class ReaderTableColumnsTest : public ReaderTest
{
protected:
    struct Read
    {
        std::shared_ptr<VLArchive> archive;
        platform::ErrorPtr error;
    };

    // Reads the library with `reader`, settings as they come, into a transfer
    // snapshot; the library must stay as it was.
    Read read(const BuiltLibrary& built, const std::shared_ptr<VLArchiveLoadOperation>& reader)
    {
        const LibraryFingerprint before = LibraryFingerprint::of(built.path);
        auto library = makeLibrary(built.path, QFileInfo(built.path).completeBaseName());
        library->setLibraryType(VLLibraryTypeAtPath(built.path));
        Read result;
        result.archive = makeArchive(library, VLArchiveTypeTransfer);
        reader->setLogger(recordingLogger(m_log));
        result.archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        result.error = reader->operationError();
        EXPECT_TRUE(LibraryFingerprint::of(built.path) == before) << "the read changed the library";
        return result;
    }

    // The lines saying that `table` has no column `column`.
    QStringList missingColumnLines(const QString& table, const QString& column) const
    {
        return m_log->linesContaining(QStringLiteral("“%1” has no column “%2”").arg(table, column));
    }

    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
};

} // namespace readertablecolumnstest

using namespace readertablecolumnstest;

TEST_F(ReaderTableColumnsTest, IdentifyingColumnsAreListedInOnePlaceWithoutRegardToCase)
{
    EXPECT_EQ(VLReaderTableColumns::identifyingColumns(QStringLiteral("rkversion")),
              VLReaderTableColumns::identifyingColumns(QStringLiteral("RKVersion")));
    EXPECT_TRUE(VLReaderTableColumns::identifyingColumns(QStringLiteral("RKVersion")).contains(QStringLiteral("uuid")));
    EXPECT_TRUE(VLReaderTableColumns::identifyingColumns(QStringLiteral("RKDetectedFace"))
                    .contains(QStringLiteral("masterUuid")));
    for (const char* modelOnly : {"dateCreated", "userH", "userW", "userX", "userY"})
        EXPECT_FALSE(VLReaderTableColumns::identifyingColumns(QStringLiteral("RKDetectedFace"))
                         .contains(QString::fromLatin1(modelOnly)))
            << modelOnly;
    EXPECT_TRUE(VLReaderTableColumns::identifyingColumns(QStringLiteral("NoSuchTable")).isEmpty());
}

TEST_F(ReaderTableColumnsTest, AVersion9LibraryWithoutSomeFaceAndPlaceColumnsIsReadWithItsFacesAndPlaces)
{
    const QStringList faceColumns{QStringLiteral("dateCreated"), QStringLiteral("userH"), QStringLiteral("userW"),
                                  QStringLiteral("userX"), QStringLiteral("userY")};
    const LibraryDescription wholeDescription = version9WithPlace(QStringLiteral("Whole"));
    const LibraryDescription description = version9WithPlace(QStringLiteral("Lacking"));
    const BuiltLibrary whole = buildLibrary(wholeDescription);
    const BuiltLibrary lacking = buildLibrary(description);
    const auto databasePath = [&](Database database) {
        return lacking.path + u'/' + version9DatabasePath(description, database);
    };
    dropColumns(databasePath(Database::Faces), QStringLiteral("RKDetectedFace"), faceColumns);
    dropColumns(databasePath(Database::Properties), QStringLiteral("RKPlace"), {QStringLiteral("geoVersion")});
    // Read by several statements of the read (photos, events, the library album).
    dropColumns(databasePath(Database::Library), QStringLiteral("RKVersion"), {QStringLiteral("showInLibrary")});

    const Read expected = read(whole, std::make_shared<VLRedRockLoadOperation>());
    ASSERT_FALSE(expected.error) << expected.error;
    m_log->clear();
    const auto reader = std::make_shared<VLRedRockLoadOperation>();
    // Settings as a transfer snapshot reads them: every face and place attribute.
    ASSERT_TRUE(reader->loadAllDetectedFaceAttributes());
    ASSERT_TRUE(reader->loadAllPlaceAttributes());
    const Read got = read(lacking, reader);
    ASSERT_FALSE(got.error) << got.error;

    const Contents want = contentsOf(*expected.archive, faceColumns);
    const Contents have = contentsOf(*got.archive, faceColumns);
    EXPECT_EQ(have.photos, want.photos);
    EXPECT_EQ(have.events, want.events);
    EXPECT_EQ(have.places, want.places);
    // The faces and the place are really there.
    ASSERT_TRUE(got.archive->photoWithID(1));
    EXPECT_EQ(got.archive->photoWithID(1)->faces().toVector().size(), 1u);
    EXPECT_EQ(got.archive->photoWithID(1)->facesString(), QStringLiteral("Ann"));
    ASSERT_EQ(have.places.size(), 1u);
    EXPECT_TRUE(have.places.begin()->second.startsWith(QStringLiteral("Brest 48.5")))
        << have.places.begin()->second.toStdString();
    for (VLDetectedFace* face : got.archive->photoWithID(1)->faces().toVector()) {
        for (const QString& column : faceColumns)
            EXPECT_FALSE(face->valueForKey(column).isNumber()) << column.toStdString();
    }

    // One line per missing column, whatever the number of rows and statements.
    for (const QString& column : faceColumns)
        EXPECT_EQ(missingColumnLines(QStringLiteral("RKDetectedFace"), column).size(), 1) << column.toStdString();
    EXPECT_EQ(missingColumnLines(QStringLiteral("RKPlace"), QStringLiteral("geoVersion")).size(), 1);
    EXPECT_EQ(missingColumnLines(QStringLiteral("RKVersion"), QStringLiteral("showInLibrary")).size(), 1);
}

TEST_F(ReaderTableColumnsTest, AnIPhoto8LibraryWithoutSomeColumnsIsReadWithItsFaces)
{
    LibraryDescription wholeDescription = sampleIPhoto8Library();
    wholeDescription.name = QStringLiteral("Whole 8");
    LibraryDescription description = sampleIPhoto8Library();
    description.name = QStringLiteral("Lacking 8");
    const BuiltLibrary whole = buildLibrary(wholeDescription);
    const BuiltLibrary lacking = buildLibrary(description);
    dropColumns(lacking.filePath(QStringLiteral("face.db")), QStringLiteral("detected_face"),
                {QStringLiteral("face_index"), QStringLiteral("topLeftX")});
    dropColumns(lacking.filePath(QStringLiteral("iPhotoMain.db")), QStringLiteral("SqPhotoInfo"),
                {QStringLiteral("cameraModel"), QStringLiteral("showInLibrary")});
    dropColumns(lacking.filePath(QStringLiteral("iPhotoMain.db")), QStringLiteral("SqEvent"),
                {QStringLiteral("comment")});

    const Read expected = read(whole, std::make_shared<VLSQLiteLoadOperation>());
    ASSERT_FALSE(expected.error) << expected.error;
    m_log->clear();
    const Read got = read(lacking, std::make_shared<VLSQLiteLoadOperation>());
    ASSERT_FALSE(got.error) << got.error;

    const QStringList leftOut{QStringLiteral("faceIndex"), QStringLiteral("topLeftX")};
    const Contents want = contentsOf(*expected.archive, leftOut);
    const Contents have = contentsOf(*got.archive, leftOut);
    EXPECT_EQ(have.photos, want.photos);
    EXPECT_EQ(have.events, want.events);
    bool someFace = false;
    for (VLPhoto* photo : got.archive->photos().value_or(std::vector<VLPhoto*>{}))
        someFace = someFace || !photo->faces().toVector().empty();
    EXPECT_TRUE(someFace) << "the sample's faces are read";

    EXPECT_EQ(missingColumnLines(QStringLiteral("detected_face"), QStringLiteral("face_index")).size(), 1);
    EXPECT_EQ(missingColumnLines(QStringLiteral("detected_face"), QStringLiteral("topLeftX")).size(), 1);
    EXPECT_EQ(missingColumnLines(QStringLiteral("SqPhotoInfo"), QStringLiteral("cameraModel")).size(), 1);
    EXPECT_EQ(missingColumnLines(QStringLiteral("SqPhotoInfo"), QStringLiteral("showInLibrary")).size(), 1);
    EXPECT_EQ(missingColumnLines(QStringLiteral("SqEvent"), QStringLiteral("comment")).size(), 1);
}

TEST_F(ReaderTableColumnsTest, AMissingIdentifyingColumnOrTableFailsTheReadNamingThem)
{
    struct Case
    {
        bool version9;
        Database database;    // of a version 9 library
        const char* file;     // of an iPhoto 8 library
        const char* table;
        const char* column;  // none: the whole table goes
    };
    const Case cases[] = {
        {true, Database::Library, nullptr, "RKVersion", "uuid"},
        {true, Database::Library, nullptr, "RKKeywordForVersion", "versionId"},
        {true, Database::Properties, nullptr, "RKPlaceName", "placeId"},
        {true, Database::Faces, nullptr, "RKDetectedFace", "masterUuid"},
        {false, Database::Main, "iPhotoMain.db", "SqFileInfo", "relativePath"},
        {false, Database::Main, "iPhotoMain.db", "SqPhotoInfo", "event"},
        {false, Database::Main, "face.db", "detected_face", "image_key"},
        {true, Database::Library, nullptr, "RKCustomSortOrder", nullptr},
        {false, Database::Main, "iPhotoMain.db", "SqEvent", nullptr},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString table = QString::fromLatin1(c.table);
        const QString column = c.column ? QString::fromLatin1(c.column) : QString();
        SCOPED_TRACE(c.table + std::string(".") + (c.column ? c.column : "*"));
        LibraryDescription description = c.version9 ? version9WithPlace(QString()) : sampleIPhoto8Library();
        description.name = QStringLiteral("Without %1").arg(++index);
        const BuiltLibrary built = buildLibrary(description);
        const QString databasePath = c.version9 ? built.path + u'/' + version9DatabasePath(description, c.database)
                                                : built.filePath(QString::fromLatin1(c.file));
        if (c.column) {
            dropColumns(databasePath, table, {column});
        } else {
            platform::SqliteDatabase database(databasePath);
            platform::ErrorPtr error;
            ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << error;
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("DROP TABLE %1").arg(table), {}, &error)) << error;
        }

        std::shared_ptr<VLArchiveLoadOperation> reader;
        if (c.version9)
            reader = std::make_shared<VLRedRockLoadOperation>();
        else
            reader = std::make_shared<VLSQLiteLoadOperation>();
        const Read got = read(built, reader);
        ASSERT_TRUE(got.error);
        EXPECT_EQ(got.error->domain(), platform::SqliteErrorDomain);
        const QString text = got.error->localizedDescription();
        EXPECT_TRUE(text.contains(QStringLiteral("“%1”").arg(table))) << text.toStdString();
        if (c.column) {
            EXPECT_TRUE(text.contains(QStringLiteral("“%1”").arg(column))) << text.toStdString();
        }
    }
}

TEST_F(ReaderTableColumnsTest, WithDefaultSettingsTheSampleLibrariesAreReadByTheirOwnReader)
{
    struct Case
    {
        const char* what;
        LibraryDescription description;
    };
    const Case cases[] = {
        {"iPhoto 9.4.3", sampleVersion9Library()},
        {"Aperture 3.5", sampleVersion9Library(LibraryKind::Aperture, QStringLiteral("3.5"))},
        {"iPhoto 9.2.3", sampleVersion9Library(LibraryKind::IPhoto9, QStringLiteral("9.2.3"))},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryDescription description = c.description;
        description.name = QStringLiteral("Default %1").arg(++index);
        const BuiltLibrary built = buildLibrary(description);
        auto library = makeLibrary(built.path, QFileInfo(built.path).completeBaseName());
        library->setLibraryType(VLLibraryTypeAtPath(built.path));
        // A transfer snapshot, as every transfer, merge and duplicate search reads one.
        auto archive = makeArchive(library, VLArchiveTypeTransfer);
        const auto reader = VLReaderRegistry::sharedRegistry().defaultLoadOperationForArchive(archive);
        ASSERT_TRUE(reader);
        reader->setLogger(recordingLogger(m_log));
        m_log->clear();
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);

        const platform::ErrorPtr error = reader->operationError();
        ASSERT_FALSE(error) << error->code() << " " << error->localizedDescription().toStdString();
        EXPECT_TRUE(m_log->linesContaining(QStringLiteral("falling back")).isEmpty())
            << m_log->linesContaining(QStringLiteral("falling back")).join(u'\n').toStdString();
        VLPhoto* cliffs = archive->photoWithID(1);
        ASSERT_TRUE(cliffs);
        EXPECT_EQ(cliffs->facesString(), QStringLiteral("Ann"));
        EXPECT_EQ(cliffs->faces().toVector().size(), 1u);
    }
}
