#pragma once

// The pane of a running task: the task's title in the header bar, a Cancel
// button at the bar's right, and in the pane the task's progress message, a
// bar (moving without a value while the task does not know how far it is)
// and the secondary message.
//
// The title and the progress follow the item's task ("representedObject.
// operation...") on the main thread, whichever thread the task reports on:
// "headerTitle" is told as changed whenever the task's localizedTitle
// changes. Cancel asks the user first (the item's cancelWithUserConfirmation).
//
// Form "Progress", outlet progressIndicator. The represented object is the
// task's list item. Main thread only.

#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include <QtCore/QPointer>

#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;

class VLProgressViewController : public ZRViewController, public VLHeaderInfo, public VLHeaderRightButtons
{
    PLATFORM_OBJECT(VLProgressViewController, ZRViewController)

public:
    explicit VLProgressViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLProgressViewController() override;

    QString viewNibName() const override;

    std::shared_ptr<VLListItem> listItem() const;

    // The task's localizedTitle; null without a task.
    QString headerTitle() const override;
    // "Cancel", plain, sending cancel: to the pane (the same item each time).
    std::vector<std::shared_ptr<platform::BarButtonItem>> rightBarButtonItems() const override;
    // Asks the user, then cancels the task when they confirm.
    void cancel(const platform::Value& sender);

    QProgressBar* progressIndicator() const;
    void setProgressIndicator(QProgressBar* indicator);
    QLabel* progressMessageTextField() const;
    QLabel* secondaryMessageTextField() const;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    void refreshProgress();

    QPointer<QProgressBar> m_progressIndicator;
    mutable std::shared_ptr<platform::BarButtonItem> m_cancelItem;
    // A refresh is queued on the main thread (set from any thread).
    std::shared_ptr<std::atomic<bool>> m_refreshQueued = std::make_shared<std::atomic<bool>>(false);
};
