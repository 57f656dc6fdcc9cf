#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Model/VLDateFormatterAdditions.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"
#include "Varnel/Source/Model/VLStringAdditions.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEntityKeyInfo.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLImageFileDiskAccess.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <mutex>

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
    // Itself when visible, else nothing: a selection of photos sums its
    // sizes the way a selection of albums does.
    const auto visiblePhotos = [](const platform::Object& object, const platform::Property&) {
        return platform::toValue(const_cast<VLPhoto&>(static_cast<const VLPhoto&>(object)).visiblePhotos());
    };
    static const platform::EntityClass cls(
        platform::ClassBuilder<VLPhoto>(QStringLiteral("VLPhoto"))
            .property({.key = QStringLiteral("visiblePhotos"), .kind = platform::PropertyKind::ToManyOrdered,
                       .get = visiblePhotos})
            .toOne<&VLPhoto::image>(QStringLiteral("image"))
            .toOne<&VLPhoto::originalImage>(QStringLiteral("originalImage"))
            .toOne<&VLPhoto::thumbnailImage>(QStringLiteral("thumbnailImage"))
            .attribute<&VLPhoto::isMovie>(QStringLiteral("isMovie"))
            .attribute<&VLPhoto::isRAW>(QStringLiteral("isRAW"))
            .attribute<&VLPhoto::jpegIsCacheForRAW>(QStringLiteral("jpegIsCacheForRAW"))
            .attribute<&VLPhoto::isTaggedWithGPS>(QStringLiteral("isTaggedWithGPS"))
            .attribute<&VLPhoto::hasUnnamedFace>(QStringLiteral("hasUnnamedFace"))
            .attribute<&VLPhoto::isAlias>(QStringLiteral("isAlias"))
            .attribute<&VLPhoto::typeIdentifier>(QStringLiteral("typeIdentifier"))
            .attribute<&VLPhoto::defaultName>(QStringLiteral("defaultName"))
            .attribute<&VLPhoto::localizedKindString>(QStringLiteral("localizedKindString"))
            .attribute<&VLPhoto::libraryName>(QStringLiteral("libraryName"))
            .attribute<&VLPhoto::namedFaceCount>(QStringLiteral("namedFaceCount"))
            .attribute<&VLPhoto::keywordsString>(QStringLiteral("keywordsString"))
            .attribute<&VLPhoto::baseFilename>(QStringLiteral("baseFilename"))
            .attribute<&VLPhoto::displayName>(QStringLiteral("displayName"))
            .attribute<&VLPhoto::smartAlbumDateString>(QStringLiteral("smartAlbumDateString"))
            .attribute<&VLPhoto::totalSize>(QStringLiteral("totalSize"))
            .attribute<&VLPhoto::geocodeData>(QStringLiteral("geocodeData"))
            .attribute<&VLPhoto::smartAlbumDateComponents>(QStringLiteral("smartAlbumDateComponents"))
            .toOne<&VLPhoto::event>(QStringLiteral("event"))
            // The snapshot the photo belongs to, and through it its library.
            .toOne<&VLPhoto::archive>(QStringLiteral("archive"))
            .unorderedToMany<&VLPhoto::albumsByKey>(QStringLiteral("albums")),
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

VLEvent* VLPhoto::event() const
{
    if (!m_event)
        fetchEvent();
    return m_event;
}

void VLPhoto::fetchEvent() const
{
    const std::int64_t eventID = eventIDValue();
    const std::shared_ptr<VLArchive> snapshot = archive();
    VLEvent* found = snapshot && snapshot->objectCachingEnabled() ? snapshot->eventWithID(eventID) : nullptr;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!found && context && platform::EntityDescription::entityForName(QStringLiteral("VLEvent"), context)) {
        platform::FetchRequest request(QStringLiteral("VLEvent"));
        request.setPredicate(platform::predicateWithFormat(QStringLiteral("id == %@"), platform::Value(eventID)));
        if (const auto events = context->executeFetchRequest(request, nullptr); events && !events->empty())
            found = dynamic_cast<VLEvent*>(events->back());
    }
    m_event = found;
}

