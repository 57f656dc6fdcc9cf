// The face databases of iPhoto 8 (face.db, face_blob.db) and iPhoto 9
// (Library.apdb with Faces.db and History.apdb attached) over fixture
// libraries.

#include "Varnel/Faces/FacesTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLVersion8FaceDatabase.h"
#include "Varnel/Source/Commit/VLVersion9FaceDatabase.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

using platform::ErrorPtr;
using platform::Value;
using Record = VLFaceDatabase::Record;

namespace vlversionfacedatabasetests {

QString describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription() : QStringLiteral("no error");
}

// The rows of a query on a database file of its own connection.
std::vector<Record> query(const QString& path, const QString& sql, const platform::ValueArray& arguments = {})
{
    platform::SqliteDatabase database(path);
    ErrorPtr error;
    std::vector<Record> rows;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) {
        ADD_FAILURE() << describe(error).toStdString();
        return rows;
    }
    auto results = database.executeQuery(sql, arguments, &error);
    EXPECT_TRUE(results) << describe(error).toStdString() << " " << sql.toStdString();
    while (results && results->next(&error))
        rows.push_back(results->rowDictionary());
    return rows;
}

bool execute(const QString& path, const QString& sql)
{
    platform::SqliteDatabase database(path);
    ErrorPtr error;
    const bool done = database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)
        && database.executeScript(sql, &error);
    EXPECT_TRUE(done) << describe(error).toStdString();
    return done;
}

class FaceDatabaseVersionTest : public readertest::ReaderTest
{
protected:
    std::shared_ptr<VLLibrary> library(const fixtures::LibraryDescription& description)
    {
        return makeLibrary(buildLibrary(description).path);
    }
};

Record faceValues(long long imageKey, int faceIndex, long long id = 0)
{
    return {{QStringLiteral("imageKey"), Value(imageKey)}, {QStringLiteral("faceIndex"), Value(faceIndex)},
            {QStringLiteral("id"), Value(id)}};
}

} // namespace vlversionfacedatabasetests

using namespace vlversionfacedatabasetests;

// ---- iPhoto 8

TEST_F(FaceDatabaseVersionTest, version8OpensBothFilesReadOnlyOrForWriting)
{
    const auto lib = library(facestest::iPhoto8LibraryWithFaces());
    for (const bool readOnly : {true, false}) {
        VLVersion8FaceDatabase database(lib, readOnly);
        ASSERT_EQ(database.openDatabase(), nullptr);
        ErrorPtr faceError, blobError;
        const bool feature = database.createFeatureWithInfo(faceValues(1, 0), &faceError);
        const bool blob = database.createBlobWithInfo(faceValues(1, 0), &blobError);
        EXPECT_EQ(feature, !readOnly) << describe(faceError).toStdString();
        EXPECT_EQ(blob, !readOnly) << describe(blobError).toStdString();
        EXPECT_EQ(database.closeDatabase(), nullptr);
    }
}

