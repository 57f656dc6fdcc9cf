#pragma once

// The preview of a merge: the transfer preview pane, whose commit button
// ("Merge") first offers to back up an existing destination library. A
// merge into a new library commits at once. Otherwise an alert sheet asks:
// "Back up library" (a save panel sheet, opened once the alert has gone,
// proposes "<name> backup" beside the destination, " 2", " 3", ... when
// taken; a chosen path runs the item's backup and then its commit),
// "Merge without backup" (the commit), or "Cancel" (nothing). Cancelling
// the panel leaves the preview as it was. Refusals of the commit's start
// are shown as sheets on the pane's window and the item stays in the
// preview; the backup reports its own failures (1614).
//
// The represented object is the VLMergeListItem. Main thread only.

#include "Varnel/Source/Browser/Panes/VLPreviewViewController.h"

#include <QtCore/QPointer>

class VLMergeListItem;

namespace platform {
class Alert;
class FilePanel;
} // namespace platform

class VLMergePreviewController : public VLPreviewViewController
{
    PLATFORM_OBJECT(VLMergePreviewController, VLPreviewViewController)

public:
    // Return codes of the backup question's buttons.
    static constexpr int BackupButton = 1000;
    static constexpr int DontBackupButton = 1001;
    static constexpr int CancelButton = 1002;

    explicit VLMergePreviewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLMergePreviewController() override;

    std::shared_ptr<VLMergeListItem> mergeListItem() const;

    // The commit button's action (replaces the transfer preview's).
    void commitChanges(const platform::Value& sender);
    // The save panel sheet for the backup.
    void askForBackupLocation();

    // While shown: the backup question and the save panel.
    std::shared_ptr<platform::Alert> backupAlert() const { return m_backupAlert; }
    platform::FilePanel* backupSavePanel() const { return m_backupSavePanel; }

private:
    void backupAlertDidEnd(int returnCode);

    std::shared_ptr<platform::Alert> m_backupAlert;
    QPointer<platform::FilePanel> m_backupSavePanel;
};
