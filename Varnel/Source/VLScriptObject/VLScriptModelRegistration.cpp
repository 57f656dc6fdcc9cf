#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"

#include "EventGlue/CUScriptObject.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "VLScriptObjectScriptObjectClasses.h"

#include <mutex>

platform::ErrorPtr VLRegisterScriptModel()
{
    static std::mutex mutex;
    static bool registered = false;
    std::lock_guard lock(mutex);
    if (registered)
        return nullptr;
    registerVLScriptObjectScriptObjectClasses();
    const auto bundle = platform::Bundle::main();
    const QString path = bundle ? bundle->pathForResource(QStringLiteral("VLScriptObject"), QStringLiteral("mom")) : QString();
    platform::ErrorPtr error;
    std::shared_ptr<const platform::ManagedObjectModel> model =
        platform::ManagedObjectModel::modelWithContentsOfFile(path, &error);
    if (!model)
        return error ? error : platform::Error::create(platform::CocoaErrorDomain, 260);
    CUScriptObject::registerScriptModel(model, VLIPhotoBundleIdentifier);
    registered = true;
    return nullptr;
}
