#pragma once

// The task row of an archive of a library's data files
// (VLArchiveFilesOperation): a plain task item that the user can cancel
// until its task's completion has been handled. Its creator sets the row's
// texts and icon; startArchiving() does the rest of what a task item does:
// the task gets the item's logger (none: these rows keep no log), a
// completion that on the main thread sets state 2 and shows the completion
// message, then the item takes it (setOperation()) and starts it on the
// shared task queue. The message is shown once, whichever row is selected
// when the task ends: the progress pane leaves an item at state 2 alone.
//
// Held as std::shared_ptr. Main thread.

#include "Varnel/Source/Catalogue/VLListItem.h"

#include <memory>

class VLArchiveFilesOperation;

class VLArchiveFilesListItem : public VLListItem
{
    PLATFORM_OBJECT(VLArchiveFilesListItem, VLListItem)

public:
    VLArchiveFilesListItem();
    ~VLArchiveFilesListItem() override;

    bool canCancel() const override { return listItemState() != 2; }

    // Starts the task once; a second call, or a null task, does nothing. The
    // task's header title is the row's name.
    void startArchiving(const std::shared_ptr<VLArchiveFilesOperation>& operation);
};
