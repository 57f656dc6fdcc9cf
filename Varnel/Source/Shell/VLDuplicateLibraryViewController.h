#pragma once

// The content pane of a library duplication (VLDuplicateLibraryListItem):
// one tab, the task's progress (VLProgressViewController, identifier
// "progressViewController"), under a header bar titled with the item's name
// (following renames) with one button, "Cancel", which cancels the task
// once the user has confirmed.
//
// Registered for the item class from VLInterfaceStartUp(). The represented
// object must be a VLDuplicateLibraryListItem. Main thread only.

#include "Varnel/Source/Shell/VLContentViewController.h"

class VLDuplicateLibraryListItem;

class VLDuplicateLibraryViewController : public VLContentViewController,
                                         public VLHeaderInfo,
                                         public VLHeaderRightButtons
{
    PLATFORM_OBJECT_WITH_CLASS(VLDuplicateLibraryViewController, VLContentViewController, VLContentViewControllerClass)

public:
    static QString progressTabIdentifier() { return QStringLiteral("progressViewController"); }

    explicit VLDuplicateLibraryViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLDuplicateLibraryViewController() override;

    // Registers the class for VLDuplicateLibraryListItem.
    static void load();

    // None: the tab pane builds its view itself.
    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    std::shared_ptr<VLDuplicateLibraryListItem> duplicateLibraryListItem() const;

    // The item's name.
    QString headerTitle() const override;
    // "Cancel", plain, sending cancel: to the pane.
    std::vector<std::shared_ptr<platform::BarButtonItem>> rightBarButtonItems() const override;
    // The item's cancellation, after the user's confirmation.
    void cancel(const platform::Value& sender);

protected:
    void zr_viewDidLoad() override;
};
