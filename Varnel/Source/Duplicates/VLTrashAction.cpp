#include "Varnel/Source/Duplicates/VLTrashAction.h"

#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

const platform::Class& VLTrashAction::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLTrashAction>(QStringLiteral("VLTrashAction")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLTrashAction);

VLTrashAction::VLTrashAction()
{
    setImageName(QStringLiteral("move_to_trash"));
}

VLTrashAction::~VLTrashAction() = default;

platform::ErrorPtr VLTrashAction::performAction()
{
    PLATFORM_ASSERT(photo() != nullptr);
    return photo()->moveToTrash();
}
