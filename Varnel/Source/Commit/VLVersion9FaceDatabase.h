#pragma once

// The face data of an iPhoto 9 library, spread over Library.apdb, Faces.db
// and History.apdb: one connection on the library database with the other
// two attached ("Faces", "History"), so that one transaction and one
// savepoint stack cover all three files. (SQLite makes such a transaction
// atomic across the files only with a rollback journal, which the libraries
// keep.) Statements name tables without a schema; SQLite takes each from the
// first of the three files that has it.
//
// iPhoto libraries before 9.3 have no History.apdb and keep no change
// records of detected faces: there only Faces.db is attached, and the change
// rows and their counter are left out.
//
// Besides the rows of VLFaceDatabase it hands out the identifiers of new
// rows itself, from four counters (RKDetectedFace, RKDetectedFaceChange,
// RKFaceName, RKFaceFeature) read at opening from RKAdminData and the
// tables' highest modelId (never past 2^63-1: a counter with no identifier
// left fails the new row, naming its table), and written back inside the
// transaction just before it commits: a counter that cannot be written fails the commit, so
// that later identifiers never collide with rows just written. It writes
// two change records for each new detected face, records the faces each
// photo version shows (RKVersionFaceContent, under the key the face's row
// got) and marks photos as having had face detection.
//
// Same thread rule as VLFaceDatabase.

#include "Varnel/Source/Commit/VLFaceDatabase.h"

#include <cstdint>
#include <memory>

class ZRSqliteDatabase;

class VLVersion9FaceDatabase : public VLFaceDatabase
{
    PLATFORM_OBJECT_WITH_CLASS(VLVersion9FaceDatabase, VLFaceDatabase, VLFaceDatabaseClass)

public:
    VLVersion9FaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly,
                           std::shared_ptr<const platform::ManagedObjectModel> model = {});
    ~VLVersion9FaceDatabase() override;

    void setLogger(const std::shared_ptr<ZRLogger>& logger) override;
    platform::ErrorPtr markSavepointWithName(const QString& name) override;
    platform::ErrorPtr commitSavepointWithName(const QString& name) override;
    platform::ErrorPtr rollbackSavepointWithName(const QString& name) override;

    // The next free identifier of the table named `area`: the larger of the
    // stored "nextModelId" (1 without one) and the table's highest modelId + 1.
    // 2^63-1 when no identifier is left: that value is never handed out, so
    // that the counter after the last identifier can still be stored.
    std::int64_t fetchNextModelIdForPropertyArea(const QString& area, platform::ErrorPtr* error);
    // Updates or inserts the area's "nextModelId" row.
    platform::ErrorPtr storeModelId(std::int64_t modelId, const QString& area);

    // Whether the library records changes of detected faces in History.apdb:
    // Aperture libraries and iPhoto 9.3 and later (a library of unknown
    // version counts as the newest).
    static bool libraryKeepsFaceChangeHistory(const VLLibrary& library);
    bool keepsFaceChangeHistory() const { return m_keepsFaceChangeHistory; }

    // The library database with Faces.db and, where the library keeps face
    // change history, History.apdb attached, then the counters (the change
    // rows' only with that history). Creates no file. Opened for writing, a
    // library with a counter that has no identifier left fails, naming the
    // table; opened read-only it reads as it is.
    platform::ErrorPtr openDatabase() override;
    platform::ErrorPtr closeDatabase() override;
    platform::ErrorPtr beginTransaction() override;
    // Writes the counters back (the change rows' only with face change
    // history), then commits; the first failure stops it.
    platform::ErrorPtr commitTransaction() override;
    // Forgets which faces the photo's version showed.
    platform::ErrorPtr prepareToCopyFacesForPhotoID(std::int64_t photoID) override;
    platform::ErrorPtr markFaceDetectionPerformedForPhotoID(std::int64_t photoID) override;
    platform::ErrorPtr recordAuxiliaryDataForDetectedFace(const Record& face) override;
    platform::SqliteDatabase* mainFaceDatabase() const override;
    platform::SqliteDatabase* faceBlobsDatabase() const override;

    std::int64_t keyPhotoIDForNamedFace(const Record& namedFace, platform::ErrorPtr* error) override;
    Record namedFacePhotoIdentifierForPhotoID(std::int64_t photoID, platform::ErrorPtr* error) override;
    Record extraInfoForNewNamedFace(platform::ErrorPtr* error) override;
    // Answers the info's id (the named face's key), not the row id; an empty
    // info creates nothing and answers 0.
    std::int64_t createNamedFaceWithInfo(const Record& info, platform::ErrorPtr* error) override;
    std::int64_t keyPhotoIDForDetectedFace(const Record& detectedFace, platform::ErrorPtr* error) override;
    // masterUuid of the photo's version; an error when no version has the id.
    Record detectedFacePhotoIdentifierForPhotoID(std::int64_t photoID, platform::ErrorPtr* error) override;
    Record extraInfoForNewDetectedFace(platform::ErrorPtr* error) override;
    Record extraInfoForNewFaceFeature(platform::ErrorPtr* error) override;
    // The two change rows of a new detected face; sets correlatedFaceKey.
    // Without face change history: nothing, and no error.
    platform::ErrorPtr createDetectedFaceChangesWithInfo(Record& info);
    // A face without a named face carries its own id as its key. Answers the row id.
    std::int64_t createDetectedFaceWithInfo(const Record& info, platform::ErrorPtr* error) override;
    // detectedFaceId = the face's id.
    Record featureFaceIdentifierForDetectedFace(const Record& face) const override;

    // The counters as they stand (for the copy's log and for tests).
    std::int64_t nextDetectedFaceModelId() const { return m_nextDetectedFaceModelId; }
    std::int64_t nextDetectedFaceChangeModelId() const { return m_nextDetectedFaceChangeModelId; }
    std::int64_t nextNamedFaceModelId() const { return m_nextNamedFaceModelId; }
    std::int64_t nextFaceFeatureModelId() const { return m_nextFaceFeatureModelId; }

    // The key a detected face's record is stored under: its faceKey, or its
    // own id when it has none.
    static platform::Value storedFaceKey(const Record& face);

private:
    std::unique_ptr<ZRSqliteDatabase> m_combinedDatabase;
    std::int64_t m_nextDetectedFaceModelId = 1;
    std::int64_t m_nextDetectedFaceChangeModelId = 1;
    std::int64_t m_nextNamedFaceModelId = 1;
    std::int64_t m_nextFaceFeatureModelId = 1;
    bool m_keepsFaceChangeHistory = true;
};
