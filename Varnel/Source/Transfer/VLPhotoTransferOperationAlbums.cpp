// The album steps of VLPhotoTransferOperation: the source libraries' albums,
// folders and smart albums copied into the destination snapshot (or, when
// asked, merged into destination albums of the same path), filled with the
// destination photos that their photos were mapped to; then the destination's
// flagged album and its own smart albums brought up to date with the copies.

#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Transfer/VLPhotoTransferAlbumAdditions.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLFaceFilter.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QSet>

#include <algorithm>

using platform::ErrorPtr;
using platform::fourCC;
using platform::Value;

namespace vlphototransferalbums {

// The album groups the step visits, in order: the library album; trash and
// special albums; albums, folders and smart albums; the published groups;
// books; slideshows. Events (2) and subscriptions (3) are not albums to copy.
constexpr std::int64_t VisitedGroups[] = {0, 1, 4, 5, 6, 7, 8, 9};

// The condition types that the smart-album checks look for.
constexpr std::int32_t FaceConditionType = 20;
constexpr std::int32_t PlaceConditionType = 25;

bool isOneOf(platform::FourCharCode type, std::initializer_list<std::uint32_t> codes)
{
    return std::find(codes.begin(), codes.end(), type.value()) != codes.end();
}

// The type a copy of `type` is made with: the special albums become plain ones.
platform::FourCharCode copyType(platform::FourCharCode type)
{
    if (isOneOf(type, {fourCC("flag"), fourCC("tral"), fourCC("lstM"), fourCC("lstR"), fourCC("aral")}))
        return platform::FourCharCode(fourCC("albm"));
    return type;
}

// Conditions of newer libraries come from stored queries that carry no
// condition type; theirs is told by what they test.
bool isPlaceCondition(VLFilter& filter)
{
    if (filter.filterType())
        return filter.filterTypeValue() == PlaceConditionType;
    return filter.criteriaKeyPath() == QLatin1String("placeName");
}

bool isFaceCondition(VLFilter& filter)
{
    if (filter.filterType())
        return filter.filterTypeValue() == FaceConditionType;
    return dynamic_cast<VLFaceFilter*>(&filter) != nullptr;
}

// The version of a snapshot's library format (its library's when the
// snapshot has none recorded); null when neither is known.
std::shared_ptr<ZRVersionNumber> archiveVersion(const VLArchive* archive)
{
    if (!archive)
        return nullptr;
    if (auto version = archive->versionNumber())
        return version;
    const auto library = archive->library();
    return library ? library->versionNumber() : nullptr;
}

// 0 for no version.
int majorVersion(const std::shared_ptr<ZRVersionNumber>& version)
{
    return version ? static_cast<int>(version->majorVersionNumber()) : 0;
}

ErrorPtr unsupportedSmartAlbumError(const QString& description)
{
    platform::ValueDictionary userInfo;
    userInfo[platform::LocalizedDescriptionKey] = Value(description);
    return platform::Error::create(VLErrorDomain, VLPhotoTransferUnsupportedSmartAlbumError, std::move(userInfo));
}

} // namespace vlphototransferalbums

// ---- the album step

