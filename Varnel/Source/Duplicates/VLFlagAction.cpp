#include "Varnel/Source/Duplicates/VLFlagAction.h"

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

const platform::Class& VLFlagAction::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLFlagAction>(QStringLiteral("VLFlagAction")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFlagAction);

VLFlagAction::VLFlagAction()
{
    setImageName(QStringLiteral("flag"));
}

VLFlagAction::~VLFlagAction() = default;

platform::ErrorPtr VLFlagAction::performAction()
{
    PLATFORM_ASSERT(photo() != nullptr);
    const std::shared_ptr<VLArchive> snapshot = photo()->archive();
    if (VLAlbum* flagged = snapshot ? snapshot->flaggedAlbum() : nullptr) {
        // Listed once only, as the trash does: a second id would reach the library at commit.
        const std::shared_ptr<VLIDList> listed = flagged->photoIDList();
        if (!listed || !listed->containsID(photo()->idValue()))
            flagged->addPhotoWithID(photo()->idValue(), true);
    }
    photo()->setFlaggedValue(true);
    return nullptr;
}
