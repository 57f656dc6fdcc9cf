#pragma once

// Gives the photo the keyword named by the user default "duplicateKeywordName",
// making that keyword in the photo's snapshot when it has none of that name
// (the commit creates it in the photo application by name). A photo that has
// the keyword already is left alone.
//
// An empty or missing default is an error of the action: no keyword without
// a name is made.

#include "Varnel/Source/Duplicates/VLDuplicateAction.h"

class VLAssignKeywordAction : public VLDuplicateAction
{
    PLATFORM_OBJECT(VLAssignKeywordAction, VLDuplicateAction)

public:
    // Badge "keyword".
    VLAssignKeywordAction();
    ~VLAssignKeywordAction() override;

    platform::ErrorPtr performAction() override;
};
