#include "Varnel/Source/Model/VLModelValueTransformers.h"

#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLIDListValueTransformer.h"

void VLRegisterModelValueTransformerClasses()
{
    VLIDList::staticClass();
    VLIDListValueTransformer::staticClass();
}

void VLInitializeModelValueTransformers()
{
    VLRegisterModelValueTransformerClasses();
    VLIDListValueTransformer::initialize();
}
