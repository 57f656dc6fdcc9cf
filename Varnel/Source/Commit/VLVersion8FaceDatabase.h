#pragma once

// The face data of an iPhoto 8 library: face.db (named faces, detected faces
// and their feature points) and face_blob.db (the recognition data). A
// detected face is known by its photo and its index in that photo
// (image_key, face_index), and its feature and blob rows carry the same pair.
//
// face_blob.db is attached to the connection on face.db, so that one
// transaction and one savepoint stack span both files and a commit is atomic
// across them (SQLite's rollback journals): a program killed at any moment
// never leaves a face in face.db without its blob row in face_blob.db, nor a
// blob without its face. The blob table is named without a schema; face.db
// has no table of that name, so SQLite finds it in face_blob.db. Errors of
// beginning, committing and closing are reported: a commit that failed never
// looks like success.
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
    // face.db, then (only when that opened) face_blob.db attached to it,
    // read-only when the object is.
    platform::ErrorPtr openDatabase() override;
    platform::ErrorPtr closeDatabase() override;
    platform::ErrorPtr beginTransaction() override;
    // Both files at once; a failed commit leaves the transaction to be
    // discarded at closing.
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
    bool m_faceBlobsAttached = false;
};
