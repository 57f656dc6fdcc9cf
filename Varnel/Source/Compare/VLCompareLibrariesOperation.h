#pragma once

// Compares two libraries and writes every difference it finds into the task
// log. Nothing in either library or snapshot is changed: both snapshots are
// the operation's own (new transfer snapshots made by its list item), read
// from disk with every attribute the comparison looks at.
//
// The first library is the reference. For each kind of object, in the fixed
// order named faces, places, photos, events, albums, the operation first
// decides which object of the second snapshot corresponds to which object of
// the first (the object maps), then compares every corresponding pair. Later
// kinds look objects up in the maps of earlier ones: photo places need the
// place map, event and album photo lists need the photo map.
//
//   named faces  by name; a second face is the partner of at most one first face
//   places       user places by the text of their default name, others by
//                record locator
//   photos       through the duplicate finder (guid, then file contents):
//                a group holding one photo of each library is a pair
//   events       by name and date
//   albums       by album path; both albums must be of the same class
//
// Every finding is one info line (the wording of each is the program's and
// is kept exactly; readers grep for them). Sets in the lines are printed
// sorted, so that two runs over the same libraries write the same log. The
// order of pairs within a kind is the order in which they were mapped.
//
// Ending: the first failing step (a load, the photo indexing, or a
// cancellation, which is checked between the steps and every 256 pairs or
// objects in the loops) ends the task with its error; the findings written
// so far stay in the log, followed by one error line naming the error, so a
// comparison that stopped early never leaves a log that reads as a clean
// result. performOperationWithError() answers nothing.
//
// Runs on a worker thread of the shared task queue without the operation
// lock; the photo indexing runs on the same thread as a sub-operation. The
// snapshots are used on that thread only, and handed back (their contexts
// released from the thread) when the task ends.
//
//     auto task = std::make_shared<VLCompareLibrariesOperation>(firstSnapshot, secondSnapshot);
//     task->setLogger(logger);
//     task->startInBackground();

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/ManagedObjectID.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Class;
class ManagedObject;
struct Property;
} // namespace platform

class VLAlbum;
class VLArchive;
class VLEvent;
class VLManagedObject;
class VLPhoto;
class VLPlace;
class VLSmartAlbum;

// Which object of the second snapshot corresponds to which object of the
// first, keyed by the first object's ID in its store. Pairs keep the order
// in which they were first mapped; mapping a first object again replaces its
// partner in place.
class VLCompareObjectMap
{
public:
    struct Pair {
        platform::ManagedObject* first = nullptr;
        platform::ManagedObject* second = nullptr;
    };

    void set(platform::ManagedObject* second, platform::ManagedObject* first);
    // The partner of the object with that ID; null when it has none.
    platform::ManagedObject* secondObjectForID(const platform::ManagedObjectID& firstID) const;
    const std::vector<Pair>& pairs() const { return m_pairs; }
    std::size_t size() const { return m_pairs.size(); }
    void reserve(std::size_t pairs)
    {
        m_pairs.reserve(pairs);
        m_indexes.reserve(qsizetype(pairs));
    }

private:
    std::vector<Pair> m_pairs;
    QHash<platform::ManagedObjectID, std::size_t> m_indexes;
};

class VLCompareLibrariesOperation : public VLOperation
{
    PLATFORM_OBJECT(VLCompareLibrariesOperation, VLOperation)

public:
    using PairBlock = std::function<void(platform::ManagedObject* first, platform::ManagedObject* second)>;

    // Empty maps, logMappingInfo() true, no operation lock.
    VLCompareLibrariesOperation(const std::shared_ptr<VLArchive>& firstArchive,
                                const std::shared_ptr<VLArchive>& secondArchive);
    ~VLCompareLibrariesOperation() override;

    // ---- object maps

    // The map of the entity, made empty when missing.
    VLCompareObjectMap& objectMapForEntityName(const QString& entityName);
    // The mapped second object; null for a null or unmapped first object.
    platform::ManagedObject* secondObjectForFirstObject(const platform::ManagedObject* first, const QString& entityName);
    // Stores the pair; with logMappingInfo() writes "%@ map (%@ -> %@)".
    void setSecondObject(platform::ManagedObject* second, platform::ManagedObject* first, const QString& entityName);
    // Calls the block for every pair of the entity's map, in map order; stops
    // early once the task has been cancelled (see stopError()).
    void enumerateObjectsForEntityName(const QString& entityName, const PairBlock& block);

    // ---- comparing attributes

