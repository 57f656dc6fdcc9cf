// The face copy into iPhoto 9 libraries of each database layout: libraries
// before iPhoto 9.3 have no History.apdb and no change records of detected
// faces, later ones record two changes for each new face. The copy, as a
// commit runs it, is read back from the library's files and with the reader.

#include "Varnel/Faces/CopyFacesTestSupport.h"
#include "Varnel/Faces/FacesTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/IPhoto9Writer.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCopyFacesOperation.h"
#include "Varnel/Source/Commit/VLVersion9FaceDatabase.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QDirIterator>

#include <gtest/gtest.h>

#include <map>

namespace vlcopyfaceslibraryversiontests {

using platform::ErrorPtr;
using platform::Value;

using namespace copyfacestest;

constexpr fixtures::Id NewPhoto = 600;

QString describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription() : QStringLiteral("no error");
}

// The first column of each row of a query on the file, on a connection of its own.
std::vector<Value> column(const QString& path, const QString& sql, const platform::ValueArray& arguments = {})
{
    std::vector<Value> values;
    platform::SqliteDatabase database(path);
    ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) {
        ADD_FAILURE() << describe(error).toStdString() << " " << path.toStdString();
        return values;
    }
    auto results = database.executeQuery(sql, arguments, &error);
    EXPECT_TRUE(results) << describe(error).toStdString() << " " << sql.toStdString();
    while (results && results->next(&error))
        values.push_back(results->value(0));
    EXPECT_EQ(error, nullptr) << describe(error).toStdString();
    return values;
}