TEST_F(FaceDatabaseVersionTest, version8ReadsFacesFeaturesAndBlobsByPhotoAndIndex)
{
    fixtures::LibraryDescription description = facestest::iPhoto8LibraryWithFaces();
    // Faces that say they have a tile: the copy never takes that from another library.
    description.iPhoto8.detectedFaceColumns = {QStringLiteral("hasFaceTile")};
    for (fixtures::DetectedFace& detected : description.photos.back().faces)
        detected.extraColumns = {{QStringLiteral("hasFaceTile"), Value(1)}};
    VLVersion8FaceDatabase database(library(description), true);
    ASSERT_EQ(database.openDatabase(), nullptr);
    ErrorPtr error;
    const auto faces = database.detectedFacesForPhotoID(facestest::GroupPhoto, &error);
    ASSERT_TRUE(faces) << describe(error).toStdString();
    ASSERT_EQ(faces->size(), 3u);
    for (const Record& record : *faces) {
        EXPECT_EQ(record.at(QStringLiteral("hasFaceTile")), Value(0));
        EXPECT_EQ(record.at(QStringLiteral("skippedInUnnamedFaces")), Value(0));
        EXPECT_EQ(record.at(QStringLiteral("imageKey")).toInt64(), facestest::GroupPhoto);
    }

    // Face 2 of photo 512 is known by that pair; its features and blob are its own.
    const Record identifier = database.featureFaceIdentifierForDetectedFace(faceValues(facestest::GroupPhoto, 2));
    EXPECT_EQ(identifier, (Record{{QStringLiteral("imageKey"), Value(static_cast<long long>(facestest::GroupPhoto))},
                                  {QStringLiteral("faceIndex"), Value(2)}}));
    const auto features = database.featuresForDetectedFace(faceValues(facestest::GroupPhoto, 2), &error);
    ASSERT_TRUE(features) << describe(error).toStdString();
    ASSERT_EQ(features->size(), 2u);
    EXPECT_DOUBLE_EQ((*features)[0].at(QStringLiteral("x")).toDouble(), 2.1);
    EXPECT_DOUBLE_EQ((*features)[1].at(QStringLiteral("x")).toDouble(), 2.2);
    const auto blob = database.blobInfoForDetectedFace(faceValues(facestest::GroupPhoto, 2), &error);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->at(QStringLiteral("recogBuffer")).toData(), QByteArray("recog-2"));
    EXPECT_FALSE(database.blobInfoForDetectedFace(faceValues(facestest::GroupPhoto, 1), &error));
    EXPECT_EQ(error, nullptr);
}

