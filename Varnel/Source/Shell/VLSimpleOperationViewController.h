#pragma once

// The content pane of a task item whose class has no pane of its own
// (registered for VLListItem): one tab, the task's progress
// (VLProgressViewController, identifier "progressViewController").
//
// When the task ends while the pane shows its item, or the pane is given an
// item whose task has already ended, the pane handles the completion: on the
// main thread the item goes to state 2 and shows its completion message
// (createCompletionErrorWithError() through displayError()). An item already
// at state 2 has handled it itself and is left alone, so the message is
// shown once wherever the user was when the task ended.
//
// The represented object must be a VLListItem. Main thread only.

#include "Varnel/Source/Shell/VLContentViewController.h"

class VLSimpleOperationViewController : public VLContentViewController
{
    PLATFORM_OBJECT_WITH_CLASS(VLSimpleOperationViewController, VLContentViewController, VLContentViewControllerClass)

public:
    static QString progressTabIdentifier() { return QStringLiteral("progressViewController"); }

    explicit VLSimpleOperationViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLSimpleOperationViewController() override;

    // Registers the class for VLListItem (from VLInterfaceStartUp()).
    static void load();

    void setRepresentedObject(const platform::Value& object) override;

protected:
    void zr_viewDidLoad() override;

private:
    // Queues the completion of the item's task when it has ended.
    void handleCompletionIfFinished();
};
