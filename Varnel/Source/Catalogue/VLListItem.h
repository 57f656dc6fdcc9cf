#pragma once

// Base of every row of the main window's source list: the catalogued
// libraries, the group headers and the task items. A row has a display name,
// icons, a status and a group, and may own the library snapshot shown for it.
//
// For a task item it owns the task (operation()) and is the end of the task's
// error chain: each error is logged to the task log and handed to the item's
// delegate (the main window's library list), which shows it and answers with
// the result of the chosen recovery option. The item also keeps the task log,
// cancels the task with or without asking the user, builds the message shown
// when the task completes, and can log the photo application's launches and
// quits while the task runs.
//
// listItemState(): 0 from creation; 1 once a cancellation of the task has been
// carried out (asked for or not); 2 once the task item has handled its task's
// completion (never left). A confirmed cancellation that the user declines
// leaves it as it was.
//
// What a task item does (subclasses in the task areas):
//   created:   icon, groupIdentifier "Operations", name, action noun, verb and
//              gerund; setLogIPhotoOpenQuit(true) when its task drives iPhoto;
//   starting:  createLogFileWithName(); make the task and give it logger();
//              give it a completion block; setOperation(); startInBackground();
//   completed: createCompletionErrorWithError(task's operationError()); then,
//              on the main thread, setListItemState(2) and displayError() that
//              message.
//
// Observable keys: "name", "statusMessage", "displayArchive", "operation",
// "listItemState", "badgeIcon" (the catalogue observes the key path
// "displayArchive.isLoaded" of each library). Main thread.

#include "Varnel/Source/Catalogue/VLOperationDelegate.h"

#include "ZRFoundation/ZRObject.h"

#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QIcon>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class Notification;
class NotificationObserverToken;
} // namespace platform

class VLArchive;
class ZRLogger;

// The cancel confirmation (1603) offered by cancelWithUserConfirmation().
inline constexpr std::int64_t VLCancelConfirmationError = 1603;

class VLListItem : public ZRObject, public VLOperationDelegate
{
    PLATFORM_OBJECT(VLListItem, ZRObject)

public:
    using CancelCompletionHandler = std::function<void(bool cancelled)>;
    // Opens a log file with the desktop's default application; answers
    // whether it could.
    using LogFileOpener = std::function<bool(const QString& path)>;

    // Icon: the application's icon; state 0.
    VLListItem();
    ~VLListItem() override;

    // The base entries plus "name" and "operation".
    platform::ValueDictionary debugDictionary() const override;

    // ---- the row