TEST_F(FaceDatabaseVersionTest, version8NamedFacesTakeTheRowIdsOfFaceName)
{
    const auto lib = library(facestest::iPhoto8LibraryWithFaces());
    VLVersion8FaceDatabase database(lib, false);
    ASSERT_EQ(database.openDatabase(), nullptr);
    ASSERT_EQ(database.beginTransaction(), nullptr);
    ErrorPtr error;
    const std::int64_t first = database.createNamedFaceWithInfo({{QStringLiteral("name"), Value("Cy")}}, &error);
    const std::int64_t second = database.createNamedFaceWithInfo(
        {{QStringLiteral("name"), Value("Di")}, {QStringLiteral("email"), Value("di@example.com")}}, &error);
    ASSERT_EQ(error, nullptr) << describe(error).toStdString();
    ASSERT_EQ(database.commitTransaction(), nullptr);
    ASSERT_EQ(database.closeDatabase(), nullptr);
    const auto rows = query(lib->iPhoto8FacesDatabasePath(),
                            QStringLiteral("SELECT face_key, name, email FROM face_name WHERE name IN ('Cy', 'Di') "
                                           "ORDER BY face_key"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at(QStringLiteral("face_key")).toInt64(), first);
    EXPECT_EQ(rows[1].at(QStringLiteral("face_key")).toInt64(), second);
    EXPECT_GT(first, 2);
    EXPECT_EQ(rows[1].at(QStringLiteral("email")).toString(), QStringLiteral("di@example.com"));
}

TEST_F(FaceDatabaseVersionTest, version8ReportsAFailedBeginOrCommit)
{
    VLVersion8FaceDatabase database(library(facestest::iPhoto8LibraryWithFaces()), false);
    ASSERT_EQ(database.openDatabase(), nullptr);
    // Nothing to commit: a commit that did not happen is no success.
    EXPECT_NE(database.commitTransaction(), nullptr);
    ASSERT_EQ(database.beginTransaction(), nullptr);
    EXPECT_NE(database.beginTransaction(), nullptr);
    EXPECT_EQ(database.closeDatabase(), nullptr);

    // A missing face_blob.db: face.db opens, the error is face_blob.db's.
    fixtures::LibraryDescription description = facestest::iPhoto8LibraryWithFaces();
    description.name = QStringLiteral("No blobs");
    description.iPhoto8.faceBlobDatabase = false;
    VLVersion8FaceDatabase withoutBlobs(library(description), true);
    EXPECT_NE(withoutBlobs.openDatabase(), nullptr);
}

// face.db and face_blob.db commit as one: when face_blob.db cannot take
// the commit (another program is reading it), face.db keeps nothing either,
// so no face is ever left without its blob row, nor a blob without its face.
TEST_F(FaceDatabaseVersionTest, version8CommitsFaceDotDbAndFaceBlobDotDbTogetherOrNeither)
{
    const auto lib = library(facestest::iPhoto8LibraryWithFaces());
    const auto rowsOfPhoto = [&](long long photo) {
        const auto features = query(lib->iPhoto8FacesDatabasePath(),
                                    QStringLiteral("SELECT count(*) AS n FROM detected_face_feature WHERE image_key = ?"),
                                    {Value(photo)});
        const auto blobs = query(lib->iPhoto8FaceBlobDatabasePath(),
                                 QStringLiteral("SELECT count(*) AS n FROM face_blob WHERE image_key = ?"), {Value(photo)});
        return std::pair(features.at(0).at(QStringLiteral("n")).toInt64(), blobs.at(0).at(QStringLiteral("n")).toInt64());
    };
    for (const bool blobsBusy : {true, false}) {
        SCOPED_TRACE(blobsBusy ? "face_blob.db busy" : "both free");
        const long long photo = blobsBusy ? 700 : 701;
        VLVersion8FaceDatabase database(lib, false);
        ASSERT_EQ(database.openDatabase(), nullptr);
        ASSERT_EQ(database.beginTransaction(), nullptr);
        ErrorPtr error;
        ASSERT_TRUE(database.createFeatureWithInfo(faceValues(photo, 0), &error)) << describe(error).toStdString();
        ASSERT_TRUE(database.createBlobWithInfo(faceValues(photo, 0), &error)) << describe(error).toStdString();

        platform::SqliteDatabase reader(lib->iPhoto8FaceBlobDatabasePath());
        if (blobsBusy) {
            ASSERT_TRUE(reader.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)
                        && reader.executeUpdate(QStringLiteral("BEGIN"), {}, &error))
                << describe(error).toStdString();
            auto results = reader.executeQuery(QStringLiteral("SELECT count(*) FROM face_blob"), {}, &error);
            ASSERT_TRUE(results && results->next(&error)) << describe(error).toStdString();
        }
        const ErrorPtr commit = database.commitTransaction();
        EXPECT_EQ(commit != nullptr, blobsBusy) << describe(commit).toStdString();
        (void)database.closeDatabase();
        reader.close(nullptr);
        const auto expected = blobsBusy ? std::pair<std::int64_t, std::int64_t>(0, 0)
                                        : std::pair<std::int64_t, std::int64_t>(1, 1);
        EXPECT_EQ(rowsOfPhoto(photo), expected);
    }
}

