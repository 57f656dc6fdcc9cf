#include "Varnel/Source/Model/VLModelValueTransformers.h"

#include "Varnel/Source/Model/VLCreateDictValueTransformer.h"
#include "Varnel/Source/Model/VLDateValueTransformer.h"
#include "Varnel/Source/Model/VLEventNameValueTransformer.h"
#include "Varnel/Source/Model/VLFilterArgumentValueTransformer.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLIDListValueTransformer.h"
#include "Varnel/Source/Model/VLKeywordFilterValueTransformer.h"
#include "Varnel/Source/Model/VLNumberAdditions.h"
#include "Varnel/Source/Model/VLOrderingValueTransformer.h"

void VLRegisterModelValueTransformerClasses()
{
    VLIDList::staticClass();
    VLIDListValueTransformer::staticClass();
    VLDateValueTransformer::staticClass();
    VLEventNameValueTransformer::staticClass();
    VLCreateDictValueTransformer::staticClass();
    VLKeywordFilterValueTransformer::staticClass();
    VLOrderingValueTransformer::staticClass();
    VLFilterArgumentValueTransformer::staticClass();
    vl_registerStandardCompare();
}

void VLInitializeModelValueTransformers()
{
    VLRegisterModelValueTransformerClasses();
    VLIDListValueTransformer::initialize();
    VLOrderingValueTransformer::initialize();
    VLKeywordFilterValueTransformer::initialize();
    VLFilterArgumentValueTransformer::initialize();
}
