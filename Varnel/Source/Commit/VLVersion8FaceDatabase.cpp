#include "Varnel/Source/Commit/VLVersion8FaceDatabase.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/SqliteDatabase.h"

using platform::ErrorPtr;
using platform::Value;

const VLFaceDatabaseClass& VLVersion8FaceDatabase::staticClass()
{
    static const VLFaceDatabaseClass cls(
        platform::ClassBuilder<VLVersion8FaceDatabase>(QStringLiteral("VLVersion8FaceDatabase")),
        [](const std::shared_ptr<VLLibrary>& library, bool readOnly) {
            return std::make_shared<VLVersion8FaceDatabase>(library, readOnly);
        });
    return cls;
}
PLATFORM_REGISTER_CLASS(VLVersion8FaceDatabase);

VLVersion8FaceDatabase::VLVersion8FaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly,
                                               std::shared_ptr<const platform::ManagedObjectModel> model)
    : VLFaceDatabase(library, readOnly,
                     {QStringLiteral("sqlTableName"), QStringLiteral("sqlColumnName"),
                      QStringLiteral("sqlSkipCopying")},
                     std::move(model)),
      m_faceDatabase(std::make_unique<ZRSqliteDatabase>(library ? library->iPhoto8FacesDatabasePath() : QString()))
{
}

VLVersion8FaceDatabase::~VLVersion8FaceDatabase() = default;

void VLVersion8FaceDatabase::setLogger(const std::shared_ptr<ZRLogger>& logger)
{
    VLFaceDatabase::setLogger(logger);
    m_faceDatabase->setLogger(logger);
}

ErrorPtr VLVersion8FaceDatabase::openDatabase()
{
    const auto mode = readOnly() ? platform::SqliteDatabase::OpenMode::ReadOnly
                                 : platform::SqliteDatabase::OpenMode::ReadWrite;
    ErrorPtr error;
    m_faceBlobsAttached = false;
    // The attached file takes the connection's mode; a missing file is not made.
    if (m_faceDatabase->open(mode, &error) && library())
        m_faceBlobsAttached = attachDatabaseAtPath(*m_faceDatabase, library()->iPhoto8FaceBlobDatabasePath(),
                                                   QStringLiteral("FaceBlobs"), &error);
    return error;
}

ErrorPtr VLVersion8FaceDatabase::closeDatabase()
{
    ErrorPtr error;
    forgetPrefetchedRows();
    m_faceBlobsAttached = false;
    (void)m_faceDatabase->close(&error);
    return error;
}

ErrorPtr VLVersion8FaceDatabase::beginTransaction()
{
    ErrorPtr error;
    (void)m_faceDatabase->beginTransaction(platform::SqliteTransactionMode::Immediate, &error);
    return error;
}

ErrorPtr VLVersion8FaceDatabase::commitTransaction()
{
    ErrorPtr error;
    (void)m_faceDatabase->commitTransaction(&error);
    return error;
}

ErrorPtr VLVersion8FaceDatabase::markSavepointWithName(const QString& name)
{
    return ::markSavepointWithName(*m_faceDatabase, name);
}

ErrorPtr VLVersion8FaceDatabase::commitSavepointWithName(const QString& name)
{
    return ::commitSavepointWithName(*m_faceDatabase, name);
}

ErrorPtr VLVersion8FaceDatabase::rollbackSavepointWithName(const QString& name)
{
    return ::rollbackSavepointWithName(*m_faceDatabase, name);
}

ErrorPtr VLVersion8FaceDatabase::markFaceDetectionPerformedForPhotoID(std::int64_t)
{
    return nullptr;
}

platform::SqliteDatabase* VLVersion8FaceDatabase::mainFaceDatabase() const
{
    return m_faceDatabase->isOpen() ? m_faceDatabase.get() : nullptr;
}

platform::SqliteDatabase* VLVersion8FaceDatabase::faceBlobsDatabase() const
{
    return m_faceBlobsAttached && m_faceDatabase->isOpen() ? m_faceDatabase.get() : nullptr;
}

VLFaceDatabase::Record VLVersion8FaceDatabase::defaultRecordValuesForEntityName(const QString& entityName) const
{
    static const Record detectedFaceDefaults{{QStringLiteral("hasFaceTile"), Value(0)},
                                             {QStringLiteral("skippedInUnnamedFaces"), Value(0)}};
    return entityName == DetectedFaceEntity ? detectedFaceDefaults : Record{};
}

std::int64_t VLVersion8FaceDatabase::keyPhotoIDForNamedFace(const Record& namedFace, ErrorPtr*)
{
    const auto it = namedFace.find(QStringLiteral("key_image_key"));
    return it == namedFace.end() ? 0 : it->second.toInt64();
}

VLFaceDatabase::Record VLVersion8FaceDatabase::namedFacePhotoIdentifierForPhotoID(std::int64_t photoID, ErrorPtr*)
{
    return {{QStringLiteral("key_image_key"), Value(static_cast<long long>(photoID))}};
}

std::int64_t VLVersion8FaceDatabase::keyPhotoIDForDetectedFace(const Record& detectedFace, ErrorPtr*)
{
    const auto it = detectedFace.find(QStringLiteral("image_key"));
    return it == detectedFace.end() ? 0 : it->second.toInt64();
}

VLFaceDatabase::Record VLVersion8FaceDatabase::detectedFacePhotoIdentifierForPhotoID(std::int64_t photoID, ErrorPtr*)
{
    return {{QStringLiteral("imageKey"), Value(static_cast<long long>(photoID))}};
}

VLFaceDatabase::Record VLVersion8FaceDatabase::featureFaceIdentifierForDetectedFace(const Record& face) const
{
    const auto valueOf = [&face](const QString& key) {
        const auto it = face.find(key);
        return it == face.end() ? Value::null() : it->second;
    };
    return {{QStringLiteral("imageKey"), valueOf(QStringLiteral("imageKey"))},
            {QStringLiteral("faceIndex"), valueOf(QStringLiteral("faceIndex"))}};
}
