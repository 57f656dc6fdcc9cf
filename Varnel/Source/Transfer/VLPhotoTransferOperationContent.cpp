// The content steps of VLPhotoTransferOperation: photos with their keywords,
// faces and places, then the events that hold the copied photos. Nothing here
// copies an image file: a copied photo refers to the source's files, which the
// commit imports later; only their sizes are read.

#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QFileInfo>

#include <algorithm>

using platform::ErrorPtr;
using platform::Value;

namespace {

// The count after which, and at the end, the photo step logs its progress.
constexpr std::uint64_t TransferredPhotosLogInterval = 500;

} // namespace

// ---- photos

ErrorPtr VLPhotoTransferOperation::transferPhotos()
{
    std::size_t total = 0;
    for (const auto& source : m_sourceArchives) {
        if (const auto photos = source ? source->photos() : std::nullopt)
            total += photos->size();
    }
    beginSegment(VLPhotoTransferSegmentTransferPhotos);
    const bool trash = copyPhotosInTrash();
    std::uint64_t count = 0;
    ErrorPtr result;
    for (const auto& source : m_sourceArchives) {
        if (!source)
            continue;
        if (const auto library = source->library()) {
            updateProgressMessage(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPhotoTransferOperation.progress.copyingPhotoRecordsFrom"),
                QStringLiteral("Copying photo records from %@…"), library->name()));
        } else {
            updateProgressMessage(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPhotoTransferOperation.progress.copyingPhotoRecords"),
                QStringLiteral("Copying photo records…")));
        }
        // One fetch brings what every copy reads; photo by photo, each
        // relationship would cost a query of its own.
        source->cacheObjectsForEntityNamePrefetching(
            VLPhoto::entityName(), {QStringLiteral("imageFiles"), QStringLiteral("imageAdjustments"),
                                    QStringLiteral("keywords"), QStringLiteral("faces"),
                                    QStringLiteral("faces.namedFace"), QStringLiteral("places")});
        const auto photos = source->photos();
        if (!photos)
            continue;
        for (VLPhoto* photo : *photos) {
            const bool eligible = (trash || photo->visibleValue()) && photo->showInLibraryValue() &&
                                  !destinationPhotoForSourcePhoto(photo);
            if (eligible) {
                ErrorPtr photoError;
                if (VLPhoto* copy = transferSourcePhoto(*photo, *m_destinationArchive, &photoError)) {
                    ++count;
                    mapSourcePhoto(photo, copy);
                    if (count % TransferredPhotosLogInterval == 0)
                        logInfoString(ZRLocalizedStringWithDefaultValue(
                            QStringLiteral("VLPhotoTransferOperation.log.transferredPhotos"),
                            QStringLiteral("Transferred %ld photos"), static_cast<long>(count)));
                }
                result = logError(photoError);
            }
            if (result)
                break;
            incrementSegmentPercentComplete(1.0f / static_cast<float>(total));
        }
        if (result)
            break;
    }
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.log.transferredPhotos"),
                                                    QStringLiteral("Transferred %ld photos"), static_cast<long>(count)));
    (void)updateDestinationLibraryAlbum();
    endSegment(VLPhotoTransferSegmentTransferPhotos);
    return result;
}

bool VLPhotoTransferOperation::isInsideDestinationLibrary(const QString& path)
{
    const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
    if (!library || path.isEmpty())
        return false;
    // Compared as written, a path through a link into the library, or one
    // climbing back into it with "..", would pass, and the commit would
    // import the library's own master into it a second time. Resolving a
    // whole path costs a system call per component; photos share folders, so
    // each folder is resolved once and the file itself only when it is a link.
    if (m_destinationCanonicalPath.isNull()) {
        m_destinationCanonicalPath = VLLibraryIdentity::canonicalPath(library->path());
        if (m_destinationCanonicalPath.isEmpty())
            m_destinationCanonicalPath = library->path();
    }
    const QFileInfo file(path);
    const QString name = file.fileName();
    QString resolved;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || file.isSymLink()) {
        resolved = VLLibraryIdentity::canonicalPath(path);
    } else {
        const QString folder = file.path();
        auto found = m_canonicalFolders.constFind(folder);
        if (found == m_canonicalFolders.constEnd())
            found = m_canonicalFolders.insert(folder, VLLibraryIdentity::canonicalPath(folder));
        if (!found->isEmpty())
            resolved = *found + QLatin1Char('/') + name;
    }
    return containsPath(m_destinationCanonicalPath, resolved.isEmpty() ? path : resolved);
}

