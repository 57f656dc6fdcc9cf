#pragma once

// The reader of iPhoto 9 and Aperture 3 libraries: Library.apdb with
// Properties.apdb, ImageProxies.apdb and (for image adjustments only)
// History.apdb attached, and Faces.db, all read-only through
// VLReaderDatabase, so a library left with a journal or log to recover is
// read from a private copy and never changed.
//
// Stages: keywords (with the keyword links of every photo), named faces,
// places with their names, photos (one query over masters and versions, with
// their image files, adjustments, places and faces), events (the projects),
// albums (VLRedRockLoadOperationAlbums.cpp: the visible RKAlbum rows typed by
// the bundle resource AlbumTypes.plist, the folder tree of RKFolder, photo
// lists in the library's custom order, smart albums from the AlbumData files
// or their archived conditions).
//
// Each table's columns are learned once per read (VLReaderTableColumns) and
// only those present are selected: a column the model wants that a table
// lacks reads as no value, with one line in the task log; only a missing
// identifying column (keys, uuids, join keys) fails the read.
//
// Values are read from result columns by name, without regard to case; the
// snapshot model names the column (rkColumnName) and, where the stored form
// needs converting, a value transformer (rkValueTransformerName) of each
// attribute, both memoized per entity. Values of the wrong kind read as no
// value. Rows whose id is NULL or not positive are skipped with a log line:
// negative ids are the snapshot's own ids for new objects.
//
// Choices of this implementation, where the photo applications' data can
// hurt the snapshot:
//   - an event without a name keeps its date as its photos' event name;
//   - versions that the image proxy states leave out of the photo query are
//     counted, and their number and first ids written to the task log, so a
//     damaged ImageProxies.apdb never loses photos silently;
//   - image paths from the databases must stay inside their folder (Masters,
//     Previews, Thumbnails); an unsafe one is refused with a log line and the
//     photo keeps its other files. Referenced masters ("/Volumes/<name>/...")
//     are looked up on the mounted volume of that name (ZRDisk);
//   - the event stage stops at a user cancellation.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class EntityDescription;
class ValueTransformer;
class SqliteResultSet;
class SqliteStatement;
} // namespace platform

class VLAlbum;
class VLChange;
class VLDetectedFace;
class VLFilter;
class VLIDList;
class VLPhoto;
class VLPlace;
class VLReaderDatabase;
class VLReaderTableColumns;
class VLSmartAlbum;
class ZRSqliteDatabase;

class VLRedRockLoadOperation : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLRedRockLoadOperation, VLArchiveLoadOperation, VLArchiveLoadOperationClass)

