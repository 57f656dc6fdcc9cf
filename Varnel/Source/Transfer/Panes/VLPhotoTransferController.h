#pragma once

// The content pane of a transfer task (VLPhotoTransferListItem: copies,
// imports; through subclasses merges and rebuilds): one tab per kind of
// stage, the selected tab following the item's stage:
//
//   stage 0 "setupViewController" (only when setupViewControllerClass() is
//   not null), 2 "duplicateChooserController", 4 "previewViewController",
//   5 "logViewController", 1, 3, 6, 7 and 8 "progressViewController"; any
//   other stage, or 0 without a setup tab, leaves the selected tab.
//
// Reaching the preview (stage 4) selects in the preview's album list the
// albums (copy type 0) or events (type 1) the transfer inserted, so that
// what was copied shows at once, and hands the preview the search filter.
// The log's back button "Preview" returns the item to stage 4.
//
// VLMergeViewController and VLRebuildViewController change only the setup
// and preview panes. The start-up (VLTransferInterfaceStartUp()) registers
// the three for their item classes. Main thread only.

#include "Varnel/Source/Shell/VLContentViewController.h"
#include "Varnel/Source/Shell/VLLogViewController.h"

class VLPhotoTransferListItem;
class ZRTabViewItem;

class VLPhotoTransferController : public VLContentViewController, public VLLogViewControllerDelegate
{
    PLATFORM_OBJECT_WITH_CLASS(VLPhotoTransferController, VLContentViewController, VLContentViewControllerClass)

public:
    static QString setupTabIdentifier() { return QStringLiteral("setupViewController"); }
    static QString progressTabIdentifier() { return QStringLiteral("progressViewController"); }
    static QString duplicateChooserTabIdentifier() { return QStringLiteral("duplicateChooserController"); }
    static QString previewTabIdentifier() { return QStringLiteral("previewViewController"); }
    static QString logTabIdentifier() { return QStringLiteral("logViewController"); }

    explicit VLPhotoTransferController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLPhotoTransferController() override;

    // Registers the class for VLPhotoTransferListItem.
    static void load();

    // None: the tab pane builds its view itself.
    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    std::shared_ptr<VLPhotoTransferListItem> photoTransferListItem() const;

    // Null: no setup tab.
    virtual const platform::Class* setupViewControllerClass() const;
    // VLPreviewViewController.
    virtual const platform::Class* previewControllerClass() const;
    // A setup pane: here a new progress pane each call.
    virtual std::shared_ptr<ZRViewController> setupViewController();
    // The identifier of the stage's tab; empty for none.
    QString viewIdentifierForCurrentStage() const;

    // The user is done with the log: back to the preview (stage 4).
    void logViewDidFinishViewing(VLLogViewController& logViewController) override;

    // The selected tab's pane's selection; none when it has no selection.
    platform::ValueArray selectedItems() const override;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;
    // A new preview pane of previewControllerClass().
    virtual std::shared_ptr<ZRViewController> makePreviewController(
        const std::shared_ptr<ZRWindowController>& windowController) const;

private:
    void currentStageDidChange();
    // Stage 4: the inserted albums or events selected, the filter handed on.
    void showPreviewStage();
};

// Merges: the merge setup (kept as long as the pane) and the merge preview.
class VLMergeViewController : public VLPhotoTransferController
{
    PLATFORM_OBJECT_WITH_CLASS(VLMergeViewController, VLPhotoTransferController, VLContentViewControllerClass)

public:
    explicit VLMergeViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLMergeViewController() override;

    // Registers the class for VLMergeListItem.
    static void load();

    const platform::Class* representedObjectRequiredClass() const override;
    // VLMergeSetupViewController.
    const platform::Class* setupViewControllerClass() const override;
    // VLMergePreviewController.
    const platform::Class* previewControllerClass() const override;
    // The one VLMergeSetupViewController of this pane, made on the first call.
    std::shared_ptr<ZRViewController> setupViewController() override;

protected:
    std::shared_ptr<ZRViewController> makePreviewController(
        const std::shared_ptr<ZRWindowController>& windowController) const override;

private:
    std::shared_ptr<ZRViewController> m_mergeOptionsController;
};

// Rebuilds: the transfer pane's tabs for VLRebuildListItem.
class VLRebuildViewController : public VLPhotoTransferController
{
    PLATFORM_OBJECT_WITH_CLASS(VLRebuildViewController, VLPhotoTransferController, VLContentViewControllerClass)

public:
    explicit VLRebuildViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLRebuildViewController() override;

    // Registers the class for VLRebuildListItem.
    static void load();

    const platform::Class* representedObjectRequiredClass() const override;
};
