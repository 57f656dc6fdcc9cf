#pragma once

// The status view of a task's row in the library list, over the row's
// progress rectangle: a small spinner while the task runs, which becomes a
// cancel button while the mouse is over it and the task can be cancelled.
// A click on the button sends the action (the list's "cancelListItem:") to
// the target with the status view as the sender.
//
// States: spinner (the start) and button (mouse inside, task cancellable).
// Leaving always brings the spinner back, also when the task stopped being
// cancellable while the mouse was inside, so that no stale button stays.
// The list makes one per task row and keeps it while the task is listed.
// Main thread.

#include "Platform/Foundation/Object.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

class QToolButton;
class VLListItem;
class ZRSpinningProgressIndicator;

class VLListItemStatusView : public QWidget, public platform::Object
{
    PLATFORM_OBJECT(VLListItemStatusView, platform::Object)

public:
    explicit VLListItemStatusView(const QRect& frame = QRect(), QWidget* parent = nullptr);
    ~VLListItemStatusView() override;

    const std::shared_ptr<VLListItem>& listItem() const { return m_listItem; }
    void setListItem(std::shared_ptr<VLListItem> item) { m_listItem = std::move(item); }

    // Not owned.
    platform::Object* target() const { return m_target; }
    void setTarget(platform::Object* target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(const QString& action) { m_action = action; }

    ZRSpinningProgressIndicator* progressIndicator() const { return m_progressIndicator; }
    QToolButton* cancelButton() const { return m_cancelButton; }

    // The cancel button's click: the action to the target, from this view.
    void cancelListItem();

    // The button in place of the spinner when the task can be cancelled.
    void mouseEntered();
    // The spinner again.
    void mouseExited();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::shared_ptr<VLListItem> m_listItem;
    platform::Object* m_target = nullptr;
    QString m_action;
    ZRSpinningProgressIndicator* m_progressIndicator;
    QToolButton* m_cancelButton;
};
