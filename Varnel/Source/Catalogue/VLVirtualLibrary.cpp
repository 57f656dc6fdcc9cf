#include "Varnel/Source/Catalogue/VLVirtualLibrary.h"

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLCachedLoadOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLVirtualLibrary::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLVirtualLibrary>(QStringLiteral("VLVirtualLibrary")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLVirtualLibrary);

VLVirtualLibrary::VLVirtualLibrary()
{
    setStatusMessage(virtualStatusMessage());
}

VLVirtualLibrary::~VLVirtualLibrary() = default;

std::shared_ptr<VLVirtualLibrary> VLVirtualLibrary::create(const QString& path)
{
    auto library = std::make_shared<VLVirtualLibrary>();
    return library->initWithPath(path) ? library : nullptr;
}

std::shared_ptr<VLVirtualLibrary> VLVirtualLibrary::create(const platform::ValueDictionary& infoDictionary)
{
    auto library = std::make_shared<VLVirtualLibrary>();
    return library->initWithInfoDictionary(infoDictionary) ? library : nullptr;
}

QString VLVirtualLibrary::virtualStatusMessage()
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLVirtualLibrary.statusMessage"),
                                             QStringLiteral("Virtual library"));
}

void VLVirtualLibrary::createDisplayArchive()
{
    auto archive = std::make_shared<VLArchive>(std::static_pointer_cast<VLLibrary>(shared_from_this()));
    archive->setAlwaysCreateContextOnMainThread(true);
    archive->setOwnedByLibrary(true);
    archive->setLoaderPrototype(std::make_shared<VLCachedLoadOperation>());
    setDisplayArchive(std::move(archive));
}

void VLVirtualLibrary::calculateSizeIfNecessary()
{
    if (size())
        return;
    setSize(static_cast<std::int64_t>(physicalSizeOfFileAtPath(currentThreadFileManager(), path())));
}

bool VLVirtualLibrary::canOpenWithError(platform::ErrorPtr* error) const
{
    if (error) {
        *error = errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLVirtualLibrary.openError"), QStringLiteral("Virtual libraries cannot be opened in iPhoto")));
    }
    return false;
}

platform::ErrorPtr VLVirtualLibrary::makeActive()
{
    platform::ErrorPtr error;
    (void)canOpenWithError(&error);
    return error;
}
