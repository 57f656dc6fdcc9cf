// Reader toolkit: photos and events.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLReaderToolkit.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include <algorithm>

namespace vlreadertoolkitphotos {

QString defaultPlaceName(const VLPlace* place)
{
    if (!place)
        return {};
    const VLPlaceName* name = place->defaultName();
    return name ? name->string() : QString();
}

// "later" in the sense of the modification dates: both present and the new
// one after the stored one.
bool isNewer(const std::optional<platform::Date>& stored, const std::optional<platform::Date>& incoming)
{
    return stored && incoming && *stored < *incoming;
}

platform::Value dateValue(const std::optional<platform::Date>& date)
{
    return date ? platform::Value(*date) : platform::Value();
}

const QHash<QString, QStringList>& photoRelationshipLogKeys()
{
    static const QHash<QString, QStringList> keys{
        {QStringLiteral("imageFiles"),
         {QStringLiteral("path"), QStringLiteral("aliasPath"), QStringLiteral("imageFormat"),
          QStringLiteral("imageType"), QStringLiteral("height"), QStringLiteral("width"), QStringLiteral("fileSize")}},
        {QStringLiteral("imageAdjustments"),
         {QStringLiteral("adjIndex"), QStringLiteral("data"), QStringLiteral("id"), QStringLiteral("isEnabled"),
          QStringLiteral("maskUuid"), QStringLiteral("name"), QStringLiteral("uuid")}},
        {QStringLiteral("keywords"), {QStringLiteral("name")}},
        {QStringLiteral("faces"), {QStringLiteral("namedFace.name")}},
        {QStringLiteral("places"), {QStringLiteral("defaultName.string")}}};
    return keys;
}

} // namespace vlreadertoolkitphotos

// ---- photos

const QStringList& VLArchiveLoadOperation::photoAttributeKeys()
{
    if (!m_photoAttributeKeys)
        m_photoAttributeKeys = &VLReaderToolkit::photoAttributeKeys(loadSmartAlbumFilters(), loadImageAdjustments());
    return *m_photoAttributeKeys;
}

void VLArchiveLoadOperation::addImageFileToPathIndex(VLImageFile* imageFile)
{
    const QString path = imageFile ? imageFile->path() : QString();
    if (!path.isEmpty())
        m_imageFilesByPath.insert(path, imageFile);
}

void VLArchiveLoadOperation::advancePhotoProgress()
{
    // Only while the photo stage's segment is open, and never beyond the
    // count the reader announced.
    if (m_expectedPhotoCount == 0 || m_progressedPhotoCount >= m_expectedPhotoCount)
        return;
    if (currentSegmentName() != QLatin1String("loadPhotos"))
        return;
    ++m_progressedPhotoCount;
    incrementSegmentPercentComplete(1.0f / float(m_expectedPhotoCount));
}

