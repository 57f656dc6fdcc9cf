#include "Varnel/Source/Duplicates/VLDuplicateIndexer.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QStringList>

#include <algorithm>

namespace vlduplicateindexer {

const QString IndexPhotosSegment = QStringLiteral("indexPhotos");
const QString UpdateDuplicateGroupsSegment = QStringLiteral("updateDuplicateGroups");

QJsonValue jsonValueOfValue(const platform::Value& value)
{
    using Kind = platform::Value::Kind;
    switch (value.kind()) {
    case Kind::None:
    case Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case Kind::Boolean:
        return QJsonValue(value.toBool());
    case Kind::Integer:
        return QJsonValue(static_cast<qint64>(value.toInt64()));
    case Kind::Float:
    case Kind::Double:
        return QJsonValue(value.toDouble());
    case Kind::String:
        return QJsonValue(value.string());
    case Kind::Array: {
        QJsonArray array;
        for (const platform::Value& element : value.array())
            array.append(jsonValueOfValue(element));
        return array;
    }
    case Kind::Dictionary: {
        QJsonObject object;
        for (const auto& [key, element] : value.dictionary())
            object.insert(key, jsonValueOfValue(element));
        return object;
    }
    default:
        return QJsonValue(value.description());
    }
}

} // namespace vlduplicateindexer

