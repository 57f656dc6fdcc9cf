#include "Varnel/Source/Duplicates/VLHideAction.h"

#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

const platform::Class& VLHideAction::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLHideAction>(QStringLiteral("VLHideAction")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLHideAction);

VLHideAction::VLHideAction()
{
    setImageName(QStringLiteral("hidden"));
}

VLHideAction::~VLHideAction() = default;

platform::ErrorPtr VLHideAction::performAction()
{
    PLATFORM_ASSERT(photo() != nullptr);
    photo()->setHiddenValue(true);
    return nullptr;
}
