// The face copy of a commit, for iPhoto 8 and iPhoto 9 libraries: a
// destination snapshot read by the reader, new photos and named faces
// inserted into it as the transfer leaves them, the copy run, and the
// destination read back with the reader.

#include "Varnel/Faces/CopyFacesTestSupport.h"
#include "Varnel/Faces/FacesTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "support/StandIns/StandInHarness.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCopyFacesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PropertyDescription.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using platform::ErrorPtr;
using platform::Value;

namespace vlcopyfacesoperationtests {

using namespace copyfacestest;

bool isVersion9(fixtures::LibraryKind kind)
{
    return kind != fixtures::LibraryKind::IPhoto8;
}

std::int64_t countRows(const QString& path, const QString& sql, const platform::ValueArray& arguments = {})
{
    platform::SqliteDatabase database(path);
    ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error))
        return -1;
    auto results = database.executeQuery(sql, arguments, &error);
    return results && results->next(&error) ? results->int64(0) : -1;
}

void executeCopyTestSql(const QString& path, const QString& sql)
{
    platform::SqliteDatabase database(path);
    ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)
                && database.executeScript(sql, &error))
        << (error ? error->localizedDescription().toStdString() : std::string());
}

constexpr fixtures::Id NewPhoto = 600;
constexpr fixtures::Id StrayPhoto = 601;

