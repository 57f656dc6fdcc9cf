#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <algorithm>

namespace vlduplicateanalysis {

const QString DuplicateGroupsKey = QStringLiteral("duplicateGroups");

// Below this many removed slots the list is never compacted.
constexpr std::size_t MinimumSlotsToCompact = 64;

std::shared_ptr<VLLibrary> libraryOfPhoto(const VLPhoto* photo)
{
    const auto archive = photo->archive();
    return archive ? archive->library() : nullptr;
}

} // namespace vlduplicateanalysis

const platform::Class& VLDuplicateAnalysis::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateAnalysis>(QStringLiteral("VLDuplicateAnalysis"))
            .factory()
            .orderedToMany<&VLDuplicateAnalysis::duplicateGroups, &VLDuplicateAnalysis::setDuplicateGroups>(
                vlduplicateanalysis::DuplicateGroupsKey)
            .attribute<&VLDuplicateAnalysis::hasManualChanges, &VLDuplicateAnalysis::setHasManualChanges>(
                QStringLiteral("hasManualChanges"))
            .manualNotification(vlduplicateanalysis::DuplicateGroupsKey)
            .manualNotification(QStringLiteral("hasManualChanges")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateAnalysis);

VLDuplicateAnalysis::VLDuplicateAnalysis() = default;
VLDuplicateAnalysis::~VLDuplicateAnalysis() = default;

platform::ValueDictionary VLDuplicateAnalysis::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    platform::ValueArray groups;
    groups.reserve(m_liveGroupCount);
    for (const auto& group : m_groups) {
        if (group)
            groups.emplace_back(std::static_pointer_cast<platform::Object>(group));
    }
    dictionary[vlduplicateanalysis::DuplicateGroupsKey] = platform::Value(std::move(groups));
    return dictionary;
}

// ---- libraries

std::vector<std::shared_ptr<VLLibrary>> VLDuplicateAnalysis::libraries() const
{
    std::vector<std::shared_ptr<VLLibrary>> libraries;
    libraries.reserve(m_libraries.size());
    for (const LibraryCount& entry : m_libraries)
        libraries.push_back(entry.library);
    return libraries;
}

std::size_t VLDuplicateAnalysis::countForLibrary(const std::shared_ptr<VLLibrary>& library) const
{
    for (const LibraryCount& entry : m_libraries) {
        if (entry.library == library)
            return entry.count;
    }
    return 0;
}

void VLDuplicateAnalysis::countLibraryOfPhoto(const VLPhoto* photo, bool add)
{
    auto library = vlduplicateanalysis::libraryOfPhoto(photo);
    if (!library)
        return;
    // A search spans a handful of libraries: a linear walk beats a hash.
    const auto found = std::find_if(m_libraries.begin(), m_libraries.end(),
                                    [&](const LibraryCount& entry) { return entry.library == library; });
    if (add) {
        if (found != m_libraries.end())
            ++found->count;
        else
            m_libraries.push_back({std::move(library), 1});
    } else if (found != m_libraries.end() && --found->count == 0) {
        m_libraries.erase(found);
    }
}

// ---- photo map

platform::ManagedObjectID VLDuplicateAnalysis::identifierForPhoto(const VLPhoto* photo)
{
    return photo ? photo->objectID() : platform::ManagedObjectID();
}

void VLDuplicateAnalysis::mapPhotosInGroup(const std::shared_ptr<VLDuplicateGroup>& group)
{
    ++m_changeCount;
    for (VLPhoto* photo : group->orderedPhotos()) {
        const platform::ManagedObjectID identifier = identifierForPhoto(photo);
        if (identifier.isNull())
            continue;
        m_photoToDuplicateGroupMap.set(identifier, group);
        countLibraryOfPhoto(photo, true);
    }
}

void VLDuplicateAnalysis::unmapPhotosInGroup(const std::shared_ptr<VLDuplicateGroup>& group)
{
    ++m_changeCount;
    for (VLPhoto* photo : group->orderedPhotos()) {
        const platform::ManagedObjectID identifier = identifierForPhoto(photo);
        if (identifier.isNull())
            continue;
        // A photo that a group mapped later also holds stays mapped to that group.
        m_photoToDuplicateGroupMap.eraseIfGroup(identifier, group.get());
        countLibraryOfPhoto(photo, false);
    }
}

std::shared_ptr<VLDuplicateGroup> VLDuplicateAnalysis::duplicateGroupForPhoto(const VLPhoto* photo) const
{
    const platform::ManagedObjectID identifier = identifierForPhoto(photo);
    if (identifier.isNull())
        return nullptr;
    const std::shared_ptr<VLDuplicateGroup>* found = m_photoToDuplicateGroupMap.find(identifier);
    return found ? *found : nullptr;
}

