#include "EventGlue/AUClassRegistration.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAlias.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUBookmark.h"
#include "EventGlue/AUBoolean.h"
#include "EventGlue/AUComparisonDescriptor.h"
#include "EventGlue/AUData.h"
#include "EventGlue/AUDate.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AULogicalDescriptor.h"
#include "EventGlue/AUNull.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AUObjectSpecifier.h"
#include "EventGlue/AURecord.h"
#include "EventGlue/AUString.h"
#include "EventGlue/AUType.h"
#include "EventGlue/CUMissingValueMarker.h"

void AURegisterDescriptorClasses()
{
    AUDescriptor::staticClass();
    AUAddress::staticClass();
    AUAlias::staticClass();
    AUAppleEvent::staticClass();
    AUBookmark::staticClass();
    AUBoolean::staticClass();
    AUComparisonDescriptor::staticClass();
    AUData::staticClass();
    AUDate::staticClass();
    AUList::staticClass();
    AULogicalDescriptor::staticClass();
    AUNull::staticClass();
    AUNumber::staticClass();
    AUObjectSpecifier::staticClass();
    AURecord::staticClass();
    AUString::staticClass();
    AUType::staticClass();
    CUMissingValueMarker::staticClass();
}

// Before main(), so that the classes can be found by name from the start
// (one registration for the folder, so unity builds meet no duplicate names).
[[maybe_unused]] static const bool auClassRegistrationDone = (AURegisterDescriptorClasses(), true);