void VLPhoto::setEvent(VLEvent* event)
{
    m_event = event;
}

// ---- importable files

namespace vlphotoimport {

// Verdicts of isTypeIdentifierValidForImport(), shared by every thread (the
// readers test each file they scan).
struct Verdicts {
    std::mutex mutex;
    QSet<QString> accepted;
    QSet<QString> rejected;
};

Verdicts& verdicts()
{
    static Verdicts shared;
    return shared;
}

} // namespace vlphotoimport

const QStringList& VLPhoto::typeIdentifiersValidForImport()
{
    // A function-local static is made exactly once, whichever thread comes first.
    static const QStringList types = [] {
        QStringList made = platform::TypeIdentifier::imageReaderTypeIdentifiers();
        made << QString::fromLatin1(platform::TypeIdentifier::Movie);
        return made;
    }();
    return types;
}

bool VLPhoto::isTypeIdentifierValidForImport(const QString& typeIdentifier)
{
    vlphotoimport::Verdicts& verdicts = vlphotoimport::verdicts();
    {
        std::lock_guard lock(verdicts.mutex);
        if (verdicts.rejected.contains(typeIdentifier))
            return false;
        if (verdicts.accepted.contains(typeIdentifier))
            return true;
    }
    const QStringList& importable = typeIdentifiersValidForImport();
    const bool valid = std::any_of(importable.begin(), importable.end(), [&](const QString& type) {
        return platform::TypeIdentifier::conformsTo(typeIdentifier, type);
    });
    std::lock_guard lock(verdicts.mutex);
    // Another thread may have decided meanwhile; the first verdict stays.
    if (verdicts.rejected.contains(typeIdentifier))
        return false;
    if (verdicts.accepted.contains(typeIdentifier))
        return true;
    (valid ? verdicts.accepted : verdicts.rejected).insert(typeIdentifier);
    return valid;
}

bool VLPhoto::isURLValidForImport(const QUrl& url)
{
    // The type of the file on disk: none for a file that is not there.
    const QString type = url.isLocalFile() ? platform::TypeIdentifier::typeOfFile(url.toLocalFile()) : QString();
    return !type.isEmpty() && isTypeIdentifierValidForImport(type);
}

// ---- kinds and files

bool VLPhoto::isAlias() const
{
    const VLImageFile* source = sourceImage();
    return source && source->isAliasValue();
}

QString VLPhoto::typeIdentifier() const
{
    const VLImageFile* source = sourceImage();
    return source ? source->typeIdentifier() : QString();
}

QString VLPhoto::defaultName() const
{
    const VLImageFile* source = sourceImage();
    if (!source || source->path().isEmpty())
        return {};
    return platform::stringByDeletingPathExtension(QFileInfo(source->path()).fileName());
}

QString VLPhoto::localizedKindString() const
{
    const auto describe = [](const VLImageFile* file) {
        const QString type = file ? file->typeIdentifier() : QString();
        return type.isEmpty() ? QString() : platform::TypeIdentifier::localizedDescription(type);
    };
    if (isRAW() && !jpegIsCacheForRAW()) {
        const QString current = describe(image());
        const QString raw = describe(originalImage());
        if (current.isEmpty() || raw.isEmpty())
            return {};
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhoto.localizedKindString.typeFromRAW"),
                                                 QStringLiteral("%@ (from %@)"), current, raw);
    }
    if (isRAW() || isMovie())
        return describe(sourceImage());
    return describe(image());
}

std::vector<VLImageFile*> VLPhoto::fullSizeImageFiles() const
{
    std::vector<VLImageFile*> files;
    if (VLImageFile* current = image())
        files.push_back(current);
    if (VLImageFile* original = originalImage())
        files.push_back(original);
    return files;
}

