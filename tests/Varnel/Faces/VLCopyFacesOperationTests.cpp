// The face copy of a commit, for iPhoto 8 and iPhoto 9 libraries: a
// destination snapshot read by the reader, new photos and named faces
// inserted into it as the transfer leaves them, the copy run, and the
// destination read back with the reader.

#include "Varnel/Faces/FacesTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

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

// The catalogue: libraries by path.
class CatalogueServices : public VLContainerServices
{
public:
    std::shared_ptr<VLLibrary> libraryWithPath(const VLManagedObject&, const QString& path) const override
    {
        const auto it = libraries.find(path);
        return it == libraries.end() ? nullptr : it->second;
    }
    std::map<QString, std::shared_ptr<VLLibrary>> libraries;
};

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
        auto context = archive->managedObjectContext();
        VLPhoto* sourcePhoto = m_sourceSnapshot->photoWithID(facestest::GroupPhoto);
        EXPECT_TRUE(sourcePhoto);
        if (!sourcePhoto)
            return archive;
        std::map<QString, VLNamedFace*> named;
        for (VLNamedFace* face : archive->namedFaces().value_or(std::vector<VLNamedFace*>{}))
            named[face->name()] = face;
        const auto insertPhoto = [&](fixtures::Id id, const QString& name, const QString& origin) {
            auto* photo = VLPhoto::insertInManagedObjectContext(context.get());
            photo->setId(id);
            photo->setName(name);
            photo->setOriginalLibraryPath(origin);
            for (VLDetectedFace* sourceFace : sourcePhoto->faces().toVector()) {
                auto* face = VLDetectedFace::insertInManagedObjectContext(context.get());
                for (const platform::AttributeDescription* attribute : sourceFace->entity()->attributes())
                    face->setValue(sourceFace->valueForKey(attribute->name()), attribute->name());
                if (VLNamedFace* sourceNamed = sourceFace->namedFace()) {
                    VLNamedFace*& target = named[sourceNamed->name()];
                    if (!target) {
                        target = VLNamedFace::insertInManagedObjectContext(context.get());
                        target->setId(-1);
                        target->setName(sourceNamed->name());
                        target->setEmail(sourceNamed->email());
                        target->setFullName(sourceNamed->fullName());
                    }
                    face->setNamedFace(target);
                }
                face->setPhoto(photo);
            }
        };
        insertPhoto(NewPhoto, QStringLiteral("Group"), m_source->path());
        if (stray)
            insertPhoto(StrayPhoto, QStringLiteral("Stray"), QStringLiteral("/nowhere/Gone.photolibrary"));
        return archive;
    }

    // Runs the copy.
    ErrorPtr run(const std::shared_ptr<VLCopyFacesOperation>& operation, bool withLog = true)
    {
        operation->setRequiresOperationLock(false);
        if (withLog)
            operation->setLogger(readertest::recordingLogger(m_log, false));
        // On the thread that owns the snapshot, as the commit runs it on its own.
        operation->main();
        pump();
        return operation->operationError();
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

INSTANTIATE_TEST_SUITE_P(Versions, CopyFacesTest,
                         ::testing::Values(fixtures::LibraryKind::IPhoto8, fixtures::LibraryKind::IPhoto9),
                         [](const ::testing::TestParamInfo<fixtures::LibraryKind>& info) {
                             return std::string(isVersion9(info.param) ? "iPhoto9" : "iPhoto8");
                         });