ErrorPtr VLPhotoTransferOperation::transferAlbums()
{
    using namespace vlphototransferalbums;
    // The candidates are collected first, so that the skip lines come before
    // the step's progress.
    const auto installed = VLIPhotoVersion();
    const bool projects = ZRVersionNumberIsAtLeast(installed, QStringLiteral("9.3"));
    const bool trash = copyPhotosInTrash();
    std::vector<VLAlbum*> candidates;
    for (const auto& source : m_sourceArchives) {
        const auto groups = source ? source->albumGroups() : std::nullopt;
        if (!groups)
            continue;
        for (const std::int64_t groupID : VisitedGroups) {
            const auto group = std::find_if(groups->begin(), groups->end(),
                                            [groupID](VLAlbumGroup* g) { return g && g->idValue() == groupID; });
            if (group == groups->end())
                continue;
            for (VLContainer* member : (*group)->orderedAlbums()) {
                auto* album = dynamic_cast<VLAlbum*>(member);
                if (!album)
                    continue;
                const platform::FourCharCode type = album->containerType();
                if (type == fourCC("pubs")) {
                    logInfoString(ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLPhotoTransferOperation.log.skippingGallery"),
                        QStringLiteral("Skipping gallery “%@” (web galleries cannot be copied directly by Varnel, but "
                                       "they can be redownloaded in the destination library if desired)"),
                        album->name()));
                } else if (type == fourCC("slds")) {
                    logInfoString(ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLPhotoTransferOperation.log.skippingSlideshow"),
                        QStringLiteral("Skipping slideshow “%@” (copying slideshows is not supported by Varnel)"),
                        album->name()));
                } else if (type == fourCC("book")) {
                    if (projects)
                        logInfoString(ZRLocalizedStringWithDefaultValue(
                            QStringLiteral("VLPhotoTransferOperation.log.skippingProject"),
                            QStringLiteral("Skipping project “%@” (copying projects is not supported by Varnel)"),
                            album->name()));
                    else
                        logInfoString(ZRLocalizedStringWithDefaultValue(
                            QStringLiteral("VLPhotoTransferOperation.log.skippingKeepsake"),
                            QStringLiteral("Skipping keepsake “%@” (copying keepsake items is not supported by Varnel)"),
                            album->name()));
                } else if (type != fourCC("tral") || trash) {
                    candidates.push_back(album);
                }
            }
        }
    }

    beginSegment(VLPhotoTransferSegmentTransferAlbums);
    ErrorPtr result;
    for (VLAlbum* album : candidates) {
        const std::shared_ptr<VLArchive> source = album->archive();
        if (const auto library = source ? source->library() : nullptr) {
            updateProgressMessage(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPhotoTransferOperation.progress.copyingAlbumRecordsFrom"),
                QStringLiteral("Copying album records from %@…"), library->name()));
        } else {
            updateProgressMessage(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPhotoTransferOperation.progress.copyingAlbumRecords"),
                QStringLiteral("Copying album records…")));
        }
        // Albums below a folder are copied with it.
        if (!album->parentAlbum())
            (void)transferAlbum(*album, *m_destinationArchive, &result);
        result = logError(result);
        if (!result)
            result = checkForCancellation();
        if (result)
            break;
        incrementSegmentPercentComplete(1.0f / static_cast<float>(candidates.size()));
    }
    endSegment(VLPhotoTransferSegmentTransferAlbums);
    return result;
}

bool VLPhotoTransferOperation::shouldCopyAlbum(VLAlbum& sourceAlbum) const
{
    using vlphototransferalbums::isOneOf;
    const platform::FourCharCode type = sourceAlbum.containerType();
    if (type == fourCC("aral"))
        return copyLibraryAlbum();
    if (isOneOf(type, {fourCC("flag"), fourCC("lstM"), fourCC("lstR")}))
        return copySpecialAlbums();
    return isOneOf(type, {fourCC("albm"), fourCC("fldr"), fourCC("smrt"), fourCC("tral")});
}

QString VLPhotoTransferOperation::destinationAlbumNameForSourceAlbum(VLAlbum& sourceAlbum) const
{
    using vlphototransferalbums::isOneOf;
    const QString name = sourceAlbum.name();
    if (!addLibraryNameToSpecialAlbums() ||
        isOneOf(sourceAlbum.containerType(), {fourCC("albm"), fourCC("smrt"), fourCC("fldr")}))
        return name;
    const std::shared_ptr<VLArchive> archive = sourceAlbum.archive();
    const auto library = archive ? archive->library() : nullptr;
    // Without a catalogued library there is no name to add ("(null)" would
    // become the album's name in the library).
    if (!library)
        return name;
    return platform::format(QStringLiteral("%@ (%@)"), name, library->name());
}