VLImageFile* VLPhoto::imageToIndexForDuplicatesAnalyzingOriginals(bool analyzingOriginals) const
{
    if (analyzingOriginals)
        return sourceImage();
    if (isRAW() && editStateValue() == 0)
        return originalImage();
    return image();
}

QString VLPhoto::determineImportPathResolvingAliases(bool resolvingAliases, bool importingOriginal,
                                                     platform::ErrorPtr* error)
{
    const auto answer = [error](QString path, platform::ErrorPtr problem) {
        if (error)
            *error = std::move(problem);
        return path;
    };
    const auto exists = [](const VLImageFile* file) {
        return file && !file->path().isEmpty() && VLImageFileDiskAccess::current()->fileExistsAtPath(file->path());
    };
    VLImageFile* current = image();
    const QString currentPath = current ? current->path() : QString();
    VLImageFile* original = originalImage();
    if (!original || !importingOriginal) {
        if (resolvingAliases && current) {
            if (platform::ErrorPtr aliasError = current->resolveAliasPath())
                return answer({}, aliasError);
        }
        if (exists(current))
            return answer(current->path(), nullptr);
        return answer({}, errorWithDescription(ZRLocalizedStringWithDefaultValue(
                              QStringLiteral("VLPhoto.unmodifiedPhoto.imageFileMissingError"),
                              QStringLiteral("The image file is missing from %@"), currentPath)));
    }
    platform::ErrorPtr aliasError;
    if (resolvingAliases)
        aliasError = original->resolveAliasPath();
    if (!aliasError && exists(original))
        return answer(original->path(), nullptr);
    // The original cannot be had: a photo may fall back to its edited image,
    // with a warning beside the path; a movie's current image is only a still.
    if (!isMovie() && exists(current)) {
        return answer(current->path(), errorWithDescription(ZRLocalizedStringWithDefaultValue(
                                           QStringLiteral("VLPhoto.modifiedPhoto.originalMissingError"),
                                           QStringLiteral("Using modified version of photo “%@” because the "
                                                          "original is missing from %@"),
                                           name(), original->path())));
    }
    return answer({}, errorWithDescription(ZRLocalizedStringWithDefaultValue(
                          QStringLiteral("VLPhoto.modifiedPhoto.imageFileMissingError"),
                          QStringLiteral("The image file is missing from %@"), currentPath)));
}

platform::ErrorPtr VLPhoto::replaceImagesWithImagesFromPhoto(VLPhoto& other)
{
    using Getter = VLImageFile* (VLPhoto::*)() const;
    using Setter = void (VLPhoto::*)(VLImageFile*);
    static constexpr std::pair<Getter, Setter> kinds[] = {
        {&VLPhoto::image, &VLPhoto::setImage},
        {&VLPhoto::originalImage, &VLPhoto::setOriginalImage},
        {&VLPhoto::thumbnailImage, &VLPhoto::setThumbnailImage},
    };
    for (const auto& [getter, setter] : kinds) {
        VLImageFile* theirs = (other.*getter)();
        VLImageFile* copy = nullptr;
        if (theirs)
            copy = dynamic_cast<VLImageFile*>(zr_createCopyInManagedObjectContext(*theirs, managedObjectContext()));
        (this->*setter)(copy);
    }
    return nullptr;
}

platform::ManagedObject* VLPhoto::createCopyInManagedObjectContext(platform::ManagedObjectContext* context)
{
    platform::ManagedObject* made = VLPhotoBase::createCopyInManagedObjectContext(context);
    if (auto* copy = dynamic_cast<VLPhoto*>(made)) {
        // A photo copied on and on keeps naming the library it first came from.
        const QString path = originalLibraryPath();
        copy->setOriginalLibraryPath(path.isEmpty() ? VLContainerServices::shared()->libraryPathForObject(*this)
                                                    : path);
    }
    return made;
}

// ---- library of origin