VLPhoto* VLArchiveLoadOperation::createOrUpdatePhotoWithID(
    std::int64_t photoID, const QStringList& imagePaths, std::optional<platform::Date> newMetaModDate,
    std::optional<platform::Date> newModDate, const AttributeProvider& provider, const PhotoLoader& imageFileLoader,
    IDSequence keywordIDs, IDSequence placeIDs, const PhotoLoader& detectedFaceLoader, platform::ErrorPtr* error)
{
    const QString photoEntity = QStringLiteral("VLPhoto");
    if (!shouldLoadObjectWithID(photoID, photoEntity))
        return nullptr;
    if (platform::ErrorPtr flushError = flushPhotoBatchIfNeeded()) {
        if (error)
            *error = flushError;
        return nullptr;
    }

    // 1. The photo: one already in the store (modes 1 and 2), else a new one.
    VLPhoto* photo = nullptr;
    if (loadMode() == 1 || loadMode() == 2) {
        if (photoID != 0) {
            photo = dynamic_cast<VLPhoto*>(existingObjectForID(photoID, photoEntity));
            if (photo) {
                logDebugFormat(QStringLiteral("Reusing photo with ID %ld"), static_cast<long>(photoID));
                setObject(photo, photoID, photoEntity);
            }
        }
        for (qsizetype i = 0; !photo && i < imagePaths.size(); ++i) {
            VLImageFile* imageFile = imageFileForPath(imagePaths[i]);
            if (!imageFile || !imageFile->photo())
                continue;
            photo = imageFile->photo();
            logDebugFormat(QStringLiteral("Reusing photo with path %@"), imagePaths[i]);
            // Mode 1 removes afterwards what the photo map lacks: keep this one.
            if (loadMode() == 1)
                setObject(photo, photo->idValue(), photoEntity);
        }
    }
    bool metadataChanged = true;
    bool imagesChanged = true;
    if (photo) {
        const std::optional<platform::Date> storedMetaModDate = photo->metaModDate();
        const std::optional<platform::Date> storedModDate = photo->modificationDate();
        logDebugBlock([&] {
            return platform::format("Meta mod date (%@ -> %@); mod date (%@ -> %@)",
                                    vlreadertoolkitphotos::dateValue(storedMetaModDate),
                                    vlreadertoolkitphotos::dateValue(newMetaModDate),
                                    vlreadertoolkitphotos::dateValue(storedModDate),
                                    vlreadertoolkitphotos::dateValue(newModDate));
        });
        metadataChanged = vlreadertoolkitphotos::isNewer(storedMetaModDate, newMetaModDate);
        imagesChanged = vlreadertoolkitphotos::isNewer(storedModDate, newModDate);
    } else {
        photo = photoForID(photoID, true);
    }

    // 2. Image files; the full-size ones join the path index.
    if (imagesChanged) {
        startTimingForName(QStringLiteral("photos.imageLoading"));
        if (imageFileLoader)
            imageFileLoader(photo);
        for (VLImageFile* imageFile : photo->imageFiles()) {
            const std::int32_t type = imageFile->imageTypeValue();
            if (type == 1 || type == 6 || type == 8)
                addImageFileToPathIndex(imageFile);
        }
        endTimingForName(QStringLiteral("photos.imageLoading"));
    }

    // 3. Attributes, keywords and places.
    if (metadataChanged) {
        startTimingForName(QStringLiteral("photos.attributeLoading"));
        fetchAttributes(photoAttributeKeys(), photo, provider);
        if (makeTrashedPhotosVisible()) {
            // The photo stays recorded as the library holds it, so that an
            // iPhoto 8 trash album (every photo recorded hidden) still lists
            // it; the albums see it visible through the record of step 4.
            if (!photo->visibleValue())
                setPhotoWithId(photo->idValue(), false);
            photo->setVisible(true);
        }
        endTimingForName(QStringLiteral("photos.attributeLoading"));

        startTimingForName(QStringLiteral("photos.keywordLoading"));
        std::vector<VLKeyword*> keywords;
        QSet<std::int64_t> newKeywordIDs;
        for (std::int64_t keywordID : keywordIDs) {
            VLKeyword* keyword = keywordForID(keywordID, false);
            if (keyword && !newKeywordIDs.contains(keyword->idValue())) {
                newKeywordIDs.insert(keyword->idValue());
                keywords.push_back(keyword);
            }
        }
        QSet<std::int64_t> currentKeywordIDs;
        for (VLKeyword* keyword : photo->keywords())
            currentKeywordIDs.insert(keyword->idValue());
        if (currentKeywordIDs != newKeywordIDs)
            photo->setKeywords(keywords);
        endTimingForName(QStringLiteral("photos.keywordLoading"));

        startTimingForName(QStringLiteral("photos.placesLoading"));
        VLPlace* place = fetchPlacesForObject(photo, placeIDs);
        const QString placeName = vlreadertoolkitphotos::defaultPlaceName(place);
        if (loadMode() != 1 || photo->placeName() != placeName)
            photo->setPlaceName(placeName);
        endTimingForName(QStringLiteral("photos.placesLoading"));
    }

    // 4. Always: visibility for the event and album stages, and faces.
    setPhotoWithId(photo->idValue(), photo->visibleValue());
    linkNamedFacesToKeyPhoto(photo);
    startTimingForName(QStringLiteral("photos.facesLoading"));
    if (detectedFaceLoader)
        detectedFaceLoader(photo);
    endTimingForName(QStringLiteral("photos.facesLoading"));

    if (metadataChanged || imagesChanged)
        logDebugObject(*photo, photoAttributeKeys(), vlreadertoolkitphotos::photoRelationshipLogKeys());

    addPhotoToCurrentBatch(photo);
    advancePhotoProgress();
    const platform::ErrorPtr result = checkForCancellation();
    if (error)
        *error = result;
    return photo;
}

// ---- events

const QStringList& VLArchiveLoadOperation::eventKeys()
{
    return VLReaderToolkit::eventKeys();
}

