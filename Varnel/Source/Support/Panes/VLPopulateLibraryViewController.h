#pragma once

// The content pane of a populate-library row (VLPopulateLibraryListItem): two
// tabs, "setupController" (VLPopulateLibrarySetupController) and "progress"
// (VLProgressViewController), each given the item. It shows the setup tab
// while the item's stage is 0 and the progress tab from stage 1 on, following
// "representedObject.currentStage".
//
// Registered for the item class by VLSupportStartUp(). Main thread only.

#include "Varnel/Source/Shell/VLContentViewController.h"

class VLPopulateLibraryListItem;

class VLPopulateLibraryViewController : public VLContentViewController
{
    PLATFORM_OBJECT_WITH_CLASS(VLPopulateLibraryViewController, VLContentViewController, VLContentViewControllerClass)

public:
    static QString setupTabIdentifier() { return QStringLiteral("setupController"); }
    static QString progressTabIdentifier() { return QStringLiteral("progress"); }

    explicit VLPopulateLibraryViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLPopulateLibraryViewController() override;

    // Registers the pane class for VLPopulateLibraryListItem.
    static void load();

    // None: the tab pane builds its view itself.
    QString viewNibName() const override;
    std::shared_ptr<VLPopulateLibraryListItem> populateLibraryListItem() const;

protected:
    void zr_viewDidLoad() override;

private:
    void selectTabForStage();
};