class CopyFacesTest : public readertest::ReaderTest, public ::testing::WithParamInterface<fixtures::LibraryKind>
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        VLContainerServices::setShared(m_services);
        fixtures::LibraryDescription source =
            version9() ? facestest::iPhoto9LibraryWithFaces() : facestest::iPhoto8LibraryWithFaces();
        source.name = QStringLiteral("Source");
        m_source = catalogue(buildLibrary(source).path, QStringLiteral("Source"));
        // The destination after the commit's import: photos 600 and 601 without faces.
        fixtures::LibraryDescription destination =
            version9() ? fixtures::sampleVersion9Library() : fixtures::sampleIPhoto8Library();
        destination.name = QStringLiteral("Destination");
        for (const fixtures::Id id : {NewPhoto, StrayPhoto}) {
            fixtures::Photo imported = destination.photos.at(1);
            imported.id = id;
            imported.name = id == NewPhoto ? QStringLiteral("Group") : QStringLiteral("Stray");
            imported.guid = QString();
            destination.photos.push_back(imported);
        }
        m_destination = catalogue(buildLibrary(destination).path, QStringLiteral("Destination"));
    }

    void TearDown() override
    {
        VLContainerServices::setShared(nullptr);
        readertest::ReaderTest::TearDown();
    }

    bool version9() const { return isVersion9(GetParam()); }

    std::shared_ptr<VLLibrary> catalogue(const QString& path, const QString& name)
    {
        auto library = makeLibrary(path, name);
        m_services->libraries[path] = library;
        return library;
    }

    // The library read with every detected-face attribute; only the given photos when some are named.
    std::shared_ptr<VLArchive> read(const std::shared_ptr<VLLibrary>& library, const VLObjectIDSet& photos = {})
    {
        auto archive = makeArchive(library);
        std::shared_ptr<VLArchiveLoadOperation> reader;
        if (version9())
            reader = std::make_shared<VLRedRockLoadOperation>();
        else
            reader = std::make_shared<VLSQLiteLoadOperation>();
        reader->setLoadAllDetectedFaceAttributes(true);
        if (!photos.empty())
            reader->setObjectIDsToLoad(photos, QStringLiteral("VLPhoto"));
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr);
        return archive;
    }

    // The destination snapshot as the transfer leaves it: the source's group
    // photo inserted as photo 600 with copies of its faces, pointing at the
    // destination's named faces of the same names (Bea new, with a temporary
    // id), and with `stray`, photo 601 from a library not in the catalogue.
    std::shared_ptr<VLArchive> changedSnapshot(bool stray = false)
    {
        m_sourceSnapshot = read(m_source);
        auto archive = read(m_destination, {1, 2, 3});
        VLPhoto* sourcePhoto = m_sourceSnapshot->photoWithID(facestest::GroupPhoto);
        EXPECT_TRUE(sourcePhoto);
        if (!sourcePhoto)
            return archive;
        m_named = namedFacesByName(*archive);
        insertCopiedPhoto(*archive, m_named, *sourcePhoto, NewPhoto, m_source->path());
        if (stray)
            insertCopiedPhoto(*archive, m_named, *sourcePhoto, StrayPhoto, QStringLiteral("/nowhere/Gone.photolibrary"))
                ->setName(QStringLiteral("Stray"));
        return archive;
    }

    // Runs the copy as the commit does, with the task log unless told otherwise.
    ErrorPtr run(const std::shared_ptr<VLCopyFacesOperation>& operation, bool withLog = true)
    {
        return runCopyAsSubOperation(operation->changedArchive(), operation,
                                     withLog ? readertest::recordingLogger(m_log, false) : nullptr);
    }

    QString faceFile() const
    {
        return version9() ? m_destination->currentIPhoto9FacesDatabasePath() : m_destination->iPhoto8FacesDatabasePath();
    }
    QString faceTable() const { return version9() ? QStringLiteral("RKDetectedFace") : QStringLiteral("detected_face"); }
    QString featureTable() const
    {
        return version9() ? QStringLiteral("RKFaceFeature") : QStringLiteral("detected_face_feature");
    }
    std::int64_t featureCount() const { return countRows(faceFile(), QStringLiteral("SELECT COUNT(*) FROM ") + featureTable()); }
    std::int64_t faceCount() const { return countRows(faceFile(), QStringLiteral("SELECT COUNT(*) FROM ") + faceTable()); }

    // Names of the destination's faces of a photo by index ("" unnamed), read back by the reader.
    std::map<std::int32_t, QString> facesReadBack(fixtures::Id photoID)
    {
        auto archive = read(m_destination);
        std::map<std::int32_t, QString> faces;
        VLPhoto* photo = archive->photoWithID(photoID);
        if (!photo)
            return faces;
        for (VLDetectedFace* face : photo->faces().toVector())
            faces[face->faceIndexValue()] = face->namedFace() ? face->namedFace()->name() : QString();
        return faces;
    }

    std::map<QString, VLNamedFace*> m_named;
    std::shared_ptr<CatalogueServices> m_services = std::make_shared<CatalogueServices>();
    std::shared_ptr<readertest::LineRecorder> m_log = std::make_shared<readertest::LineRecorder>();
    std::shared_ptr<VLLibrary> m_source;
    std::shared_ptr<VLLibrary> m_destination;
    std::shared_ptr<VLArchive> m_sourceSnapshot;
};

} // namespace vlcopyfacesoperationtests

using namespace vlcopyfacesoperationtests;

TEST_P(CopyFacesTest, copiesNewNamedFacesAndTheFacesFeaturesAndBlobsOfNewPhotos)
{
    const std::int64_t facesBefore = faceCount();
    const std::int64_t featuresBefore = featureCount();
    auto operation = std::make_shared<VLCopyFacesOperation>(changedSnapshot());
    const ErrorPtr error = run(operation);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    EXPECT_FLOAT_EQ(operation->percentComplete(), 1.0f);
    EXPECT_EQ(faceCount(), facesBefore + 3);
    EXPECT_EQ(featureCount(), featuresBefore + 6);

    const auto faces = facesReadBack(NewPhoto);
    EXPECT_EQ(faces, (std::map<std::int32_t, QString>{{0, QStringLiteral("Ann")}, {1, QString()},
                                                      {2, QStringLiteral("Bea")}}));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Copying faces…")).size(), 1);
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Copying face info for “Bea”")).size(), 1);
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Copying face “Ann” in photo Group")).size(), 1);
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Copying unnamed face in photo Group")).size(), 1);
    EXPECT_TRUE(m_log->linesContaining(QStringLiteral("Copying face info for “Ann”")).isEmpty());

    // The features of the face at index 2 came along with it.
    const QString featuresOfFace2 =
        version9() ? QStringLiteral("SELECT COUNT(*) FROM RKFaceFeature f JOIN RKDetectedFace d ON f.detectedFaceId = "
                                    "d.modelId WHERE d.faceIndex = 2 AND f.x > 2 AND f.x < 3")
                   : QStringLiteral("SELECT COUNT(*) FROM detected_face_feature WHERE image_key = 600 AND face_index = 2 "
                                    "AND x > 2 AND x < 3");
    EXPECT_EQ(countRows(faceFile(), featuresOfFace2), 2);
    // Every face gets a blob row; the one without recognition data holds its identifier only.
    const QString blobFile =
        version9() ? faceFile() : m_destination->iPhoto8FaceBlobDatabasePath();
    const QString blobs = version9() ? QStringLiteral("SELECT COUNT(*) FROM RKFaceBlob WHERE recogBuffer IS NOT NULL")
                                     : QStringLiteral("SELECT COUNT(*) FROM face_blob WHERE recog_buffer IS NOT NULL");
    EXPECT_EQ(countRows(blobFile, blobs), 2);
}

