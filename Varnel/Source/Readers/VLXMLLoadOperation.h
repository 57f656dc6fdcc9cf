#pragma once

// The album-data reader: fills a snapshot from an AlbumData.xml property
// list, the file every iPhoto library keeps beside its databases (or any
// file in that format, given with setAlbumDataURL()). It reads keywords,
// named faces, photos with their image files, keywords and detected faces,
// events, albums with their tree, and the conditions of the flagged and
// last-months smart albums; no places.
//
// It scores 1 for every snapshot, so it is the last reader of every chain:
// when a library's databases are damaged, this file is what is left.
//
// The file is read as a stream, never held whole. archiveWillLoad() reads
// it to its end once, keeping the root's entries other than "Master Image
// List" and only the keys of that list; the photo stage reads the file again
// and takes the photos one at a time, in the file's order, each one's
// dictionary dropped once it is in the snapshot. What the other stages need
// from photos (the key photos of named faces by GUID, the dates of each
// roll's first photo) is noted on the way. A photo key written more than
// once is taken at its last entry, as a whole read of the file keeps it.
// Photos are found by id through the toolkit's maps and this reader's own
// set of loaded photo ids, never by walking lists.
//
// What real files hold and the reader takes as it comes: identifiers as
// numbers or digit strings ("KeyPhotoKey" "29"); a photo's date twice, as
// "DateAsTimerIntervalGMT" (the instant, which the snapshot keeps) and as
// "DateAsTimerInterval" (the instant less the writing Mac's offset from GMT,
// read only where a file has no GMT date); a library album with "Master" and
// a numeric "Album Type"; the built-in albums known by their "GUID"
// ("allPhotosAlbum", "flaggedAlbum", "lastNMonthsAlbum", "lastImportAlbum",
// the uuid rules of AlbumTypes.plist that the iPhoto 9 reader follows too),
// whatever their "Album Type" says ("Last Import" is "Regular"); one "Event"
// entry per event among the albums, with the event's "GUID" and its instant
// "ProjectEarliestDateAsTimerInterval" (no album: its "AlbumId" is the
// project's id, which an album may have too; events come from "List of
// Rolls", whose rolls name that GUID "ProjectUuid"); named
// faces with their "Order" and "key image" (a photo's GUID); no "ImageType"
// in iPhoto 9 files (format 0); a "Comment" of one blank (no comment); paths
// below an old "Archive Path"; rectangles as "{{x, y}, {w, h}}".
//
// The snapshot's version is the library's own (Info.plist and its
// neighbours, VLLibraryVersionAtPath): iPhoto 9.5 and 9.6 write "9.4" as
// the file's "Application Version". That key decides only how the file's
// rolls are keyed, and stands for the library's version when the library
// says nothing.
//
// Choices of this implementation:
//   - a value of the wrong kind (text where a dictionary belongs, a list
//     where a number belongs, a face without a rectangle) is skipped;
//   - identifiers read as unsigned 32-bit ("Keywords", "face key", an
//     event's "KeyList") that do not fit are skipped with an information
//     line, never cut down onto another photo, keyword or person;
//   - photo, event and album ids must be positive 32-bit numbers, as the
//     photo application's keys are (containers keep their children's ids in
//     32 bits, and the visibility vectors grow to the largest photo id);
//     others are skipped with an information line;
//   - a date that is no number in the file is no date;
//   - an image path that is not absolute or holds a ".." component or a NUL
//     is refused with an information line; the photo keeps its other files;
//   - a comment of exactly one blank, which the photo application writes for
//     a photo without comment, reads as no comment;
//   - an album's photos are the "KeyList" ids of the photos this read
//     loaded, taken from ids rather than photo objects, since the periodic
//     flush lets go of all but the last batch of photos;
//   - the photo, event and album loops go on after an item's error but stop
//     at a user cancellation.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "Platform/Files/FileStatus.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class EntityDescription;
class ValueTransformer;
} // namespace platform

class VLPhoto;

class VLXMLLoadOperation : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLXMLLoadOperation, VLArchiveLoadOperation, VLArchiveLoadOperationClass)

