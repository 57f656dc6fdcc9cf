#include "Varnel/Source/Shell/VLInterfaceStartUp.h"

#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Shell/VLAlbumInspector.h"
#include "Varnel/Source/Shell/VLDuplicateLibraryViewController.h"
#include "Varnel/Source/Shell/VLEventInspector.h"
#include "Varnel/Source/Shell/VLFindDuplicatesInspector.h"
#include "Varnel/Source/Shell/VLLibraryInspector.h"
#include "Varnel/Source/Shell/VLMergeInspector.h"
#include "Varnel/Source/Shell/VLMultipleInspector.h"
#include "Varnel/Source/Shell/VLNoSelectionInspector.h"
#include "Varnel/Source/Shell/VLPhotoInspector.h"
#include "Varnel/Source/Shell/VLSimpleInspector.h"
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
    VLDuplicateLibraryViewController::load();
    // The info pane's inspectors by item class.
    VLSimpleInspector::load();
    VLLibraryInspector::load();
    VLAlbumInspector::load();
    VLPhotoInspector::load();
    VLEventInspector::load();
    VLFindDuplicatesInspector::load();
    VLMergeInspector::load();
    VLNoSelectionInspector::load();
    VLMultipleInspector::load();
}
