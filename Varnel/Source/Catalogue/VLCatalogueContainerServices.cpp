#include "Varnel/Source/Catalogue/VLCatalogueContainerServices.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

VLCatalogueContainerServices::VLCatalogueContainerServices(const std::shared_ptr<VLLibraryManager>& catalogue)
    : m_catalogue(catalogue)
{
}

std::shared_ptr<VLLibraryManager> VLCatalogueContainerServices::catalogueForObject(const VLManagedObject& object) const
{
    const auto archive = object.archive();
    const auto library = archive ? archive->library() : nullptr;
    if (auto catalogue = library ? library->libraryManager() : nullptr)
        return catalogue;
    return m_catalogue.lock();
}

std::shared_ptr<VLLibrary> VLCatalogueContainerServices::libraryWithPath(const VLManagedObject& object,
                                                                         const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    const auto catalogue = catalogueForObject(object);
    return catalogue ? catalogue->libraryWithPath(path, false, false, nullptr) : nullptr;
}

QString VLCatalogueContainerServices::libraryPathForObject(const VLManagedObject& object) const
{
    const auto archive = object.archive();
    const auto library = archive ? archive->library() : nullptr;
    return library ? library->path() : QString();
}

QString VLCatalogueContainerServices::libraryGUIDForObject(const VLManagedObject& object) const
{
    const auto archive = object.archive();
    const auto library = archive ? archive->library() : nullptr;
    return library ? library->GUID() : QString();
}

platform::ManagedObjectContext* VLCatalogueContainerServices::displayContextForLibraryGUID(const QString& libraryGUID) const
{
    const auto catalogue = m_catalogue.lock();
    const auto library = catalogue ? catalogue->libraryWithGUID(libraryGUID) : nullptr;
    const auto archive = library ? library->displayArchive() : nullptr;
    if (!archive || !archive->isLoaded())
        return nullptr;
    return archive->managedObjectContext().get();
}