    QString name() const { return m_name; }
    void setName(const QString& name);
    virtual bool canEditName() const { return m_canEditName; }
    void setCanEditName(bool canEditName) { m_canEditName = canEditName; }
    virtual QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon) { m_icon = icon; }
    // The main bundle's PNG image of that name, for a task's icon; none
    // without a GUI application (headless tests) or without the file.
    static QIcon bundleIcon(const QString& name);
    // The icon `make` gives, made once per application under `key` and
    // shared by every row that shows it: rows are drawn often, and an icon
    // made from a path reads its file again. On the main thread; elsewhere
    // `make` is asked each time.
    static QIcon sharedIcon(const QString& key, const std::function<QIcon()>& make);
    QIcon badgeIcon() const;
    // Any thread; the change of "badgeIcon" is announced on the main thread
    // (a worker's change once the main loop runs), where the list redraws.
    void setBadgeIcon(const QIcon& badgeIcon);
    virtual QString statusMessage() const { return m_statusMessage; }
    void setStatusMessage(const QString& statusMessage);
    virtual QString groupIdentifier() const { return m_groupIdentifier; }
    void setGroupIdentifier(const QString& groupIdentifier) { m_groupIdentifier = groupIdentifier; }
    platform::ValueDictionary savedViewState() const { return m_savedViewState; }
    void setSavedViewState(const platform::ValueDictionary& state) { m_savedViewState = state; }
    // Group headers answer true.
    virtual bool isGroup() const { return false; }
    // The desktop's text colour for controls.
    virtual QColor nameColor() const;

    // ---- drops on the item's row (the list hands them here)

    // What a drop of the dragged pasteboard on the row would do; none here.
    virtual platform::DragOperation validateDrop(const platform::DraggingInfo& info) const;
    // Carries the drop out: true when taken, with a task to show in
    // *newListItem when it made one and an error to show in *error. False
    // here, the out-parameters untouched.
    virtual bool acceptDrop(const platform::DraggingInfo& info, std::shared_ptr<VLListItem>* newListItem,
                            platform::ErrorPtr* error);

    // The item that shows the task's result (a library the task made).
    std::shared_ptr<VLListItem> resultItem() const { return m_resultItem; }
    void setResultItem(const std::shared_ptr<VLListItem>& item) { m_resultItem = item; }

    // The snapshot shown for the row; owned by the row.
    std::shared_ptr<VLArchive> displayArchive() const { return m_displayArchive; }
    void setDisplayArchive(std::shared_ptr<VLArchive> archive);

    // ---- the task

    std::shared_ptr<VLOperation> operation() const { return m_operation; }
    // Keeps the task, becomes its delegate and passes it shouldUseMockFilesystem().
    void setOperation(const std::shared_ptr<VLOperation>& operation);
    bool shouldUseMockFilesystem() const { return m_shouldUseMockFilesystem; }
    void setShouldUseMockFilesystem(bool shouldUseMockFilesystem) { m_shouldUseMockFilesystem = shouldUseMockFilesystem; }
    std::int64_t listItemState() const { return m_listItemState; }
    void setListItemState(std::int64_t state);

    // Who displays the item's errors: the main window's library list. Not owned.
    std::shared_ptr<VLListItemDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<VLListItemDelegate>& delegate) { m_delegate = delegate; }

    // The task as a noun in lower case ("library duplication"), a verb
    // ("duplicate"), a gerund ("duplicating library") and a phrase.
    QString localizedActionNoun() const { return m_localizedActionNoun; }
    void setLocalizedActionNoun(const QString& noun) { m_localizedActionNoun = noun; }
    QString localizedActionVerb() const { return m_localizedActionVerb; }
    void setLocalizedActionVerb(const QString& verb) { m_localizedActionVerb = verb; }
    QString localizedActionGerund() const { return m_localizedActionGerund; }
    void setLocalizedActionGerund(const QString& gerund) { m_localizedActionGerund = gerund; }
    QString localizedLongActionDescription() const { return m_localizedLongActionDescription; }
    void setLocalizedLongActionDescription(const QString& description)
    {
        m_localizedLongActionDescription = description;
    }

    // ---- task log

    std::shared_ptr<ZRLogger> logger() const { return m_logger; }
    void setLogger(const std::shared_ptr<ZRLogger>& logger) { m_logger = logger; }
    QString logFilePath() const { return m_logFilePath; }
    void setLogFilePath(const QString& path) { m_logFilePath = path; }
    // Makes the task log (file named after the start time and `name`), logs
    // its header line and answers its path; null when none could be made
    // (the item then has neither logger nor path).
    QString createLogFileWithName(const QString& name);

    // Logs iPhoto's launches and quits to the task log while on.
    bool logIPhotoOpenQuit() const { return m_logIPhotoOpenQuit; }
    void setLogIPhotoOpenQuit(bool logIPhotoOpenQuit);
    void iPhotoLaunched(const platform::Notification& notification);
    void iPhotoQuit(const platform::Notification& notification);

    // ---- cancelling

    // Cancellable task items answer true.
    virtual bool canCancel() const { return false; }
    QString localizedCancelConfirmationDescription() const;
    QString localizedCancelConfirmationRecoverySuggestion() const;
    // The 1603 error: "Continue %@" (recovers) and "Cancel %@" (a user
    // cancellation). The handler plays no part.
    platform::ErrorPtr confirmationErrorWithCompletionHandler(const CancelCompletionHandler& completionHandler) const;
    // Runs after a cancellation was carried out; subclasses clean up here.
    virtual void handleCancellation() {}
    // Without confirmation: cancels and unpauses the task, state 1,
    // handleCancellation(), then the handler with true. With confirmation the
    // task is paused while the delegate asks the user; "Cancel" carries the
    // cancellation out, "Continue" unpauses; the handler then hears whether
    // it was cancelled. A confirmed request while the question is open waits
    // for that answer. Once the task's completion was handled (state 2)
    // nothing is cancelled and the handler hears false. With confirmation
    // but no delegate: an assertion.
    void cancelWithUserConfirmation(bool confirm, const CancelCompletionHandler& completionHandler);
    void cancelWithUserConfirmation(bool confirm);

    // ---- completion

    // The task's completion text; none here.
    virtual QString localizedCompletionMessage() const;
    // Logged after the completion message; none here.
    virtual QString localizedSearchHintsMessage() const;
    // "%@ complete" with the action noun, every word capitalized.
    QString localizedCompletionTitle() const;
    // The message shown when the task has ended: the task's error without its
    // own options, or code 0 with the completion title and text; both offer
    // "OK" and, with a log, "View Log".
    platform::ErrorPtr createCompletionErrorWithError(const platform::ErrorPtr& error);
    void logCompletionMessages();
    // Gives a plain task item's task its end: on the main thread, once, state
    // 2 and the completion message, whether or not the item's pane shows.
    void completeOnMainThreadWhenFinished(const std::shared_ptr<VLOperation>& operation);

    // Logs the error and asks the delegate to display it; a null error is
    // ignored. Without a delegate nobody can answer, so the handler gets the
    // error back at once.
    void displayError(const platform::ErrorPtr& error, const VLErrorCompletionHandler& completionHandler);
    // VLOperationDelegate: the end of the task's error chain.
    void operation(const std::shared_ptr<VLOperation>& operation, const platform::ErrorPtr& error,
                   const VLErrorCompletionHandler& completionHandler) override;

    // Replaces the desktop opener used by "View Log" (null restores it); for tests.
    static void setLogFileOpener(LogFileOpener opener);
    static bool openLogFile(const QString& path);

private:
    // False, doing nothing, once the task's completion was handled (state 2).
    bool carryOutCancellation();

    QString m_name;
    bool m_canEditName = false;
    QIcon m_icon;
    mutable std::mutex m_badgeIconMutex;
    QIcon m_badgeIcon;
    QString m_statusMessage;
    QString m_groupIdentifier;
    std::shared_ptr<VLListItem> m_resultItem;
    std::shared_ptr<VLOperation> m_operation;
    std::weak_ptr<VLListItemDelegate> m_delegate;
    std::shared_ptr<ZRLogger> m_logger;
    QString m_logFilePath;
    std::shared_ptr<VLArchive> m_displayArchive;
    bool m_logIPhotoOpenQuit = false;
    std::shared_ptr<platform::NotificationObserverToken> m_iPhotoLaunchToken;
    std::shared_ptr<platform::NotificationObserverToken> m_iPhotoQuitToken;
    platform::ValueDictionary m_savedViewState;
    QString m_localizedActionNoun;
    QString m_localizedActionVerb;
    QString m_localizedActionGerund;
    bool m_shouldUseMockFilesystem = false;
    std::int64_t m_listItemState = 0;
    // A confirmation question is open; the handlers of every request it answers.
    bool m_cancelConfirmationPending = false;
    std::vector<CancelCompletionHandler> m_pendingCancelHandlers;
    QString m_localizedLongActionDescription;
};
