#pragma once

// The container services the program runs with: the version table's answers
// of the base, and the catalogue's. A catalogue made for the program
// (VLLibraryManager::create()) installs them as the shared services (unless
// others were set before, as tests do), so that
// a copied album or photo finds the catalogued library it came from (by its
// original library path), a photo's pasteboard reference names its
// library's GUID, and such a reference resolves to that library's display
// snapshot.
//
// An object's questions go to the catalogue of its snapshot's library; a
// snapshot without a catalogued library, and a question without an object,
// go to the catalogue that installed the services, while it lives.
//
// Threads: any. The catalogue's list is read through its copying accessor;
// nothing here makes a record.

#include "Varnel/Source/Model/VLContainerServices.h"

#include <memory>

class VLLibraryManager;

class VLCatalogueContainerServices : public VLContainerServices
{
public:
    explicit VLCatalogueContainerServices(const std::shared_ptr<VLLibraryManager>& catalogue);

    std::shared_ptr<VLLibrary> libraryWithPath(const VLManagedObject& object, const QString& path) const override;
    QString libraryPathForObject(const VLManagedObject& object) const override;
    QString libraryGUIDForObject(const VLManagedObject& object) const override;
    // The display snapshot's context of the catalogued library with that
    // GUID, once that snapshot is loaded; null before (a reference is never
    // resolved against a snapshot still being read).
    platform::ManagedObjectContext* displayContextForLibraryGUID(const QString& libraryGUID) const override;

private:
    std::shared_ptr<VLLibraryManager> catalogueForObject(const VLManagedObject& object) const;

    const std::weak_ptr<VLLibraryManager> m_catalogue;
};
