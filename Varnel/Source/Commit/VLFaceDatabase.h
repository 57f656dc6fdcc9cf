#pragma once

// One way to read and write the face data a library keeps in its own
// databases, whatever the library's version: named faces (people), detected
// faces (one face in one photo), the feature points of a detected face and
// its recognition data (blob). The face copy (VLCopyFacesOperation) reads
// from source libraries and writes into the destination through it.
//
// Records are dictionaries from a name to a value, null standing for SQL
// NULL. A record keyed by a table's column names is a record; one keyed by
// the attribute names of the transfer model's entities (VLNamedFace,
// VLDetectedFace, VLFaceFeature, VLFaceBlob) is a normalized record. The
// model's user info ties each entity to its table and each attribute to its
// column under the version's three keys (table, column, skip copying); an
// attribute with the skip key keeps its column but is not among the keys to
// copy from another library. Table and column names from the model reach the
// statement text only as quoted identifiers; values are always bound.
//
// The subclass (VLVersion8FaceDatabase, VLVersion9FaceDatabase, named by
// the version table's "faceDatabaseClass") supplies the connections, the
// identifiers that tie faces to photos and feature rows to faces, and the
// extra rows its version needs.
//
// Order of calls: faceDatabaseForLibrary(), setLogger(), openDatabase(),
// beginTransaction(), reads and inserts, commitTransaction() only when the
// work ended without error, closeDatabase(). A transaction that is not
// committed is discarded when the connection closes.
//
// One thread at a time: the thread of the task that made it. Nothing is locked.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class ManagedObjectModel;
class SqliteDatabase;
} // namespace platform

class VLDetectedFace;
class VLFaceDatabase;
class VLLibrary;
class VLVersionHelper;
class ZRLogger;

// Creation by the class name the version table gives.
class VLFaceDatabaseClass : public platform::Class
{
public:
    using Maker = std::function<std::shared_ptr<VLFaceDatabase>(const std::shared_ptr<VLLibrary>&, bool readOnly)>;
    VLFaceDatabaseClass(const platform::ClassDescription& description, Maker maker);
    // Null for the abstract base.
    std::shared_ptr<VLFaceDatabase> makeWithLibrary(const std::shared_ptr<VLLibrary>& library, bool readOnly) const;

private:
    Maker m_maker;
};

class VLFaceDatabase : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(VLFaceDatabase, platform::Object, VLFaceDatabaseClass)

