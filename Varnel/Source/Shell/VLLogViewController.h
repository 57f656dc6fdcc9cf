#pragma once

// The pane of a task's log: the log file of the list item, read-only, in a
// monospaced font, following the file while the task writes it
// (VLLogFileFollower). The header bar shows "<item name> — Log" and, when
// the owner gave a title, a back button whose click goes to the delegate.
//
// The title is told as changed when the item changes, not when the item is
// renamed: the bar keeps the old name until the tab or the item changes.
//
// Form "Log", outlet logTextView. The represented object is the task's list
// item. Main thread only.

#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include <QtCore/QPointer>

#include <memory>

class QPlainTextEdit;
class VLLogFileFollower;
class VLLogViewController;

class VLLogViewControllerDelegate
{
public:
    virtual ~VLLogViewControllerDelegate();
    // The user is done with the log (the back button).
    virtual void logViewDidFinishViewing(VLLogViewController& logViewController) = 0;
};

class VLLogViewController : public ZRViewController, public VLHeaderInfo, public VLHeaderBackButton
{
    PLATFORM_OBJECT(VLLogViewController, ZRViewController)

public:
    explicit VLLogViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLLogViewController() override;

    QString viewNibName() const override;

    std::shared_ptr<VLListItem> listItem() const;
    // Follows the new item's log once the view is loaded.
    void setRepresentedObject(const platform::Value& object) override;

    // "%@ — Log" with the item's name; null without an item.
    QString headerTitle() const override;
    // localizedBackButtonTitle(); null: no back button.
    QString backButtonTitle() const override;
    // Tells the delegate; nothing without one.
    void handleHeaderBackButtonClick() override;

    QPlainTextEdit* logTextView() const;
    void setLogTextView(QPlainTextEdit* textView);
    // Not owned.
    std::shared_ptr<VLLogViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<VLLogViewControllerDelegate>& delegate) { m_delegate = delegate; }
    QString localizedBackButtonTitle() const { return m_localizedBackButtonTitle; }
    void setLocalizedBackButtonTitle(const QString& title);

    // The follower of the shown log; null before the view loads or without a log.
    std::shared_ptr<VLLogFileFollower> logFileFollower() const { return m_follower; }

protected:
    void zr_viewDidLoad() override;

private:
    void followLogFile();
    void appendLogText(const QString& text, bool replace);

    QPointer<QPlainTextEdit> m_logTextView;
    std::weak_ptr<VLLogViewControllerDelegate> m_delegate;
    QString m_localizedBackButtonTitle;
    std::shared_ptr<VLLogFileFollower> m_follower;
};
