// The face database's common record copy over a model and tables of the
// test's own: the mappings the model's user info gives, records and
// normalized records, the reads of feature and blob rows, the inserts, and
// the choice of the class by the version table.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Commit/VLFaceDatabase.h"
#include "Varnel/Source/Commit/VLVersion8FaceDatabase.h"
#include "Varnel/Source/Commit/VLVersion9FaceDatabase.h"

#include "ZRFoundation/ZRSqliteAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "tests/fixtures/ExampleLibraries.h"

#include <gtest/gtest.h>

using platform::ErrorPtr;
using platform::Value;
using Record = VLFaceDatabase::Record;

namespace vlfacedatabasetests {

// Names with a quote and a space: they reach the statements only as quoted identifiers.
const char* const SyntheticModel = R"({"name": "Faces", "entities": [
  {"name": "VLNamedFace", "userInfo": {"tbl": "named \"faces\""}, "attributes": [
    {"name": "id", "type": "integer64", "userInfo": {"col": "face key", "skip": "YES"}},
    {"name": "name", "type": "string", "userInfo": {"col": "name"}},
    {"name": "email", "type": "string", "userInfo": {"col": "e-mail"}},
    {"name": "nickname", "type": "string"}]},
  {"name": "VLDetectedFace", "userInfo": {"tbl": "faces"}, "attributes": [
    {"name": "imageKey", "type": "integer64", "userInfo": {"col": "photo"}},
    {"name": "faceIndex", "type": "integer32", "userInfo": {"col": "idx"}},
    {"name": "score", "type": "float", "userInfo": {"col": "score", "skip": "YES"}},
    {"name": "note", "type": "string"}]},
  {"name": "VLFaceFeature", "userInfo": {"tbl": "features"}, "attributes": [
    {"name": "imageKey", "type": "integer64", "userInfo": {"col": "photo"}},
    {"name": "faceIndex", "type": "integer32", "userInfo": {"col": "idx"}},
    {"name": "featureIndex", "type": "integer32", "userInfo": {"col": "n"}},
    {"name": "x", "type": "float", "userInfo": {"col": "x"}},
    {"name": "secret", "type": "float", "userInfo": {"col": "secret", "skip": "YES"}}]},
  {"name": "VLFaceBlob", "userInfo": {"tbl": "blobs"}, "attributes": [
    {"name": "imageKey", "type": "integer64", "userInfo": {"col": "photo"}},
    {"name": "faceIndex", "type": "integer32", "userInfo": {"col": "idx"}},
    {"name": "recogBuffer", "type": "binary", "userInfo": {"col": "recog"}}]}]})";

const char* const MainSchema = R"(
CREATE TABLE "named ""faces""" ("face key" INTEGER PRIMARY KEY, name TEXT UNIQUE, "e-mail" TEXT);
CREATE TABLE faces (photo INTEGER, idx INTEGER DEFAULT 7, score REAL, tile INTEGER DEFAULT 1);
CREATE TABLE features (photo INTEGER, idx INTEGER, n INTEGER, x REAL, secret REAL);
)";
const char* const BlobSchema = R"(CREATE TABLE blobs (photo INTEGER, idx INTEGER, recog BLOB);)";

// Two files like a version-8 library, savepoints on both; photos and faces
// known by (imageKey, faceIndex); detected faces get "tile" 0 by default.
class TestFaceDatabase : public VLFaceDatabase
{
public:
    TestFaceDatabase(const QString& folder, std::shared_ptr<const platform::ManagedObjectModel> model)
        : VLFaceDatabase(nullptr, false, {QStringLiteral("tbl"), QStringLiteral("col"), QStringLiteral("skip")},
                         std::move(model)),
          m_main(folder + QStringLiteral("/main.db")), m_blobs(folder + QStringLiteral("/blobs.db"))
    {
    }