// Feature and blob rows read for many faces at once answer what reading
// each face alone answers (a face without rows included), from memory.
TEST_F(FaceDatabaseVersionTest, prefetchedRowsAnswerWhatTheFacesOwnReadsAnswer)
{
    for (const bool version9 : {false, true}) {
        SCOPED_TRACE(version9 ? "iPhoto 9" : "iPhoto 8");
        fixtures::LibraryDescription description =
            version9 ? facestest::iPhoto9LibraryWithFaces() : facestest::iPhoto8LibraryWithFaces();
        description.name = version9 ? QStringLiteral("Prefetch 9") : QStringLiteral("Prefetch 8");
        const auto lib = library(description);
        std::unique_ptr<VLFaceDatabase> direct, prefetching;
        if (version9) {
            direct = std::make_unique<VLVersion9FaceDatabase>(lib, true);
            prefetching = std::make_unique<VLVersion9FaceDatabase>(lib, true);
        } else {
            direct = std::make_unique<VLVersion8FaceDatabase>(lib, true);
            prefetching = std::make_unique<VLVersion8FaceDatabase>(lib, true);
        }
        auto log = std::make_shared<readertest::LineRecorder>();
        prefetching->setLogger(readertest::recordingLogger(log, true));
        ASSERT_EQ(direct->openDatabase(), nullptr);
        ASSERT_EQ(prefetching->openDatabase(), nullptr);
        ErrorPtr error;
        auto faces = direct->detectedFacesForPhotoID(facestest::GroupPhoto, &error);
        ASSERT_TRUE(faces) << describe(error).toStdString();
        ASSERT_EQ(faces->size(), 3u);
        // A face no row belongs to; the identifiers as a snapshot gives them (32-bit numbers).
        faces->push_back(faceValues(999, 7, 99999));
        for (Record& face : *faces)
            face[QStringLiteral("faceIndex")] = Value(std::int32_t(face[QStringLiteral("faceIndex")].toInt64()));
        // The first face again with every number given as text: SQLite matches it
        // to the stored numbers alike, so the batch must answer its rows too.
        Record asText = faces->front();
        for (auto& [key, value] : asText) {
            if (value.isNumber() && !value.isReal())
                value = Value(QString::number(value.toInt64()));
        }
        faces->push_back(asText);

        prefetching->prefetchRowsForDetectedFaces(*faces);
        const int queriesBefore = int(log->linesContaining(QStringLiteral(" executing query ")).size());
        for (const Record& face : *faces) {
            ErrorPtr directError, prefetchedError;
            EXPECT_EQ(prefetching->featuresForDetectedFace(face, &prefetchedError),
                      direct->featuresForDetectedFace(face, &directError));
            EXPECT_EQ(prefetching->blobInfoForDetectedFace(face, &prefetchedError),
                      direct->blobInfoForDetectedFace(face, &directError));
            EXPECT_EQ(prefetchedError, nullptr);
        }
        EXPECT_EQ(log->linesContaining(QStringLiteral(" executing query ")).size(), queriesBefore)
            << "the prefetched faces are answered from memory";
        // Forgotten rows are read again.
        prefetching->forgetPrefetchedRows();
        EXPECT_EQ(prefetching->featuresForDetectedFace(faces->front(), &error)->size(), 2u);
        EXPECT_GT(log->linesContaining(QStringLiteral(" executing query ")).size(), queriesBefore);
        EXPECT_EQ(direct->closeDatabase(), nullptr);
        EXPECT_EQ(prefetching->closeDatabase(), nullptr);
    }
}

// ---- iPhoto 9

TEST_F(FaceDatabaseVersionTest, version9CountersTakeTheLargerOfStoredAndHighestPlusOne)
{
    struct Case {
        const char* why;
        Value stored;  // RKAdminData's nextModelId for RKFaceName
        fixtures::Id highestKey;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"stored below the highest", Value(40), 57, 58},
        {"stored above the highest", Value(90), 57, 90},
        {"stored as a string of digits", Value("90"), 57, 90},
        {"stored value that is no number", Value("many"), 57, 58},
    };
    int n = 0;
    for (const Case& c : cases) {
        fixtures::LibraryDescription description = facestest::iPhoto9LibraryWithFaces();
        description.name = QStringLiteral("Counters %1").arg(++n);
        description.namedFaces.push_back({.faceKey = c.highestKey, .name = QStringLiteral("Highest")});
        description.iPhoto9.nextModelIds[QStringLiteral("RKFaceName")] = c.stored;
        VLVersion9FaceDatabase database(library(description), true);
        ASSERT_EQ(database.openDatabase(), nullptr) << c.why;
        EXPECT_EQ(database.nextNamedFaceModelId(), c.expected) << c.why;
        // Highest face (4 faces in the library) and the stored counter agree.
        EXPECT_EQ(database.nextDetectedFaceModelId(), 5);
    }
    // No stored row and an empty table: the library without blobs has no RKFaceBlob row of either.
    VLVersion9FaceDatabase plain(library(fixtures::sampleVersion9Library()), true);
    ASSERT_EQ(plain.openDatabase(), nullptr);
    ErrorPtr error;
    EXPECT_EQ(plain.fetchNextModelIdForPropertyArea(QStringLiteral("RKFaceBlob"), &error), 1);
    EXPECT_EQ(error, nullptr);
}

