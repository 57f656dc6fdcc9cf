#pragma once

// A photo or movie of the library, with up to one image file of each kind:
// its current image (the version shown, edited or not), its original and its
// thumbnail (VLImageFile). The source image of a photo is its original when
// it has one, else its current image; whether it is a movie or a RAW photo
// follows from the source image's extension, checked against the "MovieTypes"
// and "RawTypes" resources and user defaults of the same names.
//
// A photo's fileSize is that of its current image, or of its original for a
// movie; setImageFiles() and the current and original image setters keep it
// so.
//
// Locations: a latitude or longitude of the largest finite 32-bit float
// (VLPhotoNoLocation) marks a photo without a location, as does no value.
//
// Albums: albums() is worked out from the visible photo id lists of the
// snapshot's albums and worked out again whenever one of those lists (or the
// set of albums) has changed since, so membership changes are not missed.
// Lists tell changes by their stamps (VLIDList::stamp()): every new list and
// every change in place gets a new one. One case is left unseen: an album
// given a list object that already existed when the set was made, with no
// list made or changed anywhere since; containers and readers store new
// lists or copies.
//
// Pasteboard: a photo is written as a VLPasteboardReference (its catalogued
// library's GUID and its id) and, beside it, the file URL of its preview
// file; reading finds the photo again in that library's display snapshot.
//
// Threads: used on its context's thread. The class-wide values (extension
// sets, importable types and their verdict caches, photo key information,
// place keys, badges) are made once under a lock and may be read from any
// thread; the date formatter is one per thread.

#include "VLPhotoBase.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class VLAlbum;
class VLEvent;
class VLImageFile;
class VLLibrary;
class VLScriptObject;
class VLScriptPhoto;

// What a grid cell shows in one corner for a photo: the image at a URL, at a
// position of the cell's badge layout (0 to 3). The browsing views' badge
// object (VLBadge) is made from it.
class VLPhotoBadge
{
public:
    VLPhotoBadge(QUrl imageURL, std::int32_t badgeType) : m_imageURL(std::move(imageURL)), m_badgeType(badgeType) {}
    const QUrl& imageURL() const { return m_imageURL; }
    std::int32_t badgeType() const { return m_badgeType; }

private:
    QUrl m_imageURL;
    std::int32_t m_badgeType;
};

// The latitude and longitude of a photo without a location.
inline constexpr float VLPhotoNoLocation = std::numeric_limits<float>::max();

class VLPhoto : public VLPhotoBase
{
    PLATFORM_ENTITY(VLPhoto, VLPhotoBase)
public:
    // ---- kinds of file by extension

    // The "extensions" of the main bundle's plist resource named `key`,
    // with the strings of the user default of the same name added.
    static QSet<QString> readTypesForKey(const QString& key);
    // Made once per process from "MovieTypes" and "RawTypes".
    static const QSet<QString>& movieTypes();
    static const QSet<QString>& rawTypes();
    // The path's extension, lower-cased, is in the set; a path without one
    // is neither.
    static bool isMovieAtPath(const QString& path);
    static bool isRawAtPath(const QString& path);

    // ---- importable files

    // The image reader's types in its order, then the generic movie type;
    // made once.
    static const QStringList& typeIdentifiersValidForImport();
    // The type conforms to one of them. Each verdict is made once per
    // process and kept, whichever thread asks.
    static bool isTypeIdentifierValidForImport(const QString& typeIdentifier);
    // The type of the file on disk is importable; false for a file that
    // is not there or a URL of no local file.
    static bool isURLValidForImport(const QUrl& url);

    // ---- image files

    // The photo's file of kind 6, 1 or 5: looked up once in imageFiles and
    // remembered (its absence too) until the photo's image files change.
    VLImageFile* image() const;
    VLImageFile* originalImage() const;
    VLImageFile* thumbnailImage() const;
    // The original when there is one, else the current image.
    VLImageFile* sourceImage() const;

    // Each replaces the photo's file of that kind (the old one leaves
    // imageFiles but stays in the context), gives the new one the kind and
    // adds it. Setting the current or the original image recomputes
    // fileSize; setting the thumbnail, or setting the file already there,
    // does not.
    void setImage(VLImageFile* imageFile);
    void setOriginalImage(VLImageFile* imageFile);
    void setThumbnailImage(VLImageFile* imageFile);