ErrorPtr VLPhotoTransferOperation::photoTransferError(VLPhoto& sourcePhoto, const ErrorPtr& cause) const
{
    platform::ValueDictionary userInfo;
    userInfo[platform::LocalizedDescriptionKey] = Value(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLPhotoTransferOperation.transferPhotoError"),
        QStringLiteral("The photo “%@” could not be transferred"), sourcePhoto.name()));
    if (cause)
        userInfo[platform::UnderlyingErrorKey] = platform::Error::valueFromError(cause);
    return platform::Error::create(VLErrorDomain, VLPhotoTransferPhotoError, std::move(userInfo));
}

VLPhoto* VLPhotoTransferOperation::transferSourcePhoto(VLPhoto& sourcePhoto, VLArchive& destination, ErrorPtr* error)
{
    ErrorPtr result;
    const QString path = sourcePhoto.determineImportPathResolvingAliases(true, true, &result);
    if (result) {
        // A path beside the error: the original is missing and the current
        // image stands in; with a task log the photo is still copied.
        if (!path.isEmpty())
            result = logError(result);
        m_transferStats->incrementCountForKey(VLTransferStatsPhotosNotFound);
    }

    VLPhoto* copy = nullptr;
    if (!path.isEmpty() && !result) {
        ErrorPtr sizeError;
        const std::uint64_t size = fileManager().totalSizeOfFileAtPath(path, &sizeError);
        result = logError(sizeError);
        if (!result && size == 0) {
            m_transferStats->incrementCountForKey(VLTransferStatsPhotosNoData);
            result = errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPhotoTransferOperation.zeroBytesError"),
                QStringLiteral("The file at %@ contains 0 bytes of data"), path));
        } else if (!result && isInsideDestinationLibrary(path)) {
            const auto library = destination.library();
            result = errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPhotoTransferOperation.photoInLibraryError"),
                QStringLiteral("The file at %@ cannot be copied to the library “%@” because it is already inside "
                               "that library."),
                path, library ? library->name() : QString()));
        } else if (!result) {
            logDebugFormat(QStringLiteral("Transferring photo \"%@\" (id %d)"), sourcePhoto.name(),
                           static_cast<int>(sourcePhoto.idValue()));
            platform::ManagedObjectContext* context = destination.managedObjectContext().get();
            copy = dynamic_cast<VLPhoto*>(zr_createCopyInManagedObjectContext(
                sourcePhoto, context, photoAttributesToBeCopied(), sourcePhoto.relationshipKeysToBeCopied()));
            if (!copy) {
                result = errorWithDescription(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLPhotoTransferOperation.photoRecordError"),
                    QStringLiteral("The record of the photo at %@ could not be made"), path));
            } else {
                // A photo copied on and on keeps naming the library it first came from.
                if (copy->originalLibraryPath().isEmpty())
                    copy->setOriginalLibraryPath(VLContainerServices::shared()->libraryPathForObject(sourcePhoto));
                copy->setIdValue(destination.createTemporaryObjectID());
                copy->setOriginalID(sourcePhoto.id());
                if (copyPhotosInTrash())
                    copy->setVisibleValue(true);
                VLImageFile* current = sourcePhoto.image();
                if (!shouldPreservePhotoAttribute(QStringLiteral("name")).value_or(false)) {
                    const QString file = current ? current->path() : QString();
                    copy->setName(file.isEmpty() ? QString()
                                                 : platform::stringByDeletingPathExtension(QFileInfo(file).fileName()));
                }
                if (!shouldPreservePhotoAttribute(QStringLiteral("date")).value_or(false))
                    copy->setDate(current ? current->photoDate() : std::nullopt);
                if (shouldPreservePhotoAttribute(QStringLiteral("keywords")).value_or(false))
                    result = transferKeywordsFromPhoto(sourcePhoto, *copy);
                if (!result && copyFaces())
                    result = transferFacesFromPhoto(sourcePhoto, *copy);
                if (!result && copyPlaces())
                    result = transferPlacesFromObject(sourcePhoto, *copy);
                if (!result) {
                    addTransferredSourcePhoto(&sourcePhoto);
                    m_transferStats->incrementCountForKey(VLTransferStatsPhotosTransferred);
                }
            }
        }
    }

    if (result) {
        platform::setError(error, photoTransferError(sourcePhoto, result));
        return nullptr;
    }
    if (ErrorPtr cancelled = checkForCancellation()) {
        platform::setError(error, cancelled);
        return nullptr;
    }
    platform::setError(error, nullptr);
    return copy;
}