public:
    using Record = platform::ValueDictionary;

    static const QString NamedFaceEntity;     // "VLNamedFace"
    static const QString DetectedFaceEntity;  // "VLDetectedFace"
    static const QString FeatureEntity;       // "VLFaceFeature"
    static const QString BlobEntity;          // "VLFaceBlob"

    // The user-info keys of one library version.
    struct UserInfoKeys {
        QString table;
        QString column;
        QString skipCopying;
    };

    ~VLFaceDatabase() override;

    // The face database the version table names for the library's type and
    // version ("faceDatabaseClass"); null when it names none or no class of
    // that name is linked in. A null library raises "Tried to create face
    // database for nil library".
    static std::shared_ptr<VLFaceDatabase> faceDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library,
                                                                  bool readOnly);
    static std::shared_ptr<VLFaceDatabase> faceDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library,
                                                                  bool readOnly, const VLVersionHelper& versionHelper);

    // ---- connections and transactions

    virtual platform::ErrorPtr openDatabase() = 0;
    // Answers the first error of closing (the connections are gone all the same).
    virtual platform::ErrorPtr closeDatabase() = 0;
    virtual platform::ErrorPtr beginTransaction() = 0;
    // Fails when anything of the commit failed; the transaction is then
    // discarded at closing.
    virtual platform::ErrorPtr commitTransaction() = 0;
    virtual platform::ErrorPtr markSavepointWithName(const QString& name) = 0;
    virtual platform::ErrorPtr commitSavepointWithName(const QString& name) = 0;
    virtual platform::ErrorPtr rollbackSavepointWithName(const QString& name) = 0;

    // Connection of named faces, detected faces and features; null while closed.
    virtual platform::SqliteDatabase* mainFaceDatabase() const = 0;
    // Connection of blobs; null while closed.
    virtual platform::SqliteDatabase* faceBlobsDatabase() const = 0;

    // ---- work around each photo and face (nothing here)

    virtual platform::ErrorPtr prepareToCopyFacesForPhotoID(std::int64_t photoID);
    virtual platform::ErrorPtr markFaceDetectionPerformedForPhotoID(std::int64_t photoID) = 0;
    // `face` is the normalized record of the new face as the copy built it.
    virtual platform::ErrorPtr recordAuxiliaryDataForDetectedFace(const Record& face);

    // ---- mappings

    const QString& tableUserInfoKey() const { return m_keys.table; }
    const QString& columnUserInfoKey() const { return m_keys.column; }
    const QString& skipCopyingUserInfoKey() const { return m_keys.skipCopying; }
    // The entity's table; null for an entity without one.
    QString tableNameForEntityName(const QString& entityName) const;
    QString columnNameForKey(const QString& key, const QString& entityName) const;
    QString keyForColumnName(const QString& column, const QString& entityName) const;
    QSet<QString> keysToCopyForEntityName(const QString& entityName) const;
    // Values every normalized record of the entity gets; none here.
    virtual Record defaultRecordValuesForEntityName(const QString& entityName) const;

    // Values under their attributes (columns without one are left out), then
    // the entity's default values over them.
    Record normalizedRecordForRecord(const Record& record, const QString& entityName) const;
    // Values under their columns (keys without one are left out).
    Record recordForNormalizedRecord(const Record& normalized, const QString& entityName) const;

    // ---- identifiers

    // What a detected face is to the identifier and reads below: its
    // imageKey, faceIndex and id (a snapshot face's, or a new face's record).
    static Record detectedFaceValues(const VLDetectedFace& face);

    // The normalized record of the keys that tie a detected face to its photo.
    virtual Record detectedFacePhotoIdentifierForPhotoID(std::int64_t photoID, platform::ErrorPtr* error);
    // Keyed by the named-face table's column.
    virtual Record namedFacePhotoIdentifierForPhotoID(std::int64_t photoID, platform::ErrorPtr* error) = 0;
    // The normalized record of the keys that tie feature and blob rows to their face.
    virtual Record featureFaceIdentifierForDetectedFace(const Record& face) const;
    // The photo of a named face's record (by column), and of a detected face's record.
    virtual std::int64_t keyPhotoIDForNamedFace(const Record& namedFace, platform::ErrorPtr* error) = 0;
    virtual std::int64_t keyPhotoIDForDetectedFace(const Record& detectedFace, platform::ErrorPtr* error);

    // ---- reads (normalized records)

    // The detected faces of a photo; none and the error on failure.
    std::optional<std::vector<Record>> detectedFacesForPhotoID(std::int64_t photoID, platform::ErrorPtr* error);
    // The face's feature rows (the keys to copy), in row order; an empty list
    // for a face without any; none and the error on failure.
    std::optional<std::vector<Record>> featuresForDetectedFace(const Record& face, platform::ErrorPtr* error);
    // The face's blob row (the keys to copy); none without a row (and without error).
    std::optional<Record> blobInfoForDetectedFace(const Record& face, platform::ErrorPtr* error);

    // Reads the feature and blob rows of many faces with one query per table
    // (for each group of PrefetchGroupSize faces) and keeps them until
    // forgetPrefetchedRows() or closing: the two reads above then answer
    // those faces from memory. A library without an index on the face
    // identifier would otherwise scan its tables once per face. A group whose
    // query fails keeps nothing, and its faces are read one by one (reporting
    // their own errors).
    void prefetchRowsForDetectedFaces(const std::vector<Record>& faces);
    void forgetPrefetchedRows();
    static constexpr std::size_t PrefetchGroupSize = 200;

    // ---- inserts (normalized records)

    // Extra values for a new row from the destination itself (none here);
    // empty and the error when the destination cannot give them (no free
    // identifier left): the row must not be made then.
    virtual Record extraInfoForNewNamedFace(platform::ErrorPtr* error);
    virtual Record extraInfoForNewDetectedFace(platform::ErrorPtr* error);
    virtual Record extraInfoForNewFaceFeature(platform::ErrorPtr* error);

    // Inside the savepoint "namedFace" of the main connection: the new named
    // face's key (here the row id), or 0 and the error, with nothing left behind.
    virtual std::int64_t createNamedFaceWithInfo(const Record& info, platform::ErrorPtr* error);
    // Sets the given columns (a record) of the named face with that key.
    bool copyAttributes(const Record& attributes, std::int64_t namedFaceID, platform::ErrorPtr* error);
    // Inserts the face; answers 0 here (the version-9 form its row id).
    // Reports only through the error.
    virtual std::int64_t createDetectedFaceWithInfo(const Record& info, platform::ErrorPtr* error);
    bool createFeatureWithInfo(const Record& info, platform::ErrorPtr* error);
    bool createBlobWithInfo(const Record& info, platform::ErrorPtr* error);

    // ---- settings

    const std::shared_ptr<VLLibrary>& library() const { return m_library; }
    bool readOnly() const { return m_readOnly; }
    const std::shared_ptr<ZRLogger>& logger() const { return m_logger; }
    // Subclasses hand it to their connections, which log every statement at debug level.
    virtual void setLogger(const std::shared_ptr<ZRLogger>& logger);

protected:
    // Builds the mappings from `model` (the transfer model when null).
    VLFaceDatabase(std::shared_ptr<VLLibrary> library, bool readOnly, UserInfoKeys keys,
                   std::shared_ptr<const platform::ManagedObjectModel> model = {});

    // Inserts the normalized record into the entity's table on `database`.
    bool insertNormalizedRecord(platform::SqliteDatabase* database, const Record& info, const QString& entityName,
                                platform::ErrorPtr* error);
    // The application error of code -1 with that text.
    static platform::ErrorPtr applicationError(const QString& description);

private:
    std::optional<std::vector<Record>> selectRowsForDetectedFace(platform::SqliteDatabase* database, const Record& face,
                                                                 const QString& entityName, bool firstOnly,
                                                                 platform::ErrorPtr* error);

    // The face identifier's values (by column) as one text, the same for
    // equal numbers of any kind.
    static QString prefetchKey(const Record& identifier);
    void prefetchRows(platform::SqliteDatabase* database, const std::vector<Record>& identifiers,
                      const QString& entityName);

    struct PrefetchedRows {
        QSet<QString> faces;
        QHash<QString, std::vector<Record>> rows;
    };

    struct EntityMapping {
        QString table;
        QHash<QString, QString> columnForKey;
        QHash<QString, QString> keyForColumn;
        QSet<QString> keysToCopy;
    };

    std::shared_ptr<VLLibrary> m_library;
    bool m_readOnly = false;
    UserInfoKeys m_keys;
    std::shared_ptr<ZRLogger> m_logger;
    QHash<QString, EntityMapping> m_mappings;
    QHash<QString, PrefetchedRows> m_prefetched;
};