VLDuplicateGroup* VLDuplicateAnalysis::duplicateGroupOfPhoto(const VLPhoto* photo) const
{
    const platform::ManagedObjectID identifier = identifierForPhoto(photo);
    if (identifier.isNull())
        return nullptr;
    const std::shared_ptr<VLDuplicateGroup>* found = m_photoToDuplicateGroupMap.find(identifier);
    return found ? found->get() : nullptr;
}

// ---- groups

VLDuplicateAnalysis::GroupList VLDuplicateAnalysis::duplicateGroups() const
{
    GroupList groups;
    groups.reserve(m_liveGroupCount);
    for (const auto& group : m_groups) {
        if (group)
            groups.push_back(group);
    }
    return groups;
}

void VLDuplicateAnalysis::setDuplicateGroups(const GroupList& groups)
{
    willChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
    m_photoToDuplicateGroupMap.clear();
    m_libraries.clear();
    m_groups.clear();
    m_groupSlots.clear();
    m_liveGroupCount = 0;
    for (const auto& group : groups) {
        if (!group)
            continue;
        noteGroupListedAt(group.get(), m_groups.size());
        m_groups.push_back(group);
        ++m_liveGroupCount;
        mapPhotosInGroup(group);
    }
    ++m_changeCount;
    didChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
}

void VLDuplicateAnalysis::addDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& group)
{
    PLATFORM_ASSERT(group);
    willChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
    // The same group twice is listed twice, as an array would.
    noteGroupListedAt(group.get(), m_groups.size());
    m_groups.push_back(group);
    ++m_liveGroupCount;
    mapPhotosInGroup(group);
    ++m_changeCount;
    didChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
}

void VLDuplicateAnalysis::noteGroupListedAt(const VLDuplicateGroup* group, std::size_t slot)
{
    GroupSlots& listed = m_groupSlots[group];
    listed.slot = slot;
    ++listed.listings;
}

std::shared_ptr<VLDuplicateGroup> VLDuplicateAnalysis::takeGroupFromSlot(std::size_t slot)
{
    std::shared_ptr<VLDuplicateGroup> group = std::move(m_groups[slot]);
    m_groups[slot] = nullptr;
    --m_liveGroupCount;
    const auto entry = m_groupSlots.find(group.get());
    if (entry == m_groupSlots.end())
        return group;
    if (--entry->listings == 0) {
        m_groupSlots.erase(entry);
    } else if (entry->slot == slot) {
        // A group listed twice stays findable by its other slot.
        for (std::size_t other = 0; other < m_groups.size(); ++other) {
            if (m_groups[other] == group) {
                entry->slot = other;
                break;
            }
        }
    }
    return group;
}

void VLDuplicateAnalysis::removeGroupInSlot(std::size_t slot)
{
    unmapPhotosInGroup(takeGroupFromSlot(slot));
}

bool VLDuplicateAnalysis::firstSlotOfGroup(const VLDuplicateGroup* group, std::size_t* slot) const
{
    const auto entry = m_groupSlots.find(group);
    if (entry == m_groupSlots.end())
        return false;
    // The first listing, as a search of the list would find it.
    *slot = entry->slot;
    for (std::size_t earlier = 0; entry->listings > 1 && earlier < *slot; ++earlier) {
        if (m_groups[earlier].get() == group) {
            *slot = earlier;
            break;
        }
    }
    return true;
}

void VLDuplicateAnalysis::compactGroupsIfNeeded()
{
    const std::size_t removed = m_groups.size() - m_liveGroupCount;
    if (removed < vlduplicateanalysis::MinimumSlotsToCompact || removed < m_liveGroupCount)
        return;
    GroupList live;
    live.reserve(m_liveGroupCount);
    m_groupSlots.clear();
    for (auto& group : m_groups) {
        if (!group)
            continue;
        noteGroupListedAt(group.get(), live.size());
        live.push_back(std::move(group));
    }
    m_groups = std::move(live);
}

void VLDuplicateAnalysis::removeObjectFromDuplicateGroupsAtIndex(std::size_t index)
{
    if (index >= m_liveGroupCount) {
        platform::Exception::raise(platform::Exception::RangeError,
                                   platform::format(QStringLiteral("index %lu beyond bounds [0 .. %ld]"),
                                                    static_cast<unsigned long>(index),
                                                    static_cast<long>(m_liveGroupCount) - 1));
    }
    std::size_t slot = 0;
    for (std::size_t live = 0;; ++slot) {
        if (m_groups[slot] && live++ == index)
            break;
    }
    willChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
    removeGroupInSlot(slot);
    compactGroupsIfNeeded();
    ++m_changeCount;
    didChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
}

void VLDuplicateAnalysis::removeDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& group)
{
    std::size_t slot = 0;
    if (!group || !firstSlotOfGroup(group.get(), &slot))
        return;
    willChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
    removeGroupInSlot(slot);
    compactGroupsIfNeeded();
    ++m_changeCount;
    didChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
}