// The files below the library folder whose names begin with `prefix`.
QStringList filesNamed(const QString& libraryPath, const QString& prefix)
{
    QStringList found;
    QDirIterator it(libraryPath, {prefix + QLatin1Char('*')}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// The SQLite databases of the library (Library.apdb, Faces.db and the others).
QStringList databaseFiles(const QString& libraryPath)
{
    QStringList found;
    QDirIterator it(libraryPath + QStringLiteral("/Database"), {QStringLiteral("*.apdb"), QStringLiteral("*.db")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

class CopyFacesLibraryVersionTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        VLContainerServices::setShared(m_services);
    }

    void TearDown() override
    {
        VLContainerServices::setShared(nullptr);
        readertest::ReaderTest::TearDown();
    }

    std::shared_ptr<VLLibrary> catalogue(const QString& path, const QString& name)
    {
        auto library = makeLibrary(path, name);
        m_services->libraries[path] = library;
        return library;
    }

    std::shared_ptr<VLArchive> read(const std::shared_ptr<VLLibrary>& library, const VLObjectIDSet& photos = {})
    {
        auto archive = makeArchive(library);
        auto reader = std::make_shared<VLRedRockLoadOperation>();
        reader->setLoadAllDetectedFaceAttributes(true);
        if (!photos.empty())
            reader->setObjectIDsToLoad(photos, QStringLiteral("VLPhoto"));
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr) << describe(reader->operationError()).toStdString();
        return archive;
    }

    std::shared_ptr<CatalogueServices> m_services = std::make_shared<CatalogueServices>();
};


// Source and destination of one version: the source's group photo (Ann,
// an unnamed face, Bea) copied as photo 600 of the destination, which knows
// Ann but not Bea. The destination's only earlier face is Ann's in photo 1.
TEST_F(CopyFacesLibraryVersionTest, facesAreCopiedIntoEveryLayoutWithChangeRecordsOnlyWhereTheLibraryKeepsThem)
{
    struct Case {
        const char* version;
        bool historyDatabase;  // History.apdb from iPhoto 9.3 on
    };
    const Case cases[] = {
        {"9.0", false},
        {"9.1.5", false},
        {"9.2", false},
        {"9.4.3", true},
    };
    for (const Case& c : cases) {
        const QString version = QString::fromLatin1(c.version);
        SCOPED_TRACE(c.version);
        fixtures::LibraryDescription sourceDescription = facestest::iPhoto9LibraryWithFaces();
        sourceDescription.version = version;
        sourceDescription.name = QStringLiteral("Source %1").arg(version);
        const auto source = catalogue(buildLibrary(sourceDescription).path, sourceDescription.name);

        fixtures::LibraryDescription description = fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9, version);
        description.name = QStringLiteral("Destination %1").arg(version);
        fixtures::Photo imported = description.photos.at(1);
        imported.id = NewPhoto;
        imported.name = QStringLiteral("Group");
        imported.guid = QString();
        imported.faces.clear();
        description.photos.push_back(imported);
        std::int64_t facesBefore = 0;
        for (const fixtures::Photo& photo : description.photos)
            facesBefore += static_cast<std::int64_t>(photo.faces.size());
        const auto destination = catalogue(buildLibrary(description).path, description.name);
        const QString libraryPath = destination->path();
        ASSERT_EQ(!filesNamed(libraryPath, QStringLiteral("History.apdb")).isEmpty(), c.historyDatabase);
        const QString libraryDb = destination->currentIPhoto9LibraryDatabasePath();
        const QString facesDb = destination->currentIPhoto9FacesDatabasePath();
        const QString changeCounterSql = QStringLiteral(
            "SELECT propertyValue FROM RKAdminData WHERE propertyArea='RKDetectedFaceChange' AND propertyName='nextModelId'");
        if (!c.historyDatabase) {
            // A library that never had change records keeps no counter of them either.
            platform::SqliteDatabase database(libraryDb);
            ErrorPtr sqlError;
            ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &sqlError)
                        && database.executeUpdate(QStringLiteral("DELETE FROM RKAdminData WHERE "
                                                                 "propertyArea='RKDetectedFaceChange'"),
                                                  {}, &sqlError))
                << describe(sqlError).toStdString();
        }

        auto sourceSnapshot = read(source);
        VLPhoto* group = sourceSnapshot->photoWithID(facestest::GroupPhoto);
        ASSERT_TRUE(group);
        auto snapshot = read(destination, {1, 2, 3});
        auto named = namedFacesByName(*snapshot);
        insertCopiedPhoto(*snapshot, named, *group, NewPhoto, source->path());
        auto log = std::make_shared<readertest::LineRecorder>();
        auto copy = std::make_shared<VLCopyFacesOperation>(snapshot);
        const ErrorPtr error = runCopyAsSubOperation(snapshot, copy, readertest::recordingLogger(log, false));
        ASSERT_EQ(error, nullptr) << describe(error).toStdString();
        EXPECT_TRUE(log->linesContaining(QStringLiteral("could not be copied")).isEmpty())
            << log->lines().join(QLatin1Char('\n')).toStdString();

        // Read back: the three faces under their names, Bea made in the destination.
        auto readBack = read(destination);
        VLPhoto* photo = readBack->photoWithID(NewPhoto);
        ASSERT_TRUE(photo);
        std::map<std::int32_t, QString> faces;
        for (VLDetectedFace* face : photo->faces().toVector())
            faces[face->faceIndexValue()] = face->namedFace() ? face->namedFace()->name() : QString();
        EXPECT_EQ(faces, (std::map<std::int32_t, QString>{{0, QStringLiteral("Ann")}, {1, QString()},
                                                          {2, QStringLiteral("Bea")}}));
        EXPECT_EQ(column(facesDb, QStringLiteral("SELECT COUNT(*) FROM RKDetectedFace")).at(0).toInt64(), facesBefore + 3);
        EXPECT_EQ(column(facesDb, QStringLiteral("SELECT COUNT(*) FROM RKFaceName WHERE name='Bea'")).at(0).toInt64(), 1);
        // The photo's version shows its three faces, the named two as named.
        const auto content = column(libraryDb,
                                    QStringLiteral("SELECT isNamed FROM RKVersionFaceContent WHERE versionId=? "
                                                   "ORDER BY faceIndex"),
                                    {Value(static_cast<long long>(NewPhoto))});
        ASSERT_EQ(content.size(), 3u);
        EXPECT_TRUE(content[0].toBool());
        EXPECT_FALSE(content[1].toBool());
        EXPECT_TRUE(content[2].toBool());
        const auto detection = column(libraryDb,
                                      QStringLiteral("SELECT m.faceDetectionState FROM RKMaster m JOIN RKVersion v "
                                                     "ON v.masterUuid = m.uuid WHERE v.modelId=?"),
                                      {Value(static_cast<long long>(NewPhoto))});
        ASSERT_EQ(detection.size(), 1u);
        EXPECT_EQ(detection[0].toInt64(), 9);

        if (c.historyDatabase) {
            // The fixture's one change record per earlier face, and two for each new one.
            const QString historyDb = destination->currentIPhoto9HistoryDatabasePath();
            EXPECT_EQ(column(historyDb, QStringLiteral("SELECT COUNT(*) FROM RKDetectedFaceChange")).at(0).toInt64(),
                      facesBefore + 6);
            EXPECT_EQ(column(historyDb, QStringLiteral("SELECT COUNT(*) FROM RKDetectedFaceChange d JOIN "
                                                       "RKDetectedFaceChange m ON d.changeUuid = m.changeUuid "
                                                       "WHERE d.changeType=1 AND m.changeMask=4294967295"))
                          .at(0)
                          .toInt64(),
                      3);
            const auto counter = column(libraryDb, changeCounterSql);
            ASSERT_EQ(counter.size(), 1u);
            EXPECT_EQ(counter[0].toInt64(), facesBefore + 7);
        } else {
            // No history: none made, and no counter of change records either.
            EXPECT_TRUE(filesNamed(libraryPath, QStringLiteral("History.apdb")).isEmpty());
            EXPECT_TRUE(column(libraryDb, changeCounterSql).empty());
        }
        const QStringList databases = databaseFiles(libraryPath);
        EXPECT_GE(databases.size(), c.historyDatabase ? 5 : 4);
        for (const QString& file : databases)
            EXPECT_EQ(column(file, QStringLiteral("PRAGMA integrity_check")), std::vector<Value>{Value("ok")})
                << file.toStdString();
    }
}