    ErrorPtr openDatabase() override
    {
        ErrorPtr error;
        if (m_main.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, &error))
            (void)m_blobs.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, &error);
        return error;
    }
    ErrorPtr closeDatabase() override
    {
        m_main.close();
        m_blobs.close();
        return nullptr;
    }
    ErrorPtr beginTransaction() override { return nullptr; }
    ErrorPtr commitTransaction() override { return nullptr; }
    ErrorPtr markSavepointWithName(const QString& name) override
    {
        ErrorPtr error = ::markSavepointWithName(m_main, name);
        return error ? error : ::markSavepointWithName(m_blobs, name);
    }
    ErrorPtr commitSavepointWithName(const QString& name) override
    {
        ErrorPtr error = ::commitSavepointWithName(m_main, name);
        return error ? error : ::commitSavepointWithName(m_blobs, name);
    }
    ErrorPtr rollbackSavepointWithName(const QString& name) override
    {
        ErrorPtr error = ::rollbackSavepointWithName(m_main, name);
        return error ? error : ::rollbackSavepointWithName(m_blobs, name);
    }
    platform::SqliteDatabase* mainFaceDatabase() const override { return m_main.isOpen() ? &m_main : nullptr; }
    platform::SqliteDatabase* faceBlobsDatabase() const override { return m_blobs.isOpen() ? &m_blobs : nullptr; }
    ErrorPtr markFaceDetectionPerformedForPhotoID(std::int64_t) override { return nullptr; }
    Record namedFacePhotoIdentifierForPhotoID(std::int64_t, ErrorPtr*) override { return {}; }
    std::int64_t keyPhotoIDForNamedFace(const Record&, ErrorPtr*) override { return 0; }

    Record defaultRecordValuesForEntityName(const QString& entityName) const override
    {
        return entityName == DetectedFaceEntity ? Record{{QStringLiteral("tile"), Value(0)}} : Record{};
    }
    Record detectedFacePhotoIdentifierForPhotoID(std::int64_t photoID, ErrorPtr*) override
    {
        if (photoIdentifier)
            return *photoIdentifier;
        return {{QStringLiteral("imageKey"), Value(static_cast<long long>(photoID))}};
    }
    Record featureFaceIdentifierForDetectedFace(const Record& face) const override
    {
        return {{QStringLiteral("imageKey"), face.at(QStringLiteral("imageKey"))},
                {QStringLiteral("faceIndex"), face.at(QStringLiteral("faceIndex"))}};
    }

    std::optional<Record> photoIdentifier;
    mutable platform::SqliteDatabase m_main;
    mutable platform::SqliteDatabase m_blobs;
};

Record face(long long imageKey, int faceIndex)
{
    return {{QStringLiteral("imageKey"), Value(imageKey)}, {QStringLiteral("faceIndex"), Value(faceIndex)}};
}

class FaceDatabaseRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ErrorPtr error;
        m_model = platform::ManagedObjectModel::modelFromJson(SyntheticModel, &error);
        ASSERT_TRUE(m_model) << (error ? error->localizedDescription().toStdString() : std::string());
        m_database = std::make_unique<TestFaceDatabase>(m_folder.path(), m_model);
        ASSERT_EQ(m_database->openDatabase(), nullptr);
        ASSERT_TRUE(m_database->m_main.executeScript(QString::fromUtf8(MainSchema), &error));
        ASSERT_TRUE(m_database->m_blobs.executeScript(QString::fromUtf8(BlobSchema), &error));
    }

    // The rows of the table, each a dictionary by column, in row order.
    static std::vector<Record> rows(platform::SqliteDatabase& database, const QString& sql)
    {
        std::vector<Record> result;
        ErrorPtr error;
        auto results = database.executeQuery(sql, {}, &error);
        EXPECT_TRUE(results) << (error ? error->localizedDescription().toStdString() : std::string());
        while (results && results->next(&error))
            result.push_back(results->rowDictionary());
        return result;
    }

    testsupport::TemporaryFolder m_folder;
    std::shared_ptr<platform::ManagedObjectModel> m_model;
    std::unique_ptr<TestFaceDatabase> m_database;
};

} // namespace vlfacedatabasetests

using namespace vlfacedatabasetests;

