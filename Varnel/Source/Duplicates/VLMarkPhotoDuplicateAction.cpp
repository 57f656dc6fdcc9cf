#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLMarkPhotoDuplicateAction::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLMarkPhotoDuplicateAction>(QStringLiteral("VLMarkPhotoDuplicateAction")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMarkPhotoDuplicateAction);

VLMarkPhotoDuplicateAction::VLMarkPhotoDuplicateAction()
{
    setImageName(QStringLiteral("checkmark"));
}

VLMarkPhotoDuplicateAction::~VLMarkPhotoDuplicateAction() = default;

platform::ErrorPtr VLMarkPhotoDuplicateAction::performAction()
{
    return nullptr;
}
