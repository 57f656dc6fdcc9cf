#include "ZRFoundation/ZRBundleAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "ZRFoundation/ZRVersionNumber.h"

std::shared_ptr<ZRVersionNumber> versionNumber(const platform::Bundle& bundle)
{
    return ZRVersionNumber::versionWithInfoValue(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")));
}

std::shared_ptr<ZRVersionNumber> zr_displayVersionNumber(const platform::Bundle& bundle)
{
    return ZRVersionNumber::versionWithInfoValue(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")));
}
