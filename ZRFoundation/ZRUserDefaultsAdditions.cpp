#include "ZRFoundation/ZRUserDefaultsAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

bool zr_loadDefaults(platform::UserDefaults& defaults)
{
    return zr_loadDefaultsFromBundle(defaults, *platform::Bundle::main());
}

bool zr_loadDefaultsFromBundle(platform::UserDefaults& defaults, const platform::Bundle& bundle)
{
    const QString path = bundle.pathForResource(QStringLiteral("Defaults"), QStringLiteral("plist"));
    if (path.isNull())
        return false;
    return defaults.registerDefaultsFromBundle(bundle);
}

bool zr_loadDefaultsFromFile(platform::UserDefaults& defaults, const QString& path)
{
    const platform::Value plist = platform::readPropertyListFile(path, nullptr, nullptr);
    if (!plist.isDictionary())
        return false;
    defaults.registerDefaults(plist.dictionary());
    return true;
}
