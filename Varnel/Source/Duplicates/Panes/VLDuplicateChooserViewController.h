#pragma once

// The common base of the duplicate choosers: shows the groups of a task
// item's analysis (the item adopts VLDuplicateChoiceListItem) in a duplicate
// browser placed in the form's container, filters them by the number of
// photos that carry actions, and forwards zoom, status, selection and the
// Show menu to the browser. The panes never write actions themselves: every
// change goes through the browser, which asks this pane first
// (VLDuplicateBrowserViewControllerDelegate).
//
// Group filter: the OR of "photosWithAction[SIZE] == 0", "== 1" and "> 1"
// for the zero, one and multiple flags that are set; with no flag set there
// is no predicate, so every group shows.
//
// Versions of one master: the checksum search groups two versions of one
// master (photos of one library that share their original). Where such a
// group is to trash one of those versions, the chooser marks the group's
// cell, says so under the browser when the group is selected, and counts
// such groups in its status line: the user made that version on purpose.
//
// View state: "zoomValue" and the three flags. The browser records its undo
// through this pane's undo manager. Main thread only.

#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewControllerDelegate.h"
#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Predicate.h"

#include <QtCore/QPointer>

#include <memory>

class QLabel;
class QMenu;
class QWidget;
class VLDuplicateBrowserViewController;
class VLDuplicateChoiceListItem;
class VLDuplicateGroup;
class VLListItem;
class VLPhoto;

class VLDuplicateChooserViewController : public ZRViewController,
                                         public VLZoomable,
                                         public VLStatusMessage,
                                         public VLSelection,
                                         public VLMinimumSize,
                                         public VLShowMenuBuilder,
                                         public VLDuplicateBrowserViewControllerDelegate
{
    PLATFORM_OBJECT(VLDuplicateChooserViewController, ZRViewController)

public:
    static QString duplicateBrowserControllerKey() { return QStringLiteral("duplicateBrowserController"); }

    explicit VLDuplicateChooserViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLDuplicateChooserViewController() override;

    // The item as the chooser protocol and as a list item; null without one.
    VLDuplicateChoiceListItem* duplicateChoiceListItem() const;
    std::shared_ptr<VLListItem> choiceListItem() const;
    // The browser gets the new item's analysis.
    void setRepresentedObject(const platform::Value& object) override;

    std::shared_ptr<VLDuplicateBrowserViewController> duplicateBrowserController() const
    {
        return m_duplicateBrowserController;
    }
    // The form's view that holds the browser; null before the view loads.
    QWidget* duplicateBrowserContainerView() const { return m_duplicateBrowserContainerView.data(); }

    // ---- group filter
    bool showGroupsWithZeroActions() const { return m_showGroupsWithZeroActions; }
    void setShowGroupsWithZeroActions(bool show);
    bool showGroupsWithOneAction() const { return m_showGroupsWithOneAction; }
    void setShowGroupsWithOneAction(bool show);
    bool showGroupsWithMultipleActions() const { return m_showGroupsWithMultipleActions; }
    void setShowGroupsWithMultipleActions(bool show);
    void refreshFilterPredicate();
    platform::PredicatePtr filterPredicate() const { return m_filterPredicate; }
    void setFilterPredicate(const platform::PredicatePtr& predicate);

    // ---- versions of one master
    // The group holds two or more versions of one master and one of them
    // carries a trash action.
    static bool trashesAVersionOfOneMaster(const VLDuplicateGroup& group);
    // The notice for such a group; empty for any other.
    static QString versionsNoticeForGroup(const VLDuplicateGroup& group);
    // The groups of the analysis (shown or not) that trash a version.
    std::size_t numGroupsTrashingAVersion() const;
    // The text under the browser for the selected group; empty when hidden.
    QString groupNotice() const;

    // ---- forwarded to the browser
    // The browser's message, then the count of groups that trash a version.
    QString statusMessage() const override;
    platform::ValueArray selectedItems() const override;
    VLPhoto* selectedPhoto() const;
    float zoomValue() const override;
    void setZoomValue(float zoomValue) override;
    QSizeF minimumSize() const override;
    bool buildShowMenu(QMenu& menu) override;

    // ---- menu commands
    void changeSubtitle(const platform::Value& sender);
    void showSubmenuAction(const platform::Value& sender);
    virtual void cancel(const platform::Value& sender);
    // Only the subtitle items and their parent item are enabled.
    bool validateMenuItem(platform::UserInterfaceItem* item) override;

    QStringList viewStatePropertyKeyPaths() const override;
    // Gives the pane an undo manager when it has none and hands it to the browser.
    void loadViewState(const platform::ValueDictionary& state) override;

    // Yes.
    bool duplicateBrowserViewController(VLDuplicateBrowserViewController& browser,
                                        const platform::Class& actionClass, VLPhoto* photo,
                                        const std::shared_ptr<VLDuplicateGroup>& group,
                                        platform::ErrorPtr* error) override;

protected:
    // Places the browser in the form's widget named "duplicateBrowserContainerView".
    void zr_viewDidLoad() override;

private:
    void setFlag(bool& flag, bool value, const QString& key);
    // Follows the selected group's actions for the notice and the status line.
    void observeSelectedGroupForNotice();
    void refreshGroupNotice();

    QPointer<QWidget> m_duplicateBrowserContainerView;
    QPointer<QLabel> m_groupNoticeLabel;
    platform::ObservationToken m_noticeSelection;
    platform::ObservationToken m_noticeGroupActions;
    bool m_showGroupsWithOneAction = true;
    bool m_showGroupsWithZeroActions = true;
    bool m_showGroupsWithMultipleActions = true;
    platform::PredicatePtr m_filterPredicate;
    std::shared_ptr<VLDuplicateBrowserViewController> m_duplicateBrowserController;
};