TEST_F(FaceDatabaseVersionTest, version9WritesFacesChangesContentAndCountersInOneTransaction)
{
    const auto lib = library(facestest::iPhoto9LibraryWithFaces());
    // A library whose RKAdminData has no row for the features' counter.
    ASSERT_TRUE(execute(lib->currentIPhoto9LibraryDatabasePath(),
                        QStringLiteral("DELETE FROM RKAdminData WHERE propertyArea='RKFaceFeature'")));
    VLVersion9FaceDatabase database(lib, false);
    ASSERT_EQ(database.openDatabase(), nullptr);
    ASSERT_EQ(database.beginTransaction(), nullptr);
    const std::int64_t faces = database.nextDetectedFaceModelId();
    const std::int64_t names = database.nextNamedFaceModelId();
    const std::int64_t features = database.nextFaceFeatureModelId();

    ErrorPtr error;
    Record person{{QStringLiteral("name"), Value("Cy")}};
    for (const auto& [key, value] : database.extraInfoForNewNamedFace(&error))
        person[key] = value;
    ASSERT_EQ(error, nullptr) << describe(error).toStdString();
    const std::int64_t key = database.createNamedFaceWithInfo(person, &error);
    ASSERT_EQ(error, nullptr) << describe(error).toStdString();
    EXPECT_EQ(key, faces);  // a named face's key comes from the detected faces' counter
    EXPECT_EQ(database.createNamedFaceWithInfo({}, &error), 0);

    const Record photo = database.detectedFacePhotoIdentifierForPhotoID(facestest::GroupPhoto, &error);
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(database.prepareToCopyFacesForPhotoID(facestest::GroupPhoto), nullptr);
    std::vector<Record> made;
    for (int index = 0; index < 2; ++index) {
        Record info = database.extraInfoForNewDetectedFace(&error);
        ASSERT_EQ(error, nullptr) << describe(error).toStdString();
        for (const auto& [k, v] : photo)
            info[k] = v;
        info[QStringLiteral("faceIndex")] = Value(index);
        if (index == 1)
            info[QStringLiteral("faceKey")] = Value(static_cast<long long>(key));
        const std::int64_t row = database.createDetectedFaceWithInfo(info, &error);
        ASSERT_EQ(error, nullptr) << describe(error).toStdString();
        EXPECT_EQ(row, info.at(QStringLiteral("id")).toInt64());
        ASSERT_EQ(database.recordAuxiliaryDataForDetectedFace(info), nullptr);
        made.push_back(info);
    }
    ASSERT_EQ(database.markFaceDetectionPerformedForPhotoID(facestest::GroupPhoto), nullptr);
    ASSERT_EQ(database.commitTransaction(), nullptr);
    ASSERT_EQ(database.closeDatabase(), nullptr);

    // Counters: three detected-face ids (two faces, the named face's key), one named face.
    const auto counter = [&](const char* area) {
        const auto rows = query(lib->currentIPhoto9LibraryDatabasePath(),
                                QStringLiteral("SELECT propertyValue FROM RKAdminData WHERE propertyArea=? "
                                               "AND propertyName='nextModelId'"),
                                {Value(area)});
        return rows.size() == 1 ? rows[0].at(QStringLiteral("propertyValue")).toInt64() : -1;
    };
    EXPECT_EQ(counter("RKDetectedFace"), faces + 3);
    EXPECT_EQ(counter("RKFaceName"), names + 1);
    EXPECT_EQ(counter("RKFaceFeature"), features);

    const QString facesDb = lib->currentIPhoto9FacesDatabasePath();
    const auto unnamed = query(facesDb, QStringLiteral("SELECT faceKey FROM RKDetectedFace WHERE modelId=?"),
                               {made[0].at(QStringLiteral("id"))});
    ASSERT_EQ(unnamed.size(), 1u);
    // A face without a named face carries its own id as its key, and its content row agrees.
    EXPECT_EQ(unnamed[0].at(QStringLiteral("faceKey")).toInt64(), made[0].at(QStringLiteral("id")).toInt64());
    const auto content = query(lib->currentIPhoto9LibraryDatabasePath(),
                               QStringLiteral("SELECT faceKey, faceIndex, isNamed FROM RKVersionFaceContent "
                                              "WHERE versionId=? ORDER BY faceIndex"),
                               {Value(static_cast<long long>(facestest::GroupPhoto))});
    // The photo's earlier content rows went before the copy.
    ASSERT_EQ(content.size(), 2u);
    EXPECT_EQ(content[0].at(QStringLiteral("faceKey")).toInt64(), made[0].at(QStringLiteral("id")).toInt64());
    EXPECT_FALSE(content[0].at(QStringLiteral("isNamed")).toBool());
    EXPECT_EQ(content[1].at(QStringLiteral("faceKey")).toInt64(), key);
    EXPECT_TRUE(content[1].at(QStringLiteral("isNamed")).toBool());

    for (const Record& info : made) {
        const auto changes = query(lib->currentIPhoto9HistoryDatabasePath(),
                                   QStringLiteral("SELECT changeType, changeMask FROM RKDetectedFaceChange "
                                                  "WHERE changeUuid=? ORDER BY modelId"),
                                   {info.at(QStringLiteral("uuid"))});
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].at(QStringLiteral("changeType")).toInt64(), 1);
        EXPECT_EQ(changes[1].at(QStringLiteral("changeMask")).toInt64(), 4294967295LL);
    }
    const auto master = query(lib->currentIPhoto9LibraryDatabasePath(),
                              QStringLiteral("SELECT faceDetectionState FROM RKMaster WHERE uuid=?"),
                              {photo.at(QStringLiteral("masterUuid"))});
    ASSERT_EQ(master.size(), 1u);
    EXPECT_EQ(master[0].at(QStringLiteral("faceDetectionState")).toInt64(), 9);
}