public:
    VLRedRockLoadOperation();
    ~VLRedRockLoadOperation() override;

    // 9 when the library holds Database/Library.apdb or
    // Database/apdb/Library.apdb, else -1.
    static std::int64_t scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive);

    // One twentieth of the masters, at least 100 and at most 1000.
    static std::uint64_t photoFlushBatchSizeForMasterCount(std::int64_t masterCount);
    // The order of the events by the library album list's sort key path:
    // by name (then date), by date, or by display order.
    static platform::SortDescriptors eventSortDescriptorsForSortKeyPath(const QString& sortKeyPath, bool ascending);

    // ---- stages

    platform::ErrorPtr archiveWillLoad() override;
    platform::ErrorPtr loadKeywords() override;
    platform::ErrorPtr loadNamedFaces() override;
    platform::ErrorPtr loadPlaces() override;
    platform::ErrorPtr loadUserPlaces() override;
    platform::ErrorPtr loadPhotos() override;
    platform::ErrorPtr loadEvents() override;
    platform::ErrorPtr loadAlbums() override;
    platform::ErrorPtr archiveDidLoad() override;
    void cleanupAfterCaughtException() override;

    // iLifeShared/AlbumData2.xml.
    QString albumData2Path() const override;
    // Every detected-face attribute the model gives a column, in the entity's order.
    const QStringList& detectedFaceAttributeKeys() const override;

    // ---- databases

    std::shared_ptr<ZRSqliteDatabase> libraryDatabase() const { return m_libraryDatabase; }
    std::shared_ptr<ZRSqliteDatabase> facesDatabase() const { return m_facesDatabase; }
    // Closes the statements and both connections, and removes private copies.
    void closeDatabases();

    // ---- values by column

    QString rkColumnNameForKey(const QString& key, const platform::EntityDescription& entity);
    QString rkValueTransformerNameForKey(const QString& key, const platform::EntityDescription& entity);
    // The attribute's value from the current row, transformed when the model
    // names a transformer; none when the row has no such column.
    platform::Value attributeForKey(const QString& key, const platform::EntityDescription& entity,
                                    const platform::SqliteResultSet& results);
    platform::Value attributeForKey(const QString& key, const platform::EntityDescription& entity,
                                    const platform::ValueDictionary& info);

    // ---- photos and events

    // The photo query, built for the library's type, version and the options
    // from the columns of the open databases; null while they are closed.
    QString photosQueryString() const;
    platform::ErrorPtr loadPlaceNamesForPlace(VLPlace* place, const QString& defaultPlaceName);
    platform::ErrorPtr loadImageFilesForPhoto(VLPhoto* photo, const platform::SqliteResultSet& results);
    platform::ErrorPtr loadImageAdjustmentRecordsForPhoto(VLPhoto* photo, const QString& versionUuid);
    std::optional<std::vector<VLChange*>> loadChangesForTableName(const QString& tableName, const QString& changeUuid,
                                                                   platform::ErrorPtr* error);
    VLDetectedFace* createDetectedFaceWithResultSet(const platform::SqliteResultSet& results, std::int64_t namedFaceID);
    platform::ErrorPtr loadDetectedFacesForPhoto(VLPhoto* photo, const QString& masterUuid);

    // ---- albums (VLRedRockLoadOperationAlbums.cpp)

    // Rows of RKAlbum or RKFolder by uuid, in the order first met; a uuid met
    // again keeps its place and takes the later row.
    class InfoMap
    {
    public:
        void insert(const QString& uuid, platform::ValueDictionary info);
        const platform::ValueDictionary* find(const QString& uuid) const;
        bool isEmpty() const { return m_order.empty(); }
        std::size_t size() const { return m_order.size(); }
        const std::vector<QString>& uuids() const { return m_order; }

    private:
        std::vector<QString> m_order;
        QHash<QString, platform::ValueDictionary> m_infos;
    };

    // The visible albums (not hidden, not in the trash) with their sort order
    // in their folder, "comment" from the view data and the library album
    // named; MobileMe albums left out from 9.3 on. On a query error, the rows
    // read so far and the error.
    InfoMap fetchAlbumInfoWithError(platform::ErrorPtr* error);
    // The folders (folderType 1) with their sort order in their parent folder.
    InfoMap fetchFolderInfoWithError(platform::ErrorPtr* error);
    // The container type the first matching rule of AlbumTypes.plist gives;
    // 'aluk' when none matches.
    platform::FourCharCode albumTypeForAlbumInfo(const platform::ValueDictionary& info) const;
    // The same against the rules given: each a dictionary of "matchingDict"
    // (album info key -> value, all equal for a match; a key the info lacks
    // never matches) and "type" (the four-character code as an integer).
    static platform::FourCharCode albumTypeForAlbumInfo(const platform::ValueDictionary& info,
                                                        const platform::ValueArray& rules);
    // The rules of the bundle resource, read once per process; empty (and
    // logged) when it cannot be read.
    static const platform::ValueArray& albumTypeRules();

    // The photo loader of every album of the read: smart albums from the
    // AlbumData files or their conditions, the library album and the trash by
    // query, every other album from RKAlbumVersion in its custom order, its
    // ordering mode from its sort-order rows and its sort key path
    // (RKAlbum.sortKeyPath, empty: none).
    platform::ErrorPtr loadPhotosFromRedRockLoadOperation(VLAlbum* album, const QByteArray& queryData,
                                                          const QString& sortKeyPath = QString());
    // The conditions of a smart album from its archived query; decoding
    // failures are debug lines and keep the conditions read before them.
    void loadFiltersFromRedRockLoadOperation(VLSmartAlbum* album, const QByteArray& queryData);
    // Rows of (modelId, uuid): the ids of `orderedPhotoUuids` that the rows
    // hold, in that order, then the others in row order.
    static std::shared_ptr<VLIDList> photoIDListFromResultSet(platform::SqliteResultSet& results,
                                                              const QStringList* orderedPhotoUuids,
                                                              platform::ErrorPtr* error);
    // Any-text conditions: the photos whose stored text properties match,
    // combined with the condition's own predicate; none for other conditions
    // and when the text search fails.
    platform::PredicatePtr customPredicateForFilter(VLFilter* filter) override;

    // A keyed archive of the photo applications (view and query data), read
    // in strict mode: property-list kinds, their locked forms and row-id
    // lists only. None and *error on failure.
    static platform::Value decodeAlbumArchive(const QByteArray& data, platform::ErrorPtr* error);

