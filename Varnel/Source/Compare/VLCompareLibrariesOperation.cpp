#include "Varnel/Source/Compare/VLCompareLibrariesOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/Property.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>
#include <unordered_map>

namespace vlcomparelibrariesoperation {

const QString NamedFaceEntity = QStringLiteral("VLNamedFace");
const QString PlaceEntity = QStringLiteral("VLPlace");
const QString PhotoEntity = QStringLiteral("VLPhoto");
const QString EventEntity = QStringLiteral("VLEvent");
const QString AlbumEntity = QStringLiteral("VLAlbum");
const QString SmartAlbumEntity = QStringLiteral("VLSmartAlbum");
const QString DetectedFaceEntity = QStringLiteral("VLDetectedFace");
const QString FilterEntity = QStringLiteral("VLFilter");
const QString SkipWhenComparingKey = QStringLiteral("skipWhenComparing");

// The attribute lists, kept with each entity description.
const char attributesToCompareKey = 0;

// The identifier an object is named by in the lines. Entities without an
// "identifierKey" (detected faces, conditions) are named by none, printed
// "(null)", rather than ending the comparison.
platform::Value comparisonIdentifier(const platform::ManagedObject& object)
{
    const auto* managed = dynamic_cast<const VLManagedObject*>(&object);
    if (!managed || managed->identifierKey().isEmpty())
        return platform::Value();
    return managed->identifier();
}

platform::Value idOf(const platform::ManagedObject* object)
{
    return object ? object->valueForKey(QStringLiteral("id")) : platform::Value();
}

platform::Value dateValue(const std::optional<platform::Date>& date)
{
    return date ? platform::Value(*date) : platform::Value();
}

// A set for a log line, its members in ascending order.
platform::ValueSet sortedSet(QStringList names)
{
    std::sort(names.begin(), names.end());
    platform::ValueArray values;
    values.reserve(std::size_t(names.size()));
    for (const QString& name : names)
        values.emplace_back(name);
    return platform::ValueSet::fromDistinctValues(std::move(values));
}

// The photo's keyword names, each once, in ascending order.
QStringList keywordNames(VLPhoto& photo)
{
    QStringList names;
    for (VLKeyword* keyword : photo.keywords()) {
        QString name = keyword->name();
        if (!name.isNull())
            names.append(std::move(name));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// An object's id, for breaking ties between equal sort keys, so that the
// lines come out the same from run to run.
std::int64_t tieBreaker(const platform::ManagedObject* object)
{
    return idOf(object).toInt64();
}

// Events' photos by date, then name (a photo without a date first).
bool photoPrecedes(VLPhoto* a, VLPhoto* b)
{
    const std::optional<platform::Date> dateA = a->date();
    const std::optional<platform::Date> dateB = b->date();
    if (dateA.has_value() != dateB.has_value())
        return !dateA.has_value();
    if (dateA && dateB && !(*dateA == *dateB))
        return *dateA < *dateB;
    return a->name().compare(b->name()) < 0;
}

// Candidate events are found by their name (a missing one counts as empty)
// and date (both missing, or equal).
using EventKey = std::tuple<QString, bool, double>;

EventKey eventKey(VLEvent& event)
{
    const QString name = event.name();
    const std::optional<platform::Date> date = event.date();
    return {name.isNull() ? QString(QStringLiteral("")) : name, date.has_value(),
            date ? date->timeIntervalSinceReferenceDate() : 0.0};
}

// Gives each container that keeps no photo list yet the photos of its id
// list, found among the snapshot's photos: what orderedPhotos() fetches one
// query per container, from the one list of the snapshot's photos. A
// snapshot whose photos cannot be listed leaves the containers to fetch.
void keepOrderedPhotos(VLArchive& archive, const std::vector<VLContainer*>& containers)
{
    std::vector<VLContainer*> missing;
    for (VLContainer* container : containers) {
        if (container && !container->cachedOrderedPhotos())
            missing.push_back(container);
    }
    if (missing.empty())
        return;
    const std::optional<std::vector<VLPhoto*>> photos = archive.photos();
    if (!photos)
        return;
    QHash<std::int64_t, VLPhoto*> photosByID;
    photosByID.reserve(static_cast<qsizetype>(photos->size()));
    for (VLPhoto* photo : *photos)
        photosByID.insert(photo->idValue(), photo);
    for (VLContainer* container : missing) {
        std::vector<VLPhoto*> kept;
        if (const std::shared_ptr<VLIDList> ids = container->photoIDList()) {
            kept.reserve(static_cast<std::size_t>(ids->count()));
            for (const std::int64_t id : ids->ids()) {
                if (VLPhoto* photo = photosByID.value(id))
                    kept.push_back(photo);
            }
        }
        container->setCachedOrderedPhotos(std::move(kept));
    }
}

} // namespace vlcomparelibrariesoperation

using namespace vlcomparelibrariesoperation;

// ---- VLCompareObjectMap

void VLCompareObjectMap::set(platform::ManagedObject* second, platform::ManagedObject* first)
{
    const platform::ManagedObjectID key = first->objectID();
    const auto found = m_indexes.constFind(key);
    if (found == m_indexes.constEnd()) {
        m_indexes.insert(key, m_pairs.size());
        m_pairs.push_back(Pair{first, second});
    } else {
        m_pairs[found.value()].second = second;
    }
}

platform::ManagedObject* VLCompareObjectMap::secondObjectForID(const platform::ManagedObjectID& firstID) const
{
    const auto found = m_indexes.constFind(firstID);
    return found == m_indexes.constEnd() ? nullptr : m_pairs[found.value()].second;
}

// ---- VLCompareLibrariesOperation

const platform::Class& VLCompareLibrariesOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLCompareLibrariesOperation>(QStringLiteral("VLCompareLibrariesOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCompareLibrariesOperation);

VLCompareLibrariesOperation::VLCompareLibrariesOperation(const std::shared_ptr<VLArchive>& firstArchive,
                                                         const std::shared_ptr<VLArchive>& secondArchive)
    : m_firstArchive(firstArchive)
    , m_secondArchive(secondArchive)
{
    // A diagnostic that changes nothing: it runs beside any other task.
    setRequiresOperationLock(false);
}

VLCompareLibrariesOperation::~VLCompareLibrariesOperation() = default;

bool VLCompareLibrariesOperation::shouldStopAtNextObject()
{
    if (m_stopError)
        return true;
    if (++m_objectsSinceCancellationCheck >= CancellationCheckInterval) {
        m_objectsSinceCancellationCheck = 0;
        m_stopError = checkForCancellation();
    }
    return m_stopError != nullptr;
}

bool VLCompareLibrariesOperation::isProgressMessageDue()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_lastProgressMessage && now - *m_lastProgressMessage < std::chrono::milliseconds(ProgressMessageInterval))
        return false;
    m_lastProgressMessage = now;
    return true;
}

// ---- object maps

VLCompareObjectMap& VLCompareLibrariesOperation::objectMapForEntityName(const QString& entityName)
{
    return m_objectMaps[entityName];
}

platform::ManagedObject* VLCompareLibrariesOperation::secondObjectForFirstObject(const platform::ManagedObject* first,
                                                                                const QString& entityName)
{
    if (!first)
        return nullptr;
    return objectMapForEntityName(entityName).secondObjectForID(first->objectID());
}

void VLCompareLibrariesOperation::setSecondObject(platform::ManagedObject* second, platform::ManagedObject* first,
                                                  const QString& entityName)
{
    objectMapForEntityName(entityName).set(second, first);
    if (m_logMappingInfo)
        logInfoFormat(QStringLiteral("%@ map (%@ -> %@)"), entityName, idOf(first), idOf(second));
}

void VLCompareLibrariesOperation::keepOrderedPhotosOfPairs(const QString& entityName)
{
    std::vector<VLContainer*> firsts;
    std::vector<VLContainer*> seconds;
    for (const VLCompareObjectMap::Pair& pair : objectMapForEntityName(entityName).pairs()) {
        firsts.push_back(dynamic_cast<VLContainer*>(pair.first));
        seconds.push_back(dynamic_cast<VLContainer*>(pair.second));
    }
    keepOrderedPhotos(*m_firstArchive, firsts);
    keepOrderedPhotos(*m_secondArchive, seconds);
}

void VLCompareLibrariesOperation::enumerateObjectsForEntityName(const QString& entityName, const PairBlock& block)
{
    // A copy: the block may map further objects.
    const std::vector<VLCompareObjectMap::Pair> pairs = objectMapForEntityName(entityName).pairs();
    for (const VLCompareObjectMap::Pair& pair : pairs) {
        if (shouldStopAtNextObject())
            return;
        block(pair.first, pair.second);
    }
}

// ---- comparing attributes

QStringList VLCompareLibrariesOperation::attributesToCompareForEntityName(const QString& entityName)
{
    const platform::EntityDescription* entity = m_firstArchive ? m_firstArchive->entityForName(entityName) : nullptr;
    if (!entity)
        return {};
    if (auto cached = std::static_pointer_cast<const QStringList>(platform::associatedValue(*entity, &attributesToCompareKey)))
        return *cached;
    QStringList names;
    for (const platform::AttributeDescription* attribute :
         attributesMatchingUserInfoValue(*entity, platform::Value(), SkipWhenComparingKey))
        names.append(attribute->name());
    // Entity descriptions are immutable; the list is side data kept with them.
    // Two threads that work it out at once attach equal lists.
    platform::setAssociatedValue(const_cast<platform::EntityDescription&>(*entity), &attributesToCompareKey,
                                 std::make_shared<QStringList>(names));
    return names;
}

const std::vector<const platform::Property*>& VLCompareLibrariesOperation::propertiesOfAttributes(
    const platform::Class& objectClass, const QStringList& attributes)
{
    // Lists are copies of the ones kept with the entity descriptions: one
    // list shares its data with all its copies, and a list held here keeps
    // its data's address from being taken by another.
    const auto matches = [&](const AttributeProperties& entry) {
        return entry.objectClass == &objectClass && entry.attributes.constData() == attributes.constData()
               && entry.attributes.size() == attributes.size();
    };
    if (m_lastAttributeProperties < m_attributeProperties.size()
        && matches(m_attributeProperties[m_lastAttributeProperties]))
        return m_attributeProperties[m_lastAttributeProperties].properties;
    for (std::size_t i = 0; i < m_attributeProperties.size(); ++i) {
        if (matches(m_attributeProperties[i])) {
            m_lastAttributeProperties = i;
            return m_attributeProperties[i].properties;
        }
    }
    AttributeProperties entry{&objectClass, attributes, {}};
    entry.properties.reserve(std::size_t(attributes.size()));
    for (const QString& attribute : attributes)
        entry.properties.push_back(objectClass.propertyForKey(attribute));
    m_lastAttributeProperties = m_attributeProperties.size();
    m_attributeProperties.push_back(std::move(entry));
    return m_attributeProperties.back().properties;
}

void VLCompareLibrariesOperation::compareAttributes(const QStringList& attributes, platform::ManagedObject* first,
                                                    platform::ManagedObject* second)
{
    if (!first || !second)
        return;
    const QString& entityName = first->entity()->name();
    // Worked out for the message or the first line that needs it.
    std::optional<platform::Value> firstIdentifier;
    const auto identifier = [&]() -> const platform::Value& {
        if (!firstIdentifier)
            firstIdentifier = comparisonIdentifier(*first);
        return *firstIdentifier;
    };
    if (isProgressMessageDue())
        updateProgressMessage(platform::format(QStringLiteral("Comparing %@ %@"), entityName, identifier()));
    const auto* managed = dynamic_cast<const VLManagedObject*>(first);
    // Each value read as valueForKey() reads it, through the property looked
    // up once per class.
    const std::vector<const platform::Property*>& firstProperties = propertiesOfAttributes(first->objectClass(), attributes);
    const std::vector<const platform::Property*>& secondProperties =
        &second->objectClass() == &first->objectClass() ? firstProperties
                                                        : propertiesOfAttributes(second->objectClass(), attributes);
    const auto valueOf = [](const platform::ManagedObject& object, const platform::Property* property,
                            const QString& key) {
        return property && property->get ? property->get(object, *property) : object.valueForKey(key);
    };
    for (qsizetype index = 0; index < attributes.size(); ++index) {
        const QString& attribute = attributes[index];
        const platform::Value mine = valueOf(*first, firstProperties[std::size_t(index)], attribute);
        const platform::Value theirs = valueOf(*second, secondProperties[std::size_t(index)], attribute);
        const bool equal = managed ? managed->isAttributeValue(attribute, mine, theirs) : mine == theirs;
        if (equal)
            continue;
        logInfoFormat(QStringLiteral("%@ attribute %@ mismatch: (%@ -> %@, %@ -> %@)"), entityName, attribute,
                      identifier(), comparisonIdentifier(*second), mine, theirs);
    }
}

platform::ErrorPtr VLCompareLibrariesOperation::compareAttributes(const QStringList& attributes,
                                                                  const QString& entityName)
{
    enumerateObjectsForEntityName(entityName, [&](platform::ManagedObject* first, platform::ManagedObject* second) {
        compareAttributes(attributes, first, second);
    });
    return m_stopError;
}

platform::ErrorPtr VLCompareLibrariesOperation::compareAttributesForObjectsWithEntityName(const QString& entityName)
{
    return compareAttributes(attributesToCompareForEntityName(entityName), entityName);
}

// ---- named faces

platform::ErrorPtr VLCompareLibrariesOperation::mapNamedFaces()
{
    const auto byID = [](VLNamedFace* a, VLNamedFace* b) { return a->idValue() < b->idValue(); };
    std::vector<VLNamedFace*> firstFaces = m_firstArchive->namedFaces().value_or(std::vector<VLNamedFace*>());
    std::vector<VLNamedFace*> secondFaces = m_secondArchive->namedFaces().value_or(std::vector<VLNamedFace*>());
    // The snapshot answers faces in no particular order: by id, so that the
    // lines repeat and the last of several second faces of one name stands
    // for it.
    std::sort(firstFaces.begin(), firstFaces.end(), byID);
    std::sort(secondFaces.begin(), secondFaces.end(), byID);

    std::map<QString, VLNamedFace*> secondByName;
    for (VLNamedFace* face : secondFaces) {
        const QString name = face->name();
        if (!name.isNull())
            secondByName[name] = face;
    }
    for (VLNamedFace* face : firstFaces) {
        if (shouldStopAtNextObject())
            return m_stopError;
        const QString name = face->name();
        if (name.isNull())
            continue;
        const auto found = secondByName.find(name);
        if (found == secondByName.end()) {
            logInfoFormat(QStringLiteral("No match found for first archive named face '%@'"), name);
            continue;
        }
        setSecondObject(found->second, face, NamedFaceEntity);
        secondByName.erase(found);
    }
    for (const auto& [name, face] : secondByName)
        logInfoFormat(QStringLiteral("No match found for second archive named face '%@'"), name);
    return nullptr;
}

platform::ErrorPtr VLCompareLibrariesOperation::compareNamedFaces()
{
    return compareAttributesForObjectsWithEntityName(NamedFaceEntity);
}

// ---- places

platform::ErrorPtr VLCompareLibrariesOperation::mapPlaces()
{
    const auto defaultNameText = [](VLPlace* place) {
        VLPlaceName* name = place->defaultName();
        return name ? name->string() : QString();
    };
    std::map<QString, VLPlace*> userPlaces;
    // Keyed by the value as the reader stored it: a number or a text.
    std::unordered_map<platform::Value, VLPlace*, platform::ValueHash> placesByLocator;
    const auto recordLocator = [](VLPlace* place) {
        const platform::Value locator = place->valueForKey(QStringLiteral("recordLocator"));
        return locator.isNull() ? platform::Value() : locator;
    };
    for (VLPlace* place : m_secondArchive->places().value_or(std::vector<VLPlace*>())) {
        if (place->userDefinedValue()) {
            const QString name = defaultNameText(place);
            if (name.isNull()) {
                logInfoFormat(QStringLiteral("Second archive contains user place with nil name %@"), place);
                continue;
            }
            userPlaces[name] = place;
        } else if (const platform::Value locator = recordLocator(place); !locator.isNone()) {
            placesByLocator[locator] = place;
        }
    }

    for (VLPlace* place : m_firstArchive->places().value_or(std::vector<VLPlace*>())) {
        if (shouldStopAtNextObject())
            return m_stopError;
        VLPlace* partner = nullptr;
        if (place->userDefinedValue()) {
            const QString name = defaultNameText(place);
            if (name.isNull()) {
                logInfoFormat(QStringLiteral("First archive contains user place with nil name %@"), place);
            } else if (const auto found = userPlaces.find(name); found != userPlaces.end()) {
                partner = found->second;
                userPlaces.erase(found);
            }
        } else if (const platform::Value locator = recordLocator(place); !locator.isNone()) {
            if (const auto found = placesByLocator.find(locator); found != placesByLocator.end()) {
                partner = found->second;
                placesByLocator.erase(found);
            }
        }
        if (partner)
            setSecondObject(partner, place, PlaceEntity);
        else
            logInfoFormat(QStringLiteral("No match found for first archive place %d"),
                          static_cast<std::int32_t>(place->idValue()));
    }
    // What is left: the places found by locator, then the user's, each in id order.
    const auto reportLeft = [&](std::vector<VLPlace*> places) {
        std::sort(places.begin(), places.end(), [](VLPlace* a, VLPlace* b) { return a->idValue() < b->idValue(); });
        for (VLPlace* place : places)
            logInfoFormat(QStringLiteral("No match found for second archive place %@"), idOf(place));
    };
    std::vector<VLPlace*> left;
    for (const auto& [locator, place] : placesByLocator)
        left.push_back(place);
    reportLeft(left);
    left.clear();
    for (const auto& [name, place] : userPlaces)
        left.push_back(place);
    reportLeft(left);
    return nullptr;
}

void VLCompareLibrariesOperation::checkThatFirstPlace(VLPlace* first, VLPlace* second, const QString& entityName,
                                                      std::int64_t entityID)
{
    if (!first && !second)
        return;
    auto* expected = static_cast<VLPlace*>(secondObjectForFirstObject(first, PlaceEntity));
    if (expected == second)
        return;
    if (!entityName.isNull()) {
        logInfoFormat(QStringLiteral("%@ (%ld): Place mismatch: %ld -> %ld (expected %@)"), entityName,
                      static_cast<long>(entityID), static_cast<long>(first ? first->adjustedIDValue() : 0),
                      static_cast<long>(second ? second->adjustedIDValue() : 0), expected);
    } else {
        logInfoFormat(QStringLiteral("Place mismatch: %@ -> %@ (expected %@)"), idOf(first), idOf(second), expected);
    }
}

platform::ErrorPtr VLCompareLibrariesOperation::comparePlaces()
{
    if (compareAttributesForObjectsWithEntityName(PlaceEntity))
        return m_stopError;
    enumerateObjectsForEntityName(PlaceEntity, [&](platform::ManagedObject* first, platform::ManagedObject* second) {
        auto* firstPlace = static_cast<VLPlace*>(first);
        checkThatFirstPlace(firstPlace->parent(), static_cast<VLPlace*>(second)->parent(), PlaceEntity,
                            firstPlace->idValue());
    });
    return m_stopError;
}

// ---- photos

void VLCompareLibrariesOperation::compareFirstPhotoKeywords(VLPhoto* first, VLPhoto* second)
{
    const QStringList firstNames = keywordNames(*first);
    const QStringList secondNames = keywordNames(*second);
    if (firstNames == secondNames)
        return;
    QStringList missing;
    QStringList extra;
    std::set_difference(firstNames.begin(), firstNames.end(), secondNames.begin(), secondNames.end(),
                        std::back_inserter(missing));
    std::set_difference(secondNames.begin(), secondNames.end(), firstNames.begin(), firstNames.end(),
                        std::back_inserter(extra));
    if (!missing.isEmpty())
        logInfoFormat(QStringLiteral("Photo %@ has missing keywords %@"), idOf(second), sortedSet(missing));
    if (!extra.isEmpty())
        logInfoFormat(QStringLiteral("Photo %@ has extra keywords %@"), idOf(second), sortedSet(extra));
}

void VLCompareLibrariesOperation::compareFirstPhotoPlaces(VLPhoto* first, VLPhoto* second)
{
    const auto byType = [](VLPlace* a, VLPlace* b) {
        return std::pair(a->typeValue(), tieBreaker(a)) < std::pair(b->typeValue(), tieBreaker(b));
    };
    std::vector<VLPlace*> firstPlaces = first->places().toVector();
    std::vector<VLPlace*> secondPlaces = second->places().toVector();
    if (firstPlaces.size() != secondPlaces.size()) {
        logInfoFormat(QStringLiteral("Place count mismatch %@ -> %@, %ld vs. %ld"), idOf(first), idOf(second),
                      static_cast<long>(firstPlaces.size()), static_cast<long>(secondPlaces.size()));
        return;
    }
    std::sort(firstPlaces.begin(), firstPlaces.end(), byType);
    std::sort(secondPlaces.begin(), secondPlaces.end(), byType);
    for (std::size_t index = 0; index < firstPlaces.size(); ++index)
        checkThatFirstPlace(firstPlaces[index], secondPlaces[index], PhotoEntity, first->idValue());
}

void VLCompareLibrariesOperation::compareFirstPhotoFaces(VLPhoto* first, VLPhoto* second)
{
    const auto byFaceIndex = [](VLDetectedFace* a, VLDetectedFace* b) {
        return std::pair(a->faceIndexValue(), tieBreaker(a)) < std::pair(b->faceIndexValue(), tieBreaker(b));
    };
    std::vector<VLDetectedFace*> firstFaces = first->faces().toVector();
    std::vector<VLDetectedFace*> secondFaces = second->faces().toVector();
    if (firstFaces.size() != secondFaces.size()) {
        logInfoFormat(QStringLiteral("Detected face count mismatch %@ -> %@, %ld vs. %ld"), idOf(first), idOf(second),
                      static_cast<long>(firstFaces.size()), static_cast<long>(secondFaces.size()));
        return;
    }
    std::sort(firstFaces.begin(), firstFaces.end(), byFaceIndex);
    std::sort(secondFaces.begin(), secondFaces.end(), byFaceIndex);
    const QStringList attributes = attributesToCompareForEntityName(DetectedFaceEntity);
    for (std::size_t index = 0; index < firstFaces.size(); ++index)
        compareAttributes(attributes, firstFaces[index], secondFaces[index]);
}

platform::ErrorPtr VLCompareLibrariesOperation::comparePhotos()
{
    if (compareAttributesForObjectsWithEntityName(PhotoEntity))
        return m_stopError;
    // Every pair reads its photos' keywords, places and faces: loaded for all
    // photos of a snapshot at once rather than a query per photo and
    // relationship, unless an earlier pass loaded them.
    const QStringList relationships = {QStringLiteral("keywords"), QStringLiteral("places"), QStringLiteral("faces")};
    bool firstLoaded = true;
    bool secondLoaded = true;
    for (const VLCompareObjectMap::Pair& pair : objectMapForEntityName(PhotoEntity).pairs()) {
        for (const QString& relationship : relationships) {
            firstLoaded = firstLoaded && !pair.first->hasFaultForRelationshipNamed(relationship);
            secondLoaded = secondLoaded && !pair.second->hasFaultForRelationshipNamed(relationship);
        }
        if (!firstLoaded && !secondLoaded)
            break;
    }
    if (!firstLoaded)
        (void)m_firstArchive->cacheObjectsForEntityNamePrefetching(PhotoEntity, relationships);
    if (!secondLoaded)
        (void)m_secondArchive->cacheObjectsForEntityNamePrefetching(PhotoEntity, relationships);
    enumerateObjectsForEntityName(PhotoEntity, [&](platform::ManagedObject* first, platform::ManagedObject* second) {
        auto* firstPhoto = static_cast<VLPhoto*>(first);
        auto* secondPhoto = static_cast<VLPhoto*>(second);
        compareFirstPhotoKeywords(firstPhoto, secondPhoto);
        compareFirstPhotoPlaces(firstPhoto, secondPhoto);
        compareFirstPhotoFaces(firstPhoto, secondPhoto);
    });
    return m_stopError;
}

platform::ErrorPtr VLCompareLibrariesOperation::mapPhotos()
{
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCompareLibrariesOperation.progress.mappingPhotos"), QStringLiteral("Mapping photos…")));

    auto indexer = std::make_shared<VLIndexDuplicatesOperation>(
        std::vector<std::shared_ptr<VLArchive>>{m_firstArchive, m_secondArchive});
    indexer->setAnalyzeOriginals(true);
    indexer->setFilterPredicate(platform::PredicateParser::parse(QStringLiteral("showInLibrary == YES"), {}, nullptr));
    platform::ErrorPtr error;
    performSubOperation(indexer, 0.0f, &error);
    if (error)
        return error;
    const std::shared_ptr<VLDuplicateAnalysis> analysis = indexer->duplicateAnalysis();

    // The loads set each photo's original library path to its own library,
    // so dropping the groups that lie within one library leaves those that
    // span both. A virtual library's photos carry the paths they were saved
    // with: then every group stays.
    const std::shared_ptr<VLLibrary> firstLibrary = m_firstArchive->library();
    const std::shared_ptr<VLLibrary> secondLibrary = m_secondArchive->library();
    const bool virtualLibrary = (firstLibrary && firstLibrary->isVirtual()) || (secondLibrary && secondLibrary->isVirtual());
    if (!virtualLibrary) {
        if (firstLibrary)
            analysis->removeDuplicateGroupsContainingOnlyPhotosWithOriginalLibraryPath(firstLibrary->path());
        if (secondLibrary)
            analysis->removeDuplicateGroupsContainingOnlyPhotosWithOriginalLibraryPath(secondLibrary->path());
    }

    // Every photo of the groups, sorted, so that the photos of each library
    // album that no group holds are found by one search each.
    std::vector<VLPhoto*> grouped;
    const VLDuplicateAnalysis::GroupList groups = analysis->duplicateGroups();
    objectMapForEntityName(PhotoEntity).reserve(groups.size());
    const platform::ManagedObjectContext* firstContext = m_firstArchive->managedObjectContext().get();
    for (const std::shared_ptr<VLDuplicateGroup>& group : groups) {
        if (shouldStopAtNextObject())
            return m_stopError;
        const std::vector<VLPhoto*>& photos = group->orderedPhotos();
        grouped.insert(grouped.end(), photos.begin(), photos.end());
        VLPhoto* firstPhoto = nullptr;
        VLPhoto* secondPhoto = nullptr;
        std::size_t firstCount = 0;
        for (VLPhoto* photo : photos) {
            if (photo->managedObjectContext() == firstContext) {
                firstPhoto = photo;
                ++firstCount;
            } else {
                secondPhoto = photo;
            }
        }
        if (firstCount == 1 && photos.size() == 2)
            setSecondObject(secondPhoto, firstPhoto, PhotoEntity);
        else
            logInfoFormat(QStringLiteral("Could not map photos for duplicate group %@"), group);
    }
    std::sort(grouped.begin(), grouped.end());
    const auto unmappedPhotos = [&](VLArchive& archive) {
        std::vector<VLPhoto*> photos;
        if (VLAlbum* album = archive.libraryAlbum())
            photos = album->orderedPhotos();
        std::sort(photos.begin(), photos.end());
        photos.erase(std::unique(photos.begin(), photos.end()), photos.end());
        std::erase_if(photos, [&](VLPhoto* photo) { return std::binary_search(grouped.begin(), grouped.end(), photo); });
        return photos;
    };
    const std::vector<VLPhoto*> firstUnmapped = unmappedPhotos(*m_firstArchive);
    const std::vector<VLPhoto*> secondUnmapped = unmappedPhotos(*m_secondArchive);

    const auto reportUnmapped = [&](const std::vector<VLPhoto*>& photos, VLArchive& archive) {
        if (photos.empty())
            return;
        std::vector<std::int64_t> ids;
        ids.reserve(photos.size());
        for (VLPhoto* photo : photos)
            ids.push_back(photo->idValue());
        std::sort(ids.begin(), ids.end());
        platform::ValueArray values;
        values.reserve(ids.size());
        for (const std::int64_t id : ids)
            values.emplace_back(id);
        const std::shared_ptr<VLLibrary> library = archive.library();
        logInfoFormat(QStringLiteral("The following %ld photos from %@ were not mapped: %@"),
                      static_cast<long>(photos.size()), library ? platform::Value(library->name()) : platform::Value(),
                      values);
    };
    reportUnmapped(firstUnmapped, *m_firstArchive);
    reportUnmapped(secondUnmapped, *m_secondArchive);
    return nullptr;
}

// ---- events

platform::ErrorPtr VLCompareLibrariesOperation::mapEvents()
{
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCompareLibrariesOperation.progress.mappingEvents"), QStringLiteral("Mapping events...")));

    // The candidates by name and date, each list in id order.
    std::map<EventKey, std::vector<VLEvent*>> candidates;
    for (VLEvent* event : m_secondArchive->events().value_or(std::vector<VLEvent*>()))
        candidates[eventKey(*event)].push_back(event);

    for (VLEvent* event : m_firstArchive->events().value_or(std::vector<VLEvent*>())) {
        if (shouldStopAtNextObject())
            return m_stopError;
        const auto found = candidates.find(eventKey(*event));
        if (found == candidates.end() || found->second.empty()) {
            logInfoFormat(QStringLiteral("No match found for first archive event '%@' (%@)"), event->displayName(),
                          dateValue(event->date()));
            continue;
        }
        if (found->second.size() > 1) {
            logInfoFormat(QStringLiteral("Multiple matches for event '%@' with date %@"), event->name(),
                          dateValue(event->date()));
        }
        // Of several, the one with the lowest id.
        VLEvent* partner = found->second.front();
        found->second.erase(found->second.begin());
        setSecondObject(partner, event, EventEntity);
    }

    // What is left, in id order.
    std::vector<VLEvent*> left;
    for (const auto& [key, events] : candidates)
        left.insert(left.end(), events.begin(), events.end());
    std::sort(left.begin(), left.end(), [](VLEvent* a, VLEvent* b) { return a->idValue() < b->idValue(); });
    for (VLEvent* event : left) {
        logInfoFormat(QStringLiteral("No match found for second archive event '%@' (%@)"), event->displayName(),
                      dateValue(event->date()));
    }
    return nullptr;
}

void VLCompareLibrariesOperation::comparePhotosInEvent(VLEvent* first, VLEvent* second)
{
    std::vector<VLPhoto*> firstPhotos = first->orderedPhotos();
    std::vector<VLPhoto*> secondPhotos = second->orderedPhotos();
    if (firstPhotos.size() != secondPhotos.size()) {
        logInfoFormat(QStringLiteral("Photo count mismatch for event %@: %ld vs. %ld"), first->name(),
                      static_cast<long>(firstPhotos.size()), static_cast<long>(secondPhotos.size()));
        return;
    }
    std::stable_sort(firstPhotos.begin(), firstPhotos.end(), photoPrecedes);
    std::stable_sort(secondPhotos.begin(), secondPhotos.end(), photoPrecedes);
    for (std::size_t index = 0; index < firstPhotos.size(); ++index) {
        auto* expected = static_cast<VLPhoto*>(secondObjectForFirstObject(firstPhotos[index], PhotoEntity));
        if (expected == secondPhotos[index])
            continue;
        if (!expected) {
            logInfoFormat(QStringLiteral("Could not verify photo at index %ld in event %@ (maps to nil)"),
                          static_cast<long>(index), first->displayName());
        } else {
            logInfoFormat(QStringLiteral("Photo mismatch at index %ld in event %@: firstPhoto %@, secondPhoto %@ "
                                         "(secondPhoto should be %@)"),
                          static_cast<long>(index), first->displayName(), firstPhotos[index]->zr_debugDescription(),
                          secondPhotos[index]->zr_debugDescription(), expected->zr_debugDescription());
        }
    }
}

platform::ErrorPtr VLCompareLibrariesOperation::compareEvents()
{
    if (compareAttributesForObjectsWithEntityName(EventEntity))
        return m_stopError;
    keepOrderedPhotosOfPairs(EventEntity);
    enumerateObjectsForEntityName(EventEntity, [&](platform::ManagedObject* first, platform::ManagedObject* second) {
        comparePhotosInEvent(static_cast<VLEvent*>(first), static_cast<VLEvent*>(second));
    });
    return m_stopError;
}

// ---- albums

platform::ErrorPtr VLCompareLibrariesOperation::mapAlbums()
{
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCompareLibrariesOperation.progress.mappingAlbums"), QStringLiteral("Mapping albums...")));

    for (VLAlbum* album : m_firstArchive->albums().value_or(std::vector<VLAlbum*>())) {
        if (shouldStopAtNextObject())
            return m_stopError;
        if (!album->isCopiableAlbum())
            continue;
        const platform::ValueArray path = album->albumPath();
        VLAlbum* found = nullptr;
        if (path.empty()) {
            // An album in no album group (iPhoto 8's reader keeps the "Last
            // 12 Months" album so) has no path to look up: the photo
            // application gives such special albums one fixed id, so the
            // second library's album of that id and type is its partner.
            // Looking up the empty path would report every such album as
            // missing from a library that has it.
            VLAlbum* sameID = m_secondArchive->albumWithID(album->idValue());
            if (sameID && sameID->containerType() == album->containerType())
                found = sameID;
        } else {
            found = dynamic_cast<VLAlbum*>(m_secondArchive->albumForPath(path));
        }
        if (!found) {
            logInfoFormat(QStringLiteral("Could not find album in second library with path %@"), path);
        } else if (&found->objectClass() == &album->objectClass()) {
            setSecondObject(found, album, album->entity()->name());
        } else {
            logInfoFormat(QStringLiteral("Class mismatch for album with path %@ (%@ -> %@)"), path, album->className(),
                          found->className());
        }
    }
    return nullptr;
}

void VLCompareLibrariesOperation::comparePhotosInAlbum(VLAlbum* first, VLAlbum* second)
{
    const std::vector<VLPhoto*>& firstPhotos = first->orderedPhotos();
    const std::vector<VLPhoto*>& secondPhotos = second->orderedPhotos();
    if (firstPhotos.size() != secondPhotos.size()) {
        logInfoFormat(QStringLiteral("Photo count mismatch for album %@: %ld vs. %ld"), first->name(),
                      static_cast<long>(firstPhotos.size()), static_cast<long>(secondPhotos.size()));
        return;
    }
    // Only a regular album's order is the user's: folders, smart albums and
    // the special albums are compared by count.
    if (first->containerType() != platform::fourCC("albm"))
        return;
    for (std::size_t index = 0; index < firstPhotos.size(); ++index) {
        auto* expected = static_cast<VLPhoto*>(secondObjectForFirstObject(firstPhotos[index], PhotoEntity));
        if (expected == secondPhotos[index])
            continue;
        if (!expected) {
            logInfoFormat(QStringLiteral("Could not verify photo at index %ld in album %@ (maps to nil)"),
                          static_cast<long>(index), first->name());
        } else {
            logInfoFormat(QStringLiteral("Photo mismatch at index %ld in album %@: firstPhoto %@, secondPhoto %@ "
                                         "(secondPhoto should be %@)"),
                          static_cast<long>(index), first->name(), firstPhotos[index]->zr_debugDescription(),
                          secondPhotos[index]->zr_debugDescription(), expected->zr_debugDescription());
        }
    }
}

void VLCompareLibrariesOperation::compareFiltersInSmartAlbum(VLSmartAlbum* first, VLSmartAlbum* second)
{
    // Only the user's smart albums: the special albums the photo
    // application keeps as smart albums (iPhoto 8's "Last 12 Months") hold
    // conditions that each reading works out from the time it runs, which
    // would differ between any two readings.
    if (first->containerType() != platform::fourCC("smrt"))
        return;
    const auto byIndex = [](VLFilter* a, VLFilter* b) { return a->indexValue() < b->indexValue(); };
    std::vector<VLFilter*> firstFilters = first->filters().toVector();
    std::vector<VLFilter*> secondFilters = second->filters().toVector();
    if (firstFilters.size() != secondFilters.size()) {
        logInfoFormat(QStringLiteral("Filter count mismatch for album %@: %ld vs. %ld"), first->name(),
                      static_cast<long>(firstFilters.size()), static_cast<long>(secondFilters.size()));
        return;
    }
    std::stable_sort(firstFilters.begin(), firstFilters.end(), byIndex);
    std::stable_sort(secondFilters.begin(), secondFilters.end(), byIndex);
    const QStringList attributes = attributesToCompareForEntityName(FilterEntity);
    for (std::size_t index = 0; index < firstFilters.size(); ++index)
        compareAttributes(attributes, firstFilters[index], secondFilters[index]);
}

platform::ErrorPtr VLCompareLibrariesOperation::compareAlbums()
{
    QStringList entityNames;
    if (const platform::EntityDescription* album = m_firstArchive->entityForName(AlbumEntity)) {
        for (const platform::EntityDescription* subentity : album->subentities())
            entityNames.append(subentity->name());
    }
    entityNames.append(AlbumEntity);
    for (const QString& entityName : entityNames) {
        if (compareAttributesForObjectsWithEntityName(entityName))
            return m_stopError;
        keepOrderedPhotosOfPairs(entityName);
        enumerateObjectsForEntityName(entityName, [&](platform::ManagedObject* first, platform::ManagedObject* second) {
            comparePhotosInAlbum(static_cast<VLAlbum*>(first), static_cast<VLAlbum*>(second));
        });
        if (m_stopError)
            return m_stopError;
    }
    enumerateObjectsForEntityName(SmartAlbumEntity, [&](platform::ManagedObject* first, platform::ManagedObject* second) {
        compareFiltersInSmartAlbum(static_cast<VLSmartAlbum*>(first), static_cast<VLSmartAlbum*>(second));
    });
    return m_stopError;
}

// ---- running

platform::Value VLCompareLibrariesOperation::performOperationWithError(platform::ErrorPtr* error)
{
    m_stopError = nullptr;
    m_objectsSinceCancellationCheck = 0;
    m_lastProgressMessage.reset();
    const auto prepare = [](VLArchiveLoadOperation& loader) {
        loader.setLoadSmartAlbumFilters(true);
        loader.setLoadAllPlaceAttributes(true);
        loader.setLoadAllDetectedFaceAttributes(true);
        loader.setLoadImageAdjustments(true);
        loader.setAssignOriginalLibraryPath(true);
    };
    // Each step only while no error has occurred; a cancellation is looked
    // for between the steps as well as inside them.
    const std::vector<std::function<platform::ErrorPtr()>> steps = {
        [&] { return loadArchive(m_firstArchive, prepare); },
        [&] { return loadArchive(m_secondArchive, prepare); },
        [&] { return mapNamedFaces(); },
        [&] { return compareNamedFaces(); },
        [&] { return mapPlaces(); },
        [&] { return comparePlaces(); },
        [&] { return mapPhotos(); },
        [&] { return comparePhotos(); },
        [&] { return mapEvents(); },
        [&] { return compareEvents(); },
        [&] { return mapAlbums(); },
        [&] { return compareAlbums(); },
    };
    platform::ErrorPtr failure;
    try {
        for (const auto& step : steps) {
            failure = step();
            if (!failure)
                failure = checkForCancellation();
            if (failure)
                break;
        }
    } catch (...) {
        releaseArchivesFromThread();
        throw;
    }
    releaseArchivesFromThread();
    platform::setError(error, failure);
    return platform::Value();
}

void VLCompareLibrariesOperation::releaseArchivesFromThread()
{
    // The list item and the tests read the snapshots afterwards.
    for (const auto& archive : {m_firstArchive, m_secondArchive}) {
        if (!archive)
            continue;
        if (const auto context = archive->managedObjectContext())
            context->releaseFromThread();
    }
}

void VLCompareLibrariesOperation::main()
{
    VLOperation::main();
    // The base writes no line for the task's own error, and the log is opened
    // whatever happened: without this line a comparison that stopped early
    // (a failed load, a failed indexing, a cancellation, an exception) would
    // read as a clean result.
    const platform::ErrorPtr error = operationError();
    if (!error)
        return;
    const QString suggestion = error->localizedRecoverySuggestion();
    if (!suggestion.isNull()) {
        logErrorString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCompareLibrariesOperation.log.failedWithRecovery"),
            QStringLiteral("The comparison did not finish: an error occurred (%ld): %@ (%@)"),
            static_cast<long>(error->code()), error->localizedDescription(), suggestion));
    } else {
        logErrorString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCompareLibrariesOperation.log.failed"),
            QStringLiteral("The comparison did not finish: an error occurred (%ld): %@"),
            static_cast<long>(error->code()), error->localizedDescription()));
    }
}
