#include "Varnel/Source/VLManagedObject/VLImageFileDiskAccess.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"

#include "Platform/Files/FileManager.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"

#include <mutex>

namespace {

std::mutex& imageFileDiskAccessMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<VLImageFileDiskAccess>& imageFileDiskAccessInstalled()
{
    static std::shared_ptr<VLImageFileDiskAccess> installed;
    return installed;
}

} // namespace

VLImageFileDiskAccess::~VLImageFileDiskAccess() = default;

bool VLImageFileDiskAccess::fileExistsAtPath(const QString& path)
{
    // The thread's VLFileManager: names from Mac disks, and checksum records in mock mode.
    return VLFileManager::currentThreadFileManager().fileExistsAtPath(path);
}

VLImageFileDiskAttributes VLImageFileDiskAccess::attributesOfFileAtPath(const QString& path)
{
    // Asked with the path itself: a file URL per file would cost more than the question.
    VLImageFileDiskAttributes attributes;
    if (const auto values = VLFileManager::currentThreadFileManager().sizeAndModificationDateOfFileAtPath(path, nullptr)) {
        attributes.fileSize = values->fileSize;
        attributes.modificationDate = values->modificationDate;
    }
    return attributes;
}

bool VLImageFileDiskAccess::timedCheckFileExistsAtPath(const QString& path)
{
    // The worker thread's own plain file manager, never the checksum records.
    return currentThreadFileManager().fileExistsAtPath(path);
}

std::shared_ptr<VLImageFileDiskAccess> VLImageFileDiskAccess::current()
{
    std::lock_guard lock(imageFileDiskAccessMutex());
    auto& installed = imageFileDiskAccessInstalled();
    if (!installed)
        installed = std::make_shared<VLImageFileDiskAccess>();
    return installed;
}

std::shared_ptr<VLImageFileDiskAccess> VLImageFileDiskAccess::setCurrent(std::shared_ptr<VLImageFileDiskAccess> access)
{
    std::lock_guard lock(imageFileDiskAccessMutex());
    auto& installed = imageFileDiskAccessInstalled();
    auto previous = installed;
    installed = std::move(access);
    return previous;
}