// Opening the face database of a library decides from its version whether
// History.apdb belongs to it, and never makes the file: a 9.4 library that
// lost its History.apdb fails to open instead.
TEST_F(CopyFacesLibraryVersionTest, theFaceDatabaseAttachesHistoryOnlyWhereItBelongsAndCreatesNoFile)
{
    struct Case {
        const char* why;
        fixtures::LibraryKind kind;
        const char* version;
        bool historyDatabase;  // whether the fixture writes History.apdb
        bool keepsHistory;
        bool opens;
    };
    const Case cases[] = {
        {"iPhoto 9.2", fixtures::LibraryKind::IPhoto9, "9.2", false, false, true},
        {"iPhoto 9.4.3", fixtures::LibraryKind::IPhoto9, "9.4.3", true, true, true},
        {"iPhoto 9.4.3 without History.apdb", fixtures::LibraryKind::IPhoto9, "9.4.3", false, true, false},
        {"Aperture 3.1.3", fixtures::LibraryKind::Aperture, "3.1.3", true, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fixtures::LibraryDescription description =
            fixtures::sampleVersion9Library(c.kind, QString::fromLatin1(c.version));
        description.name = QStringLiteral("Open %1").arg(++n);
        description.iPhoto9.historyDatabase = c.historyDatabase;
        const auto library = makeLibrary(buildLibrary(description).path, description.name);
        if (c.kind == fixtures::LibraryKind::Aperture)
            library->setLibraryType(VLLibraryTypeAperture);
        VLVersion9FaceDatabase database(library, false);
        const ErrorPtr error = database.openDatabase();
        EXPECT_EQ(error == nullptr, c.opens) << describe(error).toStdString();
        EXPECT_EQ(database.keepsFaceChangeHistory(), c.keepsHistory);
        if (!error) {
            ASSERT_EQ(database.beginTransaction(), nullptr);
            ASSERT_EQ(database.commitTransaction(), nullptr);
        }
        (void)database.closeDatabase();
        EXPECT_EQ(!filesNamed(library->path(), QStringLiteral("History.apdb")).isEmpty(), c.historyDatabase);
    }
}

} // namespace vlcopyfaceslibraryversiontests