VLAlbum* VLPhotoTransferOperation::transferAlbum(VLAlbum& sourceAlbum, VLArchive& destination, ErrorPtr* error)
{
    platform::setError(error, nullptr);
    if (!shouldCopyAlbum(sourceAlbum))
        return nullptr;

    // A folder that is its own ancestor (damaged data): entering it again
    // would never end.
    if (std::find(m_albumsBeingTransferred.begin(), m_albumsBeingTransferred.end(), &sourceAlbum) !=
        m_albumsBeingTransferred.end()) {
        platform::ValueDictionary userInfo;
        userInfo[platform::LocalizedDescriptionKey] = Value(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLPhotoTransferOperation.albumLoopError"),
            QStringLiteral("The folder “%@” was not copied again because it lies inside itself"), sourceAlbum.name()));
        platform::setError(error, logError(platform::Error::create(VLErrorDomain, -1, std::move(userInfo))));
        return nullptr;
    }

    const QString name = destinationAlbumNameForSourceAlbum(sourceAlbum);
    VLAlbum* target = nullptr;
    if (combineAlbumContents()) {
        platform::ValueArray path = sourceAlbum.albumPath();
        if (!path.empty()) {
            path.back() = Value(name);
            auto* found = dynamic_cast<VLAlbum*>(destination.albumForPath(path));
            // Albums of one library are never merged with each other; nor are
            // albums of different kinds.
            if (found && (found->typeValue() != sourceAlbum.typeValue() ||
                          found->originalLibrary() == sourceAlbum.originalLibrary()))
                found = nullptr;
            if (found) {
                logInfoString(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLPhotoTransferOperation.log.combiningAlbums"),
                    QStringLiteral("Combining contents of album “%@”"), sourceAlbum.name()));
                target = found;
            }
        }
    }

    ErrorPtr result;
    if (!target) {
        if (sourceAlbum.containerType() == fourCC("smrt"))
            result = performChecksForSmartAlbum(sourceAlbum);
        if (!result) {
            platform::ManagedObjectContext* context = destination.managedObjectContext().get();
            target = dynamic_cast<VLAlbum*>(sourceAlbum.createCopyInManagedObjectContext(
                context, vlphototransferalbums::copyType(sourceAlbum.containerType())));
            if (target) {
                target->setIdValue(destination.createTemporaryObjectID());
                target->setName(name);
                // Copies of children are attached by their parent's copy.
                if (!sourceAlbum.parentAlbum())
                    destination.addContainerToGroup(*target);
                m_transferStats->incrementCountForKey(VLTransferStatsAlbumsCopied);
                logInfoString(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLPhotoTransferOperation.log.transferringAlbum"),
                    QStringLiteral("Transferring album “%@”"), sourceAlbum.name()));
            }
        }
    }

    if (!result && target) {
        mapSourceAlbum(&sourceAlbum, target);
        transferPhotosFromSourceAlbum(*target, sourceAlbum, *this);
        {
            // On the path while its children are copied, whatever happens.
            struct OnPath {
                std::vector<VLAlbum*>& path;
                OnPath(std::vector<VLAlbum*>& p, VLAlbum* album) : path(p) { path.push_back(album); }
                ~OnPath() { path.pop_back(); }
            } onPath(m_albumsBeingTransferred, &sourceAlbum);
            for (VLAlbum* child : sourceAlbum.orderedChildAlbums()) {
                if (!child)
                    continue;
                VLAlbum* childTarget = transferAlbum(*child, destination, &result);
                if (result)
                    break;
                // A combined child stays where it is.
                if (childTarget && !childTarget->parentAlbum())
                    target->orderedAlbums().addObject(childTarget);
            }
        }
        target->refreshPhotosFromChildAlbums();
    }

    result = logError(result);
    platform::setError(error, result);
    return result ? nullptr : target;
}

ErrorPtr VLPhotoTransferOperation::performChecksForSmartAlbum(VLAlbum& sourceAlbum)
{
    using namespace vlphototransferalbums;
    ErrorPtr result;
    const std::shared_ptr<VLArchive> source = sourceAlbum.archive();
    if (!shouldCopySmartAlbum(sourceAlbum, archiveVersion(source.get()).get(), &result))
        return result;
    auto* smart = dynamic_cast<VLSmartAlbum*>(&sourceAlbum);
    if (!smart)
        return nullptr;
    std::vector<VLFilter*> conditions = smart->filters().toVector();
    std::stable_sort(conditions.begin(), conditions.end(),
                     [](VLFilter* a, VLFilter* b) { return a->indexValue() < b->indexValue(); });
    const int destinationMajor = majorVersion(destinationVersion());
    for (VLFilter* condition : conditions) {
        if (!condition)
            continue;
        if (isPlaceCondition(*condition)) {
            result = unsupportedSmartAlbumError(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPhotoTransferOperation.unsupportedPlaceFilterError"),
                QStringLiteral("The smart album “%@” was not copied because it contains a filter based on places "
                               "data, which is not supported in iPhoto %d"),
                sourceAlbum.name(), destinationMajor));
        } else if (isFaceCondition(*condition) && !doesSupportSmartAlbumFaceFilters()) {
            result = unsupportedSmartAlbumError(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPhotoTransferOperation.unsupportedFaceFilterError"),
                QStringLiteral("The smart album “%@” was not copied because it contains a filter based on face "
                               "data, which is not supported in iPhoto %d"),
                sourceAlbum.name(), destinationMajor));
        }
    }
    return result;
}

bool VLPhotoTransferOperation::shouldCopySmartAlbum(VLAlbum& sourceAlbum, const ZRVersionNumber* version,
                                                    ErrorPtr* error)
{
    using namespace vlphototransferalbums;
    platform::setError(error, nullptr);
    if (doesSupportCopyingSmartAlbumFromLibraryWithVersion(version))
        return true;
    platform::setError(error,
                       unsupportedSmartAlbumError(ZRLocalizedStringWithDefaultValue(
                           QStringLiteral("VLPhotoTransferOperation.unsupportedSmartAlbumError"),
                           QStringLiteral("The smart album “%@” was not transferred because copying smart albums from "
                                          "an iPhoto %d library to an iPhoto %d library is not supported"),
                           sourceAlbum.name(), version ? static_cast<int>(version->majorVersionNumber()) : 0,
                           majorVersion(destinationVersion()))));
    return false;
}

