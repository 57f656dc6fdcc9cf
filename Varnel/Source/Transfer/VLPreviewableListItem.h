#pragma once

// What the transfer preview pane asks of the task item whose preview it
// shows: going back to the settings, committing, the duplicate groups found
// for the task, and switching to the duplicate chooser or the task log. The
// photo transfer item and its merge and rebuild forms adopt it. Main thread.

#include <memory>

class VLDuplicateAnalysis;

class VLPreviewableListItem
{
public:
    virtual ~VLPreviewableListItem() = default;

    // Back to the task's settings stage (a merge also drops its preview).
    virtual void changeSettings() = 0;
    // Whether the task has a settings stage to go back to.
    virtual bool canChangeSettings() const = 0;
    // Starts writing the preview into the real library; its error, if any,
    // is shown by the item.
    virtual void commitChanges() = 0;
    // The duplicate groups found for the task; null when duplicates are not
    // being removed.
    virtual std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const = 0;
    // Shows the duplicate chooser stage (or says that there is nothing to choose).
    virtual void showDuplicateAnalysis() = 0;
    // Shows the task log stage.
    virtual void showLogFile() = 0;
};
