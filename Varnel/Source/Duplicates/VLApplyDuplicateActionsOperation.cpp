#include "Varnel/Source/Duplicates/VLApplyDuplicateActionsOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>

const QString VLApplyDuplicateActionsSegmentApply = QStringLiteral("applyDuplicateActions");
const QString VLApplyDuplicateActionsSegmentCommit = QStringLiteral("commitChanges");

namespace vlapplyduplicateactionsoperation {

constexpr std::uint64_t ApplyCost = 10;
constexpr std::uint64_t CommitCost = 90;

// The photo attributes the actions change. The user confirmed these changes,
// so they are written whatever the transfers' "preservePhoto<Key>" defaults
// say: with such a default off (or missing, as for "flagged" and "hidden"),
// a confirmed hide or keyword would otherwise never reach the library while
// the task reports success.
const QStringList ActionAttributes{QStringLiteral("flagged"), QStringLiteral("hidden"), QStringLiteral("keywords")};

bool contains(const std::vector<std::shared_ptr<VLArchive>>& archives, const std::shared_ptr<VLArchive>& archive)
{
    return std::find(archives.begin(), archives.end(), archive) != archives.end();
}

// Whether the snapshot is of an iPhoto library, by the snapshot and by its
// catalogued library alike.
bool isIPhotoLibrary(const VLArchive& archive)
{
    if (archive.libraryType() != VLLibraryTypeIPhoto)
        return false;
    const auto library = archive.library();
    return !library || library->libraryType() == VLLibraryTypeIPhoto;
}

VLLibraryType libraryTypeOf(const VLArchive& archive)
{
    const auto library = archive.library();
    return library ? library->libraryType() : static_cast<VLLibraryType>(archive.libraryType());
}

platform::Value libraryName(const VLArchive& archive)
{
    const auto library = archive.library();
    return library ? platform::Value(library->name()) : platform::Value();
}

platform::Value versionString(const std::shared_ptr<ZRVersionNumber>& version)
{
    return version ? platform::Value(version->versionString()) : platform::Value();
}

} // namespace vlapplyduplicateactionsoperation

namespace vada = vlapplyduplicateactionsoperation;

const platform::Class& VLApplyDuplicateActionsOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLApplyDuplicateActionsOperation>(QStringLiteral("VLApplyDuplicateActionsOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLApplyDuplicateActionsOperation);

VLApplyDuplicateActionsOperation::VLApplyDuplicateActionsOperation(std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis)
    : m_duplicateAnalysis(std::move(duplicateAnalysis))
{
    setLocalizedTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLApplyDuplicateActionsOperation.localizedTitle"),
                                                        QStringLiteral("Applying Duplicate Actions")));
    setLocalizedLongActionDescription(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLApplyDuplicateActionsOperation.localizedLongActionDescription"),
                                          QStringLiteral("applying actions to duplicate photos")));
    setKnowsPercentComplete(true);
}

VLApplyDuplicateActionsOperation::~VLApplyDuplicateActionsOperation() = default;

std::shared_ptr<VLTransferStats> VLApplyDuplicateActionsOperation::transferStats() const
{
    std::lock_guard lock(m_mutex);
    return m_transferStats;
}

void VLApplyDuplicateActionsOperation::setTransferStats(const std::shared_ptr<VLTransferStats>& transferStats)
{
    std::lock_guard lock(m_mutex);
    m_transferStats = transferStats;
}

std::vector<std::shared_ptr<VLArchive>> VLApplyDuplicateActionsOperation::affectedArchives() const
{
    std::lock_guard lock(m_mutex);
    return m_affectedArchives;
}

std::vector<std::shared_ptr<VLDuplicateAction>> VLApplyDuplicateActionsOperation::allDuplicateActions() const
{
    std::lock_guard lock(m_mutex);
    return m_allDuplicateActions;
}

void VLApplyDuplicateActionsOperation::calculateSegmentCosts()
{
    setCost(vada::ApplyCost, VLApplyDuplicateActionsSegmentApply);
    setCost(vada::CommitCost, VLApplyDuplicateActionsSegmentCommit);
}

platform::Value VLApplyDuplicateActionsOperation::performOperationWithError(platform::ErrorPtr* error)
{
    determineAffectedArchives();
    platform::ErrorPtr failure = applyDuplicateActions();
    if (!failure)
        failure = commitChanges();
    releaseArchivesFromThread();
    platform::setError(error, failure);
    return platform::Value();
}

// ---- step 1

