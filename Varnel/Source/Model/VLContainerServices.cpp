#include "Varnel/Source/Model/VLContainerServices.h"

#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include <mutex>

namespace vlcontainerservices {

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<VLContainerServices>& sharedInstance()
{
    static std::shared_ptr<VLContainerServices> instance = std::make_shared<VLContainerServices>();
    return instance;
}

// Whether the shared instance is the answering-nothing base.
bool& sharedIsBase()
{
    static bool isBase = true;
    return isBase;
}

} // namespace vlcontainerservices

VLContainerServices::~VLContainerServices() = default;

platform::Value VLContainerServices::infoValueForKey(const QString& key, std::int32_t libraryType,
                                                     const ZRVersionNumber* version, bool knownVersionsOnly) const
{
    return VLVersionHelper::sharedVersionHelper()->infoValueForKey(key, libraryType, version, knownVersionsOnly);
}

platform::Value VLContainerServices::infoValueForObject(const VLManagedObject& object, const QString& key,
                                                        bool knownVersionsOnly) const
{
    const auto archive = object.archive();
    if (!archive)
        return {};
    const auto version = archive->versionNumber();
    return infoValueForKey(key, archive->libraryType(), version.get(), knownVersionsOnly);
}

QString VLContainerServices::iconNameForContainer(const VLContainer& container) const
{
    return VLVersionHelper::sharedVersionHelper()->iconForContainer(container);
}

std::shared_ptr<VLLibrary> VLContainerServices::libraryWithPath(const VLManagedObject&, const QString&) const
{
    return {};
}

std::shared_ptr<VLLibrary> VLContainerServices::originalLibrary(const VLManagedObject& object,
                                                                const QString& originalLibraryPath,
                                                                std::weak_ptr<VLLibrary>& cache)
{
    if (std::shared_ptr<VLLibrary> library = cache.lock())
        return library;
    if (originalLibraryPath.isEmpty())
        return {};
    std::shared_ptr<VLLibrary> library = shared()->libraryWithPath(object, originalLibraryPath);
    cache = library;
    return library;
}

QString VLContainerServices::libraryPathForObject(const VLManagedObject&) const
{
    return {};
}

QString VLContainerServices::libraryGUIDForObject(const VLManagedObject&) const
{
    return {};
}

platform::ManagedObjectContext* VLContainerServices::displayContextForLibraryGUID(const QString&) const
{
    return nullptr;
}

std::shared_ptr<VLContainerServices> VLContainerServices::shared()
{
    std::lock_guard lock(vlcontainerservices::sharedMutex());
    return vlcontainerservices::sharedInstance();
}

void VLContainerServices::setShared(std::shared_ptr<VLContainerServices> services)
{
    std::lock_guard lock(vlcontainerservices::sharedMutex());
    vlcontainerservices::sharedIsBase() = !services;
    vlcontainerservices::sharedInstance() = services ? std::move(services) : std::make_shared<VLContainerServices>();
}

bool VLContainerServices::setSharedUnlessSet(std::shared_ptr<VLContainerServices> services)
{
    std::lock_guard lock(vlcontainerservices::sharedMutex());
    if (!services || !vlcontainerservices::sharedIsBase())
        return false;
    vlcontainerservices::sharedIsBase() = false;
    vlcontainerservices::sharedInstance() = std::move(services);
    return true;
}

VLPasteboardReference::ContextResolver VLContainerServices::displayContextResolver()
{
    return [](const QString& libraryGUID) { return shared()->displayContextForLibraryGUID(libraryGUID); };
}
