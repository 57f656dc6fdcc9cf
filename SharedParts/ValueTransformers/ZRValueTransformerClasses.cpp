#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "SharedParts/ValueTransformers/ZRCompoundValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRConstantValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRDictionaryValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRKeyPathValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRMathValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRSelectorValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRStringFormatValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRUnarchiveFromDataValueTransformer.h"

void ZRRegisterValueTransformerClasses()
{
    ZRCompoundValueTransformer::staticClass();
    ZRConstantValueTransformer::staticClass();
    ZRDictionaryValueTransformer::staticClass();
    ZRKeyPathValueTransformer::staticClass();
    ZRMathValueTransformer::staticClass();
    ZRSelectorValueTransformer::staticClass();
    ZRStringFormatValueTransformer::staticClass();
    ZRUnarchiveFromDataValueTransformer::staticClass();
}
