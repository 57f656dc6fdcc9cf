#pragma once

// The assign-actions stage of a find-duplicates task (form
// "FindDuplicatesChooser"): the duplicate browser, a group filter of three
// checkable buttons (tags 0 zero, 1 one, 2 several photos with actions) and
// an action control of five checkable buttons whose tags index
// actionClassForTag() (0 flag, 1 trash, 2 hide, 3 add to album, 4 keyword).
// The action buttons show the selected photo's actions; clicking one toggles
// that action through the browser. The header offers "Apply", "View Log" and
// "Cancel"; the back button "Change Setup" returns to the setup, asking first
// when the user changed actions by hand.
//
// Required represented object: a VLFindDuplicatesListItem. Main thread only.

#include "Varnel/Source/Duplicates/Panes/VLDuplicateChooserViewController.h"

#include "Platform/Foundation/KeyValueObserving.h"

#include <QtCore/QList>

class QAbstractButton;
class VLFindDuplicatesListItem;

class VLFindDuplicatesChooserController : public VLDuplicateChooserViewController,
                                          public VLHeaderInfo,
                                          public VLHeaderBackButton,
                                          public VLHeaderRightButtons
{
    PLATFORM_OBJECT(VLFindDuplicatesChooserController, VLDuplicateChooserViewController)

public:
    // The modifier keys "View Log" reads; tests replace the reader.
    using ModifierReader = std::function<Qt::KeyboardModifiers()>;
    static void setModifierReader(ModifierReader reader);

    explicit VLFindDuplicatesChooserController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLFindDuplicatesChooserController() override;

    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    std::shared_ptr<VLFindDuplicatesListItem> findDuplicatesListItem() const;

    // The action class of a segment's tag; null outside 0-4.
    static const platform::Class* actionClassForTag(int tag);

    // The buttons of the two controls, in tag order; empty before the view loads.
    const QList<QAbstractButton*>& groupFilterSegments() const { return m_groupFilterSegments; }
    const QList<QAbstractButton*>& duplicateActionSegments() const { return m_duplicateActionSegments; }

    void refreshActionSegmentedControl();
    void refreshGroupFilterControls();
    // The clicked action segment toggles its action on the selected photo.
    void changeActions(int tag);
    // The clicked filter segment sets its flag to its checked state.
    void changeGroupFilter(int tag);

    // "No Selection" or "Actions assigned to <photo>:".
    QString localizedDuplicateActionControlLabel() const;

    QString headerTitle() const override;
    QString backButtonTitle() const override;
    void handleHeaderBackButtonClick() override;
    std::vector<std::shared_ptr<platform::BarButtonItem>> rightBarButtonItems() const override;

    void applyActions(const platform::Value& sender);
    // Alt and Ctrl: opens the log; Alt: reveals it; else the task shows it.
    void showLogFile(const platform::Value& sender);

    // Only the registered action classes (not the mark).
    bool duplicateBrowserViewController(VLDuplicateBrowserViewController& browser,
                                        const platform::Class& actionClass, VLPhoto* photo,
                                        const std::shared_ptr<VLDuplicateGroup>& group,
                                        platform::ErrorPtr* error) override;

protected:
    void zr_viewDidLoad() override;

private:
    void observeSelectedGroup();

    QList<QAbstractButton*> m_groupFilterSegments;
    QList<QAbstractButton*> m_duplicateActionSegments;
    platform::ObservationToken m_selectedGroupActions;
    mutable std::vector<std::shared_ptr<platform::BarButtonItem>> m_rightBarButtonItems;
};
