#include "Varnel/Source/Shell/VLInterfaceStartUp.h"

#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Shell/VLSimpleOperationViewController.h"
#include "Varnel/Source/VLManagedObject/VLEntityKeyInfo.h"

#include "ZRAppKit/ZRAppKitStartUp.h"
#include "ZRFoundation/ZRDateFormatterInfoDictionaryAdditions.h"

void VLInterfaceStartUp()
{
    ZRAppKitStartUp({&VLRegisterModelValueTransformerClasses});
    // Before the key tables are first read: they make their formatters once.
    VLEntityKeyInfo::setFormatterFactory(&ZRFormatterFromInfoDictionary);
    // Content panes by list-item class.
    VLSimpleOperationViewController::load();
}
