#include "Varnel/Source/VLScriptObject/VLScriptKeyword.h"

const VLScriptObjectClass& VLScriptKeyword::staticClass()
{
    static const VLScriptObjectClass cls(
        platform::ClassBuilder<VLScriptKeyword>(QStringLiteral("VLScriptKeyword")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLScriptKeyword);