TEST_F(FaceDatabaseRecordsTest, mappingsFollowTheModelsColumnAndSkipKeys)
{
    VLFaceDatabase& db = *m_database;
    EXPECT_EQ(db.tableNameForEntityName(VLFaceDatabase::NamedFaceEntity), QStringLiteral("named \"faces\""));
    EXPECT_EQ(db.columnNameForKey(QStringLiteral("email"), VLFaceDatabase::NamedFaceEntity), QStringLiteral("e-mail"));
    EXPECT_EQ(db.keyForColumnName(QStringLiteral("face key"), VLFaceDatabase::NamedFaceEntity), QStringLiteral("id"));
    // Without a column an attribute is neither mapped nor copied.
    EXPECT_TRUE(db.columnNameForKey(QStringLiteral("nickname"), VLFaceDatabase::NamedFaceEntity).isNull());
    // The skip key keeps an attribute out of the keys to copy, never out of the mapping.
    EXPECT_EQ(db.keysToCopyForEntityName(VLFaceDatabase::NamedFaceEntity),
              (QSet<QString>{QStringLiteral("name"), QStringLiteral("email")}));
    EXPECT_EQ(db.columnNameForKey(QStringLiteral("id"), VLFaceDatabase::NamedFaceEntity), QStringLiteral("face key"));
    EXPECT_EQ(db.keysToCopyForEntityName(VLFaceDatabase::FeatureEntity),
              (QSet<QString>{QStringLiteral("imageKey"), QStringLiteral("faceIndex"), QStringLiteral("featureIndex"),
                             QStringLiteral("x")}));
    EXPECT_TRUE(db.keysToCopyForEntityName(QStringLiteral("VLPhoto")).isEmpty());
}