ErrorPtr VLPhotoTransferOperation::updateDestinationLibraryAlbum()
{
    return setDestinationAlbumPhotosWithTrueValueForKey(m_destinationArchive->libraryAlbum(), QStringLiteral("showInLibrary"));
}

ErrorPtr VLPhotoTransferOperation::setDestinationAlbumPhotosWithTrueValueForKey(VLAlbum* album, const QString& key)
{
    if (!album)
        return nullptr;
    platform::FetchRequest request(VLPhoto::entityName());
    request.setPredicate(platform::predicateWithFormat(QStringLiteral("%K == %@"), Value(key), Value(true)));
    ErrorPtr fetchError;
    const auto objects = m_destinationArchive->managedObjectContext()->executeFetchRequest(request, &fetchError);
    if (!objects)
        return fetchError;
    std::vector<VLPhoto*> photos;
    photos.reserve(objects->size());
    for (platform::ManagedObject* object : *objects) {
        if (auto* photo = dynamic_cast<VLPhoto*>(object))
            photos.push_back(photo);
    }
    album->setOrderedPhotos(photos);
    return nullptr;
}

// ---- keywords

ErrorPtr VLPhotoTransferOperation::transferKeywordsFromPhoto(VLPhoto& sourcePhoto, VLPhoto& destinationPhoto)
{
    std::shared_ptr<VLArchive> destination = destinationPhoto.archive();
    std::vector<VLKeyword*> keywords;
    for (VLKeyword* keyword : sourcePhoto.keywords().toVector()) {
        VLKeyword* mapped = destinationKeywordForSourceKeyword(keyword);
        if (!mapped && destination) {
            ErrorPtr keywordError;
            mapped = transferSourceKeyword(*keyword, *destination, &keywordError);
            if (keywordError)
                return keywordError;
            if (mapped)
                mapSourceKeyword(keyword, mapped);
        }
        if (mapped && std::find(keywords.begin(), keywords.end(), mapped) == keywords.end())
            keywords.push_back(mapped);
    }
    destinationPhoto.setKeywords(keywords);
    return nullptr;
}

VLKeyword* VLPhotoTransferOperation::transferSourceKeyword(VLKeyword& sourceKeyword, VLArchive& destination,
                                                           ErrorPtr* error)
{
    logDebugFormat(QStringLiteral("Transferring keyword \"%@\" (id %d)"), sourceKeyword.name(),
                   static_cast<int>(sourceKeyword.idValue()));
    VLKeyword* keyword = VLKeyword::insertInManagedObjectContext(destination.managedObjectContext().get());
    keyword->setName(sourceKeyword.name());
    keyword->setShortcut(sourceKeyword.shortcut());
    platform::setError(error, nullptr);
    return keyword;
}

// ---- faces

ErrorPtr VLPhotoTransferOperation::transferFacesFromPhoto(VLPhoto& sourcePhoto, VLPhoto& destinationPhoto)
{
    platform::ManagedObjectContext* context = destinationPhoto.managedObjectContext();
    std::vector<VLDetectedFace*> faces;
    for (VLDetectedFace* face : sourcePhoto.faces().toVector()) {
        auto* copy = dynamic_cast<VLDetectedFace*>(zr_createCopyInManagedObjectContext(*face, context));
        if (!copy)
            continue;
        copy->setNamedFace(destinationNamedFaceForSourceNamedFace(face->namedFace()));
        logDebugFormat(QStringLiteral("Face map (%d -> %d)"), static_cast<int>(face->idValue()),
                       static_cast<int>(copy->idValue()));
        faces.push_back(copy);
    }
    destinationPhoto.setFaces(faces);
    return nullptr;
}