std::shared_ptr<VLLibrary> VLPhoto::originalLibrary() const
{
    return VLContainerServices::originalLibrary(*this, originalLibraryPath(), m_originalLibrary);
}

QString VLPhoto::libraryName() const
{
    if (const std::shared_ptr<VLLibrary> library = originalLibrary())
        return library->name();
    const std::shared_ptr<VLArchive> snapshot = archive();
    if (!snapshot)
        return {};
    if (snapshot->archiveType() == VLArchiveTypeTransfer || snapshot->archiveType() == VLArchiveTypeImportScan)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhoto.importLibraryName"),
                                                 QStringLiteral("Imported"));
    const std::shared_ptr<VLLibrary> library = snapshot->library();
    return library ? library->name() : QString();
}

// ---- derived values

std::uint64_t VLPhoto::namedFaceCount() const
{
    std::uint64_t count = 0;
    for (const VLDetectedFace* face : faces()) {
        if (face->namedFace() && !face->namedFace()->name().isNull())
            ++count;
    }
    return count;
}

QString VLPhoto::keywordsString() const
{
    QStringList names;
    for (const VLKeyword* keyword : keywords())
        names << keyword->name();
    if (names.isEmpty())
        return {};
    names.sort();
    return names.join(QStringLiteral(", "));
}

QString VLPhoto::baseFilename() const
{
    return varnBaseFilenameForDuplicateIndexing(filename());
}

std::optional<platform::ValueArray> VLPhoto::geocodeData() const
{
    const std::optional<float> latitude = this->latitude();
    const std::optional<float> longitude = this->longitude();
    if (!latitude || !longitude)
        return std::nullopt;
    return platform::ValueArray{platform::Value(*latitude), platform::Value(*longitude)};
}

namespace vlphotodates {

// The calling thread's own formatter for the pattern, in the current locale:
// formatters are not safe to share between threads.
std::shared_ptr<platform::DateFormatter> threadFormatter(const QString& pattern)
{
    return vl_dateFormatterForKey(QStringLiteral("VLPhoto.") + pattern, [pattern] {
        return std::make_shared<platform::DateFormatter>(pattern, QString(), platform::TimeZone::system());
    });
}

// The system zone may have changed since the formatter was made.
void followSystemTimeZone(platform::DateFormatter& formatter)
{
    const platform::TimeZone zone = platform::TimeZone::system();
    if (!(formatter.timeZone() == zone))
        formatter.setTimeZone(zone);
}

} // namespace vlphotodates

QString VLPhoto::smartAlbumDateString() const
{
    const std::optional<platform::Date> date = this->date();
    if (!date)
        return {};
    auto formatter = vlphotodates::threadFormatter(QStringLiteral("MM/dd/yyyy h:mm:ss"));
    vlphotodates::followSystemTimeZone(*formatter);
    return formatter->stringFromDate(*date);
}

std::optional<QStringList> VLPhoto::smartAlbumDateComponents() const
{
    const std::optional<platform::Date> date = this->date();
    if (!date)
        return std::nullopt;
    auto formatter = vlphotodates::threadFormatter(QStringLiteral("y M d H m s"));
    vlphotodates::followSystemTimeZone(*formatter);
    return formatter->stringFromDate(*date).split(QLatin1Char(' '));
}

platform::Value VLPhoto::displayStringForKey(const QString& keyPath) const
{
    const platform::Value value = valueForKeyPath(keyPath);
    if (const std::shared_ptr<platform::Formatter> formatter = formatterForKey(staticClass(), keyPath))
        return platform::Value(formatter->stringForObjectValue(value));
    return value;
}

