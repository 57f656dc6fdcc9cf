#include "Varnel/Source/Readers/VLFolderLoadOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vlfolderloadoperation {

const QString NameKey = QStringLiteral("name");

// The last component of a path ("/a/b/" gives "b"; "/" gives "/").
QString lastPathComponent(const QString& path)
{
    const QString standardized = platform::stringByStandardizingSlashes(path);
    if (standardized == QLatin1String("/"))
        return standardized;
    const qsizetype slash = standardized.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? standardized : standardized.mid(slash + 1);
}

// The folder that holds the path ("/a/b" gives "/a"; "/a" gives "/").
QString folderOfPath(const QString& path)
{
    const QString standardized = platform::stringByStandardizingSlashes(path);
    const qsizetype slash = standardized.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : standardized.left(slash);
}

// A capture date as text for the task log: its ISO 8601 form in the system
// time zone ("2013-04-05T08:07:08+02:00"), or one fixed text without a date.
QString captureDateText(const std::optional<platform::Date>& date)
{
    if (!date)
        return QStringLiteral("no capture date");
    const int offset = platform::TimeZone::system().secondsFromGMT(*date);
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(qint64(std::floor(date->timeIntervalSince1970())) * 1000, Qt::UTC)
            .addSecs(offset);
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// An attribute provider that answers `name` only.
VLArchiveLoadOperation::AttributeProvider nameProvider(const QString& name)
{
    return [name](const QString& key) { return key == NameKey ? platform::Value(name) : platform::Value(); };
}

} // namespace vlfolderloadoperation

using namespace vlfolderloadoperation;

const VLArchiveLoadOperationClass& VLFolderLoadOperation::staticClass()
{
    static const VLArchiveLoadOperationClassFor<VLFolderLoadOperation> cls(
        platform::ClassBuilder<VLFolderLoadOperation>(QStringLiteral("VLFolderLoadOperation")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFolderLoadOperation);

VLFolderLoadOperation::VLFolderLoadOperation() = default;

VLFolderLoadOperation::VLFolderLoadOperation(const QList<QUrl>& urls)
    : m_rootURLs(urls)
{
}

VLFolderLoadOperation::~VLFolderLoadOperation() = default;

std::shared_ptr<VLArchiveLoadOperation> VLFolderLoadOperation::copyWithZone() const
{
    auto copy = VLArchiveLoadOperation::copyWithZone();
    if (auto folderCopy = std::dynamic_pointer_cast<VLFolderLoadOperation>(copy))
        folderCopy->setRootURLs(m_rootURLs);
    return copy;
}

std::optional<platform::Date> VLFolderLoadOperation::archiveModificationDate() const
{
    return platform::Date::now();
}

void VLFolderLoadOperation::calculateSegmentCosts()
{
    // No cost at all: the scan's length is not known before it has run.
}

platform::ErrorPtr VLFolderLoadOperation::libraryInsideError(const QString& libraryPath)
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(
        VLErrorDomain, 1600,
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFolderLoadOperation.scanLibraryError.description"),
                                          QStringLiteral("Cannot import iPhoto library")),
        ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLFolderLoadOperation.scanLibraryError.recoverySuggestion"),
            QStringLiteral("An iPhoto library was located inside one of the folders being imported, at the path "
                           "%@.\n\nIf you wish to combine the contents of this library with another iPhoto library, "
                           "please use the “Merge Libraries” command in the “Library” menu instead."),
            libraryPath));
}

// ---- the photo stage

platform::ErrorPtr VLFolderLoadOperation::loadPhotos()
{
    platform::ErrorPtr scanError;
    for (const QUrl& url : std::as_const(m_rootURLs)) {
        (void)scanURL(url, nullptr, &scanError);
        if (scanError)
            break;
    }
    // The photos scanned before an error still get their events; the events'
    // own result is not the stage's.
    (void)createEvents();
    return scanError;
}

