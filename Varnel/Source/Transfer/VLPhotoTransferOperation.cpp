#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferVersion8Operation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferVersion9Operation.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"

#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>

using platform::ErrorPtr;
using platform::Value;

const QString VLPhotoTransferSegmentLoadArchives = QStringLiteral("loadArchives");
const QString VLPhotoTransferSegmentProcessDuplicates = QStringLiteral("processDuplicates");
const QString VLPhotoTransferSegmentTransferPhotos = QStringLiteral("transferPhotos");
const QString VLPhotoTransferSegmentTransferEvents = QStringLiteral("transferEvents");
const QString VLPhotoTransferSegmentTransferAlbums = QStringLiteral("transferAlbums");

VLPhotoTransferOperationClass::VLPhotoTransferOperationClass(const platform::ClassDescription& description, Maker maker)
    : platform::Class(description), m_maker(std::move(maker))
{
}

std::shared_ptr<VLPhotoTransferOperation> VLPhotoTransferOperationClass::makeOperation(
    const std::vector<std::shared_ptr<VLArchive>>& sourceArchives, const std::shared_ptr<VLArchive>& destinationArchive,
    const std::shared_ptr<VLDuplicateAnalysis>& duplicateAnalysis) const
{
    return m_maker ? m_maker(sourceArchives, destinationArchive, duplicateAnalysis) : nullptr;
}

const VLPhotoTransferOperationClass& VLPhotoTransferOperation::staticClass()
{
    static const VLPhotoTransferOperationClass cls(
        platform::ClassBuilder<VLPhotoTransferOperation>(QStringLiteral("VLPhotoTransferOperation")),
        [](const ArchiveList& sources, const std::shared_ptr<VLArchive>& destination,
           const std::shared_ptr<VLDuplicateAnalysis>& analysis) {
            return std::make_shared<VLPhotoTransferOperation>(sources, destination, analysis);
        });
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPhotoTransferOperation);

void registerPhotoTransferClasses()
{
    (void)VLPhotoTransferOperation::staticClass();
    (void)VLPhotoTransferVersion8Operation::staticClass();
    (void)VLPhotoTransferVersion9Operation::staticClass();
}

// ---- making

std::shared_ptr<VLPhotoTransferOperation> VLPhotoTransferOperation::photoTransferOperationForSourceArchives(
    const ArchiveList& sourceArchives, const std::shared_ptr<VLArchive>& destinationArchive,
    const std::shared_ptr<VLDuplicateAnalysis>& duplicateAnalysis)
{
    return photoTransferOperationForSourceArchives(sourceArchives, destinationArchive, duplicateAnalysis,
                                                   *VLVersionHelper::sharedVersionHelper(), VLIPhotoVersion());
}

std::shared_ptr<VLPhotoTransferOperation> VLPhotoTransferOperation::photoTransferOperationForSourceArchives(
    const ArchiveList& sourceArchives, const std::shared_ptr<VLArchive>& destinationArchive,
    const std::shared_ptr<VLDuplicateAnalysis>& duplicateAnalysis, const VLVersionHelper& versionHelper,
    const std::shared_ptr<ZRVersionNumber>& installedVersion)
{
    registerPhotoTransferClasses();
    const Value name = versionHelper.infoValueForKey(QStringLiteral("photoTransferClassName"), VLLibraryTypeIPhoto,
                                                     installedVersion.get());
    const auto* cls = name.isString() ? platform::Class::namedAs<VLPhotoTransferOperationClass>(name.string()) : nullptr;
    return cls ? cls->makeOperation(sourceArchives, destinationArchive, duplicateAnalysis) : nullptr;
}

VLPhotoTransferOperation::VLPhotoTransferOperation(ArchiveList sourceArchives,
                                                   std::shared_ptr<VLArchive> destinationArchive,
                                                   std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis)
    : m_sourceArchives(std::move(sourceArchives))
    , m_destinationArchive(std::move(destinationArchive))
    , m_duplicateAnalysis(std::move(duplicateAnalysis))
    , m_transferStats(std::make_shared<VLTransferStats>())
{
    setLocalizedTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.localizedTitle"),
                                                        QStringLiteral("Building Preview")));
    setKnowsPercentComplete(true);
    setRequiresOperationLock(false);
}

VLPhotoTransferOperation::~VLPhotoTransferOperation() = default;

QString VLPhotoTransferOperation::logFileTaskName() const
{
    {
        std::lock_guard lock(m_logFileTaskNameMutex);
        if (!m_logFileTaskName.isNull())
            return m_logFileTaskName;
    }
    return VLOperation::logFileTaskName();
}