    // Replaces imageFiles as one observed change, then recomputes fileSize.
    void setImageFiles(const std::vector<VLImageFile*>& imageFiles) override;
    // fileSize becomes the size the original reports for a movie, else the
    // one the current image reports; absent without that file.
    void recalculateFileSize();

    // The source image's path names a movie or a RAW file.
    bool isMovie() const;
    bool isRAW() const;
    // The current image of a RAW photo is a cache of the RAW original, not an
    // edit of its own (editState other than 2).
    bool jpegIsCacheForRAW() const;
    // The source image's alias flag; false without image files.
    bool isAlias() const;
    // The source image's type; null without image files.
    QString typeIdentifier() const;
    // The source image's file name without extension; null without a path.
    QString defaultName() const;
    // "JPEG image", or "<current type> (from <RAW type>)" for a RAW photo
    // whose current image is an edit of its own; null when a type it needs
    // is missing.
    QString localizedKindString() const;
    // The current image, then the original, each when present.
    std::vector<VLImageFile*> fullSizeImageFiles() const;
    // The file duplicate finding indexes: the source image when analysing
    // originals; otherwise the original of an unedited RAW photo (null when
    // it has none), else the current image.
    VLImageFile* imageToIndexForDuplicatesAnalyzingOriginals(bool analyzingOriginals) const;

    // The path to import the photo from. With importingOriginal and an
    // original: the original's path, else (not for a movie) the current
    // image's with a warning in *error beside the path; otherwise the
    // current image's. Aliases are resolved first when asked. No path and an
    // error when the file needed is missing. *error is always written.
    QString determineImportPathResolvingAliases(bool resolvingAliases, bool importingOriginal,
                                                platform::ErrorPtr* error = nullptr);

    // Copies of the other photo's current, original and thumbnail files made
    // in this photo's context replace this photo's; a kind the other lacks
    // is removed here. Always null.
    platform::ErrorPtr replaceImagesWithImagesFromPhoto(VLPhoto& other);

    // The base copy; its originalLibraryPath names the library the photo
    // first came from (this photo's, else its snapshot's library path).
    platform::ManagedObject* createCopyInManagedObjectContext(platform::ManagedObjectContext* context) override;

    // ---- library of origin

    // The catalogued library at originalLibraryPath, once found (looked up
    // again on every call until then).
    std::shared_ptr<VLLibrary> originalLibrary() const;
    // originalLibrary()'s name; else "Imported" in a transfer or import-scan
    // snapshot; else the name of the snapshot's library.
    QString libraryName() const;

    // ---- derived values

    // Both latitude and longitude hold a value and neither is
    // VLPhotoNoLocation (not-a-number counts as a location).
    bool isTaggedWithGPS() const;
    // One of the detected faces has no named face and is not rejected.
    bool hasUnnamedFace() const;
    // Detected faces whose named face has a name.
    std::uint64_t namedFaceCount() const;
    // The keywords' names sorted and joined with ", "; null without keywords.
    QString keywordsString() const;
    // filename reduced for duplicate matching.
    QString baseFilename() const;
    // [latitude, longitude] when both hold a value, else none.
    std::optional<platform::ValueArray> geocodeData() const;
    QString displayName() const { return name(); }
    // date as "MM/dd/yyyy h:mm:ss" in the current locale and system time
    // zone; null without a date.
    QString smartAlbumDateString() const;
    // Year, month, day, hour, minute, second of date in the system time
    // zone, as decimal strings; none without a date.
    std::optional<QStringList> smartAlbumDateComponents() const;
    // The value at the key path, as the text of the photo key's formatter
    // (VLManagedObject::formatterForKey) when it has one.
    platform::Value displayStringForKey(const QString& keyPath) const;
    // A description of the photo's main values, for logs.
    QString zr_debugDescription() const;

    // Alias, hidden, flagged, in that order, for those that apply; the
    // three badges are made once per process.
    std::vector<std::shared_ptr<const VLPhotoBadge>> badges() const;
    // The bundle resource "PhotoKeyInfo", each "formatter" description made
    // into a formatter object; made at the first request that finds it.
    static std::optional<platform::ValueDictionary> photoKeyInfo();
    // "ocean", "country", "province", "county", "city", "neighborhood", "aoi", "poi".
    static const QStringList& placeKeys();

