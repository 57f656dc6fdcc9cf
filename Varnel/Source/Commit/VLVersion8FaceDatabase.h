#pragma once

// The face data of an iPhoto 8 library: face.db (named faces, detected faces
// and their feature points) and face_blob.db (the recognition data), two
// connections with one transaction each. A detected face is known by its
// photo and its index in that photo (image_key, face_index), and its feature
// and blob rows carry the same pair.
//
// The two files commit one after the other, face.db first, so a commit is
// not atomic across them; a savepoint is set on both, so that rolling back to
// it undoes the inserts of both. Errors of beginning, committing and closing
// are reported: a commit that failed never looks like success.
//
// Same thread rule as VLFaceDatabase.

#include "Varnel/Source/Commit/VLFaceDatabase.h"

#include <memory>

class ZRSqliteDatabase;

class VLVersion8FaceDatabase : public VLFaceDatabase
{
    PLATFORM_OBJECT_WITH_CLASS(VLVersion8FaceDatabase, VLFaceDatabase, VLFaceDatabaseClass)

public:
    VLVersion8FaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly,
                           std::shared_ptr<const platform::ManagedObjectModel> model = {});
    ~VLVersion8FaceDatabase() override;

    void setLogger(const std::shared_ptr<ZRLogger>& logger) override;
    // face.db, then (only when that opened) face_blob.db, read-only when the
    // object is.
    platform::ErrorPtr openDatabase() override;
    platform::ErrorPtr closeDatabase() override;
    platform::ErrorPtr beginTransaction() override;
    // face.db, then face_blob.db; a failure of face.db leaves face_blob.db's
    // transaction to be discarded at closing.
    platform::ErrorPtr commitTransaction() override;
    platform::ErrorPtr markSavepointWithName(const QString& name) override;
    platform::ErrorPtr commitSavepointWithName(const QString& name) override;
    platform::ErrorPtr rollbackSavepointWithName(const QString& name) override;
    platform::ErrorPtr markFaceDetectionPerformedForPhotoID(std::int64_t photoID) override;
    platform::SqliteDatabase* mainFaceDatabase() const override;
    platform::SqliteDatabase* faceBlobsDatabase() const override;

    // hasFaceTile and skippedInUnnamedFaces 0 for detected faces.
    Record defaultRecordValuesForEntityName(const QString& entityName) const override;
    std::int64_t keyPhotoIDForNamedFace(const Record& namedFace, platform::ErrorPtr* error) override;
    Record namedFacePhotoIdentifierForPhotoID(std::int64_t photoID, platform::ErrorPtr* error) override;
    std::int64_t keyPhotoIDForDetectedFace(const Record& detectedFace, platform::ErrorPtr* error) override;
    // imageKey = the photo id.
    Record detectedFacePhotoIdentifierForPhotoID(std::int64_t photoID, platform::ErrorPtr* error) override;
    // imageKey and faceIndex of the face.
    Record featureFaceIdentifierForDetectedFace(const Record& face) const override;

private:
    std::unique_ptr<ZRSqliteDatabase> m_faceDatabase;
    std::unique_ptr<ZRSqliteDatabase> m_faceBlobsDatabase;
};
