#pragma once

// The task row of populating a library (VLPopulateLibraryOperation): the
// main window makes it for the selected library, names it "Populating
// library <name>", puts it in "Operations" and selects it; its content pane
// shows the setup until the user presses Populate, then the task's progress.
//
// Stages (currentStage()): 0 setup, 1 running (from populateLibrary() on),
// 2 finished, whatever the outcome; at 2 the row's state is finished too.
//
// Observable keys: the list item's, plus "library" and "currentStage".
// Held as std::shared_ptr. Main thread.

#include "Varnel/Source/Catalogue/VLListItem.h"

#include <cstdint>
#include <memory>

class VLLibrary;
class VLPopulateLibraryOperation;

class VLPopulateLibraryListItem : public VLListItem
{
    PLATFORM_OBJECT(VLPopulateLibraryListItem, VLListItem)

public:
    VLPopulateLibraryListItem();
    ~VLPopulateLibraryListItem() override;

    bool canCancel() const override;
    // After a cancellation was carried out: the task is cancelled; the item
    // finishes when it has ended.
    void handleCancellation() override;

    // Makes the task log, the task with the item's logger and a completion on
    // the main thread, starts it on the shared task queue and moves to stage
    // 1. Nothing once started or without a library. Answers no error.
    platform::ErrorPtr populateLibrary();

    std::int64_t currentStage() const { return m_currentStage; }
    void setCurrentStage(std::int64_t stage);
    std::shared_ptr<VLLibrary> library() const { return m_library; }
    void setLibrary(const std::shared_ptr<VLLibrary>& library);
    std::shared_ptr<VLPopulateLibraryOperation> populateOperation() const { return m_populateOperation; }

private:
    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<VLPopulateLibraryOperation> m_populateOperation;
    std::int64_t m_currentStage = 0;
};