// A commit that brings a new named face but no new photo with faces still
// makes the named face, and changes no detected face.
TEST_P(CopyFacesTest, aNewNamedFaceWithoutNewPhotosIsStillMade)
{
    const std::int64_t facesBefore = faceCount();
    const std::int64_t featuresBefore = featureCount();
    auto archive = read(m_destination, {1, 2, 3});
    auto* cid = VLNamedFace::insertInManagedObjectContext(archive->managedObjectContext().get());
    cid->setId(-1);
    cid->setName(QStringLiteral("Cid"));
    auto operation = std::make_shared<VLCopyFacesOperation>(archive);
    const ErrorPtr error = run(operation);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    EXPECT_EQ(faceCount(), facesBefore);
    EXPECT_EQ(featureCount(), featuresBefore);
    const QString nameFile = version9() ? faceFile() : m_destination->iPhoto8FacesDatabasePath();
    EXPECT_EQ(countRows(nameFile, version9() ? QStringLiteral("SELECT COUNT(*) FROM RKFaceName WHERE name='Cid'")
                                            : QStringLiteral("SELECT COUNT(*) FROM face_name WHERE name='Cid'")),
              1);
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Copying face info for “Cid”")).size(), 1);
}

TEST_P(CopyFacesTest, aFailingFaceIsLoggedAndLeftOutAndTheNextTakesItsIndex)
{
    auto archive = changedSnapshot();
    const std::int64_t featuresBefore = featureCount();
    // The destination refuses the unnamed face (source index 1, the only one at x 0.4).
    executeCopyTestSql(faceFile(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 WHEN NEW.bottomLeftX > 0.35 AND "
                                       "NEW.bottomLeftX < 0.45 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                            .arg(faceTable()));
    auto operation = std::make_shared<VLCopyFacesOperation>(archive);
    const ErrorPtr error = run(operation);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    const auto errors = m_log->linesContaining(QStringLiteral("Detected face #1 could not be copied"));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.value(0).contains(QStringLiteral("1612"))) << errors.value(0).toStdString();
    EXPECT_EQ(facesReadBack(NewPhoto),
              (std::map<std::int32_t, QString>{{0, QStringLiteral("Ann")}, {1, QStringLiteral("Bea")}}));
    // Nothing of the failed face stays behind.
    EXPECT_EQ(featureCount(), featuresBefore + 4);
}

TEST_P(CopyFacesTest, aPhotoFromALibraryNotCataloguedFailsAloneWithALog)
{
    const std::int64_t facesBefore = faceCount();
    auto operation = std::make_shared<VLCopyFacesOperation>(changedSnapshot(true));
    const ErrorPtr error = run(operation);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Detected faces could not be copied for the photo “Stray”")).size(), 1);
    EXPECT_EQ(faceCount(), facesBefore + 3);
    EXPECT_EQ(facesReadBack(NewPhoto).size(), 3u);
    EXPECT_TRUE(facesReadBack(StrayPhoto).empty());
    EXPECT_FLOAT_EQ(operation->percentComplete(), 1.0f);
}

TEST_P(CopyFacesTest, withoutALogTheFirstFailureEndsTheRunAndNothingIsCommitted)
{
    const std::int64_t facesBefore = faceCount();
    const QString nameFile = version9() ? faceFile() : m_destination->iPhoto8FacesDatabasePath();
    const QString bea = version9() ? QStringLiteral("SELECT COUNT(*) FROM RKFaceName WHERE name='Bea'")
                                   : QStringLiteral("SELECT COUNT(*) FROM face_name WHERE name='Bea'");
    auto operation = std::make_shared<VLCopyFacesOperation>(changedSnapshot(true));
    const ErrorPtr error = run(operation, false);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), VLFaceCopyError);
    EXPECT_EQ(faceCount(), facesBefore);
    EXPECT_EQ(countRows(nameFile, bea), 0);
}