QString VLPhoto::zr_debugDescription() const
{
    static const QStringList keyPaths = {
        QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("filename"), QStringLiteral("date"),
        QStringLiteral("rating"), QStringLiteral("image.path"), QStringLiteral("originalImage.path"),
        QStringLiteral("keywordsString"), QStringLiteral("facesString"), QStringLiteral("hidden"),
        QStringLiteral("visible"), QStringLiteral("originalLibraryPath"), QStringLiteral("metaModDate"),
        QStringLiteral("guid"),
    };
    platform::ValueDictionary values;
    for (const QString& keyPath : keyPaths) {
        const platform::Value value = valueForKeyPath(keyPath);
        if (!value.isNone() && !value.isNull())
            values[keyPath] = value;
    }
    return platform::Value(values).description();
}

// ---- class-wide resources

namespace vlphotoresources {

std::shared_ptr<const VLPhotoBadge> makeBadge(const QString& resource, std::int32_t type)
{
    QUrl url;
    if (const auto bundle = platform::Bundle::main()) {
        const QString path = bundle->pathForResource(resource, QStringLiteral("png"));
        if (!path.isEmpty())
            url = QUrl::fromLocalFile(path);
    }
    // TODO(browser): VLBadge's badgeWithImageURL:badgeType: is made from this.
    return std::make_shared<const VLPhotoBadge>(url, type);
}

} // namespace vlphotoresources

std::vector<std::shared_ptr<const VLPhotoBadge>> VLPhoto::badges() const
{
    // Function-local statics: made once, whichever thread comes first.
    static const auto alias = vlphotoresources::makeBadge(QStringLiteral("AliasArrow"), 2);
    static const auto hide = vlphotoresources::makeBadge(QStringLiteral("hide"), 1);
    static const auto flag = vlphotoresources::makeBadge(QStringLiteral("flag"), 0);
    std::vector<std::shared_ptr<const VLPhotoBadge>> made;
    if (isAlias())
        made.push_back(alias);
    if (hiddenValue())
        made.push_back(hide);
    if (flaggedValue())
        made.push_back(flag);
    return made;
}

std::optional<platform::ValueDictionary> VLPhoto::photoKeyInfo()
{
    static std::mutex mutex;
    static std::optional<platform::ValueDictionary> info;
    std::lock_guard lock(mutex);
    if (info)
        return info;
    const auto bundle = platform::Bundle::main();
    const QString path = bundle ? bundle->pathForResource(QStringLiteral("PhotoKeyInfo"), QStringLiteral("plist"))
                                : QString();
    if (path.isEmpty())
        return std::nullopt;  // read again at the next request
    const platform::Value plist = platform::readPropertyListFile(path, nullptr, nullptr);
    if (!plist.isDictionary())
        return std::nullopt;
    // The entity key table makes the formatters, through the factory the
    // interface library installs.
    const QString entry = QStringLiteral("VLPhoto");
    const VLEntityKeyInfo table(platform::Value(platform::ValueDictionary{{entry, plist}}));
    platform::ValueDictionary made;
    for (const auto& [key, value] : plist.dictionary()) {
        platform::Value keyInfo = value;
        if (keyInfo.isDictionary() && keyInfo.dictionary().contains(QStringLiteral("formatter"))) {
            platform::ValueDictionary entryInfo = keyInfo.dictionary();
            if (const std::shared_ptr<platform::Formatter> formatter = table.formatterForKey(entry, key))
                entryInfo[QStringLiteral("formatter")] = platform::Value(formatter);
            else
                entryInfo.erase(QStringLiteral("formatter"));
            keyInfo = platform::Value(entryInfo);
        }
        made[key] = keyInfo;
    }
    info = std::move(made);
    return info;
}

const QStringList& VLPhoto::placeKeys()
{
    static const QStringList keys = {
        QStringLiteral("ocean"), QStringLiteral("country"), QStringLiteral("province"), QStringLiteral("county"),
        QStringLiteral("city"), QStringLiteral("neighborhood"), QStringLiteral("aoi"), QStringLiteral("poi"),
    };
    return keys;
}

// ---- albums