void VLPhotoTransferOperation::setLogFileTaskName(const QString& name)
{
    std::lock_guard lock(m_logFileTaskNameMutex);
    m_logFileTaskName = name;
}

// ---- maps

VLKeyword* VLPhotoTransferOperation::destinationKeywordForSourceKeyword(VLKeyword* sourceKeyword) const
{
    return sourceKeyword ? m_keywordMap.value(sourceKeyword->name(), nullptr) : nullptr;
}

void VLPhotoTransferOperation::mapSourceKeyword(VLKeyword* sourceKeyword, VLKeyword* destinationKeyword)
{
    if (!sourceKeyword)
        return;
    m_keywordMap.insert(sourceKeyword->name(), destinationKeyword);
    logDebugFormat(QStringLiteral("Keyword map (%d -> %d)"), static_cast<int>(sourceKeyword->idValue()),
                   static_cast<int>(destinationKeyword ? destinationKeyword->idValue() : 0));
}

VLPhoto* VLPhotoTransferOperation::destinationPhotoForSourcePhoto(VLPhoto* sourcePhoto) const
{
    const auto found = m_photoMap.find(sourcePhoto);
    return found == m_photoMap.end() ? nullptr : found->second;
}

void VLPhotoTransferOperation::mapSourcePhoto(VLPhoto* sourcePhoto, VLPhoto* destinationPhoto)
{
    if (!sourcePhoto)
        return;
    m_photoMap[sourcePhoto] = destinationPhoto;
    logDebugFormat(QStringLiteral("Photo map (%d -> %d)"), static_cast<int>(sourcePhoto->idValue()),
                   static_cast<int>(destinationPhoto ? destinationPhoto->idValue() : 0));
}

VLAlbum* VLPhotoTransferOperation::destinationAlbumForSourceAlbum(VLAlbum* sourceAlbum) const
{
    const auto found = m_albumMap.find(sourceAlbum);
    return found == m_albumMap.end() ? nullptr : found->second;
}

void VLPhotoTransferOperation::mapSourceAlbum(VLAlbum* sourceAlbum, VLAlbum* destinationAlbum)
{
    if (!sourceAlbum)
        return;
    m_albumMap[sourceAlbum] = destinationAlbum;
    logDebugFormat(QStringLiteral("Album map (%d -> %d)"), static_cast<int>(sourceAlbum->idValue()),
                   static_cast<int>(destinationAlbum ? destinationAlbum->idValue() : 0));
}

VLPlace* VLPhotoTransferOperation::destinationPlaceForSourcePlace(VLPlace* sourcePlace) const
{
    const auto found = m_placeMap.find(sourcePlace);
    return found == m_placeMap.end() ? nullptr : found->second;
}

void VLPhotoTransferOperation::mapSourcePlace(VLPlace* sourcePlace, VLPlace* destinationPlace)
{
    if (!sourcePlace)
        return;
    m_placeMap[sourcePlace] = destinationPlace;
    logDebugFormat(QStringLiteral("Place map (%d -> %d)"), static_cast<int>(sourcePlace->idValue()),
                   static_cast<int>(destinationPlace ? destinationPlace->idValue() : 0));
}

bool VLPhotoTransferOperation::isTransferredSourcePhoto(VLPhoto* sourcePhoto) const
{
    return m_transferredSourcePhotoIDs.count(sourcePhoto) != 0;
}

void VLPhotoTransferOperation::addTransferredSourcePhoto(VLPhoto* sourcePhoto)
{
    if (sourcePhoto)
        m_transferredSourcePhotoIDs.insert(sourcePhoto);
}

// ---- settings

QString VLPhotoTransferOperation::localizedSettingsDescription() const
{
    const auto word = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList sourcePaths;
    for (const auto& source : m_sourceArchives) {
        if (const auto library = source ? source->library() : nullptr)
            sourcePaths << library->path();
    }
    QStringList parts;
    parts << ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.settings.sourceLibraries"),
                                               QStringLiteral("source libraries = %@"),
                                               sourcePaths.join(QStringLiteral(", ")));
    if (const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr) {
        parts << ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.settings.destinationLibrary"),
                                                   QStringLiteral("destination library = %@"), library->path());
    }
    parts << ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.settings.copyFaces"),
                                               QStringLiteral("copy faces = %@"), word(copyFaces()));
    parts << ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.settings.copyPlaces"),
                                               QStringLiteral("copy places = %@"), word(copyPlaces()));
    parts << ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.settings.combineAlbumContents"),
                                               QStringLiteral("combine album contents = %@"),
                                               word(combineAlbumContents()));
    QStringList preserved;
    for (const QString& attribute : supportedPhotoAttributes()) {
        if (shouldPreservePhotoAttribute(attribute).value_or(false))
            preserved << attribute;
    }
    if (!preserved.isEmpty()) {
        preserved.sort();
        parts << ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.settings.photoAttributes"),
                                                   QStringLiteral("photo attributes copied = (%@)"),
                                                   preserved.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral(", "));
}