private:
    bool libraryVersionAtLeast(const QString& version) const;
    bool isProfessionalLibrary() const;
    platform::ErrorPtr prepareStatements();
    // None when the tables of the photo query have their identifying columns.
    platform::ErrorPtr requirePhotoQueryTables();
    void readEventSortOrder();
    void readPhotoFlushBatchSize();
    void logVersionsWithoutProxyState();
    // The row's id column as a positive id, or none (logged) for NULL, a
    // wrong kind or an id that is not positive.
    std::optional<std::int64_t> rowID(const platform::SqliteResultSet& results, const QString& column,
                                      const QString& what);
    const platform::EntityDescription& entity(const QString& name);

    std::unique_ptr<VLReaderDatabase> m_databases;
    // The columns of the tables read, learned once per read.
    std::unique_ptr<VLReaderTableColumns> m_columns;
    // Statement texts built once per read from the columns present.
    QString m_imageAdjustmentsQuery;
    QHash<QString, QString> m_changesQueries;
    std::shared_ptr<ZRSqliteDatabase> m_libraryDatabase;
    std::shared_ptr<ZRSqliteDatabase> m_facesDatabase;
    std::shared_ptr<platform::SqliteStatement> m_detectedFacesStatement;
    std::shared_ptr<platform::SqliteStatement> m_placesOfVersionStatement;
    std::shared_ptr<platform::SqliteStatement> m_versionsOfProjectStatement;
    std::shared_ptr<platform::SqliteStatement> m_placeNamesStatement;
    std::shared_ptr<platform::SqliteStatement> m_albumSortOrderStatement;
    std::shared_ptr<platform::SqliteStatement> m_albumPhotosStatement;
    bool m_detectedFacesByMaster = false;

    // Entity -> attribute key -> column (or transformer) name; a null string
    // marks an attribute without a transformer.
    QHash<const platform::EntityDescription*, QHash<QString, QString>> m_rkColumnNameCache;
    QHash<const platform::EntityDescription*, QHash<QString, QString>> m_rkValueTransformerNameCache;
    // Transformers by name, looked up once per read.
    QHash<QString, std::shared_ptr<const platform::ValueTransformer>> m_valueTransformers;
    // Column indexes by name of the result set read last (its statement and
    // text tell it apart), so a row's columns are found without folding names.
    const void* m_columnIndexStatement = nullptr;
    QString m_columnIndexSql;
    QHash<QString, int> m_columnIndexes;
    // The library's image folders, made once for the library they were made for.
    struct ImageFolders
    {
        QString library, masters, previews, thumbnails;
    };
    ImageFolders m_imageFolders;
    struct ImageFileColumnSetters;
    std::shared_ptr<ImageFileColumnSetters> m_imageFileSetters;

public:
    // The current row's value of the named column (none when the row has no
    // such column), through the column index memo.
    platform::Value rowValue(const platform::SqliteResultSet& results, const QString& column);
    // The transformer of that name, looked up once per read; null for none.
    std::shared_ptr<const platform::ValueTransformer> valueTransformerNamed(const QString& name);
};