    // Writes one "%@ attribute %@ mismatch: (%@ -> %@, %@ -> %@)" line per
    // attribute whose values the first object does not judge equal, after
    // setting the progress message "Comparing %@ %@" (at most one message
    // per ProgressMessageInterval: see isProgressMessageDue()).
    void compareAttributes(const QStringList& attributes, platform::ManagedObject* first,
                           platform::ManagedObject* second);
    // The same for every pair of the entity's map.
    platform::ErrorPtr compareAttributes(const QStringList& attributes, const QString& entityName);
    // The entity's attributes (inherited ones included, by name) without a
    // "skipWhenComparing" entry, whatever its value, from the first
    // snapshot's model; worked out once per entity description.
    QStringList attributesToCompareForEntityName(const QString& entityName);
    platform::ErrorPtr compareAttributesForObjectsWithEntityName(const QString& entityName);

    // ---- the steps (each answers a cancellation, mapPhotos() also the
    // indexing's error, or none)

    platform::ErrorPtr mapNamedFaces();
    platform::ErrorPtr compareNamedFaces();
    platform::ErrorPtr mapPlaces();
    // Nothing when both are null or the second is the place map's partner
    // of the first; otherwise the place-mismatch line (with or without an
    // entity name).
    void checkThatFirstPlace(VLPlace* first, VLPlace* second, const QString& entityName, std::int64_t entityID);
    platform::ErrorPtr comparePlaces();
    void compareFirstPhotoFaces(VLPhoto* first, VLPhoto* second);
    void compareFirstPhotoPlaces(VLPhoto* first, VLPhoto* second);
    void compareFirstPhotoKeywords(VLPhoto* first, VLPhoto* second);
    platform::ErrorPtr comparePhotos();
    platform::ErrorPtr mapPhotos();
    platform::ErrorPtr mapEvents();
    void comparePhotosInEvent(VLEvent* first, VLEvent* second);
    platform::ErrorPtr compareEvents();
    platform::ErrorPtr mapAlbums();
    void comparePhotosInAlbum(VLAlbum* first, VLAlbum* second);
    void compareFiltersInSmartAlbum(VLSmartAlbum* first, VLSmartAlbum* second);
    platform::ErrorPtr compareAlbums();

    // ---- running

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;
    // The task, then, when it ended with an error, the error line.
    void main() override;

    // ---- fields

    std::shared_ptr<VLArchive> firstArchive() const { return m_firstArchive; }
    std::shared_ptr<VLArchive> secondArchive() const { return m_secondArchive; }
    bool logMappingInfo() const { return m_logMappingInfo; }
    void setLogMappingInfo(bool logMappingInfo) { m_logMappingInfo = logMappingInfo; }

    // The cancellation error a loop stopped at; none while the task goes on.
    platform::ErrorPtr stopError() const { return m_stopError; }

    // Objects looked at between two cancellation checks in the loops.
    static constexpr unsigned CancellationCheckInterval = 256;
    // The shortest time between two "Comparing %@ %@" messages, in milliseconds.
    static constexpr int ProgressMessageInterval = 50;

private:
    // Counts one object of a loop; every CancellationCheckInterval-th asks
    // whether the task was cancelled. True once it was.
    bool shouldStopAtNextObject();
    // Whether the pair about to be compared names itself in the progress
    // message: the first pair does, later ones once the last message is
    // ProgressMessageInterval old. A message per pair cost more than most
    // comparisons (each one is queued for the interface, which shows only
    // the latest anyway).
    bool isProgressMessageDue();
    // Gives the containers of the entity's pairs their photo lists from each
    // snapshot's photos at once, instead of a fetch per container.
    void keepOrderedPhotosOfPairs(const QString& entityName);
    void releaseArchivesFromThread();

    // The properties of a class for the names of an attribute list, looked
    // up once: every object of a kind is compared on the same list.
    struct AttributeProperties {
        const platform::Class* objectClass = nullptr;
        QStringList attributes;  // holds the list's data, whose address tells it apart
        std::vector<const platform::Property*> properties;
    };
    const std::vector<const platform::Property*>& propertiesOfAttributes(const platform::Class& objectClass,
                                                                         const QStringList& attributes);

    std::shared_ptr<VLArchive> m_firstArchive;
    std::shared_ptr<VLArchive> m_secondArchive;
    bool m_logMappingInfo = true;
    std::map<QString, VLCompareObjectMap> m_objectMaps;
    unsigned m_objectsSinceCancellationCheck = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastProgressMessage;
    platform::ErrorPtr m_stopError;
    // A deque: the lists handed out stay where they are as more are added.
    std::deque<AttributeProperties> m_attributeProperties;
    std::size_t m_lastAttributeProperties = 0;
};