std::optional<bool> VLPhotoTransferOperation::shouldPreservePhotoAttribute(const QString& attribute) const
{
    if (attribute.isEmpty())
        return std::nullopt;
    const QString key = QStringLiteral("preservePhoto") + attribute.left(1).toUpper() + attribute.mid(1);
    const Value value = platform::UserDefaults::standardUserDefaults()->objectForKey(key);
    if (!value.hasValue())
        return std::nullopt;
    return value.toBool();
}

Value VLPhotoTransferOperation::versionInfoValueForKey(const QString& key)
{
    const auto installed = VLIPhotoVersion();
    return VLVersionHelper::sharedVersionHelper()->infoValueForKey(key, VLLibraryTypeIPhoto, installed.get());
}

QStringList VLPhotoTransferOperation::supportedPhotoAttributes() const
{
    QStringList attributes;
    const Value value = versionInfoValueForKey(QStringLiteral("supportedPhotoAttributes"));
    if (value.isArray()) {
        for (const Value& item : value.array())
            if (item.isString())
                attributes << item.string();
    }
    return attributes;
}

const QSet<QString>& VLPhotoTransferOperation::photoAttributesToBeCopied()
{
    if (m_photoAttributesToBeCopied)
        return *m_photoAttributesToBeCopied;
    QSet<QString> attributes;
    const platform::EntityDescription* entity =
        m_destinationArchive ? m_destinationArchive->entityForName(QStringLiteral("VLPhoto")) : nullptr;
    if (entity) {
        const QStringList supported = supportedPhotoAttributes();
        // iPhoto 8 flags a photo by its membership of the flagged album, which
        // the album step fills from the copies' "flagged": it does not list
        // the attribute, yet keeps the flag wherever it has that album.
        const bool keepsFlags = m_destinationArchive->flaggedAlbum() != nullptr;
        const QString flagged = QStringLiteral("flagged");
        for (const QString& attribute : vl_attributeKeysToBeCopied(*entity)) {
            const std::optional<bool> preserve = shouldPreservePhotoAttribute(attribute);
            const bool supports = supported.contains(attribute) || (keepsFlags && attribute == flagged);
            if (!preserve || (*preserve && supports))
                attributes.insert(attribute);
        }
    }
    m_photoAttributesToBeCopied = attributes;
    return *m_photoAttributesToBeCopied;
}

// ---- capabilities

bool VLPhotoTransferOperation::doesSupportCopyingSmartAlbumFromLibraryWithVersion(const ZRVersionNumber*) const
{
    return true;
}

bool VLPhotoTransferOperation::doesSupportSmartAlbumFaceFilters() const
{
    return true;
}

platform::PredicatePtr VLPhotoTransferOperation::customPredicateForFilter(VLFilter*)
{
    return nullptr;
}

// ---- running

void VLPhotoTransferOperation::calculateSegmentCosts()
{
    setCost(25, VLPhotoTransferSegmentLoadArchives);
    setCost(20, VLPhotoTransferSegmentProcessDuplicates);
    setCost(40, VLPhotoTransferSegmentTransferPhotos);
    setCost(10, VLPhotoTransferSegmentTransferEvents);
    setCost(5, VLPhotoTransferSegmentTransferAlbums);
}

Value VLPhotoTransferOperation::performOperationWithError(ErrorPtr* error)
{
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.log.photoTransferSettings"),
                                                    QStringLiteral("Photo transfer settings: %@"),
                                                    localizedSettingsDescription()));
    ErrorPtr result = loadArchives();
    if (!result)
        result = transferArchiveContent();
    platform::setError(error, result);
    return {};
}

ErrorPtr VLPhotoTransferOperation::loadArchives()
{
    ArchiveList archives = m_sourceArchives;
    archives.push_back(m_destinationArchive);
    const bool trash = copyPhotosInTrash();
    const auto prepare = [trash](VLArchiveLoadOperation& loader) {
        loader.setAssignOriginalLibraryPath(true);
        loader.setLoadSmartAlbumFilters(true);
        loader.setLoadAllPlaceAttributes(true);
        loader.setLoadAllDetectedFaceAttributes(true);
        loader.setLoadImageAdjustments(true);
        loader.setMakeTrashedPhotosVisible(trash);
    };
    beginSegment(VLPhotoTransferSegmentLoadArchives);
    const float share = 1.0f / static_cast<float>(archives.size());
    ErrorPtr result;
    for (const auto& archive : archives) {
        if (!archive)
            continue;
        result = loadArchive(archive, share, prepare);
        if (result)
            break;
    }
    endSegment(VLPhotoTransferSegmentLoadArchives);
    return result;
}