const platform::Class& VLDuplicateIndexer::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateIndexer>(QStringLiteral("VLDuplicateIndexer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateIndexer);

VLDuplicateIndexer::VLDuplicateIndexer()
{
    setRequiresOperationLock(false);
    setKnowsPercentComplete(true);
}

VLDuplicateIndexer::~VLDuplicateIndexer() = default;

// ---- the index

const VLPhotoSet* VLDuplicateIndexer::photosForKey(const platform::Value& key) const
{
    if (m_slotBeingRecorded < m_entries.size()) {
        const IndexEntry& entry = m_entries[m_slotBeingRecorded];
        if (!entry.removed && entry.key == key)
            return &entry.photos;
    }
    const auto found = m_keySlots.constFind(key);
    return found == m_keySlots.constEnd() ? nullptr : &m_entries[found.value()].photos;
}

void VLDuplicateIndexer::addPhotoToIndex(VLPhoto* photo, const platform::Value& key)
{
    auto slot = m_keySlots.find(key);
    if (slot == m_keySlots.end()) {
        slot = m_keySlots.insert(key, m_entries.size());
        m_entries.push_back({key, VLPhotoSet(), false});
    }
    m_entries[slot.value()].photos.insert(photo);
}

void VLDuplicateIndexer::removeAllPhotosForKey(const platform::Value& key)
{
    const auto found = m_keySlots.find(key);
    if (found == m_keySlots.end())
        return;
    IndexEntry& entry = m_entries[found.value()];
    entry.removed = true;
    entry.photos.clear();
    m_keySlots.erase(found);
}

std::vector<platform::Value> VLDuplicateIndexer::indexKeys() const
{
    std::vector<platform::Value> keys;
    keys.reserve(m_keySlots.size());
    for (const IndexEntry& entry : m_entries) {
        if (!entry.removed)
            keys.push_back(entry.key);
    }
    return keys;
}

std::vector<std::pair<const platform::Value*, const VLPhotoSet*>> VLDuplicateIndexer::indexEntries() const
{
    std::vector<std::pair<const platform::Value*, const VLPhotoSet*>> entries;
    entries.reserve(m_keySlots.size());
    for (const IndexEntry& entry : m_entries) {
        if (!entry.removed)
            entries.emplace_back(&entry.key, &entry.photos);
    }
    return entries;
}

// ---- hooks

void VLDuplicateIndexer::indexPhoto(VLPhoto* photo)
{
    (void)photo;
}

VLDuplicateIndexer::RefinedSets VLDuplicateIndexer::performExpensiveIndexingForKey(const platform::Value& key,
                                                                                   platform::ErrorPtr* error)
{
    (void)error;
    RefinedSets sets;
    if (const VLPhotoSet* photos = photosForKey(key))
        sets.emplace_back(key, *photos);
    return sets;
}

// ---- recording

std::shared_ptr<VLDuplicateGroup> VLDuplicateIndexer::recordPhotos(
    const VLPhotoSet& photos, const std::vector<std::shared_ptr<VLDuplicateGroup>>& groups)
{
    // Photos that one group holds already: the group formed again is a copy
    // of its photos, which need no sorting or mapping one by one. A search
    // after a search by guid meets nearly every group so.
    if (groups.size() == 1
        && std::all_of(photos.begin(), photos.end(), [&](VLPhoto* photo) { return groups.front()->containsPhoto(photo); })) {
        auto copy = groups.front()->copyOfPhotos();
        m_duplicateAnalysis->replaceDuplicateGroup(groups.front(), copy);
        return copy;
    }
    // The earlier groups' photos first, in their order, then the new ones:
    // a group formed again from the same photos comes out equal.
    std::vector<VLPhoto*> members;
    for (const auto& group : groups) {
        const auto& grouped = group->orderedPhotos();
        members.insert(members.end(), grouped.begin(), grouped.end());
    }
    members.insert(members.end(), photos.begin(), photos.end());
    for (const auto& group : groups)
        m_duplicateAnalysis->removeDuplicateGroup(group);
    auto merged = std::make_shared<VLDuplicateGroup>();
    merged->setDuplicatePhotos(members);
    m_duplicateAnalysis->addDuplicateGroup(merged);
    return merged;
}

void VLDuplicateIndexer::updateAnalysisWithKey(const platform::Value& key, const VLPhotoSet& photos,
                                               bool performExpensiveIndexing, platform::ErrorPtr* error)
{
    if (photos.size() <= 1 || !m_duplicateAnalysis)
        return;
    // The group of each photo of the set, in its order, and the distinct
    // groups in the order met.
    std::vector<std::shared_ptr<VLDuplicateGroup>> groupOfPhoto;
    groupOfPhoto.reserve(photos.size());
    std::vector<std::shared_ptr<VLDuplicateGroup>> groups;
    for (VLPhoto* photo : photos) {
        auto group = m_duplicateAnalysis->duplicateGroupForPhoto(photo);
        if (group && std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
        groupOfPhoto.push_back(std::move(group));
    }
    if (!performExpensiveIndexing) {
        recordPhotos(photos, groups);
        return;
    }
    // Photos that one group holds already add nothing a refinement could split.
    if (groups.size() == 1 && std::all_of(photos.begin(), photos.end(),
                                          [&](VLPhoto* photo) { return groups.front()->containsPhoto(photo); })) {
        recordPhotos(photos, groups);
        return;
    }
    const std::uint64_t changesBefore = m_duplicateAnalysis->changeCount();
    platform::ErrorPtr refinementError;
    const RefinedSets refined = performExpensiveIndexingForKey(key, &refinementError);
    if (refinementError) {
        if (error)
            *error = refinementError;
        return;
    }
    // Each refined set is recorded as updateAnalysisWithKey(set, NO) would,
    // its photos' groups taken from those found above and kept up to date
    // with each recording, instead of being looked up again. Should the
    // refinement have changed the analysis, or name a photo outside the key,
    // they are looked up.
    bool groupsKnown = m_duplicateAnalysis->changeCount() == changesBefore;
    // Each photo of the key with its place in the key's order, by address:
    // one allocation for a key of hundreds of photos.
    std::vector<std::pair<const VLPhoto*, std::size_t>> positions;
    if (groupsKnown) {
        positions.reserve(photos.size());
        for (std::size_t i = 0; i < photos.size(); ++i)
            positions.emplace_back(photos.photos()[i], i);
        std::sort(positions.begin(), positions.end());
    }
    const auto positionOf = [&](const VLPhoto* photo) -> const std::size_t* {
        const auto found = std::lower_bound(positions.begin(), positions.end(), photo,
                                            [](const auto& entry, const VLPhoto* p) { return entry.first < p; });
        return found != positions.end() && found->first == photo ? &found->second : nullptr;
    };
    for (const auto& [refinedKey, refinedPhotos] : refined) {
        if (refinedPhotos.size() <= 1)
            continue;
        std::vector<std::shared_ptr<VLDuplicateGroup>> setGroups;
        for (VLPhoto* photo : refinedPhotos) {
            if (!groupsKnown)
                break;
            const std::size_t* position = positionOf(photo);
            if (!position) {
                groupsKnown = false;
                break;
            }
            const auto& group = groupOfPhoto[*position];
            if (group && std::find(setGroups.begin(), setGroups.end(), group) == setGroups.end())
                setGroups.push_back(group);
        }
        if (!groupsKnown) {
            updateAnalysisWithKey(refinedKey, refinedPhotos, false, nullptr);
            continue;
        }
        const std::shared_ptr<VLDuplicateGroup> formed = recordPhotos(refinedPhotos, setGroups);
        // The formed group now holds the set's photos and those of the
        // groups it replaced, wherever they were mapped before.
        const auto moveToFormed = [&](VLPhoto* photo) {
            if (const std::size_t* position = positionOf(photo))
                groupOfPhoto[*position] = formed;
        };
        for (VLPhoto* photo : refinedPhotos)
            moveToFormed(photo);
        for (const auto& replaced : setGroups) {
            for (VLPhoto* photo : replaced->orderedPhotos())
                moveToFormed(photo);
        }
    }
}

// ---- segments

bool VLDuplicateIndexer::isPhotoIndexable(VLPhoto* photo)
{
    if (!photo || !photo->showInLibraryValue())
        return false;
    if (VLImageFile* image = photo->image(); image && image->fileExists())
        return true;
    VLImageFile* original = photo->originalImage();
    return original && original->fileExists();
}

platform::ErrorPtr VLDuplicateIndexer::indexAllPhotos()
{
    beginSegment(vlduplicateindexer::IndexPhotosSegment);
    // The candidates as they are now (a hook may change the analysis); their
    // list alone, not the set's index.
    const std::vector<VLPhoto*> candidates =
        m_duplicateAnalysis ? m_duplicateAnalysis->photosToSearch().photos() : std::vector<VLPhoto*>();
    m_totalPhotosToIndex = candidates.size();
    // Mostly a key per photo or fewer: the index grows without moving its entries.
    m_entries.reserve(m_entries.size() + candidates.size());
    m_keySlots.reserve(m_keySlots.size() + qsizetype(candidates.size()));
    const float share = candidates.empty() ? 0.0f : 1.0f / static_cast<float>(candidates.size());
    platform::ErrorPtr error;
    for (VLPhoto* photo : candidates) {
        incrementSegmentPercentComplete(share);
        if (!isPhotoIndexable(photo))
            continue;
        indexPhoto(photo);
        error = checkForCancellation();
        if (error)
            break;
    }
    endSegment(vlduplicateindexer::IndexPhotosSegment);
    return error;
}

platform::ErrorPtr VLDuplicateIndexer::updateDuplicateGroups()
{
    beginSegment(vlduplicateindexer::UpdateDuplicateGroupsSegment);
    const std::size_t keyCount = m_keySlots.size();
    const float share = keyCount == 0 ? 0.0f : 1.0f / static_cast<float>(keyCount);
    platform::ErrorPtr error;
    // The keys filed before the segment began; a refinement that files more
    // does not make them visited.
    const std::size_t entryCount = m_entries.size();
    for (std::size_t slot = 0; slot < entryCount; ++slot) {
        if (m_entries[slot].removed)
            continue;
        error = checkForCancellation();
        if (error)
            break;
        if (m_entries[slot].photos.size() > 1) {
            // Copies: the refinement may change the index.
            const platform::Value key = m_entries[slot].key;
            const VLPhotoSet photos = m_entries[slot].photos;
            m_slotBeingRecorded = slot;
            updateAnalysisWithKey(key, photos, true, &error);
            m_slotBeingRecorded = SIZE_MAX;
            if (error)
                break;
        }
        incrementSegmentPercentComplete(share);
    }
    endSegment(vlduplicateindexer::UpdateDuplicateGroupsSegment);
    return error;
}

QString VLDuplicateIndexer::indexDebugDescription() const
{
    QJsonObject index;
    for (const IndexEntry& entry : m_entries) {
        if (entry.removed)
            continue;
        const QString member = entry.key.kind() == platform::Value::Kind::Dictionary
                                   ? QString::fromUtf8(QJsonDocument(vlduplicateindexer::jsonValueOfValue(entry.key)
                                                                         .toObject())
                                                           .toJson(QJsonDocument::Compact))
                                   : entry.key.description();
        // Libraries told apart by GUID, each under a name unique within the key.
        QHash<QString, QString> shortNames;
        QStringList taken;
        QJsonArray photos;
        for (VLPhoto* photo : entry.photos) {
            const auto archive = photo->archive();
            const auto library = archive ? archive->library() : nullptr;
            const QString guid = library ? library->GUID() : QString();
            auto shortName = shortNames.find(guid);
            if (shortName == shortNames.end()) {
                const QString unique = uniqueStringWithBaseString(library ? library->name() : QStringLiteral("(null)"),
                                                                  QStringLiteral("-%d"), taken);
                taken << unique;
                shortName = shortNames.insert(guid, unique);
            }
            photos.append(platform::format(QStringLiteral("%@:%@"), shortName.value(), photo->idString()));
        }
        index.insert(member, photos);
    }
    return QString::fromUtf8(QJsonDocument(index).toJson(QJsonDocument::Indented));
}

// ---- ZROperation

void VLDuplicateIndexer::calculateSegmentCosts()
{
    setCost(50, vlduplicateindexer::IndexPhotosSegment);
    setCost(50, vlduplicateindexer::UpdateDuplicateGroupsSegment);
}

platform::Value VLDuplicateIndexer::performOperationWithError(platform::ErrorPtr* error)
{
    platform::ErrorPtr failure = indexAllPhotos();
    if (!failure)
        failure = updateDuplicateGroups();
    logDebugBlock([this] {
        return platform::format(QStringLiteral("%@ index: %@"), className(), indexDebugDescription());
    });
    if (error)
        *error = failure;
    return platform::Value();
}
