#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"

#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLAddToAlbumAction.h"
#include "Varnel/Source/Duplicates/VLAssignKeywordAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLHideAction.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"

void registerDuplicateClasses()
{
    registerDuplicateCriterionClasses();
    (void)VLActionSpec::staticClass();
    (void)VLDuplicateRule::staticClass();
    (void)VLMarkPhotoDuplicateAction::staticClass();
    VLDuplicateAction::registerActionClass(VLTrashAction::staticClass());
    VLDuplicateAction::registerActionClass(VLAssignKeywordAction::staticClass());
    VLDuplicateAction::registerActionClass(VLFlagAction::staticClass());
    VLDuplicateAction::registerActionClass(VLHideAction::staticClass());
    VLDuplicateAction::registerActionClass(VLAddToAlbumAction::staticClass());
}
