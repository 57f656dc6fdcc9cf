#include "Varnel/Source/Catalogue/VLTransferItemFactory.h"

#include <mutex>

namespace vltransferitemfactory {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<VLTransferItemFactory>& registeredFactory()
{
    static std::shared_ptr<VLTransferItemFactory> factory;
    return factory;
}

} // namespace vltransferitemfactory

VLTransferItemFactory::~VLTransferItemFactory() = default;

std::shared_ptr<VLTransferItemFactory> VLTransferItemFactory::registered()
{
    std::lock_guard lock(vltransferitemfactory::registryMutex());
    return vltransferitemfactory::registeredFactory();
}

void VLTransferItemFactory::registerFactory(std::shared_ptr<VLTransferItemFactory> factory)
{
    std::lock_guard lock(vltransferitemfactory::registryMutex());
    vltransferitemfactory::registeredFactory() = std::move(factory);
}