TEST_F(FaceDatabaseRecordsTest, recordsAndNormalizedRecordsKeepOnlyMappedNamesAndTakeTheDefaults)
{
    const QString detected = VLFaceDatabase::DetectedFaceEntity;
    struct Case {
        const char* why;
        Record record;     // by column
        Record normalized; // by attribute, defaults added
    };
    const Case cases[] = {
        {"a column without attribute is left out",
         {{QStringLiteral("photo"), Value(4)}, {QStringLiteral("unknown"), Value(1)}},
         {{QStringLiteral("imageKey"), Value(4)}, {QStringLiteral("tile"), Value(0)}}},
        {"the default replaces a read value",
         {{QStringLiteral("idx"), Value(2)}, {QStringLiteral("tile"), Value(5)}},
         {{QStringLiteral("faceIndex"), Value(2)}, {QStringLiteral("tile"), Value(0)}}},
        {"null stays null", {{QStringLiteral("score"), Value::null()}},
         {{QStringLiteral("score"), Value::null()}, {QStringLiteral("tile"), Value(0)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_database->normalizedRecordForRecord(c.record, detected), c.normalized) << c.why;

    // Back to columns: keys without a column (the default "tile", "note") are left out, no default is added.
    const Record normalized{{QStringLiteral("imageKey"), Value(4)},
                            {QStringLiteral("note"), Value("x")},
                            {QStringLiteral("tile"), Value(0)}};
    EXPECT_EQ(m_database->recordForNormalizedRecord(normalized, detected), (Record{{QStringLiteral("photo"), Value(4)}}));
    EXPECT_TRUE(m_database->recordForNormalizedRecord({}, detected).empty());
}

TEST_F(FaceDatabaseRecordsTest, insertsWriteSkippedValuesLeaveUnmappedKeysOutAndAnEmptyRecordTakesDefaults)
{
    ErrorPtr error;
    // score is not copied from another library, but a value given for it is written.
    Record info = face(3, 1);
    info[QStringLiteral("score")] = Value(0.5);
    info[QStringLiteral("note")] = Value("no column");
    EXPECT_EQ(m_database->createDetectedFaceWithInfo(info, &error), 0);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(m_database->createDetectedFaceWithInfo({}, &error), 0);
    EXPECT_EQ(error, nullptr);
    const auto faces = rows(m_database->m_main, QStringLiteral("SELECT photo, idx, score, tile FROM faces ORDER BY rowid"));
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].at(QStringLiteral("photo")).toInt64(), 3);
    EXPECT_EQ(faces[0].at(QStringLiteral("score")).toDouble(), 0.5);
    // The empty record: a row of the table's defaults.
    EXPECT_TRUE(faces[1].at(QStringLiteral("photo")).isNull());
    EXPECT_EQ(faces[1].at(QStringLiteral("idx")).toInt64(), 7);
    EXPECT_EQ(faces[1].at(QStringLiteral("tile")).toInt64(), 1);

    EXPECT_TRUE(m_database->createFeatureWithInfo({}, &error)) << error->localizedDescription().toStdString();
    EXPECT_TRUE(m_database->createBlobWithInfo(face(3, 1), &error));
    EXPECT_EQ(rows(m_database->m_blobs, QStringLiteral("SELECT * FROM blobs")).size(), 1u);
    EXPECT_EQ(rows(m_database->m_main, QStringLiteral("SELECT * FROM features")).size(), 1u);
}

TEST_F(FaceDatabaseRecordsTest, featureAndBlobReadsSelectTheFacesRowsAndTheColumnsToCopy)
{
    ASSERT_TRUE(m_database->m_main.executeScript(QStringLiteral(
        "INSERT INTO features VALUES (1, 0, 0, 0.1, 9); INSERT INTO features VALUES (1, 1, 0, 0.2, 9);"
        "INSERT INTO features VALUES (1, 0, 1, 0.3, 9); INSERT INTO features VALUES (2, 0, 0, 0.4, 9);"),
        nullptr));
    ASSERT_TRUE(m_database->m_blobs.executeScript(QStringLiteral(
        "INSERT INTO blobs VALUES (1, 0, x'0102'); INSERT INTO blobs VALUES (1, 0, x'0304');"), nullptr));
    ErrorPtr error;
    const auto features = m_database->featuresForDetectedFace(face(1, 0), &error);
    ASSERT_TRUE(features) << error->localizedDescription().toStdString();
    ASSERT_EQ(features->size(), 2u);
    // In row order, without the skipped column, normalized.
    EXPECT_EQ((*features)[0], (Record{{QStringLiteral("imageKey"), Value(1)}, {QStringLiteral("faceIndex"), Value(0)},
                                      {QStringLiteral("featureIndex"), Value(0)}, {QStringLiteral("x"), Value(0.1)}}));
    EXPECT_EQ((*features)[1].at(QStringLiteral("x")).toDouble(), 0.3);

    const auto none = m_database->featuresForDetectedFace(face(3, 0), &error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(error, nullptr);

    const auto blob = m_database->blobInfoForDetectedFace(face(1, 0), &error);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->at(QStringLiteral("recogBuffer")).toData(), QByteArray("\x01\x02", 2));
    EXPECT_FALSE(m_database->blobInfoForDetectedFace(face(1, 1), &error));
    EXPECT_EQ(error, nullptr);

    // A failing read answers none with the error.
    ASSERT_TRUE(m_database->m_blobs.executeScript(QStringLiteral("DROP TABLE blobs"), nullptr));
    EXPECT_FALSE(m_database->blobInfoForDetectedFace(face(1, 0), &error));
    EXPECT_NE(error, nullptr);
}

TEST_F(FaceDatabaseRecordsTest, detectedFacesOfAPhotoNeedAPhotoIdentifierOfOneKey)
{
    ASSERT_TRUE(m_database->m_main.executeScript(
        QStringLiteral("INSERT INTO faces VALUES (5, 0, 0.9, 1); INSERT INTO faces VALUES (6, 0, 0.8, 1);"
                       "INSERT INTO faces VALUES (5, 1, 0.7, 1);"),
        nullptr));
    ErrorPtr error;
    const auto faces = m_database->detectedFacesForPhotoID(5, &error);
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->size(), 2u);
    EXPECT_EQ((*faces)[1], (Record{{QStringLiteral("imageKey"), Value(5)}, {QStringLiteral("faceIndex"), Value(1)},
                                   {QStringLiteral("score"), Value(0.7)}, {QStringLiteral("tile"), Value(0)}}));

    for (const Record& identifier : {Record{}, face(5, 0)}) {
        m_database->photoIdentifier = identifier;
        error = nullptr;
        EXPECT_FALSE(m_database->detectedFacesForPhotoID(5, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), -1);
        EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Invalid detected face photo identifier")));
    }
}

