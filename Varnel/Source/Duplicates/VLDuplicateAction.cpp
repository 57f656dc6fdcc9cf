#include "Varnel/Source/Duplicates/VLDuplicateAction.h"

#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

const platform::Class& VLDuplicateAction::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLDuplicateAction>(QStringLiteral("VLDuplicateAction"))
                                         .factory()
                                         .attribute<&VLDuplicateAction::imageName, &VLDuplicateAction::setImageName>(
                                             QStringLiteral("imageName")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateAction);

VLDuplicateAction::VLDuplicateAction() = default;
VLDuplicateAction::~VLDuplicateAction() = default;

platform::ValueDictionary VLDuplicateAction::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("photo")] =
        m_photo ? platform::Value(m_photo->zr_debugDescription()) : platform::Value();
    return dictionary;
}

void VLDuplicateAction::setDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& duplicateGroup)
{
    m_duplicateGroup = duplicateGroup;
}

QString VLDuplicateAction::localizedName() const
{
    return ZRLocalizedStringFromTable(platform::format(QStringLiteral("%@.%@"), className(), QStringLiteral("localizedName")),
                                      QStringLiteral("DuplicateActions"), QString());
}

platform::ErrorPtr VLDuplicateAction::performAction()
{
    platform::Exception::raise(
        platform::Exception::InternalInconsistency,
        platform::format(QStringLiteral("VLDuplicateAction subclass %@ must implement the performAction method"),
                         className()));
}
