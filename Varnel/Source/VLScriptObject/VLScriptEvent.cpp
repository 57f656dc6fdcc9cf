#include "Varnel/Source/VLScriptObject/VLScriptEvent.h"

const VLIPhotoUniqueIDClass& VLScriptEvent::staticClass()
{
    static const VLIPhotoUniqueIDClass cls(
        platform::ClassBuilder<VLScriptEvent>(QStringLiteral("VLScriptEvent")).factory(), false);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLScriptEvent);

void VLScriptEvent::setSpecifier(const AUObjectSpecifierPtr& specifier)
{
    VLScriptEventBase::setSpecifier(specifier);
    takeIdentifierFromSpecifier();
}