platform::ManagedObject* VLFolderLoadOperation::scanURL(const QUrl& url, VLContainer* parentAlbum,
                                                        platform::ErrorPtr* error)
{
    platform::ErrorPtr readError;
    const std::optional<VLResourceValues> values = VLFileManager::currentThreadFileManager().resourceValuesForKeys(
        {VLResourceKey::IsDirectory}, url, &readError);
    if (!values) {
        if (!readError)
            readError = POSIXError(ENOENT, QStringLiteral("No such file: %1").arg(url.toLocalFile()));
        if (error)
            *error = readError;
        return nullptr;
    }
    const auto isDirectory = values->find(VLResourceKey::IsDirectory);
    if (isDirectory != values->end() && isDirectory->second.toBool()) {
        const QString path = url.toLocalFile();
        if (VLLibrary::isValidLibraryAtPath(path)) {
            if (error)
                *error = libraryInsideError(platform::stringByStandardizingSlashes(path));
            return nullptr;
        }
        return createAlbumFromURL(url, parentAlbum, error);
    }
    // Only a regular file (after following a link) is a photo: opening a
    // pipe, a device or a socket to read its date would block or never end.
    const std::optional<platform::FileStatus> status =
        VLFileManager::currentThreadFileManager().fileManager().statusOfItemAtPath(url.toLocalFile(), true, nullptr);
    if (!status || status->type != platform::FileType::Regular) {
        logDebugFormat(QStringLiteral("Not importing %@: it is no regular file"), url.toLocalFile());
        return nullptr;
    }
    if (!VLPhoto::isURLValidForImport(url))
        return nullptr;
    return createPhotoForURL(url, error);
}

platform::ManagedObject* VLFolderLoadOperation::scanEntry(const QUrl& url, VLContainer* parentAlbum,
                                                          platform::ErrorPtr* error)
{
    const platform::FileManager& fileManager = VLFileManager::currentThreadFileManager().fileManager();
    const QString path = url.toLocalFile();
    platform::ErrorPtr statusError;
    const std::optional<platform::FileStatus> status = fileManager.statusOfItemAtPath(path, false, &statusError);
    if (status && status->type == platform::FileType::SymbolicLink) {
        const std::optional<platform::FileStatus> target = fileManager.statusOfItemAtPath(path, true, nullptr);
        // A link to a folder could lead back up the tree; a link that leads
        // nowhere is no importable file.
        if (!target || target->type == platform::FileType::Directory) {
            logDebugFormat(QStringLiteral("Not following the link %@"), path);
            return nullptr;
        }
    }
    return scanURL(url, parentAlbum, error);
}

VLContainer* VLFolderLoadOperation::createAlbumFromURL(const QUrl& url, VLContainer* parentAlbum,
                                                       platform::ErrorPtr* error)
{
    const auto snapshot = archive();
    const std::int64_t albumID = snapshot->createTemporaryObjectID();
    const std::int64_t parentID = parentAlbum ? parentAlbum->idValue() : 0;
    platform::ErrorPtr creationError;
    VLContainer* album = createOrUpdateAlbumWithID(albumID, platform::fourCC("albm"),
                                                   nameProvider(lastPathComponent(url.toLocalFile())),
                                                   [](VLContainer*) {}, parentID,
                                                   static_cast<std::int64_t>(nextSiblingIndex()), &creationError);

    // The folder's own entries, in listing order.
    std::vector<std::int64_t> photoIDs;
    std::vector<VLContainer*> childAlbums;
    platform::ErrorPtr recordedError;
    auto handler = [&recordedError](const QUrl&, const platform::ErrorPtr& listingError) {
        recordedError = listingError ? listingError : POSIXError(EIO, QStringLiteral("The folder could not be read"));
        return false;
    };
    const std::shared_ptr<VLFileEnumerator> enumerator = VLFileManager::currentThreadFileManager().enumeratorAtURL(
        url, {VLResourceKey::IsDirectory}, VLDirectoryEnumerationSkipsSubdirectoryDescendants, handler);
    if (!enumerator)
        recordedError = POSIXError(ENOENT, QStringLiteral("No such folder: %1").arg(url.toLocalFile()));
    while (!recordedError && enumerator) {
        const std::optional<QUrl> entry = enumerator->nextObject();
        if (!entry)
            break;
        if ((recordedError = checkForCancellation()))
            break;
        platform::ErrorPtr entryError;
        platform::ManagedObject* object = scanEntry(*entry, album, &entryError);
        if (auto* photo = dynamic_cast<VLPhoto*>(object))
            photoIDs.push_back(photo->idValue());
        else if (auto* child = dynamic_cast<VLContainer*>(object))
            childAlbums.push_back(child);
        if (entryError)
            recordedError = entryError;
    }

    const auto setPhotos = [this, &photoIDs](VLContainer* target) {
        auto all = std::make_shared<VLIDList>(std::max<std::uint64_t>(photoIDs.size(), 1));
        auto visible = std::make_shared<VLIDList>(std::max<std::uint64_t>(photoIDs.size(), 1));
        for (const std::int64_t photoID : photoIDs) {
            all->addId(photoID);
            if (isPhotoWithIdVisible(photoID))
                visible->addId(photoID);
        }
        target->setPhotoIDList(all);
        target->setVisiblePhotoIDList(visible);
    };
    if (!recordedError && album) {
        if (!childAlbums.empty()) {
            album->setTypeValue(static_cast<std::int32_t>(platform::fourCC("fldr").value()));
            if (!photoIDs.empty()) {
                const QString otherName = ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLFolderLoadOperation.otherPhotosAlbumName"), QStringLiteral("Other"));
                (void)createOrUpdateAlbumWithID(snapshot->createTemporaryObjectID(), platform::fourCC("albm"),
                                                nameProvider(otherName), setPhotos, album->idValue(),
                                                static_cast<std::int64_t>(nextSiblingIndex()), &creationError);
            }
        } else if (!photoIDs.empty()) {
            setPhotos(album);
        }
    }
    if (error)
        *error = recordedError ? recordedError : creationError;
    return album;
}

