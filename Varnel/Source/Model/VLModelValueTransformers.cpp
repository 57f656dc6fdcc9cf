#include "Varnel/Source/Model/VLModelValueTransformers.h"

#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLIDListValueTransformer.h"
#include "Varnel/Source/Model/VLNumberAdditions.h"

void VLRegisterModelValueTransformerClasses()
{
    VLIDList::staticClass();
    VLIDListValueTransformer::staticClass();
    vl_registerStandardCompare();
}

void VLInitializeModelValueTransformers()
{
    VLRegisterModelValueTransformerClasses();
    VLIDListValueTransformer::initialize();
}