namespace vlphotoalbums {

std::uint64_t mix(std::uint64_t hash, std::uint64_t value)
{
    // splitmix64 finaliser over the running hash.
    std::uint64_t z = hash ^ (value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Every album of the photo's snapshot: the snapshot's cached albums, or,
// for a context that belongs to no snapshot, a fetch of them.
std::vector<VLAlbum*> snapshotAlbums(const VLPhoto& photo)
{
    if (const std::shared_ptr<VLArchive> snapshot = photo.archive()) {
        if (std::optional<std::vector<VLAlbum*>> albums = snapshot->albums())
            return *albums;
        return {};
    }
    platform::ManagedObjectContext* context = photo.managedObjectContext();
    if (!context)
        return {};
    platform::FetchRequest request(QStringLiteral("VLAlbum"));
    request.setIncludesSubentities(true);
    std::vector<VLAlbum*> albums;
    if (const auto objects = context->executeFetchRequest(request, nullptr)) {
        for (platform::ManagedObject* object : *objects) {
            if (auto* album = dynamic_cast<VLAlbum*>(object))
                albums.push_back(album);
        }
    }
    return albums;
}

// Changes whenever an album comes or goes or a visible id list is replaced
// or changed in place: list stamps are never given twice.
std::uint64_t membershipFingerprint(const std::vector<VLAlbum*>& albums)
{
    std::uint64_t hash = albums.size();
    for (const VLAlbum* album : albums) {
        const std::shared_ptr<VLIDList> list = album->visiblePhotoIDList();
        hash = mix(hash, reinterpret_cast<std::uintptr_t>(album));
        hash = mix(hash, list ? list->stamp() : 0);
    }
    return hash;
}

} // namespace vlphotoalbums

void VLPhoto::fetchAlbums() const
{
    const std::uint64_t latestStamp = VLIDList::latestStamp();
    const std::vector<VLAlbum*> albums = vlphotoalbums::snapshotAlbums(*this);
    QSet<VLAlbum*> members;
    const std::int64_t id = idValue();
    for (VLAlbum* album : albums) {
        const std::shared_ptr<VLIDList> list = album->visiblePhotoIDList();
        if (list && list->containsID(id))
            members.insert(album);
    }
    m_albums = std::move(members);
    m_albumsFingerprint = vlphotoalbums::membershipFingerprint(albums);
    m_albumsListStamp = latestStamp;
}

QSet<VLAlbum*> VLPhoto::albums() const
{
    // Worked out again after a membership change, so that a smart album over
    // "ANY albums.type" never sees a stale set. While no id list at all was
    // made or changed since, nothing is looked at; otherwise the albums'
    // lists are compared by stamp, and only a change there costs a new scan.
    if (!m_albums) {
        fetchAlbums();
    } else if (const std::uint64_t latestStamp = VLIDList::latestStamp(); latestStamp != m_albumsListStamp) {
        if (vlphotoalbums::membershipFingerprint(vlphotoalbums::snapshotAlbums(*this)) == m_albumsFingerprint)
            m_albumsListStamp = latestStamp;
        else
            fetchAlbums();
    }
    return *m_albums;
}

std::vector<VLAlbum*> VLPhoto::albumsByKey() const
{
    const QSet<VLAlbum*> set = albums();
    std::vector<VLAlbum*> albums(set.begin(), set.end());
    // In id order, so that readers by key see a stable order.
    std::sort(albums.begin(), albums.end(),
              [](const VLAlbum* a, const VLAlbum* b) { return a->idValue() < b->idValue(); });
    return albums;
}

std::vector<VLPhoto*> VLPhoto::visiblePhotos()
{
    if (visibleValue())
        return {this};
    return {};
}

platform::ErrorPtr VLPhoto::moveToTrash()
{
    const std::shared_ptr<VLArchive> snapshot = archive();
    VLAlbum* trash = snapshot ? snapshot->trashAlbum() : nullptr;
    if (!trash) {
        return errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLPhoto.moveToTrashError"),
            QStringLiteral("The photo “%@” could not be moved to the trash because the trash album could not be found"),
            name()));
    }
    const std::shared_ptr<VLIDList> inTrash = trash->photoIDList();
    if (!inTrash || !inTrash->containsID(idValue())) {
        trash->addPhotoWithID(idValue(), true);
        setVisibleValue(false);
    }
    return nullptr;
}