std::shared_ptr<ZRVersionNumber> VLPhotoTransferOperation::destinationVersion() const
{
    // A destination still to be made has no version of its own yet: it is
    // made by the installed iPhoto.
    if (auto version = vlphototransferalbums::archiveVersion(m_destinationArchive.get()))
        return version;
    return VLIPhotoVersion();
}

// ---- the destination's own albums

ErrorPtr VLPhotoTransferOperation::updateFlaggedAlbum()
{
    return setDestinationAlbumPhotosWithTrueValueForKey(m_destinationArchive->flaggedAlbum(), QStringLiteral("flagged"));
}

ErrorPtr VLPhotoTransferOperation::updateSmartAlbums()
{
    const auto albums = m_destinationArchive->albums();
    if (!albums)
        return nullptr;
    // The photos are fetched once for all albums: a library may have
    // hundreds of smart albums, and one fetch of every photo costs about as
    // much as evaluating an album's conditions over all of them.
    std::optional<std::vector<VLPhoto*>> photos;
    for (VLAlbum* album : *albums) {
        auto* smart = dynamic_cast<VLSmartAlbum*>(album);
        // Albums made by this run were filled when they were made.
        if (!smart || smart->isInserted() || smart->filters().size() == 0)
            continue;
        logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.log.updatingSmartAlbum"),
                                                        QStringLiteral("Updating smart album “%@”"), smart->name()));
        if (!photos) {
            platform::FetchRequest request(VLPhoto::entityName());
            // What conditions follow beyond a photo's own attributes (keywords,
            // and the faces' names that text conditions search), loaded at
            // once instead of photo by photo.
            request.setRelationshipKeyPathsForPrefetching({QStringLiteral("keywords"), QStringLiteral("faces.namedFace")});
            ErrorPtr fetchError;
            const auto objects = m_destinationArchive->managedObjectContext()->executeFetchRequest(request, &fetchError);
            if (!objects) {
                // The albums keep the photos they had.
                return logError(fetchError);
            }
            photos.emplace();
            photos->reserve(objects->size());
            for (platform::ManagedObject* object : *objects) {
                if (auto* photo = dynamic_cast<VLPhoto*>(object))
                    photos->push_back(photo);
            }
        }
        smart->refreshFilteredPhotosWithPredicate(smart->predicateWithDelegate(this), *photos);
    }
    return nullptr;
}

// ---- filling one album

void transferPhotosFromSourceAlbum(VLAlbum& album, VLAlbum& sourceAlbum, VLPhotoTransferOperation& operation)
{
    if (auto* smart = dynamic_cast<VLSmartAlbum*>(&album)) {
        transferPhotosFromSourceAlbum(*smart, sourceAlbum, operation);
        return;
    }
    if (album.containerType() != fourCC("albm"))
        return;
    const bool onlyCopied = sourceAlbum.containerType() == fourCC("aral");
    QSet<std::int64_t> held;
    if (const std::shared_ptr<VLIDList> ids = album.photoIDList()) {
        for (const std::int64_t id : ids->ids())
            held.insert(id);
    }
    // visiblePhotos() gives the trash's photos whether visible or not.
    for (VLPhoto* photo : sourceAlbum.visiblePhotos()) {
        VLPhoto* destinationPhoto = operation.destinationPhotoForSourcePhoto(photo);
        if (!destinationPhoto || held.contains(destinationPhoto->idValue()))
            continue;
        if (onlyCopied && !operation.isTransferredSourcePhoto(photo))
            continue;
        album.addPhotoWithID(destinationPhoto->idValue(), destinationPhoto->visibleValue());
        held.insert(destinationPhoto->idValue());
        operation.logDebugFormat(QStringLiteral("album %@ adding photo with ID %d"), album.name(),
                                 static_cast<int>(destinationPhoto->idValue()));
    }
    operation.logDebugBlock([&album] {
        const std::shared_ptr<VLIDList> ids = album.photoIDList();
        return platform::format(QStringLiteral("album %@ now has IDs %@"), album.name(),
                                ids ? Value(ids->allIDs()) : Value(platform::ValueArray{}));
    });
}

void transferPhotosFromSourceAlbum(VLSmartAlbum& album, VLAlbum&, VLPhotoTransferOperation& operation)
{
    (void)album.refreshFilteredPhotosWithPredicate(album.predicateWithDelegate(&operation));
}
