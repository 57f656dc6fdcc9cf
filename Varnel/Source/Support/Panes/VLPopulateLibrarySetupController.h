#pragma once

// The setup tab of a populate-library pane (form "PopulateLibrarySetup", an
// explanation of what populating does): the item's name in the header bar,
// and the header buttons "Populate" (the main action, rightmost) and
// "Cancel". Populate starts the item's task and shows any error it answers
// as a sheet; Cancel asks the user, then cancels the item.
//
// The represented object is the VLPopulateLibraryListItem. Main thread only.

#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include <memory>
#include <vector>

class VLPopulateLibraryListItem;

class VLPopulateLibrarySetupController : public ZRViewController, public VLHeaderInfo, public VLHeaderRightButtons
{
    PLATFORM_OBJECT(VLPopulateLibrarySetupController, ZRViewController)

public:
    explicit VLPopulateLibrarySetupController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLPopulateLibrarySetupController() override;

    // "PopulateLibrarySetup".
    QString viewNibName() const override;
    std::shared_ptr<VLPopulateLibraryListItem> populateLibraryListItem() const;
    // The item's name.
    QString headerTitle() const override;
    // "Populate" (blue) sending populateLibrary:, then "Cancel" sending
    // cancel:, both to this pane (the same items each time).
    std::vector<std::shared_ptr<platform::BarButtonItem>> rightBarButtonItems() const override;

    void cancel(const platform::Value& sender);
    void populateLibrary(const platform::Value& sender);

protected:
    void zr_viewDidLoad() override;

private:
    mutable std::vector<std::shared_ptr<platform::BarButtonItem>> m_rightItems;
};
