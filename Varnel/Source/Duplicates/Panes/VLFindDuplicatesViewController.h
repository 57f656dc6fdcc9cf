#pragma once

// The content pane of a find-duplicates task (VLFindDuplicatesListItem): one
// tab per stage, switched by the item's "currentStage" — "setupController"
// (0), "logViewController" (3), "progressViewController" (1, 4, 5) and
// "duplicateBrowserController" (2, the chooser). The log's back button,
// "Assign Actions", returns the item to stage 2. A pane handed an item opens
// on the tab of the item's stage; a null item leaves the tab as it is.
//
// Registered for the item class by VLDuplicatesInterfaceStartUp(). Main
// thread only.

#include "Varnel/Source/Shell/VLContentViewController.h"
#include "Varnel/Source/Shell/VLLogViewController.h"

class VLFindDuplicatesListItem;

class VLFindDuplicatesViewController : public VLContentViewController, public VLLogViewControllerDelegate
{
    PLATFORM_OBJECT_WITH_CLASS(VLFindDuplicatesViewController, VLContentViewController, VLContentViewControllerClass)

public:
    explicit VLFindDuplicatesViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLFindDuplicatesViewController() override;

    // Registers the pane class for VLFindDuplicatesListItem.
    static void load();

    // None: the tab pane builds its view itself.
    QString viewNibName() const override;
    std::shared_ptr<VLFindDuplicatesListItem> findDuplicatesListItem() const;
    // The tab identifier for the item's stage; empty for none.
    QString viewIdentifierForCurrentStage() const;
    static QString viewIdentifierForStage(std::int32_t stage);
    // The selected tab's pane's selection.
    platform::ValueArray selectedItems() const override;

    void logViewDidFinishViewing(VLLogViewController& logViewController) override;

protected:
    void zr_viewDidLoad() override;

private:
    void selectTabForStage();
};
