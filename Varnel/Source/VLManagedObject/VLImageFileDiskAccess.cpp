#include "Varnel/Source/VLManagedObject/VLImageFileDiskAccess.h"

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
    // The per-thread VLFileManager (checksum records in mock mode) plugs in here.
    return currentThreadFileManager().fileExistsAtPath(path);
}

VLImageFileDiskAttributes VLImageFileDiskAccess::attributesOfFileAtPath(const QString& path)
{
    // The per-thread VLFileManager's resource values (file size, content modification date) plug in here.
    VLImageFileDiskAttributes attributes;
    const auto status = currentThreadFileManager().statusOfItemAtPath(path, true, nullptr);
    if (status) {
        attributes.fileSize = static_cast<std::int64_t>(status->size);
        attributes.modificationDate = status->modificationDate;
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
