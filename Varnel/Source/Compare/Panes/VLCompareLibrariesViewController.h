#pragma once

// The content pane of a comparison's task row (VLCompareLibrariesListItem):
// two tabs, "setupController" (VLCompareLibrariesSetupController) and
// "progressController" (VLProgressViewController), each given the item. The
// pane shows the setup tab while the item's stage is 0 and the progress tab
// from stage 1 on; it follows "representedObject.compareLibrariesStage", so
// a pane handed an item later (as the main window does) opens on the tab of
// that item's stage, and a finished comparison keeps showing its progress.
//
// Registered for the item class by VLCompareInterfaceStartUp(). Main thread only.

#include "Varnel/Source/Shell/VLContentViewController.h"

class VLCompareLibrariesListItem;

class VLCompareLibrariesViewController : public VLContentViewController
{
    PLATFORM_OBJECT_WITH_CLASS(VLCompareLibrariesViewController, VLContentViewController, VLContentViewControllerClass)

public:
    static QString setupTabIdentifier() { return QStringLiteral("setupController"); }
    static QString progressTabIdentifier() { return QStringLiteral("progressController"); }

    explicit VLCompareLibrariesViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLCompareLibrariesViewController() override;

    // Registers the pane class for VLCompareLibrariesListItem.
    static void load();

    // None: the tab pane builds its view itself.
    QString viewNibName() const override;
    std::shared_ptr<VLCompareLibrariesListItem> compareLibrariesListItem() const;

protected:
    void zr_viewDidLoad() override;

private:
    void selectTabForStage();
};