ErrorPtr VLPhotoTransferOperation::transferArchiveContent()
{
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferOperation.log.generatingPreview"),
                                                    QStringLiteral("Generating preview…")));
    // Caching is switched back on whatever happens in between, so that the
    // preview pane's lookups answer from the caches again.
    struct CachingOff {
        VLArchive& archive;
        explicit CachingOff(VLArchive& a) : archive(a) { archive.setObjectCachingEnabled(false); }
        ~CachingOff() { archive.setObjectCachingEnabled(true); }
    } cachingOff(*m_destinationArchive);

    ErrorPtr result = processDuplicates();
    if (!result)
        result = transferPhotos();
    if (!result)
        result = transferEvents();
    if (!result)
        result = transferAlbums();
    if (!result)
        result = updateFlaggedAlbum();
    if (!result)
        result = updateSmartAlbums();
    return result;
}

// ---- duplicates

ErrorPtr VLPhotoTransferOperation::processDuplicates()
{
    beginSegment(VLPhotoTransferSegmentProcessDuplicates);
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLPhotoTransferOperation.progress.processingDuplicates"), QStringLiteral("Processing duplicates…")));
    ErrorPtr result;
    if (m_duplicateAnalysis) {
        const VLDuplicateAnalysis::GroupList groups = m_duplicateAnalysis->duplicateGroups();
        for (const auto& group : groups) {
            if (group)
                result = logError(processDuplicateGroup(*group));
            if (!result)
                result = checkForCancellation();
            if (result)
                break;
            incrementSegmentPercentComplete(1.0f / static_cast<float>(groups.size()));
        }
    }
    endSegment(VLPhotoTransferSegmentProcessDuplicates);
    return result;
}

ErrorPtr VLPhotoTransferOperation::processDuplicateGroup(VLDuplicateGroup& group)
{
    VLPhoto* chosen = nullptr;
    for (const auto& action : group.duplicateActions()) {
        if (action && action->objectClass().isSubclassOf(VLMarkPhotoDuplicateAction::staticClass())) {
            chosen = action->photo();
            break;
        }
    }
    // Without a mark the group is left alone: its photos are copied one by
    // one by the photo step like any other.
    if (!chosen)
        return nullptr;

    VLArchive* destination = m_destinationArchive.get();
    const std::shared_ptr<VLLibrary> destinationLibrary = destination->library();
    // A photo of the destination library: one of this snapshot, or of an
    // earlier snapshot of the same library (an analysis kept while the
    // preview is built again from a fresh read), which stands for the photo
    // of its id here. Such a photo is never copied into its own library.
    const auto isOfDestination = [&](VLPhoto* photo) {
        if (!photo)
            return false;
        const auto archive = photo->archive();
        return archive.get() == destination || (destinationLibrary && archive && archive->library() == destinationLibrary);
    };
    const auto inDestination = [&](VLPhoto* photo) -> VLPhoto* {
        if (!isOfDestination(photo))
            return nullptr;
        return photo->archive().get() == destination ? photo : destination->photoWithID(photo->idValue());
    };

    VLPhoto* target = nullptr;
    if (isOfDestination(chosen)) {
        // Gone from the library since the analysis: nothing to map onto.
        target = inDestination(chosen);
        if (!target)
            return nullptr;
    } else {
        for (VLPhoto* photo : group.orderedPhotos()) {
            if ((target = inDestination(photo)))
                break;
        }
        if (target) {
            (void)replaceDataOfPhoto(*target, *chosen);
        } else {
            ErrorPtr copyError;
            target = transferSourcePhoto(*chosen, *destination, &copyError);
            if (copyError || !target)
                return copyError;
        }
    }
    for (VLPhoto* photo : group.orderedPhotos()) {
        if (!isOfDestination(photo))
            mapSourcePhoto(photo, target);
    }
    return nullptr;
}

ErrorPtr VLPhotoTransferOperation::replaceDataOfPhoto(VLPhoto& target, VLPhoto& chosen)
{
    ErrorPtr result = logError(target.replaceImagesWithImagesFromPhoto(chosen));
    if (result)
        return result;
    // The model never marks id copyable, so the target keeps its identifier.
    for (const QString& key : chosen.attributeKeysToBeCopied())
        target.setValue(chosen.valueForKey(key), key);
    return logError(transferKeywordsFromPhoto(chosen, target));
}