TEST_F(FaceDatabaseVersionTest, version9CommitFailsWhenACounterCannotBeWritten)
{
    const auto lib = library(facestest::iPhoto9LibraryWithFaces());
    ASSERT_TRUE(execute(lib->currentIPhoto9LibraryDatabasePath(),
                        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON RKAdminData "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    const auto before = query(lib->currentIPhoto9FacesDatabasePath(), QStringLiteral("SELECT modelId FROM RKDetectedFace"));
    {
        VLVersion9FaceDatabase database(lib, false);
        ASSERT_EQ(database.openDatabase(), nullptr);
        ASSERT_EQ(database.beginTransaction(), nullptr);
        ErrorPtr error;
        Record info = database.extraInfoForNewDetectedFace(&error);
        info[QStringLiteral("masterUuid")] =
            database.detectedFacePhotoIdentifierForPhotoID(facestest::GroupPhoto, &error).at(QStringLiteral("masterUuid"));
        (void)database.createDetectedFaceWithInfo(info, &error);
        ASSERT_EQ(error, nullptr);
        EXPECT_NE(database.commitTransaction(), nullptr);
        (void)database.closeDatabase();
    }
    // Nothing of the transaction reached the library.
    EXPECT_EQ(query(lib->currentIPhoto9FacesDatabasePath(), QStringLiteral("SELECT modelId FROM RKDetectedFace")).size(),
              before.size());
}

// Identifiers up to 2^63-1 come with libraries from elsewhere: a counter
// never wraps. Read-only, such a library reads as it is; opened for writing,
// a table with no identifier left fails the opening with an error naming it,
// and no file of the library changes.
TEST_F(FaceDatabaseVersionTest, version9TablesWithNoFreeIdentifierRefuseTheOpeningForWriting)
{
    const std::int64_t last = std::numeric_limits<std::int64_t>::max();
    enum class File { Faces, History };
    struct Case {
        const char* why;
        const char* table;
        std::optional<File> file;  // where the table's highest row is set to 2^63-1; else the stored counter is
    };
    const Case cases[] = {
        {"a detected face with modelId 2^63-1", "RKDetectedFace", File::Faces},
        {"a named face with modelId 2^63-1", "RKFaceName", File::Faces},
        {"a feature with modelId 2^63-1", "RKFaceFeature", File::Faces},
        {"a change record with modelId 2^63-1", "RKDetectedFaceChange", File::History},
        {"a stored next identifier of 2^63-1", "RKDetectedFace", std::nullopt},
        {"a stored next identifier of 2^63-1", "RKFaceFeature", std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.why) + " in " + c.table);
        fixtures::LibraryDescription description = facestest::iPhoto9LibraryWithFaces();
        description.name = QStringLiteral("Spent %1").arg(++n);
        const QString table = QString::fromLatin1(c.table);
        if (!c.file)
            description.iPhoto9.nextModelIds[table] = Value(static_cast<long long>(last));
        const auto lib = library(description);
        const QStringList files = {lib->currentIPhoto9LibraryDatabasePath(), lib->currentIPhoto9FacesDatabasePath(),
                                   lib->currentIPhoto9HistoryDatabasePath()};
        if (c.file) {
            const QString path = *c.file == File::Faces ? files[1] : files[2];
            if (table == QLatin1String("RKDetectedFaceChange"))
                ASSERT_TRUE(execute(path, QStringLiteral("INSERT INTO RKDetectedFaceChange (modelId, changeType) "
                                                         "VALUES (9223372036854775807, 1)")));
            else
                ASSERT_TRUE(execute(path, QStringLiteral("UPDATE %1 SET modelId=9223372036854775807 "
                                                         "WHERE modelId=(SELECT MAX(modelId) FROM %1)").arg(table)));
        }
        std::vector<QByteArray> before;
        for (const QString& file : files)
            before.push_back(testsupport::readFile(file));

        VLVersion9FaceDatabase reader(lib, true);
        ASSERT_EQ(reader.openDatabase(), nullptr);
        const std::pair<const char*, std::int64_t> counters[] = {
            {"RKDetectedFace", reader.nextDetectedFaceModelId()},
            {"RKDetectedFaceChange", reader.nextDetectedFaceChangeModelId()},
            {"RKFaceName", reader.nextNamedFaceModelId()},
            {"RKFaceFeature", reader.nextFaceFeatureModelId()}};
        for (const auto& [area, next] : counters) {
            SCOPED_TRACE(area);
            if (qstrcmp(area, c.table) == 0)
                EXPECT_EQ(next, last);
            else
                EXPECT_TRUE(next > 0 && next < 1000) << next;
        }
        ErrorPtr error;
        EXPECT_TRUE(reader.detectedFacesForPhotoID(facestest::GroupPhoto, &error)) << describe(error).toStdString();
        EXPECT_EQ(reader.closeDatabase(), nullptr);

        VLVersion9FaceDatabase writer(lib, false);
        const ErrorPtr refused = writer.openDatabase();
        ASSERT_NE(refused, nullptr);
        EXPECT_TRUE(refused->localizedDescription().contains(table)) << describe(refused).toStdString();
        (void)writer.closeDatabase();
        for (qsizetype i = 0; i < files.size(); ++i)
            EXPECT_EQ(testsupport::readFile(files[i]), before[std::size_t(i)]) << files[i].toStdString();
    }
}

// A counter with identifiers left hands them out to its last; the row after
// that fails with an error naming the table, takes nothing from the other
// counters, and the counters that commit are the ones handed out.
TEST_F(FaceDatabaseVersionTest, version9CountersRunningOutFailTheNewRowNamingTheTable)
{
    const std::int64_t last = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* table;
        std::int64_t left;  // identifiers the table has left
        std::function<bool(VLVersion9FaceDatabase&, ErrorPtr*)> makeRow;  // true when the row's values were given
    };
    const Case cases[] = {
        {"RKFaceName", 1,
         [](VLVersion9FaceDatabase& d, ErrorPtr* e) { return !d.extraInfoForNewNamedFace(e).empty(); }},
        {"RKDetectedFace", 1,
         [](VLVersion9FaceDatabase& d, ErrorPtr* e) { return !d.extraInfoForNewDetectedFace(e).empty(); }},
        {"RKFaceFeature", 1,
         [](VLVersion9FaceDatabase& d, ErrorPtr* e) { return !d.extraInfoForNewFaceFeature(e).empty(); }},
        // Each new detected face takes two change records.
        {"RKDetectedFaceChange", 2,
         [](VLVersion9FaceDatabase& d, ErrorPtr* e) {
             Record info{{QStringLiteral("uuid"), Value(QStringLiteral("change-test"))}};
             *e = d.createDetectedFaceChangesWithInfo(info);
             return !*e;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        fixtures::LibraryDescription description = facestest::iPhoto9LibraryWithFaces();
        description.name = QStringLiteral("Running out %1").arg(++n);
        const QString table = QString::fromLatin1(c.table);
        description.iPhoto9.nextModelIds[table] = Value(static_cast<long long>(last - c.left));
        const auto lib = library(description);
        VLVersion9FaceDatabase database(lib, false);
        ASSERT_EQ(database.openDatabase(), nullptr);
        ASSERT_EQ(database.beginTransaction(), nullptr);
        ErrorPtr error;
        EXPECT_TRUE(c.makeRow(database, &error));
        EXPECT_EQ(error, nullptr) << describe(error).toStdString();
        const std::int64_t faces = database.nextDetectedFaceModelId();
        const std::int64_t names = database.nextNamedFaceModelId();
        EXPECT_FALSE(c.makeRow(database, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->localizedDescription().contains(table)) << describe(error).toStdString();
        // A named face needs an identifier of both tables: neither is taken when one is spent.
        if (table == QLatin1String("RKDetectedFace")) {
            ErrorPtr namedError;
            EXPECT_TRUE(database.extraInfoForNewNamedFace(&namedError).empty());
            EXPECT_NE(namedError, nullptr);
        }
        EXPECT_EQ(database.nextDetectedFaceModelId(), faces);
        EXPECT_EQ(database.nextNamedFaceModelId(), names);
        ASSERT_EQ(database.commitTransaction(), nullptr);
        ASSERT_EQ(database.closeDatabase(), nullptr);
        const auto stored = query(lib->currentIPhoto9LibraryDatabasePath(),
                                  QStringLiteral("SELECT propertyValue FROM RKAdminData WHERE propertyArea=? "
                                                 "AND propertyName='nextModelId'"),
                                  {Value(table)});
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].at(QStringLiteral("propertyValue")).toInt64(), last);
    }
}

TEST_F(FaceDatabaseVersionTest, version9LookupsWithoutRowsAnswerTheirErrors)
{
    VLVersion9FaceDatabase database(library(facestest::iPhoto9LibraryWithFaces()), false);
    ASSERT_EQ(database.openDatabase(), nullptr);
    ErrorPtr error;
    EXPECT_TRUE(database.detectedFacePhotoIdentifierForPhotoID(999, &error).empty());
    EXPECT_NE(error, nullptr);
    const ErrorPtr mark = database.markFaceDetectionPerformedForPhotoID(999);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->localizedDescription(),
              QStringLiteral("Could not mark photo ID 999 as having face detection performed."));
    const ErrorPtr master = database.recordAuxiliaryDataForDetectedFace(
        {{QStringLiteral("masterUuid"), Value("no such master")}, {QStringLiteral("id"), Value(77)}});
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->localizedDescription(), QStringLiteral("Could not located master photo record for detected face 77"));
    EXPECT_EQ(master->code(), -1);
    // The key photo of a named face, by its version's uuid.
    const Record keyPhoto = database.namedFacePhotoIdentifierForPhotoID(facestest::GroupPhoto, &error);
    EXPECT_EQ(database.keyPhotoIDForNamedFace(keyPhoto, &error), facestest::GroupPhoto);
}