void VLDuplicateAnalysis::replaceDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& group,
                                                const std::shared_ptr<VLDuplicateGroup>& replacement)
{
    PLATFORM_ASSERT(replacement);
    // Held here: the replacement may be the group itself, whose slot is emptied below.
    const std::shared_ptr<VLDuplicateGroup> kept = replacement;
    std::size_t slot = 0;
    if (!group || !firstSlotOfGroup(group.get(), &slot)) {
        addDuplicateGroup(replacement);
        return;
    }
    willChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
    (void)takeGroupFromSlot(slot);
    compactGroupsIfNeeded();
    noteGroupListedAt(kept.get(), m_groups.size());
    m_groups.push_back(kept);
    ++m_liveGroupCount;
    // Unmapping the group's photos and mapping the same photos leaves each
    // library's count as it was and every photo mapped to the replacement.
    for (VLPhoto* photo : kept->orderedPhotos()) {
        const platform::ManagedObjectID identifier = identifierForPhoto(photo);
        if (!identifier.isNull())
            m_photoToDuplicateGroupMap.set(identifier, kept);
    }
    ++m_changeCount;
    didChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
}

void VLDuplicateAnalysis::removeDuplicateGroupsContainingOnlyPhotosWithOriginalLibraryPath(const QString& path)
{
    // No path given: no photo's path equals it.
    if (path.isNull())
        return;
    bool changed = false;
    for (std::size_t slot = 0; slot < m_groups.size(); ++slot) {
        const auto& group = m_groups[slot];
        if (!group)
            continue;
        const auto& photos = group->orderedPhotos();
        const bool allFromPath = std::all_of(photos.begin(), photos.end(), [&](const VLPhoto* photo) {
            const QString original = photo->originalLibraryPath();
            return !original.isNull() && original == path;
        });
        if (!allFromPath)
            continue;
        if (!changed)
            willChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
        changed = true;
        removeGroupInSlot(slot);
    }
    if (changed) {
        compactGroupsIfNeeded();
        ++m_changeCount;
    didChangeValueForKey(vlduplicateanalysis::DuplicateGroupsKey);
    }
}

// ---- actions

std::size_t VLDuplicateAnalysis::numDuplicateActionsOfClass(const platform::Class* actionClass) const
{
    std::size_t count = 0;
    for (const auto& group : m_groups) {
        if (!group)
            continue;
        for (const auto& action : group->duplicateActions()) {
            if (!actionClass || action->isKindOfClass(*actionClass))
                ++count;
        }
    }
    return count;
}

std::vector<VLPhoto*> VLDuplicateAnalysis::photosWithNoAction() const
{
    std::vector<VLPhoto*> photos;
    for (const auto& group : m_groups) {
        if (!group)
            continue;
        for (VLPhoto* photo : group->orderedPhotos()) {
            if (group->duplicateActionsForPhoto(photo).empty())
                photos.push_back(photo);
        }
    }
    return photos;
}

platform::ValueDictionary VLDuplicateAnalysis::perLibraryActionInfo() const
{
    platform::ValueDictionary info;
    for (const auto& group : m_groups) {
        if (!group)
            continue;
        for (const auto& action : group->duplicateActions()) {
            const VLPhoto* photo = action->photo();
            const auto library = photo ? vlduplicateanalysis::libraryOfPhoto(photo) : nullptr;
            const QString guid = library ? library->GUID() : QString();
            if (guid.isEmpty())
                continue;
            platform::Value& perClass = info[guid];
            if (perClass.kind() != platform::Value::Kind::Dictionary)
                perClass = platform::Value(platform::ValueDictionary());
            platform::Value& count = perClass.mutableDictionary()[action->className()];
            count = platform::Value(static_cast<std::int64_t>(count.toInt64() + 1));
        }
    }
    return info;
}

void VLDuplicateAnalysis::logAnalysisInfoToLogger(const std::shared_ptr<ZRLogger>& logger) const
{
    if (!logger)
        return;
    if (m_liveGroupCount == 0) {
        logger->logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicatAnalysis.log.noDuplicatesFound"),
                                                                QStringLiteral("No duplicates found")));
        return;
    }
    const QLocale locale;
    QStringList descriptions;
    descriptions.reserve(static_cast<qsizetype>(m_liveGroupCount));
    for (const auto& group : m_groups) {
        if (group)
            descriptions << group->descriptionWithLocale(&locale, 0);
    }
    logger->logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicatAnalysis.log.foundDuplicates"),
                                                            QStringLiteral("Found duplicates (\n%@)"),
                                                            descriptions.join(QStringLiteral(",\n"))));
}

void VLDuplicateAnalysis::setHasManualChanges(bool hasManualChanges)
{
    assignObserved(m_hasManualChanges, hasManualChanges, QStringLiteral("hasManualChanges"));
}
