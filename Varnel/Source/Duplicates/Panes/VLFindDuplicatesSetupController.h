#pragma once

// The setup tab of a find-duplicates task (form "FindDuplicatesSetup"): a
// vertical library picker whose "libraries" binding edits the item's
// "librariesToSearch", beside the rule list pane over the item's rule list.
// The header reads "Find Duplicates – Setup" with the buttons "Begin
// Duplicate Search" and "Cancel".
//
// The represented object is the VLFindDuplicatesListItem. Main thread only.

#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include <QtCore/QPointer>

#include <memory>

class QWidget;
class VLDuplicateRuleListController;
class VLFindDuplicatesListItem;
class VLLibraryPickerController;

class VLFindDuplicatesSetupController : public ZRViewController,
                                        public VLHeaderInfo,
                                        public VLHeaderRightButtons,
                                        public VLMinimumSize
{
    PLATFORM_OBJECT(VLFindDuplicatesSetupController, ZRViewController)

public:
    explicit VLFindDuplicatesSetupController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLFindDuplicatesSetupController() override;

    QString viewNibName() const override;
    std::shared_ptr<VLFindDuplicatesListItem> findDuplicatesListItem() const;
    // The rule list follows the new item's list; the picker its library manager.
    void setRepresentedObject(const platform::Value& object) override;

    // The item has a library to search. Observable.
    bool canStartFindingDuplicates() const;

    QString headerTitle() const override;
    std::vector<std::shared_ptr<platform::BarButtonItem>> rightBarButtonItems() const override;
    // The form's size as loaded.
    QSizeF minimumSize() const override { return m_minimumSize; }

    void startFindingDuplicates(const platform::Value& sender);
    void cancel(const platform::Value& sender);

    std::shared_ptr<VLLibraryPickerController> libraryPickerController() const { return m_libraryPickerController; }
    std::shared_ptr<VLDuplicateRuleListController> duplicateRuleListController() const
    {
        return m_duplicateRuleListController;
    }
    QWidget* libraryPickerContainerView() const { return m_libraryPickerContainerView.data(); }
    QWidget* duplicateRuleListContainerView() const { return m_duplicateRuleListContainerView.data(); }

protected:
    void zr_viewDidLoad() override;

private:
    std::shared_ptr<VLLibraryPickerController> m_libraryPickerController;
    std::shared_ptr<VLDuplicateRuleListController> m_duplicateRuleListController;
    QPointer<QWidget> m_libraryPickerContainerView;
    QPointer<QWidget> m_duplicateRuleListContainerView;
    QSizeF m_minimumSize;
    mutable std::vector<std::shared_ptr<platform::BarButtonItem>> m_rightBarButtonItems;
};
