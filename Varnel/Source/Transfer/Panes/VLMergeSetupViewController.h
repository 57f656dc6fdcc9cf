#pragma once

// The setup of a merge (the merge content pane's tab while its
// VLMergeListItem is at stage 0): the source libraries in a vertical picker
// (file drops of library folders accepted), the destination in a second
// picker (an existing library, or a dummy item named after the new library
// still to be made), the choice between them, the merge's options and its
// duplicate rule. The header bar says "Merge Libraries — Setup" and offers
// "Preview" (rightmost), which starts the merge with its preview, and
// "Cancel".
//
// Switching the destination to a new library opens the new-library sheet
// with a free name ("Merged Library", "Merged Library 2", ...) in the folder
// "newLibraryDefaultDirectory"; a chosen location becomes the item's
// destination path (the library is made at the commit). Until then an
// existing destination stays; a cancelled sheet returns to the type the
// switch came from, so the destination is what it was before. While the
// type is 1 the destination picker is disabled.
//
// Form "MergeSetup" (containers sourceLibrariesContainerView,
// destinationLibraryContainerView, ruleEditorContainerView). The represented
// object is the merge item. Main thread only.

#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <memory>
#include <vector>

class QWidget;
class VLDuplicateRuleEditor;
class VLLibraryManager;
class VLLibraryPickerController;
class VLListItem;
class VLMergeListItem;

namespace Ui {
class MergeSetup;
}

class VLMergeSetupViewController : public ZRViewController,
                                   public VLMinimumSize,
                                   public VLHeaderInfo,
                                   public VLHeaderRightButtons
{
    PLATFORM_OBJECT(VLMergeSetupViewController, ZRViewController)

public:
    explicit VLMergeSetupViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLMergeSetupViewController() override;

    // "MergeSetup".
    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    // The base's, then the rule editor shows the item's rule and the catalogue's libraries.
    void setRepresentedObject(const platform::Value& object) override;

    std::shared_ptr<VLMergeListItem> mergeListItem() const;
    std::shared_ptr<VLLibraryManager> libraryManager() const;

    // ---- what the form shows

    // The item's destination path as a file URL; empty without a path.
    QUrl destinationLibraryURL() const;
    // At most one item: type 1 the dummy while there is a path, else the
    // destination library, if any.
    platform::ValueArray destinationLibraries() const;
    // The first element becomes the destination library (none when empty).
    void setDestinationLibraries(const platform::ValueArray& libraries);

    // ---- header

    // 800 x 600.
    QSizeF minimumSize() const override;
    // "Merge Libraries — Setup".
    QString headerTitle() const override;
    // "Preview", then "Cancel" (the same items each time).
    std::vector<std::shared_ptr<platform::BarButtonItem>> rightBarButtonItems() const override;

    // ---- actions

    // The new-library sheet; a chosen location becomes the destination path.
    void createDestinationLibrary(const platform::Value& sender);
    // Previews on, then the merge's start; its refusal is shown on the window.
    void previewMerge(const platform::Value& sender);
    // The item's cancellation with the user's confirmation.
    void cancel(const platform::Value& sender);

    // Names the dummy after the destination path (last component, no extension).
    void refreshDestinationLibraryDummy();
    // The destination picker is enabled unless the type is 1.
    void refreshDestinationLibraryPicker();

    // ---- parts

    std::shared_ptr<VLListItem> destinationLibraryDummy() const { return m_destinationLibraryDummy; }
    std::shared_ptr<VLLibraryPickerController> sourceLibrariesPickerController() const
    {
        return m_sourceLibrariesPickerController;
    }
    std::shared_ptr<VLLibraryPickerController> destinationLibraryPickerController() const
    {
        return m_destinationLibraryPickerController;
    }
    std::shared_ptr<VLDuplicateRuleEditor> duplicateRuleEditor() const { return m_duplicateRuleEditor; }
    QWidget* sourceLibrariesContainerView() const;
    QWidget* destinationLibraryContainerView() const;
    QWidget* ruleEditorContainerView() const;
    const Ui::MergeSetup* setupForm() const;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    // The sheet, returning to `typeOnCancel` when the user cancels it.
    void askForNewLibraryLocation(std::int32_t typeOnCancel);
    void destinationTypeDidChange(const platform::KeyValueChange& change);
    // The form's controls from the item.
    void refreshControls();
    void connectControls();

    std::shared_ptr<VLDuplicateRuleEditor> m_duplicateRuleEditor;
    std::shared_ptr<VLListItem> m_destinationLibraryDummy;
    std::shared_ptr<VLLibraryPickerController> m_destinationLibraryPickerController;
    std::shared_ptr<VLLibraryPickerController> m_sourceLibrariesPickerController;
    mutable std::vector<std::shared_ptr<platform::BarButtonItem>> m_rightBarButtonItems;
    bool m_refreshingControls = false;
    bool m_changingItem = false;
};
