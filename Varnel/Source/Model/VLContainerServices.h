#pragma once

// What albums, album groups and events ask of services that live outside
// the snapshot model: the version table (group names, icons, the word for an
// event), the catalogue (the library a container was copied from) and the
// catalogued library of an object's snapshot (its path and GUID, and the
// display snapshot of a library found by GUID).
//
// The shared instance starts as this base class, which answers the version
// table's questions from VLVersionHelper's shared table and the catalogue's
// with nothing (no library, no context). The program sets the real one once
// the catalogue is there; tests set a double. Each operation names the real
// one it stands for.
//
// Threads: shared() and setShared() from any thread; the answers are asked
// on the thread of the object's context.

#include "Platform/Foundation/Value.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

namespace platform {
class ManagedObjectContext;
}

class VLContainer;
class VLLibrary;
class VLManagedObject;
class ZRVersionNumber;

class VLContainerServices
{
public:
    virtual ~VLContainerServices();

    // ---- version table (VLVersionHelper's infoValueForKey)

    // The value of `key` for a library type (0 iPhoto, 1 Aperture) and version.
    virtual platform::Value infoValueForKey(const QString& key, std::int32_t libraryType,
                                            const ZRVersionNumber* version, bool knownVersionsOnly) const;
    // The same for the library type and version of the object's snapshot
    // (VLArchive's libraryType and versionNumber); none without a snapshot.
    virtual platform::Value infoValueForObject(const VLManagedObject& object, const QString& key,
                                               bool knownVersionsOnly) const;
    // The name of the image that the version table gives the container
    // (VLVersionHelper's iconForContainer); null when none.
    virtual QString iconNameForContainer(const VLContainer& container) const;

    // ---- catalogue and the snapshot's library

    // The catalogued library at `path` in the catalogue of the object's
    // snapshot, creating neither a record nor a folder (VLLibraryManager's
    // libraryWithPath with NO, NO; errors dropped); null when none.
    virtual std::shared_ptr<VLLibrary> libraryWithPath(const VLManagedObject& object, const QString& path) const;
    // The path and the GUID of the catalogued library of the object's
    // snapshot (VLArchive's library); null when it has none.
    virtual QString libraryPathForObject(const VLManagedObject& object) const;
    virtual QString libraryGUIDForObject(const VLManagedObject& object) const;
    // The context of the display snapshot of the catalogued library with
    // that GUID, loaded (VLLibraryManager's library by GUID, then its
    // displayArchive); null when no such library is catalogued.
    virtual platform::ManagedObjectContext* displayContextForLibraryGUID(const QString& libraryGUID) const;

    // The library an object was copied from: libraryWithPath() of the shared
    // instance for its originalLibraryPath, remembered in `cache` while that
    // library lives; null for an empty path or one no library has.
    static std::shared_ptr<VLLibrary> originalLibrary(const VLManagedObject& object,
                                                      const QString& originalLibraryPath,
                                                      std::weak_ptr<VLLibrary>& cache);

    // displayContextForLibraryGUID() of the shared instance, for pasteboard
    // references.
    static VLPasteboardReference::ContextResolver displayContextResolver();

    static std::shared_ptr<VLContainerServices> shared();
    // Null puts the answering-nothing base back.
    static void setShared(std::shared_ptr<VLContainerServices> services);
    // setShared() while the base answers; services set before (a test's)
    // stay. Whether `services` were set.
    static bool setSharedUnlessSet(std::shared_ptr<VLContainerServices> services);
};