void VLApplyDuplicateActionsOperation::determineAffectedArchives()
{
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLApplyDuplicateActionsOperation.progress.determineAffectedArchives"),
        QStringLiteral("Determining affected photos…")));
    const auto versionHelper = VLVersionHelper::sharedVersionHelper();
    const std::shared_ptr<ZRVersionNumber> installed = VLIPhotoVersion();
    std::vector<std::shared_ptr<VLArchive>> rejected;
    std::vector<std::shared_ptr<VLArchive>> accepted;
    std::vector<std::shared_ptr<VLDuplicateAction>> actions;
    const auto groups = m_duplicateAnalysis ? m_duplicateAnalysis->duplicateGroups() : VLDuplicateAnalysis::GroupList();
    for (const auto& group : groups) {
        for (const auto& action : group->duplicateActions()) {
            // An action that lost its photo, or a photo whose snapshot has
            // gone, has nothing left to change.
            VLPhoto* photo = action ? action->photo() : nullptr;
            const std::shared_ptr<VLArchive> archive = photo ? photo->archive() : nullptr;
            if (!archive || vada::contains(rejected, archive))
                continue;
            if (vada::contains(accepted, archive)) {
                actions.push_back(action);
                continue;
            }
            if (!vada::isIPhotoLibrary(*archive)) {
                logInfoString(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLApplyDuplicateActionsOperation.log.notApplyingChangesToLibraryType"),
                    QStringLiteral("Not applying duplicate changes to library “%@” because duplicate actions are not "
                                   "supported in %@ libraries"),
                    vada::libraryName(*archive), VLLibraryTypeAppName(vada::libraryTypeOf(*archive))));
                rejected.push_back(archive);
                continue;
            }
            const std::shared_ptr<ZRVersionNumber> version = archive->versionNumber();
            const std::int32_t libraryType = archive->libraryType();
            if (versionHelper->isLibraryWithType(libraryType, version.get(), installed.get())
                && !versionHelper->doesLibraryWithType(libraryType, version.get(), installed.get())) {
                accepted.push_back(archive);
                actions.push_back(action);
                continue;
            }
            logInfoString(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLApplyDuplicateActionsOperation.log.notApplyingChanges"),
                QStringLiteral("Not applying duplicate changes to library ”%@“ because its version (%@) does not match "
                               "the installed version of iPhoto (%@)"),
                vada::libraryName(*archive), vada::versionString(version), vada::versionString(installed)));
            rejected.push_back(archive);
        }
    }
    std::lock_guard lock(m_mutex);
    m_affectedArchives = std::move(accepted);
    m_allDuplicateActions = std::move(actions);
}

// ---- step 2

platform::ErrorPtr VLApplyDuplicateActionsOperation::applyDuplicateActions()
{
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLApplyDuplicateActionsOperation.progress.applyingActions"),
        QStringLiteral("Applying actions to duplicate photos…")));
    beginSegment(VLApplyDuplicateActionsSegmentApply);
    const auto actions = allDuplicateActions();
    const float share = actions.empty() ? 0.0f : 1.0f / static_cast<float>(actions.size());
    platform::ErrorPtr error;
    for (const auto& action : actions) {
        error = logError(action->performAction());
        if (!error)
            error = checkForCancellation();
        if (error)
            break;
        incrementSegmentPercentComplete(share);
    }
    endSegment(VLApplyDuplicateActionsSegmentApply);
    return error;
}

// ---- step 3

platform::ErrorPtr VLApplyDuplicateActionsOperation::commitChanges()
{
    std::vector<std::shared_ptr<VLArchive>> changed;
    for (const auto& archive : affectedArchives())
        if (archive->hasUncommittedChanges())
            changed.push_back(archive);
    beginSegment(VLApplyDuplicateActionsSegmentCommit);
    const float share = changed.empty() ? 0.0f : 1.0f / static_cast<float>(changed.size());
    const auto stats = transferStats();
    platform::ErrorPtr error;
    for (const auto& archive : changed) {
        const auto commit = VLCommitChangesOperation::commitOperationForArchive(archive);
        commit->setCopyPlaces(false);
        commit->setCopyFaces(false);
        commit->setPhotoAttributesAlwaysCopied(vada::ActionAttributes);
        if (stats)
            commit->setTransferStats(stats);
        (void)performSubOperation(commit, share, &error);
        if (!error)
            error = checkForCancellation();
        if (error)
            break;
    }
    endSegment(VLApplyDuplicateActionsSegmentCommit);
    return error;
}

void VLApplyDuplicateActionsOperation::releaseArchivesFromThread()
{
    for (const auto& archive : affectedArchives())
        if (const auto context = archive->managedObjectContext())
            context->releaseFromThread();
}
