// Opening a catalogued library in iPhoto on the shared task queue.

#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"

void VLLibraryManager::openLibrary(const std::shared_ptr<VLLibrary>& library, bool activateAfterLaunch, bool autoMount,
                                   const OpenLibraryCompletionHandler& completionHandler)
{
    const auto task = std::make_shared<VLOpenLibraryOperation>(library, activateAfterLaunch, autoMount);
    // The block is released once it has run, so holding the task is no cycle;
    // a weak hold could lose the task and report its failure as success.
    task->setCompletionBlock([task, completionHandler] {
        if (completionHandler)
            completionHandler(task->operationError());
    });
    task->startInBackground();
}