TEST_F(FaceDatabaseRecordsTest, namedFacesGetTheirRowIdsAndAFailedOneLeavesNothingBehind)
{
    ASSERT_TRUE(m_database->m_main.beginTransaction(platform::SqliteTransactionMode::Immediate, nullptr));
    ErrorPtr error;
    const auto named = [](const char* name) {
        return Record{{QStringLiteral("name"), Value(name)}, {QStringLiteral("nickname"), Value("no column")}};
    };
    const std::int64_t first = m_database->createNamedFaceWithInfo(named("Ada"), &error);
    const std::int64_t second = m_database->createNamedFaceWithInfo(named("Grace"), &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    // The same name again breaks the table's unique constraint.
    EXPECT_EQ(m_database->createNamedFaceWithInfo(named("Ada"), &error), 0);
    EXPECT_NE(error, nullptr);
    // The caller's transaction goes on, with the first two rows and no savepoint left open.
    ASSERT_TRUE(m_database->m_main.commitTransaction(&error));
    EXPECT_FALSE(m_database->m_main.isInTransaction());
    const auto faces = rows(m_database->m_main, QStringLiteral("SELECT * FROM \"named \"\"faces\"\"\" ORDER BY 1"));
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].at(QStringLiteral("face key")).toInt64(), first);
    EXPECT_EQ(faces[1].at(QStringLiteral("name")).toString(), QStringLiteral("Grace"));

    // Attributes of an existing named face, by its key.
    EXPECT_TRUE(m_database->copyAttributes({{QStringLiteral("e-mail"), Value("grace@example.com")}}, second, &error));
    EXPECT_EQ(rows(m_database->m_main, QStringLiteral("SELECT \"e-mail\" FROM \"named \"\"faces\"\"\" WHERE name='Grace'"))
                  .at(0)
                  .at(QStringLiteral("e-mail"))
                  .toString(),
              QStringLiteral("grace@example.com"));
}

TEST_F(FaceDatabaseRecordsTest, aClosedDatabaseAnswersErrorsNotCrashes)
{
    m_database->closeDatabase();
    ErrorPtr error;
    EXPECT_EQ(m_database->createNamedFaceWithInfo({{QStringLiteral("name"), Value("A")}}, &error), 0);
    EXPECT_NE(error, nullptr);
    error = nullptr;
    EXPECT_FALSE(m_database->featuresForDetectedFace(face(1, 0), &error));
    EXPECT_NE(error, nullptr);
    error = nullptr;
    EXPECT_FALSE(m_database->createBlobWithInfo(face(1, 0), &error));
    EXPECT_NE(error, nullptr);
}

// ---- choosing the class

class FaceDatabaseFactoryTest : public readertest::ReaderTest
{
};

TEST_F(FaceDatabaseFactoryTest, theVersionTableNamesTheClass)
{
    fixtures::LibraryDescription description = fixtures::sampleIPhoto8Library();
    const auto library = makeLibrary(buildLibrary(description).path);
    EXPECT_THROW(VLFaceDatabase::faceDatabaseForLibrary(nullptr, true), platform::Exception);

    const auto helperNaming = [](const platform::Value& name) {
        platform::ValueDictionary entry{{QStringLiteral("version"), Value("8.0")}};
        if (name.hasValue())
            entry[QStringLiteral("faceDatabaseClass")] = name;
        return VLVersionHelper(platform::ValueArray{Value(platform::ValueArray{Value(entry)})});
    };
    struct Case {
        const char* why;
        platform::Value name;
        const char* expectedClass;  // nullptr: no face database
    };
    const Case cases[] = {
        {"no entry names a class", Value(), nullptr},
        {"no class of that name", Value("VLVersion7FaceDatabase"), nullptr},
        {"the abstract base makes none", Value("VLFaceDatabase"), nullptr},
        {"a class name that is no face database", Value("VLLibrary"), nullptr},
        {"version 8", Value("VLVersion8FaceDatabase"), "VLVersion8FaceDatabase"},
        {"version 9", Value("VLVersion9FaceDatabase"), "VLVersion9FaceDatabase"},
    };
    for (const Case& c : cases) {
        const auto database = VLFaceDatabase::faceDatabaseForLibrary(library, true, helperNaming(c.name));
        if (!c.expectedClass) {
            EXPECT_EQ(database, nullptr) << c.why;
            continue;
        }
        ASSERT_NE(database, nullptr) << c.why;
        EXPECT_EQ(database->objectClass().name(), QString::fromLatin1(c.expectedClass)) << c.why;
        EXPECT_TRUE(database->readOnly());
        EXPECT_EQ(database->library(), library);
    }

    // The program's own table: iPhoto 8.1.2 libraries get the version-8 class.
    const auto shared = VLFaceDatabase::faceDatabaseForLibrary(library, false);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->objectClass().name(), QStringLiteral("VLVersion8FaceDatabase"));
    EXPECT_EQ(shared->columnNameForKey(QStringLiteral("id"), VLFaceDatabase::NamedFaceEntity), QStringLiteral("face_key"));
}
