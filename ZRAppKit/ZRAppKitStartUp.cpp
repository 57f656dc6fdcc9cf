#include "ZRAppKit/ZRAppKitStartUp.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "ZRAppKit/ZRCellInfoDictionaryAdditions.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"

void ZRAppKitStartUp(std::initializer_list<ZRTransformerRegistration> registrations)
{
    ZRRegisterValueTransformerClasses();
    zr_registerCellInfoDictionaryReader();
    for (ZRTransformerRegistration registration : registrations)
        if (registration)
            registration();
    // Builds each listed name once; loading again leaves the registry as it is.
    zr_loadTransformers();
}