// Cancels the task when a line with the text is logged.
class CancellingRecorder : public readertest::LineRecorder
{
public:
    CancellingRecorder(QString text, std::weak_ptr<ZROperation> operation)
        : m_text(std::move(text)), m_operation(std::move(operation))
    {
    }
    void writeLine(const QString& line, ZRLogLevel level) override
    {
        readertest::LineRecorder::writeLine(line, level);
        if (line.contains(m_text))
            if (auto operation = m_operation.lock())
                operation->cancel();
    }

private:
    QString m_text;
    std::weak_ptr<ZROperation> m_operation;
};

TEST_P(CopyFacesTest, aCancelEndsTheRunAtTheNextPhotoWithNothingCommitted)
{
    const std::int64_t facesBefore = faceCount();
    auto operation = std::make_shared<VLCopyFacesOperation>(changedSnapshot());
    // Cancelled while the new named faces are made, before the first photo.
    m_log = std::make_shared<CancellingRecorder>(QStringLiteral("Copying face info for"), operation);
    const ErrorPtr error = run(operation);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(faceCount(), facesBefore);
    EXPECT_FLOAT_EQ(operation->percentComplete(), 0.0f);
    const QString nameFile = version9() ? faceFile() : m_destination->iPhoto8FacesDatabasePath();
    EXPECT_EQ(countRows(nameFile, version9() ? QStringLiteral("SELECT COUNT(*) FROM RKFaceName WHERE name='Bea'")
                                            : QStringLiteral("SELECT COUNT(*) FROM face_name WHERE name='Bea'")),
              0);
}

TEST_P(CopyFacesTest, aCancelAtTheSecondPhotoEndsTheRunWithNothingCommitted)
{
    const std::int64_t facesBefore = faceCount();
    auto archive = changedSnapshot();
    insertCopiedPhoto(*archive, m_named, *m_sourceSnapshot->photoWithID(facestest::GroupPhoto), StrayPhoto,
                      m_source->path())
        ->setName(QStringLiteral("Again"));
    auto operation = std::make_shared<VLCopyFacesOperation>(archive);
    // Cancelled at the last face of the first photo: that photo is finished, the second is not begun.
    m_log = std::make_shared<CancellingRecorder>(QStringLiteral("Copying face “Bea” in photo Group"), operation);
    const ErrorPtr error = run(operation);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 1002) << error->localizedDescription().toStdString();
    EXPECT_FLOAT_EQ(operation->percentComplete(), 0.5f);
    EXPECT_TRUE(m_log->linesContaining(QStringLiteral("in photo Again")).isEmpty());
    EXPECT_EQ(faceCount(), facesBefore);
    EXPECT_TRUE(facesReadBack(NewPhoto).empty());
    const QString nameFile = version9() ? faceFile() : m_destination->iPhoto8FacesDatabasePath();
    EXPECT_EQ(countRows(nameFile, version9() ? QStringLiteral("SELECT COUNT(*) FROM RKFaceName WHERE name='Bea'")
                                            : QStringLiteral("SELECT COUNT(*) FROM face_name WHERE name='Bea'")),
              0);
}

