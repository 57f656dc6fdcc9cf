#include "Varnel/Source/Duplicates/VLAssignKeywordAction.h"

#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

const platform::Class& VLAssignKeywordAction::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLAssignKeywordAction>(QStringLiteral("VLAssignKeywordAction")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLAssignKeywordAction);

VLAssignKeywordAction::VLAssignKeywordAction()
{
    setImageName(QStringLiteral("keyword"));
}

VLAssignKeywordAction::~VLAssignKeywordAction() = default;

platform::ErrorPtr VLAssignKeywordAction::performAction()
{
    VLPhoto* target = photo();
    PLATFORM_ASSERT(target != nullptr);
    const QString keywordName =
        platform::UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("duplicateKeywordName"));
    if (keywordName.trimmed().isEmpty()) {
        return errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLAssignKeywordAction.noKeywordNameError"),
            QStringLiteral("The photo “%@” could not be given the duplicate keyword because no keyword name is set"),
            target->name()));
    }
    platform::ManagedObjectContext* context = target->managedObjectContext();
    PLATFORM_ASSERT(context != nullptr);
    platform::ErrorPtr lookupError;
    auto* keyword = static_cast<VLKeyword*>(
        objectForEntityName(*context, QStringLiteral("VLKeyword"), platform::Value(keywordName), &lookupError));
    if (lookupError)
        return lookupError;
    if (!keyword) {
        // No id: the commit creates every inserted keyword in the photo application by name.
        keyword = VLKeyword::insertInManagedObjectContext(context);
        keyword->setName(keywordName);
    }
    if (!target->keywords().contains(keyword))
        target->addKeywordsObject(keyword);
    return nullptr;
}