public:
    VLXMLLoadOperation();
    ~VLXMLLoadOperation() override;

    // 1 for every snapshot: the reader of last resort.
    static std::int64_t scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive);

    // The property list to read. Giving the reader a snapshot of a library
    // points it at that library's AlbumData.xml; a URL set afterwards, or for
    // a snapshot without a library, stays.
    QUrl albumDataURL() const { return m_albumDataURL; }
    void setAlbumDataURL(const QUrl& url) { m_albumDataURL = url; }
    void setArchive(const std::weak_ptr<VLArchive>& archive) override;

    // The base copy plus the album-data URL.
    std::shared_ptr<VLArchiveLoadOperation> copyWithZone() const override;

    // Modification date of the library's AlbumData.xml; none without a library.
    std::optional<platform::Date> archiveModificationDate() const override;

    // The root's "Archive Path": where the library was when the file was written.
    QString archivePath() const { return m_archivePath; }

    // Reads and checks the file: error 1300 when it cannot be read (the read
    // error underneath) or is no property list with a dictionary at its root.
    // A photo that turns out malformed when the photo stage reads it fails
    // that stage with the same error.
    platform::ErrorPtr archiveWillLoad() override;
    platform::ErrorPtr loadKeywords() override;
    platform::ErrorPtr loadNamedFaces() override;
    platform::ErrorPtr loadPhotos() override;
    platform::ErrorPtr loadEvents() override;
    platform::ErrorPtr loadAlbums() override;
    // Lets go of the parsed file.
    platform::ErrorPtr archiveDidLoad() override;
    // The flagged album's and the last-months album's conditions.
    void refreshSmartAlbums() override;

    // Event id -> event name from "List of Rolls" ("RollID"/"RollName" from
    // version 7.0, "AlbumId"/"AlbumName" before).
    void indexEventNames();
    const QHash<std::int64_t, QString>& eventNames() const { return m_eventNames; }

    // A path inside the old "Archive Path" but not inside the library folder
    // moves below the library folder; any other path stays.
    QString fixPhotoPath(const QString& path) const;
    // The value under the attribute's XML key (the model's "XMLKey"), through
    // its XML value transformer when the model names one; none without a key.
    platform::Value objectAttributeForKey(const QString& key, const platform::EntityDescription& entity,
                                          const platform::ValueDictionary& info);
    // The current, original and thumbnail image files of the photo.
    void loadImagesForPhoto(VLPhoto* photo, const platform::ValueDictionary& photoInfo);
    // The detected faces of "Faces" whose named face is known.
    void loadFacesForPhoto(VLPhoto* photo, const platform::Value& faceInfo);
    // The trash album 999004, with a new GUID at every read.
    void createTrashAlbum();

    // The album-type table: "Album Type" text -> container type (0 when absent).
    static platform::FourCharCode containerTypeForAlbumType(const QString& albumType);

private:
    struct XMLAttribute {
        QString key;
        std::shared_ptr<const platform::ValueTransformer> transformer;
        bool numberOnly;
        bool integer;  // a digit string reads as its number
    };
    const XMLAttribute& xmlAttribute(const QString& key, const platform::EntityDescription& entity);
    // The root's entry; None when the file has none. "Master Image List" is
    // never kept here when it is a dictionary: the photo stage streams it.
    platform::Value rootValue(const QString& key) const;
    // Error 1300 for a malformed file, with the parser's reason.
    platform::ErrorPtr malformedFileError(const platform::ErrorPtr& parseError) const;
    // One entry of "Master Image List": the photo, its key photo links and
    // the dates events ask for. False when the loop must stop (cancelled).
    bool loadPhotoEntry(const QString& key, const platform::Value& infoValue,
                        const platform::EntityDescription& photoEntity, platform::ErrorPtr* lastError);
    // Ids of an array that must fit an unsigned 32-bit integer; the others
    // are logged (`what` names the list) and left out.
    std::vector<std::int64_t> unsigned32IDs(const platform::Value& list, const QString& what, std::int64_t ownerID);
    void refuseValue(const QString& what, std::int64_t ownerID, const platform::Value& value);
    // The date of an attribute from another key of the same dictionary, through
    // the attribute's transformer; none when that key holds no number.
    platform::Value dateAttributeFromKey(const QString& attributeKey, const platform::EntityDescription& entity,
                                         const platform::ValueDictionary& info, const QString& xmlKey);
    // The instant of a roll: its Event entry's, else its own date less the
    // shift between the local and the GMT date of its first photo.
    platform::Value eventDate(const platform::EntityDescription& eventEntity, const platform::ValueDictionary& roll,
                              const QString& guid);
    // The container type the uuid rules of AlbumTypes.plist give a GUID;
    // none when no rule names it.
    static std::optional<platform::FourCharCode> albumTypeForGUID(const QString& guid);

    QUrl m_albumDataURL;
    QString m_archivePath;
    // The root's entries but the streamed photo list.
    std::shared_ptr<platform::ValueDictionary> m_albumData;
    // Which root entry (counted from 0) is the photo list to stream; -1 for none.
    int m_photoListEntry = -1;
    // The file the photo list was counted in (device, inode, size, change time
    // in nanoseconds): the photo stage reads only that file.
    std::optional<platform::FileStamp> m_albumDataIdentity;
    // Photo keys written more than once: how many of their entries are still to come.
    QHash<QString, int> m_repeatedPhotoKeys;
    // Named faces whose "key image" is a GUID, by that GUID, until a photo has it.
    QHash<QString, QList<std::int64_t>> m_keyImageFaces;
    // The id a face's "key image" gives in itself, taken back when its GUID is met.
    QHash<std::int64_t, std::int64_t> m_keyImageFallbacks;
    // Keys of the first photos of rolls -> their "DateAsTimerInterval" and
    // "DateAsTimerIntervalGMT", noted as the photo stage passes them.
    QHash<QString, std::pair<platform::Value, platform::Value>> m_firstPhotoDates;
    QHash<std::int64_t, QString> m_eventNames;
    // The file's "Application Version": how its rolls are keyed.
    std::shared_ptr<ZRVersionNumber> m_albumDataVersion;
    // Event GUID -> "ProjectEarliestDateAsTimerInterval" of its Event entry.
    QHash<QString, platform::Value> m_eventEntryDates;
    // Photos the photo stage handled (flushed ones included).
    QSet<std::int64_t> m_loadedPhotoIDs;
    // Files of iPhoto 9 and later that have a library album: every photo some
    // album lists. iPhoto 9 leaves the versions in its trash out of the file,
    // so a listed photo no album holds is taken for one in the trash
    // (invisible). None: every photo shows.
    std::optional<QSet<std::int64_t>> m_photosInAlbums;
    // Entity name -> attribute key -> XML key and transformer.
    QHash<QString, QHash<QString, XMLAttribute>> m_xmlAttributes;
};