VLEvent* VLArchiveLoadOperation::createOrUpdateEventWithID(std::int64_t eventID, const AttributeProvider& provider,
                                                           IDSequence placeIDs, IDSequence photoIDs,
                                                           std::uint64_t siblingIndex, platform::ErrorPtr* error)
{
    const QString eventEntity = QStringLiteral("VLEvent");
    const QString photoEntity = QStringLiteral("VLPhoto");
    if (!shouldLoadObjectWithID(eventID, eventEntity))
        return nullptr;

    VLEvent* event = nullptr;
    bool reused = false;
    if (loadMode() == 1 || loadMode() == 2) {
        event = dynamic_cast<VLEvent*>(existingObjectForID(eventID, eventEntity));
        if (event) {
            logDebugFormat(QStringLiteral("Reusing event with ID %lld"), static_cast<long long>(eventID));
            setObject(event, eventID, eventEntity);
            reused = true;
        }
    }
    if (!reused) {
        startTimingForName(QStringLiteral("events.photoLoading"));
        auto all = std::make_shared<VLIDList>(std::max<std::uint64_t>(photoIDs.size(), 1));
        auto visible = std::make_shared<VLIDList>(std::max<std::uint64_t>(photoIDs.size(), 1));
        for (std::int64_t photoID : photoIDs) {
            if (!shouldLoadObjectWithID(photoID, photoEntity))
                continue;
            all->addId(photoID);
            if (isPhotoWithIdVisible(photoID))
                visible->addId(photoID);
        }
        endTimingForName(QStringLiteral("events.photoLoading"));
        if (all->count() == 0) {
            logDebugFormat(QStringLiteral("No photos loaded for event ID %lld, skipping event"),
                           static_cast<long long>(eventID));
        } else {
            event = eventForID(eventID, true);
            event->setPhotoIDList(all);
            event->setVisiblePhotoIDList(visible);

            startTimingForName(QStringLiteral("events.attributeLoading"));
            fetchAttributes(eventKeys(), event, provider);
            event->updateDisplayNameForVersion(versionNumber().get());
            endTimingForName(QStringLiteral("events.attributeLoading"));

            startTimingForName(QStringLiteral("events.placesLoading"));
            event->setPlaceName(vlreadertoolkitphotos::defaultPlaceName(fetchPlacesForObject(event, placeIDs)));
            endTimingForName(QStringLiteral("events.placesLoading"));

            event->setDisplayOrderValue(static_cast<std::int32_t>(siblingIndex));
            QStringList keys = eventKeys();
            keys << QStringLiteral("photoIDList");
            logDebugObject(*event, keys, {{QStringLiteral("places"), {QStringLiteral("defaultName")}}});
        }
    }
    const platform::ErrorPtr result = checkForCancellation();
    if (error)
        *error = result;
    return event;
}

void VLArchiveLoadOperation::addEventsToAlbumGroup()
{
    const auto context = managedObjectContext();
    if (!context)
        return;
    platform::SortDescriptors sortDescriptors = eventSortDescriptors();
    if (sortDescriptors.empty()) {
        sortDescriptors = {platform::SortDescriptor(QStringLiteral("displayOrder"), true,
                                                    QStringLiteral("varnStandardCompare:")),
                           platform::SortDescriptor(QStringLiteral("date"), true,
                                                    QStringLiteral("varnStandardCompare:"))};
    }
    auto* group = dynamic_cast<VLAlbumGroup*>(
        objectForEntityName(*context, QStringLiteral("VLAlbumGroup"), platform::Value(std::int64_t(2))));
    if (!group)
        return;

    // New events with something to show, by id first so that events equal
    // in every sort key still come out the same way each time.
    const VLObjectMap& events = objectMapForEntityName(QStringLiteral("VLEvent"));
    std::vector<std::pair<std::int64_t, VLEvent*>> candidates;
    for (auto it = events.cbegin(); it != events.cend(); ++it) {
        auto* event = dynamic_cast<VLEvent*>(it.value());
        if (event && event->isInserted() && event->visiblePhotoCount() > 0)
            candidates.emplace_back(it.key(), event);
    }
    std::sort(candidates.begin(), candidates.end());
    platform::ValueArray sorted;
    sorted.reserve(candidates.size());
    for (const auto& candidate : candidates)
        sorted.push_back(platform::Value::fromObject(candidate.second));
    platform::sortValues(sorted, sortDescriptors);

    std::vector<VLContainer*> ordered = group->orderedAlbums();
    ordered.reserve(ordered.size() + sorted.size());
    for (const platform::Value& value : sorted)
        ordered.push_back(dynamic_cast<VLEvent*>(value.object().get()));
    group->setOrderedAlbums(ordered);
}
