#include "Varnel/Source/Commit/VLRegenerateThumbnailsOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "EventGlue/CUCacheOperations.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <unordered_set>
#include <utility>

using platform::ErrorPtr;

const platform::Class& VLRegenerateThumbnailsOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLRegenerateThumbnailsOperation>(QStringLiteral("VLRegenerateThumbnailsOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLRegenerateThumbnailsOperation);

VLRegenerateThumbnailsOperation::VLRegenerateThumbnailsOperation(std::shared_ptr<VLLibrary> library,
                                                                 std::optional<std::vector<VLPhoto*>> photoList)
    : m_targetLibrary(std::move(library))
{
    setPhotoList(std::move(photoList));
    setLocalizedTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLRegenerateThumbnailsOperation.localizedTitle"),
                                                        QStringLiteral("Regenerate face thumbnails")));
    setKnowsPercentComplete(true);
    setPercentComplete(0.0f);
}

VLRegenerateThumbnailsOperation::~VLRegenerateThumbnailsOperation() = default;

void VLRegenerateThumbnailsOperation::setPhotoList(std::optional<std::vector<VLPhoto*>> photoList)
{
    if (photoList) {
        // A set of photos: each once, in the order first given.
        std::unordered_set<VLPhoto*> seen;
        std::vector<VLPhoto*> unique;
        for (VLPhoto* photo : *photoList)
            if (photo && seen.insert(photo).second)
                unique.push_back(photo);
        photoList = std::move(unique);
    }
    m_photoList = std::move(photoList);
}

ErrorPtr VLRegenerateThumbnailsOperation::openTargetLibrary()
{
    return openLibrary(m_targetLibrary, true);
}

QString VLRegenerateThumbnailsOperation::progressText() const
{
    return regenFullThumbs()
               ? ZRLocalizedStringWithDefaultValue(QStringLiteral("VLRegenerateThumbnailsOperation.progress.updatingThumbnails"),
                                                   QStringLiteral("Updating thumbnails…"))
               : ZRLocalizedStringWithDefaultValue(
                     QStringLiteral("VLRegenerateThumbnailsOperation.progress.regeneratingFaceThumbnails"),
                     QStringLiteral("Regenerating face thumbnails…"));
}

ErrorPtr VLRegenerateThumbnailsOperation::regenThumbnailsWithSpecifierList(const std::vector<AUObjectSpecifierPtr>& specifiers)
{
    if (ErrorPtr error = openTargetLibrary())
        return error;
    ErrorPtr error;
    (void)sendAppleEventAsync(VLPluginEvents::regenerateEvent(VLIPhotoAddress(), specifiers, regenFullThumbs()), &error);
    return error;
}

std::vector<AUObjectSpecifierPtr> VLRegenerateThumbnailsOperation::fetchAllPhotoSpecifiersWithError(ErrorPtr* error)
{
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLRegenerateThumbnailsOperation.progress.loadingPhotoInfo"), QStringLiteral("Loading photo information…")));
    const auto application = std::make_shared<VLScriptApplication>();
    ErrorPtr failure;
    (void)performSubOperation(application->operationToCacheKeyPath(QStringLiteral("photos")), 0.0f, &failure);
    std::vector<AUObjectSpecifierPtr> specifiers;
    if (failure) {
        platform::setError(error, failure);
        return specifiers;
    }
    for (const platform::Value& element : application->photosArray())
        if (const auto photo = element.objectAs<CUScriptObject>(); photo && photo->specifier())
            specifiers.push_back(photo->specifier());
    return specifiers;
}

std::vector<AUObjectSpecifierPtr> VLRegenerateThumbnailsOperation::listedPhotoSpecifiers() const
{
    std::vector<AUObjectSpecifierPtr> specifiers;
    for (VLPhoto* photo : m_photoList.value_or(std::vector<VLPhoto*>{}))
        if (const auto scriptPhoto = photo->scriptPhoto(); scriptPhoto && scriptPhoto->specifier())
            specifiers.push_back(scriptPhoto->specifier());
    return specifiers;
}

platform::Value VLRegenerateThumbnailsOperation::performOperationWithError(ErrorPtr* error)
{
    ErrorPtr pending = openTargetLibrary();
    std::vector<AUObjectSpecifierPtr> specifiers;
    if (!pending)
        specifiers = m_photoList ? listedPhotoSpecifiers() : fetchAllPhotoSpecifiersWithError(&pending);
    if (pending) {
        platform::setError(error, pending);
        return {};
    }
    logInfoString(regenFullThumbs()
                      ? ZRLocalizedStringWithDefaultValue(QStringLiteral("VLRegenerateThumbnailsOperation.log.updatingThumbnails"),
                                                          QStringLiteral("Updating thumbnails…"))
                      : ZRLocalizedStringWithDefaultValue(
                            QStringLiteral("VLRegenerateThumbnailsOperation.log.regeneratingFaceThumbnails"),
                            QStringLiteral("Regenerating face thumbnails…")));

    const std::uint64_t interval = relaunchInterval();
    const float total = static_cast<float>(specifiers.size());
    std::vector<AUObjectSpecifierPtr> batch;
    std::uint64_t sentSinceOpening = 0;
    for (const AUObjectSpecifierPtr& specifier : specifiers) {
        batch.push_back(specifier);
        if (batch.size() == BatchSize) {
            updateProgressMessage(progressText());
            // A batch that fails is logged and not sent again.
            pending = logError(regenThumbnailsWithSpecifierList(batch));
            incrementPercentCompleteBy(static_cast<float>(batch.size()) / total);
            sentSinceOpening += batch.size();
            batch.clear();
            if (!VLIPhotoIsRunning()) {
                logInfoString(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLRegenerateThumbnailsOperation.log.iPhotoCrashed"),
                    QStringLiteral("iPhoto was quit or crashed while updating thumbnails, relaunching…")));
                pending = openTargetLibrary();
                sentSinceOpening = 0;
            }
            if (interval != 0 && sentSinceOpening >= interval) {
                pending = quitIPhotoAndWait();
                if (!pending)
                    pending = openTargetLibrary();
                sentSinceOpening = 0;
            }
        }
        if (!pending)
            pending = checkForCancellation();
        if (pending)
            break;
    }
    if (!pending && !batch.empty()) {
        updateProgressMessage(progressText());
        pending = logError(regenThumbnailsWithSpecifierList(batch));
    }
    platform::setError(error, pending);
    return {};
}
