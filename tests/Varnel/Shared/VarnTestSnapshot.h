#pragma once

// A small snapshot for the model's tests: a context with the program's own
// model (VLManagedObject::transferManagedObjectModel()) over an SQLite store
// in a temporary folder, and helpers that insert photos, albums, events and
// album groups with an id. Each snapshot has its own folder and store, gone
// with the object.
//
//     VarnTestSnapshot snapshot;
//     VLAlbum* album = snapshot.insertAlbum(7, platform::fourCC("albm"), "Trips");
//     snapshot.insertPhoto(1);
//     ASSERT_TRUE(snapshot.save());

#include "Platform/Foundation/FourCharCode.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

namespace platform {
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
} // namespace platform

class VLAlbum;
class VLAlbumGroup;
class VLContainer;
class VLEvent;
class VLPhoto;

class VarnTestSnapshot
{
public:
    // Registers the entity classes and the value transformers the model
    // names, once per process, and answers the program's transfer model.
    static std::shared_ptr<const platform::ManagedObjectModel> prepareModel();

    VarnTestSnapshot();
    ~VarnTestSnapshot();
    VarnTestSnapshot(const VarnTestSnapshot&) = delete;
    VarnTestSnapshot& operator=(const VarnTestSnapshot&) = delete;

    platform::ManagedObjectContext* context() const;
    const std::shared_ptr<platform::ManagedObjectContext>& sharedContext() const;
    const std::shared_ptr<platform::PersistentStoreCoordinator>& coordinator() const;
    QString storePath() const;
    // Another context over the same store, to read back what was saved.
    std::shared_ptr<platform::ManagedObjectContext> makeContext() const;

    // A photo with `id`, visible or not.
    VLPhoto* insertPhoto(std::int64_t id, bool visible = true);
    // A container of the entity its type selects, with `id`, `type` and, for
    // albums and events, `name` (when not null).
    VLContainer* insertContainer(std::int64_t id, platform::FourCharCode type, const QString& name = QString());
    // An album of that type; a type whose entity is not an album fails the test.
    VLAlbum* insertAlbum(std::int64_t id, platform::FourCharCode type = platform::fourCC("albm"),
                         const QString& name = QString());
    VLEvent* insertEvent(std::int64_t id, const QString& name = QString());
    VLAlbumGroup* insertGroup(std::int64_t id, const QString& name = QString());

    // Saves the context; a failure fails the test and answers false.
    bool save();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