// Source faces at indexes 0, 2 and 5 take 0, 1 and 2; when the one at 2
// fails, the one at 5 takes 1, with its own features.
TEST_P(CopyFacesTest, sourceIndexesWithGapsAreNumberedAnewInOrder)
{
    struct Row {
        const char* name;
        bool refuseSecond;
        std::map<std::int32_t, QString> faces;
        const char* failure;
    };
    const Row rows[] = {
        {"all copied", false, {{0, QStringLiteral("Ann")}, {1, QString()}, {2, QStringLiteral("Bea")}}, nullptr},
        {"the face at 2 refused", true, {{0, QStringLiteral("Ann")}, {1, QStringLiteral("Bea")}},
         "Detected face #2 could not be copied"},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fixtures::LibraryDescription source =
            version9() ? facestest::iPhoto9LibraryWithFaces() : facestest::iPhoto8LibraryWithFaces();
        source.name = QStringLiteral("Gaps %1").arg(++number);
        source.photos.back().faces[1].faceIndex = 2;
        source.photos.back().faces[2].faceIndex = 5;
        m_source = catalogue(buildLibrary(source).path, source.name);
        fixtures::LibraryDescription destination =
            version9() ? fixtures::sampleVersion9Library() : fixtures::sampleIPhoto8Library();
        destination.name = QStringLiteral("Gaps destination %1").arg(number);
        fixtures::Photo imported = destination.photos.at(1);
        imported.id = NewPhoto;
        imported.guid = QString();
        destination.photos.push_back(imported);
        m_destination = catalogue(buildLibrary(destination).path, destination.name);
        auto archive = changedSnapshot();
        if (row.refuseSecond)
            executeCopyTestSql(faceFile(),
                               QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 WHEN NEW.bottomLeftX > 0.35 "
                                              "AND NEW.bottomLeftX < 0.45 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                   .arg(faceTable()));
        m_log = std::make_shared<readertest::LineRecorder>();
        const ErrorPtr error = run(std::make_shared<VLCopyFacesOperation>(archive));
        ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
        EXPECT_EQ(facesReadBack(NewPhoto), row.faces);
        if (row.failure) {
            EXPECT_EQ(m_log->linesContaining(QString::fromUtf8(row.failure)).size(), 1);
        }
        // Bea's features (x 2.1 and 2.2 in the source) are those of the destination's face at Bea's new index.
        const int beaIndex = row.refuseSecond ? 1 : 2;
        const QString beaFeatures =
            version9() ? QStringLiteral("SELECT COUNT(*) FROM RKFaceFeature f JOIN RKDetectedFace d ON "
                                        "f.detectedFaceId = d.modelId WHERE d.faceIndex = %1 AND d.masterUuid IN "
                                        "(SELECT masterUuid FROM RKDetectedFace GROUP BY masterUuid HAVING "
                                        "max(modelId) = (SELECT max(modelId) FROM RKDetectedFace)) AND f.x > 2 AND f.x < 3")
                             .arg(beaIndex)
                       : QStringLiteral("SELECT COUNT(*) FROM detected_face_feature WHERE image_key = 600 AND "
                                        "face_index = %1 AND x > 2 AND x < 3")
                             .arg(beaIndex);
        EXPECT_EQ(countRows(faceFile(), beaFeatures), 2);
    }
}

// A photo that came from the destination itself reads its faces' features
// and blobs through the destination's own face database.
TEST_P(CopyFacesTest, aPhotoFromTheDestinationItselfReadsItsRowsThere)
{
    fixtures::LibraryDescription destination =
        version9() ? facestest::iPhoto9LibraryWithFaces() : facestest::iPhoto8LibraryWithFaces();
    destination.name = QStringLiteral("Own");
    fixtures::Photo imported = destination.photos.at(1);
    imported.id = NewPhoto;
    imported.guid = QString();
    imported.faces.clear();
    destination.photos.push_back(imported);
    m_destination = catalogue(buildLibrary(destination).path, destination.name);
    const std::int64_t featuresBefore = featureCount();
    // The transfer's source snapshot is one of the destination itself.
    m_sourceSnapshot = read(m_destination);
    auto archive = read(m_destination, {1, 2, 3});
    VLPhoto* own = m_sourceSnapshot->photoWithID(facestest::GroupPhoto);
    ASSERT_TRUE(own);
    m_named = namedFacesByName(*archive);
    insertCopiedPhoto(*archive, m_named, *own, NewPhoto, m_destination->path());
    const ErrorPtr error = run(std::make_shared<VLCopyFacesOperation>(archive));
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    EXPECT_EQ(facesReadBack(NewPhoto), (std::map<std::int32_t, QString>{{0, QStringLiteral("Ann")}, {1, QString()},
                                                                       {2, QStringLiteral("Bea")}}));
    EXPECT_EQ(facesReadBack(facestest::GroupPhoto).size(), 3u);
    EXPECT_EQ(featureCount(), featuresBefore + 6);
    const QString blobFile = version9() ? faceFile() : m_destination->iPhoto8FaceBlobDatabasePath();
    EXPECT_EQ(countRows(blobFile, version9() ? QStringLiteral("SELECT COUNT(*) FROM RKFaceBlob WHERE CAST(recogBuffer AS TEXT) = 'recog-2'")
                                             : QStringLiteral("SELECT COUNT(*) FROM face_blob WHERE CAST(recog_buffer AS TEXT) = 'recog-2'")),
              2);
}

// A named face whose name is empty is made in the destination like any
// other, and its faces carry its key; their log lines call them unnamed.
TEST_P(CopyFacesTest, aNamedFaceWithAnEmptyNameIsCopiedWithItsKey)
{
    fixtures::LibraryDescription source =
        version9() ? facestest::iPhoto9LibraryWithFaces() : facestest::iPhoto8LibraryWithFaces();
    source.name = QStringLiteral("Empty name");
    source.namedFaces.back().name = QStringLiteral("");
    m_source = catalogue(buildLibrary(source).path, source.name);
    auto archive = changedSnapshot();
    const ErrorPtr error = run(std::make_shared<VLCopyFacesOperation>(archive));
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    EXPECT_EQ(facesReadBack(NewPhoto).size(), 3u);
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Copying unnamed face in photo Group")).size(), 2);
    const QString keyed =
        version9() ? QStringLiteral("SELECT COUNT(*) FROM RKDetectedFace d JOIN RKFaceName n ON d.faceKey = n.faceKey "
                                    "WHERE n.name = '' AND d.faceIndex = 2")
                   : QStringLiteral("SELECT COUNT(*) FROM detected_face d JOIN face_name n ON d.face_key = n.face_key "
                                    "WHERE n.name = '' AND d.image_key = 600 AND d.face_index = 2");
    EXPECT_EQ(countRows(faceFile(), keyed), 1);
}

// A source that cannot give its rows (a locked file, a version without a
// face database) fails its photo alone, logged; the other photo is copied.
TEST_P(CopyFacesTest, aSourceThatCannotBeReadFailsItsPhotoAlone)
{
    enum class Problem { Locked, NoFaceDatabaseClass };
    for (const Problem problem : {Problem::Locked, Problem::NoFaceDatabaseClass}) {
        SCOPED_TRACE(problem == Problem::Locked ? "locked" : "no class");
        const bool locked = problem == Problem::Locked;
        fixtures::LibraryDescription other =
            version9() ? facestest::iPhoto9LibraryWithFaces() : facestest::iPhoto8LibraryWithFaces();
        if (!locked) {
            // iPhoto 8.0 kept no faces databases.
            other = facestest::iPhoto8LibraryWithFaces();
            other.version = QStringLiteral("8.0");
            other.markers.infoPlistVersion = other.version;
        }
        other.name = locked ? QStringLiteral("Locked") : QStringLiteral("Old");
        const auto otherLibrary = catalogue(buildLibrary(other).path, other.name);
        fixtures::LibraryDescription destination =
            version9() ? fixtures::sampleVersion9Library() : fixtures::sampleIPhoto8Library();
        destination.name = QStringLiteral("Destination for %1").arg(other.name);
        for (const fixtures::Id id : {NewPhoto, StrayPhoto}) {
            fixtures::Photo imported = destination.photos.at(1);
            imported.id = id;
            imported.guid = QString();
            destination.photos.push_back(imported);
        }
        m_destination = catalogue(buildLibrary(destination).path, destination.name);
        const std::int64_t facesBefore = faceCount();
        auto archive = changedSnapshot();
        insertCopiedPhoto(*archive, m_named, *m_sourceSnapshot->photoWithID(facestest::GroupPhoto), StrayPhoto,
                          otherLibrary->path())
            ->setName(QStringLiteral("Elsewhere"));

        // Another program writing the file the faces are read from holds it for itself.
        platform::SqliteDatabase holder(version9() ? otherLibrary->currentIPhoto9FacesDatabasePath()
                                                   : otherLibrary->iPhoto8FacesDatabasePath());
        if (locked) {
            ErrorPtr lockError;
            ASSERT_TRUE(holder.open(platform::SqliteDatabase::OpenMode::ReadWrite, &lockError)
                        && holder.executeUpdate(QStringLiteral("BEGIN EXCLUSIVE"), {}, &lockError))
                << lockError->localizedDescription().toStdString();
        }
        m_log = std::make_shared<readertest::LineRecorder>();
        auto operation = std::make_shared<VLCopyFacesOperation>(archive);
        const ErrorPtr error = run(operation);
        if (locked)
            holder.close(nullptr);
        ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
        EXPECT_EQ(m_log->linesContaining(QStringLiteral("Detected faces could not be copied for the photo “Elsewhere”")).size(),
                  1);
        EXPECT_EQ(faceCount(), facesBefore + 3);
        EXPECT_EQ(facesReadBack(NewPhoto).size(), 3u);
        EXPECT_TRUE(facesReadBack(StrayPhoto).empty());
        EXPECT_FLOAT_EQ(operation->percentComplete(), 1.0f);
    }
}

// iPhoto has the destination open: the copy quits it before it opens the
// faces databases, and then writes them.
TEST_P(CopyFacesTest, aRunningIPhotoIsQuitBeforeTheFacesAreWritten)
{
    if (const QString problem = standinharness::sessionBusProblem(); !problem.isEmpty())
        GTEST_SKIP() << problem.toStdString();
    fixtures::ScopedUserFolders userFolders(m_folder.filePath(QStringLiteral("user")));
    fixtures::writeUserPreferences(
        {{QStringLiteral("com.apple.iPhoto"), fixtures::PlistForm::Xml,
          {{QStringLiteral("RootDirectory"), platform::Value(m_destination->path())}}}},
        m_folder.filePath(QStringLiteral("user")));
    standinharness::InstalledStandIn iPhoto(QStringLiteral("iPhoto"),
                                            version9() ? QStringLiteral("9.4.3") : QStringLiteral("8.1.2"));
    ASSERT_EQ(iPhoto.start(), QString());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return m_destination->isInUse(); }, Patience));

    const std::int64_t facesBefore = faceCount();
    auto operation = std::make_shared<VLCopyFacesOperation>(changedSnapshot());
    const ErrorPtr error = run(operation);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    EXPECT_TRUE(iPhoto.run().waitForExit(20000));
    EXPECT_EQ(faceCount(), facesBefore + 3);
    EXPECT_EQ(facesReadBack(NewPhoto).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Versions, CopyFacesTest,
                         ::testing::Values(fixtures::LibraryKind::IPhoto8, fixtures::LibraryKind::IPhoto9),
                         [](const ::testing::TestParamInfo<fixtures::LibraryKind>& info) {
                             return std::string(isVersion9(info.param) ? "iPhoto9" : "iPhoto8");
                         });
