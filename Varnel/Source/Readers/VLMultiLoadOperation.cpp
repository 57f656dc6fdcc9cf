#include "Varnel/Source/Readers/VLMultiLoadOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

namespace {

// The cached-store reader's refusals (another object model, older than the
// library's data, another library path): the next member simply runs.
bool isSilentRefusal(const platform::ErrorPtr& error)
{
    if (!error || error->code() < 1302 || error->code() > 1304)
        return false;
    return error->domain() == VLErrorDomain;
}

} // namespace

const VLArchiveLoadOperationClass& VLMultiLoadOperation::staticClass()
{
    static const VLArchiveLoadOperationClassFor<VLMultiLoadOperation> cls(
        platform::ClassBuilder<VLMultiLoadOperation>(QStringLiteral("VLMultiLoadOperation")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMultiLoadOperation);

VLMultiLoadOperation::VLMultiLoadOperation()
{
    setLoadMode(2);
    setKnowsPercentComplete(true);
}

VLMultiLoadOperation::~VLMultiLoadOperation() = default;

void VLMultiLoadOperation::addLoadOperation(const std::shared_ptr<VLArchiveLoadOperation>& loadOperation)
{
    PLATFORM_ASSERT(loadOperation);
    m_loadOperations.push_back(loadOperation);
}

std::shared_ptr<VLArchiveLoadOperation> VLMultiLoadOperation::copyWithZone() const
{
    auto copy = std::static_pointer_cast<VLMultiLoadOperation>(VLArchiveLoadOperation::copyWithZone());
    copy->m_archiveModificationDate = m_archiveModificationDate;
    for (const auto& member : m_loadOperations) {
        auto memberCopy = member->copyWithZone();
        // The chain passes every other reading option on as it runs; this one
        // is each member's own, and a snapshot reads with a copy every time.
        memberCopy->setLoadUneditedPreviews(member->loadUneditedPreviews());
        copy->addLoadOperation(memberCopy);
    }
    return copy;
}

void VLMultiLoadOperation::setLoadUneditedPreviewsThroughout(VLArchiveLoadOperation& reader, bool load)
{
    reader.setLoadUneditedPreviews(load);
    if (const auto* chain = dynamic_cast<VLMultiLoadOperation*>(&reader)) {
        for (const auto& member : chain->m_loadOperations)
            setLoadUneditedPreviewsThroughout(*member, load);
    }
}

platform::ValueDictionary VLMultiLoadOperation::debugDictionary() const
{
    platform::ValueDictionary dictionary = VLArchiveLoadOperation::debugDictionary();
    platform::ValueArray members;
    for (const auto& member : m_loadOperations)
        members.push_back(platform::Value(member->description()));
    dictionary[QStringLiteral("loadOperations")] = platform::Value(std::move(members));
    return dictionary;
}

bool VLMultiLoadOperation::shouldLoad()
{
    if (m_loadOperations.empty())
        return false;
    VLArchiveLoadOperation& first = *m_loadOperations.front();
    first.setLoadOnlyIfModified(loadOnlyIfModified());
    first.setArchive(archive());
    return first.shouldLoad();
}

std::optional<platform::Date> VLMultiLoadOperation::archiveModificationDate() const
{
    return m_archiveModificationDate;
}

void VLMultiLoadOperation::updatePropertiesFromLoadOperation(VLArchiveLoadOperation& loadOperation)
{
    setContextDidSaveNotification(loadOperation.contextDidSaveNotification());
    setDidLoadNewData(didLoadNewData() || loadOperation.didLoadNewData());
    setPersistentStoreCoordinator(loadOperation.persistentStoreCoordinator());
    setPersistentStore(loadOperation.persistentStore());
    const auto memberVersion = loadOperation.versionNumber();
    const auto ownVersion = versionNumber();
    if (!ownVersion
        || (memberVersion && memberVersion->compare(*ownVersion) == platform::ComparisonResult::OrderedDescending))
        setVersionNumber(memberVersion);
    const std::optional<platform::Date> memberDate = loadOperation.dataDateOfRead();
    if (!m_archiveModificationDate || (memberDate && *m_archiveModificationDate < *memberDate))
        m_archiveModificationDate = memberDate;
}

void VLMultiLoadOperation::passSettingsToLoadOperation(VLArchiveLoadOperation& loadOperation)
{
    loadOperation.setLoadMode(loadMode());
    loadOperation.setLoadOnlyIfModified(loadOnlyIfModified());
    loadOperation.setArchive(archive());
    loadOperation.setAssignOriginalLibraryPath(assignOriginalLibraryPath());
    loadOperation.setLoadAllDetectedFaceAttributes(loadAllDetectedFaceAttributes());
    loadOperation.setLoadSmartAlbumFilters(loadSmartAlbumFilters());
    loadOperation.setLoadImageAdjustments(loadImageAdjustments());
    loadOperation.setMakeTrashedPhotosVisible(makeTrashedPhotosVisible());
    const QHash<QString, VLObjectIDSet> restrictions = objectIDsToLoadByEntityName();
    for (auto it = restrictions.cbegin(); it != restrictions.cend(); ++it)
        loadOperation.setObjectIDsToLoad(it.value(), it.key());
}

platform::ErrorPtr VLMultiLoadOperation::loadArchive()
{
    if (loadMode() == 1) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("VLMultiLoadOperation does not support incremental reloading"));
    }
    std::vector<platform::ErrorPtr> failures;
    const float share = m_loadOperations.empty() ? 0.0f : 1.0f / static_cast<float>(m_loadOperations.size());
    for (const auto& member : m_loadOperations) {
        passSettingsToLoadOperation(*member);
        if (loadMode() == 2) {
            member->setPersistentStoreCoordinator(persistentStoreCoordinator());
            member->setPersistentStore(persistentStore());
        }
        platform::ErrorPtr error;
        (void)performSubOperation(member, share, &error);
        if (isUserCancelledError(error))
            break;
        if (loadMode() == 2) {
            if (!error && member->didLoadNewData())
                updatePropertiesFromLoadOperation(*member);
            if (error)
                (void)logError(error);
            continue;
        }
        if (error) {
            if (!isSilentRefusal(error)) {
                const auto snapshot = archive();
                const auto library = snapshot ? snapshot->library() : nullptr;
                logInfoString(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLMultiLoadOperation.log.loadFailed"),
                    QStringLiteral("Trying to load library “%@” using %@ failed, falling back… (error = %@)"),
                    library ? platform::Value(library->path()) : platform::Value(), member->className(), error));
                failures.push_back(error);
            }
            continue;
        }
        if (member->didLoadNewData())
            updatePropertiesFromLoadOperation(*member);
        failures.clear();
        break;
    }
    if (failures.empty())
        return nullptr;
    if (failures.size() == 1)
        return failures.front();
    QStringList descriptions;
    for (const auto& failure : failures)
        descriptions.push_back(failure->localizedDescription());
    return readerError(1301, ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMultiLoadOperation.multipleLoadFailureError"),
                                                            QStringLiteral("The library database could not be loaded:\n\n%@"),
                                                            descriptions.join(QStringLiteral(";\n"))));
}