VLNamedFace* VLPhotoTransferOperation::destinationNamedFaceForSourceNamedFace(VLNamedFace* sourceNamedFace)
{
    if (!sourceNamedFace)
        return nullptr;
    if (!m_destinationNamedFacesByName) {
        QHash<QString, VLNamedFace*> index;
        if (const auto named = m_destinationArchive->namedFaces()) {
            for (VLNamedFace* face : *named)
                index.insert(face->name(), face);
        }
        m_destinationNamedFacesByName = std::move(index);
    }
    const QString name = sourceNamedFace->name();
    if (VLNamedFace* found = m_destinationNamedFacesByName->value(name, nullptr))
        return found;
    auto* copy = dynamic_cast<VLNamedFace*>(
        zr_createCopyInManagedObjectContext(*sourceNamedFace, m_destinationArchive->managedObjectContext().get()));
    if (!copy)
        return nullptr;
    copy->setIdValue(m_destinationArchive->createTemporaryObjectID());
    m_destinationNamedFacesByName->insert(name, copy);
    logDebugFormat(QStringLiteral("Named face map (%d -> %d)"), static_cast<int>(sourceNamedFace->idValue()),
                   static_cast<int>(copy->idValue()));
    return copy;
}

// ---- places

ErrorPtr VLPhotoTransferOperation::transferPlacesFromObject(platform::ManagedObject& source,
                                                            platform::ManagedObject& destination)
{
    auto* sourcePhoto = dynamic_cast<VLPhoto*>(&source);
    auto* sourceEvent = dynamic_cast<VLEvent*>(&source);
    auto* destinationPhoto = dynamic_cast<VLPhoto*>(&destination);
    auto* destinationEvent = dynamic_cast<VLEvent*>(&destination);
    std::vector<VLPlace*> sourcePlaces;
    QString placeName;
    if (sourcePhoto) {
        sourcePlaces = sourcePhoto->places().toVector();
        placeName = sourcePhoto->placeName();
    } else if (sourceEvent) {
        sourcePlaces = sourceEvent->places().toVector();
        placeName = sourceEvent->placeName();
    } else {
        return nullptr;
    }
    const auto archive = static_cast<VLManagedObject&>(destination).archive();
    if (!archive)
        return nullptr;
    std::vector<VLPlace*> places;
    for (VLPlace* place : sourcePlaces) {
        VLPlace* transferred = transferPlace(*place, *archive);
        if (transferred && std::find(places.begin(), places.end(), transferred) == places.end())
            places.push_back(transferred);
    }
    if (destinationPhoto) {
        destinationPhoto->setPlaces(places);
        destinationPhoto->setPlaceName(placeName);
    } else if (destinationEvent) {
        destinationEvent->setPlaces(places);
        destinationEvent->setPlaceName(placeName);
    }
    return nullptr;
}

VLPlace* VLPhotoTransferOperation::transferPlace(VLPlace& sourcePlace, VLArchive& destination)
{
    if (VLPlace* mapped = destinationPlaceForSourcePlace(&sourcePlace))
        return mapped;
    platform::ManagedObjectContext* context = destination.managedObjectContext().get();
    if (const auto recordLocator = sourcePlace.recordLocator()) {
        platform::FetchRequest request(VLPlace::entityName());
        request.setPredicate(
            platform::predicateWithFormat(QStringLiteral("recordLocator == %@"), Value(*recordLocator)));
        if (const auto found = context->executeFetchRequest(request, nullptr); found && !found->empty()) {
            if (auto* match = dynamic_cast<VLPlace*>(found->front())) {
                mapSourcePlace(&sourcePlace, match);
                return match;
            }
        }
    }
    logDebugFormat(QStringLiteral("Transferring place \"%@\": %@"),
                   sourcePlace.defaultName() ? sourcePlace.defaultName()->string() : QString(),
                   sourcePlace.description());
    auto* copy = dynamic_cast<VLPlace*>(sourcePlace.createCopyInManagedObjectContext(context));
    if (!copy)
        return nullptr;
    copy->setIdValue(destination.createTemporaryObjectID());
    // Mapped before its parents are walked: a parent chain that loops in
    // damaged data comes back to this copy and ends there.
    mapSourcePlace(&sourcePlace, copy);
    VLPlace* parent = sourcePlace.parent();
    copy->setParent(parent ? transferPlace(*parent, destination) : nullptr);
    return copy;
}

