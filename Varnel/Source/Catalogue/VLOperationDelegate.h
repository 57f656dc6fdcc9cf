#pragma once

// The links of a task's error chain. A task (VLOperation) that meets an error
// the user can resolve hands it to its delegate: a sub-operation's delegate is
// its parent task, the top task's is its list item (VLListItem), whose own
// VLListItemDelegate (the main window's library list) shows it. The
// completion handler receives the error that the user's choice produced: none
// when the chosen recovery succeeded (the task tries again), else the error
// to give up with.
//
// Every call along the chain is made on the main thread.

#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>

class VLListItem;
class VLOperation;

using VLErrorCompletionHandler = std::function<void(const platform::ErrorPtr& error)>;

class VLOperationDelegate
{
public:
    virtual ~VLOperationDelegate();

    // operation:displayError:completionHandler:
    virtual void operation(const std::shared_ptr<VLOperation>& operation, const platform::ErrorPtr& error,
                           const VLErrorCompletionHandler& completionHandler) = 0;
};

class VLListItemDelegate
{
public:
    virtual ~VLListItemDelegate();

    // displayError:forListItem:completionHandler:
    virtual void displayError(const platform::ErrorPtr& error, const std::shared_ptr<VLListItem>& listItem,
                              const VLErrorCompletionHandler& completionHandler) = 0;
};