    // The photo's proxy in the photo application's scripting (its unique ID
    // is the key plus 2^32); null when the registered class is another.
    std::shared_ptr<VLScriptPhoto> scriptPhoto();

    // ---- albums, container protocol and trash

    // The albums whose visible photo id list holds the photo.
    QSet<VLAlbum*> albums() const;
    void fetchAlbums() const;
    // The photo itself when visible, else nothing.
    std::vector<VLPhoto*> visiblePhotos();
    std::optional<std::int64_t> totalSize() const { return fileSize(); }
    // Adds the photo to the snapshot's trash album as a visible photo and
    // hides it here; a photo already in the trash is left alone. An error
    // and no change when the snapshot has no trash album.
    platform::ErrorPtr moveToTrash();

    // ---- preview and pasteboard

    // The original's file for an edited movie, else the current image's;
    // empty without a path.
    QUrl previewItemURL() const;
    QString previewItemTitle() const { return name(); }

    // VLPasteboardReference::photoPasteboardType().
    static QString pasteboardType();
    static QStringList readableTypesForPasteboard() { return {pasteboardType()}; }
    // The photo type, then the file-URL type.
    static QStringList writableTypesForPasteboard();
    // The photo's reference for the photo type; the preview file's URL as
    // text for the file-URL type; none for any other type, for the photo
    // type when the snapshot belongs to no catalogued library, and for the
    // file-URL type without a preview file.
    std::optional<platform::Value> pasteboardPropertyListForType(const QString& type) const;
    // The photo that the data names, in the display snapshot of its library;
    // null for other data, another type, or a photo not found. Nothing is
    // made from the data but the reference. The resolver (tests) stands for
    // the catalogue's display snapshots.
    static VLPhoto* photoFromPasteboardPropertyList(const QByteArray& data, const QString& type,
                                                    const VLPasteboardReference::ContextResolver& resolver = {});

    // ---- ordering of image adjustments: an adjustment is named by its id

    platform::Value identiferForObject(platform::ManagedObject* object, const QString& key) override;
    platform::ManagedObject* objectInOrderedValueForKeyWithIdentifier(const QString& key,
                                                                      const platform::Value& identifier) const override;
    platform::ManagedObject* objectInOrderedValueForKey(
        const QString& key, const platform::Value& identifier,
        const std::vector<platform::ManagedObject*>& objects) const override;

    // ---- event

    // The photo's event: an in-memory reference, never stored (the store
    // links them through eventID). Both objects belong to one context, so
    // the reference does not own the event. Readers that build photos and
    // events together set it, and an event sets it on the photos it orders.
    // When empty, event() looks it up first (fetchEvent()).
    VLEvent* event() const;
    void setEvent(VLEvent* event);
    // The snapshot's cached event with eventID, else the last event of a
    // fetch by id; the reference stays empty when neither finds one.
    void fetchEvent() const;

protected:
    void toManyRelationshipDidChange(const platform::RelationshipDescription& relationship,
                                     platform::ManagedObject* member, bool added) override;

private:
    enum ImageSlot { CurrentSlot, OriginalSlot, ThumbnailSlot, SlotCount };
    VLImageFile* imageInSlot(ImageSlot slot) const;
    void setImageInSlot(ImageSlot slot, VLImageFile* imageFile);
    void forgetImageLookups();

    // albums() by key ("ANY albums.type" in smart albums).
    std::vector<VLAlbum*> albumsByKey() const;

    // Per kind: not looked up yet (nullopt), none (nullptr), or the file.
    mutable std::optional<VLImageFile*> m_imageLookups[SlotCount];
    mutable VLEvent* m_event = nullptr;
    // Not owned: the catalogue owns its libraries.
    mutable std::weak_ptr<VLLibrary> m_originalLibrary;
    // The album set, the fingerprint of the albums' lists it was made from,
    // and VLIDList::latestStamp() when that fingerprint was last found good.
    mutable std::optional<QSet<VLAlbum*>> m_albums;
    mutable std::uint64_t m_albumsFingerprint = 0;
    mutable std::uint64_t m_albumsListStamp = 0;
};
