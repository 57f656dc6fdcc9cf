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
// Threads: used on its context's thread. The extension sets are made once
// per process and may be read from any thread.

#include "VLPhotoBase.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <limits>
#include <optional>
#include <vector>

class VLEvent;
class VLImageFile;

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

    // ---- derived values

    // Both latitude and longitude hold a value and neither is
    // VLPhotoNoLocation (not-a-number counts as a location).
    bool isTaggedWithGPS() const;
    // One of the detected faces has no named face and is not rejected.
    bool hasUnnamedFace() const;

    // ---- event

    // The photo's event: an in-memory reference, never stored (the store
    // links them through eventID). Both objects belong to one context, so
    // the reference does not own the event. Readers that build photos and
    // events together set it, and an event sets it on the photos it orders.
    VLEvent* event();
    void setEvent(VLEvent* event);

protected:
    void toManyRelationshipDidChange(const platform::RelationshipDescription& relationship,
                                     platform::ManagedObject* member, bool added) override;

private:
    enum ImageSlot { CurrentSlot, OriginalSlot, ThumbnailSlot, SlotCount };
    VLImageFile* imageInSlot(ImageSlot slot) const;
    void setImageInSlot(ImageSlot slot, VLImageFile* imageFile);
    void forgetImageLookups();

    // Per kind: not looked up yet (nullopt), none (nullptr), or the file.
    mutable std::optional<VLImageFile*> m_imageLookups[SlotCount];
    VLEvent* m_event = nullptr;
};