// ---- events

ErrorPtr VLPhotoTransferOperation::transferEvents()
{
    std::size_t total = 0;
    for (const auto& source : m_sourceArchives) {
        if (const auto events = source ? source->orderedEvents() : std::nullopt)
            total += events->size();
    }
    beginSegment(VLPhotoTransferSegmentTransferEvents);
    ErrorPtr result;
    for (const auto& source : m_sourceArchives) {
        if (!source)
            continue;
        if (const auto library = source->library()) {
            updateProgressMessage(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPhotoTransferOperation.progress.copyingEventRecordsFrom"),
                QStringLiteral("Copying event records from %@…"), library->name()));
        } else {
            updateProgressMessage(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPhotoTransferOperation.progress.copyingEventRecords"),
                QStringLiteral("Copying event records…")));
        }
        const auto events = source->orderedEvents();
        if (!events)
            continue;
        for (VLContainer* container : *events) {
            if (auto* event = dynamic_cast<VLEvent*>(container))
                (void)transferEvent(*event, *m_destinationArchive, &result);
            if (result)
                break;
            incrementSegmentPercentComplete(1.0f / static_cast<float>(total));
        }
        if (result)
            break;
    }
    endSegment(VLPhotoTransferSegmentTransferEvents);
    return result;
}

VLEvent* VLPhotoTransferOperation::transferEvent(VLEvent& sourceEvent, VLArchive& destination, ErrorPtr* error)
{
    platform::setError(error, nullptr);
    // The event's photos in its order (only the visible ones unless trashed
    // photos are copied), looked up in the source snapshot's cache: the photo
    // step has fetched them all, and a fetch per event would cost more than
    // the rest of the event's transfer.
    std::vector<VLPhoto*> candidates;
    const std::shared_ptr<VLArchive> source = sourceEvent.archive();
    const std::shared_ptr<VLIDList> ids = sourceEvent.photoIDList();
    if (source && ids) {
        candidates.reserve(static_cast<std::size_t>(ids->count()));
        for (std::uint64_t index = 0; index < ids->count(); ++index) {
            VLPhoto* photo = source->photoWithID(ids->idAtIndex(index));
            if (photo && (copyPhotosInTrash() || photo->visibleValue()))
                candidates.push_back(photo);
        }
    } else {
        candidates = copyPhotosInTrash() ? sourceEvent.orderedPhotos() : sourceEvent.visiblePhotos();
    }
    std::vector<VLPhoto*> kept;
    for (VLPhoto* photo : candidates) {
        if (!isTransferredSourcePhoto(photo))
            continue;
        if (VLPhoto* copy = destinationPhotoForSourcePhoto(photo))
            kept.push_back(copy);
    }
    if (kept.empty()) {
        logDebugFormat(QStringLiteral("Not transferring event \"%@\" (id %d) because it does not contain any photos "
                                      "that need copying"),
                       sourceEvent.name(), static_cast<int>(sourceEvent.idValue()));
        return nullptr;
    }
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.log.transferringEvent"),
                                                    QStringLiteral("Transferring event “%@”"),
                                                    sourceEvent.displayName()));
    auto* copy = dynamic_cast<VLEvent*>(
        zr_createCopyInManagedObjectContext(sourceEvent, destination.managedObjectContext().get()));
    if (!copy)
        return nullptr;
    copy->setIdValue(destination.createTemporaryObjectID());
    logDebugFormat(QStringLiteral("Event map (%d -> %d)"), static_cast<int>(sourceEvent.idValue()),
                   static_cast<int>(copy->idValue()));
    copy->setOrderedPhotos(kept);
    // An event keeps its place whether or not the photos' places are copied.
    (void)transferPlacesFromObject(sourceEvent, *copy);
    destination.addContainerToGroup(*copy);
    m_transferStats->incrementCountForKey(VLTransferStatsEventsCopied);
    return copy;
}
