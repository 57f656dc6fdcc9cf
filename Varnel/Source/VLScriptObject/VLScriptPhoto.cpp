#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"

const VLIPhotoUniqueIDClass& VLScriptPhoto::staticClass()
{
    static const VLIPhotoUniqueIDClass cls(
        platform::ClassBuilder<VLScriptPhoto>(QStringLiteral("VLScriptPhoto")).factory(), true);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLScriptPhoto);

void VLScriptPhoto::setSpecifier(const AUObjectSpecifierPtr& specifier)
{
    VLScriptPhotoBase::setSpecifier(specifier);
    takeIdentifierFromSpecifier();
}

std::shared_ptr<CUAppleEventOperation> VLScriptPhoto::operationToEditWithModifiedPhotoPath(
    const QString& path, std::optional<std::int32_t> editState, const QByteArray& editListData) const
{
    return CUAppleEventOperation::operationWithAppleEvent(
        VLPluginEvents::editEvent(address(), specifier(), path, editState, editListData));
}

std::shared_ptr<CUAppleEventOperation> VLScriptPhoto::operationToRevertPhoto() const
{
    return CUAppleEventOperation::operationWithAppleEvent(VLPluginEvents::revertEvent(address(), specifier()));
}

std::shared_ptr<CUAppleEventOperation> VLScriptPhoto::operationToReverseGeocode() const
{
    auto event = std::make_shared<AUAppleEvent>(platform::fourCC("iPho"), platform::fourCC("geoc"), address());
    event->setParameter(specifier(), platform::fourCC("----"));
    return CUAppleEventOperation::operationWithAppleEvent(event);
}
