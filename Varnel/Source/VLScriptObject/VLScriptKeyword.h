#pragma once

// The proxy of an iPhoto keyword ('ikwd'), named by its name.

#include "VLScriptKeywordBase.h"

class VLScriptKeyword : public VLScriptKeywordBase
{
    PLATFORM_OBJECT_WITH_CLASS(VLScriptKeyword, VLScriptKeywordBase, VLScriptObjectClass)

public:
    VLScriptKeyword() = default;
};
