#pragma once

// Base of every library reader: a task that fills one snapshot (VLArchive)
// from one source. The snapshot asks shouldLoad(), runs the reader (on the
// shared queue or as a sub-operation) and, when it has finished, takes over
// what the reader built: persistentStoreCoordinator(), persistentStore(),
// didLoadNewData(), archiveModificationDate(), versionNumber(), and in load
// mode 1 contextDidSaveNotification().
//
// The read (performOperationWithError() -> loadArchive()):
//   1. shouldLoad(); when false nothing is read and didLoadNewData() stays false;
//   2. setupCoreDataStack(): a new coordinator over the snapshot kind's model,
//      with the snapshot as its back reference and a new store from the
//      snapshot (load mode 0, or a snapshot without coordinator); otherwise
//      the snapshot's own coordinator and store; then a context of the
//      reader's own, on the reader's thread;
//   3. the source is read into that context and saved;
//   4. didLoadNewData() becomes true, also after a failed read.
// Readers for particular sources override loadArchive() (or, once the stages
// exist, the stages it calls) and archiveModificationDate().
//
// A reader is made for one snapshot and one read, and holds its snapshot
// without owning it. copyWithZone() makes a fresh reader with the same
// settings; snapshots copy their reader prototype for every read. Held as
// std::shared_ptr (make_shared).

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class ManagedObjectContext;
class Notification;
class PersistentStore;
class PersistentStoreCoordinator;
} // namespace platform

class VLArchive;
class ZRVersionNumber;

class VLArchiveLoadOperation : public VLOperation
{
    PLATFORM_OBJECT(VLArchiveLoadOperation, VLOperation)

public:
    VLArchiveLoadOperation();
    ~VLArchiveLoadOperation() override;

    // The reader that the registered readers choose for the snapshot; null
    // when none claims it (no reader registers yet).
    static std::shared_ptr<VLArchiveLoadOperation> defaultLoadOperationForArchive(const std::shared_ptr<VLArchive>& archive);

    // A new reader of the same class (made through its class's factory, so
    // with the default options) that takes over the snapshot, the
    // only-if-modified flag, the logger, the load mode, the original-library
    // flag and the detected-face, place and smart-album-filter options.
    virtual std::shared_ptr<VLArchiveLoadOperation> copyWithZone() const;

    // The task's entries plus the settings and "archive".
    platform::ValueDictionary debugDictionary() const override;

    // ---- settings

    std::shared_ptr<VLArchive> archive() const { return m_archive.lock(); }
    void setArchive(const std::weak_ptr<VLArchive>& archive) { m_archive = archive; }

    bool loadOnlyIfModified() const { return m_loadOnlyIfModified; }
    void setLoadOnlyIfModified(bool loadOnlyIfModified) { m_loadOnlyIfModified = loadOnlyIfModified; }

    // 0 a fresh snapshot in a new store; 1 update the snapshot's store in
    // place; 2 add to a store that earlier readers of a chain filled.
    std::int32_t loadMode() const { return m_loadMode; }
    void setLoadMode(std::int32_t loadMode) { m_loadMode = loadMode; }

    bool assignOriginalLibraryPath() const { return m_assignOriginalLibraryPath; }
    void setAssignOriginalLibraryPath(bool assign) { m_assignOriginalLibraryPath = assign; }

    // Reading options; defaults true, true, false and the user default
    // "alwaysLoadSmartAlbumFilters" when the reader is made.
    bool loadAllPlaceAttributes() const { return m_loadAllPlaceAttributes; }
    void setLoadAllPlaceAttributes(bool load) { m_loadAllPlaceAttributes = load; }
    bool loadAllDetectedFaceAttributes() const { return m_loadAllDetectedFaceAttributes; }
    void setLoadAllDetectedFaceAttributes(bool load) { m_loadAllDetectedFaceAttributes = load; }
    bool loadImageAdjustments() const { return m_loadImageAdjustments; }
    void setLoadImageAdjustments(bool load) { m_loadImageAdjustments = load; }
    bool loadSmartAlbumFilters() const { return m_loadSmartAlbumFilters; }
    void setLoadSmartAlbumFilters(bool load) { m_loadSmartAlbumFilters = load; }

    // ---- what a read leaves

    // True once a read was attempted and ran to its end (also when it failed).
    bool didLoadNewData() const { return m_didLoadNewData; }
    void setDidLoadNewData(bool didLoadNewData) { m_didLoadNewData = didLoadNewData; }
    // Load mode 1 only: the reader context's last save notification.
    std::shared_ptr<const platform::Notification> contextDidSaveNotification() const;
    void setContextDidSaveNotification(std::shared_ptr<const platform::Notification> notification);
    // Version of the library that was read.
    std::shared_ptr<ZRVersionNumber> versionNumber() const;
    void setVersionNumber(std::shared_ptr<ZRVersionNumber> versionNumber);

    // The stack the read filled; the snapshot adopts it.
    std::shared_ptr<platform::PersistentStoreCoordinator> persistentStoreCoordinator() const;
    void setPersistentStoreCoordinator(std::shared_ptr<platform::PersistentStoreCoordinator> coordinator);
    std::shared_ptr<platform::PersistentStore> persistentStore() const;
    void setPersistentStore(std::shared_ptr<platform::PersistentStore> store);
    // The reader's own context (no undo manager), used on the reader's thread only.
    std::shared_ptr<platform::ManagedObjectContext> managedObjectContext() const { return m_managedObjectContext; }

    // ---- the read

    // Modification date of the library data; none when it cannot be read.
    // Readers answer the date of their own source; the base has none yet.
    virtual std::optional<platform::Date> archiveModificationDate() const;

    // Whether to read: always without only-if-modified; with it, when the
    // snapshot's date is earlier than the library data's, when either date
    // is missing, except that with neither date and an earlier load error
    // the answer is no.
    virtual bool shouldLoad() const;

    // Sets up coordinator, store and context (see the class comment). False
    // and the error when the store cannot be made.
    bool setupCoreDataStack(platform::ErrorPtr* error);

    // The whole read; answers its error. The base checks shouldLoad(), sets
    // the stack up and saves it.
    virtual platform::ErrorPtr loadArchive();

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    std::weak_ptr<VLArchive> m_archive;
    bool m_loadOnlyIfModified = false;
    std::int32_t m_loadMode = 0;
    bool m_assignOriginalLibraryPath = false;
    bool m_loadAllPlaceAttributes = true;
    bool m_loadAllDetectedFaceAttributes = true;
    bool m_loadImageAdjustments = false;
    bool m_loadSmartAlbumFilters = false;
    // Written by the reader's thread, read by the snapshot once the reader finished.
    bool m_didLoadNewData = false;
    std::shared_ptr<const platform::Notification> m_contextDidSaveNotification;
    std::shared_ptr<ZRVersionNumber> m_versionNumber;
    std::shared_ptr<platform::PersistentStoreCoordinator> m_persistentStoreCoordinator;
    std::shared_ptr<platform::PersistentStore> m_persistentStore;
    std::shared_ptr<platform::ManagedObjectContext> m_managedObjectContext;
};
