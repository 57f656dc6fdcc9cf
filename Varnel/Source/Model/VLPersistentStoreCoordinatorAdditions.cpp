#include "Varnel/Source/Model/VLPersistentStoreCoordinatorAdditions.h"

#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

namespace vlpersistentstorecoordinatoradditions {

const char archiveKey = 0;

} // namespace vlpersistentstorecoordinatoradditions

std::shared_ptr<VLArchive> archive(const platform::PersistentStoreCoordinator& coordinator)
{
    const auto reference = std::static_pointer_cast<std::weak_ptr<VLArchive>>(
        coordinator.associatedValue(&vlpersistentstorecoordinatoradditions::archiveKey));
    return reference ? reference->lock() : nullptr;
}

void setArchive(platform::PersistentStoreCoordinator& coordinator, std::weak_ptr<VLArchive> archive)
{
    std::shared_ptr<void> reference;
    if (!archive.expired())
        reference = std::make_shared<std::weak_ptr<VLArchive>>(std::move(archive));
    coordinator.setAssociatedValue(&vlpersistentstorecoordinatoradditions::archiveKey, std::move(reference));
}
