// The library as an object of the application's scripting.

#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/ShellServices/VLScriptingTerminology.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEScriptCommand.h"

namespace {

// The display snapshot, loaded on this thread first when the library
// changed since it was read.
std::shared_ptr<VLArchive> currentDisplayArchive(const VLLibrary& library)
{
    const std::shared_ptr<VLArchive> archive = library.displayArchive();
    if (archive)
        archive->loadWithDefaultOperationInBackground(false, true, {});
    return archive;
}

// A script has no alert to show an error's suggestion: the description
// carries the cause it wraps, as "description (cause)".
QString scriptErrorText(const platform::Error& error)
{
    QString text = error.localizedDescription();
    if (const platform::ErrorPtr cause = error.underlyingError()) {
        const QString reason = cause->localizedDescription();
        if (!reason.isEmpty() && !text.contains(reason))
            text += QStringLiteral(" (%1)").arg(reason);
    }
    return text;
}

template<typename Object>
std::vector<Object*> loadedOrNone(std::optional<std::vector<Object*>> objects)
{
    return objects ? std::move(*objects) : std::vector<Object*>();
}

} // namespace

platform::AEDescriptor VLLibrary::objectSpecifier() const
{
    return platform::AEDescriptor::createObjectSpecifier(vlscripting::LibraryClass, platform::AEDescriptor(),
                                                         vlscripting::UniqueIDForm, platform::aeTextDescriptor(GUID()));
}

std::vector<VLAlbum*> VLLibrary::scriptingAlbums()
{
    const auto archive = currentDisplayArchive(*this);
    return archive ? loadedOrNone(archive->albums()) : std::vector<VLAlbum*>();
}

std::vector<VLPhoto*> VLLibrary::scriptingPhotos()
{
    const auto archive = currentDisplayArchive(*this);
    return archive ? loadedOrNone(archive->photos()) : std::vector<VLPhoto*>();
}

std::vector<VLEvent*> VLLibrary::scriptingEvents()
{
    const auto archive = currentDisplayArchive(*this);
    return archive ? loadedOrNone(archive->events()) : std::vector<VLEvent*>();
}

VLPhoto* VLLibrary::valueInScriptingPhotosWithUniqueID(const QString& identifier) const
{
    const std::shared_ptr<VLArchive> archive = displayArchive();
    return archive ? archive->objectInPhotosMatchingValueForIdString(identifier) : nullptr;
}

void VLLibrary::handleOpenScriptCommand(const std::shared_ptr<platform::AEScriptCommand>& command)
{
    const std::shared_ptr<VLLibraryManager> manager = libraryManager();
    if (!manager) {
        // A library that left the catalogue has nobody to open it.
        command->setScriptErrorNumber(platform::aestatus::NoSuchObject);
        command->setScriptErrorString(QStringLiteral("The library “%1” is not in the catalogue.").arg(name()));
        return;
    }
    command->suspendExecution();
    manager->openLibrary(std::static_pointer_cast<VLLibrary>(shared_from_this()), false, true,
                         [command](const platform::ErrorPtr& error) {
                             // On the task's thread; the command resumes from any thread.
                             if (error) {
                                 command->setScriptErrorNumber(static_cast<platform::AEStatus>(error->code()));
                                 command->setScriptErrorString(scriptErrorText(*error));
                             }
                             command->resumeExecutionWithResult(platform::AEDescriptor());
                         });
}
