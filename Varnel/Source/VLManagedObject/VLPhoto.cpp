#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"

namespace {

constexpr std::int32_t vlPhotoKindOfSlot[] = {VLImageFileKindCurrent, VLImageFileKindOriginal,
                                              VLImageFileKindThumbnail};

void vlPhotoAddStrings(QSet<QString>& set, const platform::Value& array)
{
    for (const platform::Value& element : array.array()) {
        if (element.isString())
            set.insert(element.string());
    }
}

} // namespace

const platform::EntityClass& VLPhoto::staticClass()
{
    static const platform::EntityClass cls(
        platform::ClassBuilder<VLPhoto>(QStringLiteral("VLPhoto"))
            .toOne<&VLPhoto::image>(QStringLiteral("image"))
            .toOne<&VLPhoto::originalImage>(QStringLiteral("originalImage"))
            .toOne<&VLPhoto::thumbnailImage>(QStringLiteral("thumbnailImage"))
            .attribute<&VLPhoto::isMovie>(QStringLiteral("isMovie"))
            .attribute<&VLPhoto::isRAW>(QStringLiteral("isRAW"))
            .attribute<&VLPhoto::jpegIsCacheForRAW>(QStringLiteral("jpegIsCacheForRAW"))
            .attribute<&VLPhoto::isTaggedWithGPS>(QStringLiteral("isTaggedWithGPS"))
            .attribute<&VLPhoto::hasUnnamedFace>(QStringLiteral("hasUnnamedFace")),
        &platform::makeManagedObject<VLPhoto>);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPhoto);

// ---- kinds of file by extension

QSet<QString> VLPhoto::readTypesForKey(const QString& key)
{
    QSet<QString> types;
    if (const auto bundle = platform::Bundle::main()) {
        const QString path = bundle->pathForResource(key, QStringLiteral("plist"));
        if (!path.isEmpty()) {
            const platform::Value plist = platform::readPropertyListFile(path, nullptr, nullptr);
            vlPhotoAddStrings(types, plist.value(QStringLiteral("extensions")));
        }
    }
    vlPhotoAddStrings(types, platform::Value(platform::UserDefaults::standardUserDefaults()->arrayForKey(key)));
    return types;
}

const QSet<QString>& VLPhoto::movieTypes()
{
    static const QSet<QString> types = readTypesForKey(QStringLiteral("MovieTypes"));
    return types;
}

const QSet<QString>& VLPhoto::rawTypes()
{
    static const QSet<QString> types = readTypesForKey(QStringLiteral("RawTypes"));
    return types;
}

bool VLPhoto::isMovieAtPath(const QString& path)
{
    const QString extension = platform::pathExtension(path).toLower();
    return !extension.isEmpty() && movieTypes().contains(extension);
}

bool VLPhoto::isRawAtPath(const QString& path)
{
    const QString extension = platform::pathExtension(path).toLower();
    return !extension.isEmpty() && rawTypes().contains(extension);
}

// ---- image files

VLImageFile* VLPhoto::imageInSlot(ImageSlot slot) const
{
    std::optional<VLImageFile*>& lookup = m_imageLookups[slot];
    if (!lookup) {
        lookup = nullptr;
        for (VLImageFile* file : imageFiles()) {
            if (file->imageTypeValue() == vlPhotoKindOfSlot[slot]) {
                lookup = file;
                break;
            }
        }
    }
    return *lookup;
}

VLImageFile* VLPhoto::image() const
{
    return imageInSlot(CurrentSlot);
}

VLImageFile* VLPhoto::originalImage() const
{
    return imageInSlot(OriginalSlot);
}

VLImageFile* VLPhoto::thumbnailImage() const
{
    return imageInSlot(ThumbnailSlot);
}

VLImageFile* VLPhoto::sourceImage() const
{
    if (VLImageFile* original = originalImage())
        return original;
    return image();
}

void VLPhoto::setImageInSlot(ImageSlot slot, VLImageFile* imageFile)
{
    VLImageFile* old = imageInSlot(slot);
    if (imageFile == old)
        return;
    if (old)
        removeImageFilesObject(old);  // the file stays in the context
    m_imageLookups[slot].reset();
    if (!imageFile)
        return;
    imageFile->setImageTypeValue(vlPhotoKindOfSlot[slot]);
    addImageFilesObject(imageFile);
    // A file the photo had already may have changed kind.
    forgetImageLookups();
    m_imageLookups[slot] = imageFile;
    if (slot != ThumbnailSlot)
        recalculateFileSize();
}

void VLPhoto::setImage(VLImageFile* imageFile)
{
    setImageInSlot(CurrentSlot, imageFile);
}

void VLPhoto::setOriginalImage(VLImageFile* imageFile)
{
    setImageInSlot(OriginalSlot, imageFile);
}

void VLPhoto::setThumbnailImage(VLImageFile* imageFile)
{
    setImageInSlot(ThumbnailSlot, imageFile);
}

void VLPhoto::setImageFiles(const std::vector<VLImageFile*>& imageFiles)
{
    VLPhotoBase::setImageFiles(imageFiles);
    recalculateFileSize();
}

void VLPhoto::recalculateFileSize()
{
    VLImageFile* file = isMovie() ? originalImage() : image();
    setFileSize(file ? file->fileSize() : std::nullopt);
}

void VLPhoto::forgetImageLookups()
{
    for (auto& lookup : m_imageLookups)
        lookup.reset();
}

void VLPhoto::toManyRelationshipDidChange(const platform::RelationshipDescription& relationship,
                                          platform::ManagedObject* member, bool added)
{
    VLPhotoBase::toManyRelationshipDidChange(relationship, member, added);
    // Whichever side changed the files (a setter here, a file's own photo, a
    // whole new set), no lookup may keep a file the photo no longer has or
    // miss one it gained.
    if (relationship.name() == QLatin1String("imageFiles"))
        forgetImageLookups();
}

bool VLPhoto::isMovie() const
{
    const VLImageFile* source = sourceImage();
    return source && isMovieAtPath(source->path());
}

bool VLPhoto::isRAW() const
{
    const VLImageFile* source = sourceImage();
    return source && isRawAtPath(source->path());
}

bool VLPhoto::jpegIsCacheForRAW() const
{
    return editStateValue() != 2;
}

// ---- derived values

bool VLPhoto::isTaggedWithGPS() const
{
    const std::optional<float> latitude = this->latitude();
    const std::optional<float> longitude = this->longitude();
    return latitude && longitude && *latitude != VLPhotoNoLocation && *longitude != VLPhotoNoLocation;
}

bool VLPhoto::hasUnnamedFace() const
{
    for (const VLDetectedFace* face : faces()) {
        if (!face->namedFace() && !face->rejectedValue())
            return true;
    }
    return false;
}

// ---- event

VLEvent* VLPhoto::event()
{
    return m_event;
}

void VLPhoto::setEvent(VLEvent* event)
{
    m_event = event;
}
