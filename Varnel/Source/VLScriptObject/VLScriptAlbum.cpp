#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "Platform/Foundation/Exception.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

const VLIPhotoUniqueIDClass& VLScriptAlbum::staticClass()
{
    static const VLIPhotoUniqueIDClass cls(
        platform::ClassBuilder<VLScriptAlbum>(QStringLiteral("VLScriptAlbum")).factory(), true);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLScriptAlbum);

void VLScriptAlbum::setSpecifier(const AUObjectSpecifierPtr& specifier)
{
    VLScriptAlbumBase::setSpecifier(specifier);
    takeIdentifierFromSpecifier();
}

void VLScriptAlbum::setPhotos(const platform::Value& value)
{
    const auto owner = application();
    if (!owner || !value.isArray()) {
        VLScriptAlbumBase::setPhotos(value);
        return;
    }
    platform::ValueArray photos = value.array();
    for (platform::Value& element : photos) {
        const auto photo = element.objectAs<VLScriptPhoto>();
        if (!photo || photo->id().isNone())
            continue;
        if (auto registered = owner->photoForID(std::uint64_t(photo->idValue())))
            element = platform::Value(std::static_pointer_cast<platform::Object>(registered));
    }
    VLScriptAlbumBase::setPhotos(platform::Value(std::move(photos)));
}

std::shared_ptr<CUAppleEventOperation> VLScriptAlbum::operationToAddChildAlbum(
    const std::shared_ptr<VLScriptAlbum>& album) const
{
    PLATFORM_ASSERT(album);
    return CUAppleEventOperation::operationWithAppleEvent(
        VLPluginEvents::addEvent(address(), {album->specifier()}, specifier()));
}

std::shared_ptr<CUAppleEventOperation> VLScriptAlbum::operationToAddPhotos(
    const std::vector<std::shared_ptr<VLScriptPhoto>>& photos) const
{
    VLPluginEvents::Specifiers specifiers;
    specifiers.reserve(photos.size());
    for (const auto& photo : photos) {
        PLATFORM_ASSERT(photo);
        specifiers.push_back(photo->specifier());
    }
    return CUAppleEventOperation::operationWithAppleEvent(VLPluginEvents::addEvent(address(), specifiers, specifier()));
}

std::shared_ptr<CUAppleEventOperation> VLScriptAlbum::operationToRemoveAllPhotos() const
{
    auto event = std::make_shared<AUAppleEvent>(platform::fourCC("iPho"), platform::fourCC("remv"), address());
    event->setParameter(
        AUObjectSpecifier::ordinalSpecifierWithContainer(specifier(), platform::fourCC("ipmr"), platform::fourCC("all ")),
        platform::fourCC("----"));
    event->setParameter(specifier(), platform::fourCC("from"));
    return CUAppleEventOperation::operationWithAppleEvent(event);
}