// ---- preview and pasteboard

QUrl VLPhoto::previewItemURL() const
{
    // A movie that was never edited has no separate original: its current
    // file is the movie.
    const VLImageFile* file = isMovie() && originalImage() ? originalImage() : image();
    if (!file || file->path().isEmpty())
        return {};
    return QUrl::fromLocalFile(file->path());
}

QString VLPhoto::pasteboardType()
{
    return VLPasteboardReference::photoPasteboardType();
}

QStringList VLPhoto::writableTypesForPasteboard()
{
    return {pasteboardType(), QString::fromLatin1(platform::TypeIdentifier::FileURL)};
}

std::optional<platform::Value> VLPhoto::pasteboardPropertyListForType(const QString& type) const
{
    if (type == pasteboardType()) {
        const QString guid = VLContainerServices::shared()->libraryGUIDForObject(*this);
        if (!VLPasteboardReference::isValidLibraryGUID(guid))
            return std::nullopt;
        return platform::Value(VLPasteboardReference(guid, VLPasteboardReference::Kind::Photo, idValue()).data());
    }
    if (type == QLatin1String(platform::TypeIdentifier::FileURL)) {
        const QUrl url = previewItemURL();
        if (url.isEmpty())
            return std::nullopt;
        return platform::Value(url.toString(QUrl::FullyEncoded));
    }
    return std::nullopt;
}

VLPhoto* VLPhoto::photoFromPasteboardPropertyList(const QByteArray& data, const QString& type,
                                                  const VLPasteboardReference::ContextResolver& resolver)
{
    if (type != pasteboardType())
        return nullptr;
    const std::optional<VLPasteboardReference> reference = VLPasteboardReference::fromData(data);
    if (!reference || reference->kind() != VLPasteboardReference::Kind::Photo)
        return nullptr;
    return dynamic_cast<VLPhoto*>(
        reference->resolve(resolver ? resolver : VLContainerServices::displayContextResolver()));
}

// ---- ordering of image adjustments

platform::Value VLPhoto::identiferForObject(platform::ManagedObject* object, const QString& key)
{
    if (key == QLatin1String("imageAdjustments")) {
        if (auto* adjustment = dynamic_cast<VLImageAdjustment*>(object))
            return adjustment->valueForKey(QStringLiteral("id"));
    }
    return VLPhotoBase::identiferForObject(object, key);
}

platform::ManagedObject* VLPhoto::objectInOrderedValueForKeyWithIdentifier(const QString& key,
                                                                           const platform::Value& identifier) const
{
    if (key == QLatin1String("imageAdjustments")) {
        std::vector<platform::ManagedObject*> adjustments;
        for (VLImageAdjustment* adjustment : imageAdjustments())
            adjustments.push_back(adjustment);
        return objectInOrderedValueForKey(key, identifier, adjustments);
    }
    return VLPhotoBase::objectInOrderedValueForKeyWithIdentifier(key, identifier);
}

platform::ManagedObject* VLPhoto::objectInOrderedValueForKey(
    const QString& key, const platform::Value& identifier, const std::vector<platform::ManagedObject*>& objects) const
{
    if (key == QLatin1String("imageAdjustments")) {
        for (platform::ManagedObject* object : objects) {
            if (object->valueForKey(QStringLiteral("id")) == identifier)
                return object;
        }
        return nullptr;
    }
    return VLPhotoBase::objectInOrderedValueForKey(key, identifier, objects);
}

std::shared_ptr<VLScriptPhoto> VLPhoto::scriptPhoto()
{
    return std::dynamic_pointer_cast<VLScriptPhoto>(scriptObject());
}