VLPhoto* VLFolderLoadOperation::createPhotoForURL(const QUrl& url, platform::ErrorPtr* error)
{
    const QString path = url.toLocalFile();
    VLImageFile* imageFile = VLImageFile::insertInManagedObjectContext(managedObjectContext().get());
    imageFile->setImageTypeValue(VLImageFileKindCurrent);
    imageFile->setPath(path);

    const QString fileName = lastPathComponent(path);
    const std::optional<platform::Date> captureDate = imageFile->photoDate();
    // Read now: the size and modification date are recorded on the image file.
    (void)imageFile->fileSize();
    const AttributeProvider provider = [&](const QString& key) -> platform::Value {
        if (key == NameKey)
            return platform::Value(platform::stringByDeletingPathExtension(fileName));
        if (key == QLatin1String("filename"))
            return platform::Value(fileName);
        if (key == QLatin1String("visible") || key == QLatin1String("showInLibrary"))
            return platform::Value(true);
        if (key == QLatin1String("hidden"))
            return platform::Value(false);
        if (key == QLatin1String("date"))
            return captureDate ? platform::Value(*captureDate) : platform::Value();
        return platform::Value();
    };
    const PhotoLoader imageLoader = [imageFile](VLPhoto* photo) { photo->setImage(imageFile); };
    const PhotoLoader noFaces = [](VLPhoto*) {};

    platform::ErrorPtr creationError;
    VLPhoto* photo = createOrUpdatePhotoWithID(archive()->createTemporaryObjectID(), {path}, std::nullopt,
                                               std::nullopt, provider, imageLoader, {}, {}, noFaces, &creationError);
    if (photo) {
        determineEventOrganizationForPhoto(photo);
        logDebugBlock([&] {
            return QStringLiteral("Scanned photo %1 from %2, taken %3")
                .arg(QString::number(photo->idValue()), path, captureDateText(captureDate));
        });
    }
    else if (!imageFile->photo())
        managedObjectContext()->deleteObject(imageFile);
    if (error)
        *error = creationError;
    return photo;
}

void VLFolderLoadOperation::determineEventOrganizationForPhoto(VLPhoto* photo)
{
    const VLImageFile* image = photo ? photo->image() : nullptr;
    if (!image)
        return;
    const QString folder = folderOfPath(image->path());
    EventRecord& record = m_eventInfoDicts[folder];
    if (record.name.isNull())
        record.name = lastPathComponent(folder);
    record.photoIDs.push_back(photo->idValue());
}

platform::ErrorPtr VLFolderLoadOperation::createEvents()
{
    const auto snapshot = archive();
    for (const auto& [folder, record] : m_eventInfoDicts) {
        platform::ErrorPtr error;
        (void)createOrUpdateEventWithID(snapshot->createTemporaryObjectID(), nameProvider(record.name), {},
                                        record.photoIDs, nextSiblingIndex(), &error);
        if (error) {
            if (platform::ErrorPtr handedBack = logError(error))
                return handedBack;
        }
    }
    return nullptr;
}
