#pragma once

// The application object of the interface: the end of every responder chain
// (before its delegate), the sender of actions, the validator of menu items
// and the keeper of sheets.
//
// Actions. sendAction() gives an action to its target when there is one,
// else to the first responder of the window's chain that answers it
// (ResponderChain.h); the key window (the active window) unless a window is
// named. An exception thrown by the action is caught and reported.
//
// Validation. An item is enabled when it has an action, a responder takes the
// action, and that responder, asked through the validator selector given
// ("validateMenuItem:", "validateToolbarItem:") or failing that
// "validateUserInterfaceItem:", says yes; a responder with neither validator
// enables it. A validator that throws disables the item (the exception is
// reported). Menus given to installMenuValidation() validate every item each
// time they are about to open.
//
// Sheets. beginSheet() shows a widget as a window-modal sheet at the top
// centre of a window, at most one at a time per window: a second sheet waits
// until the first has ended. endSheet() ends it with a return code: the
// handler runs while the sheet is still on screen, then the sheet is hidden
// (a dialog through done() with the code) and the next waiting sheet of the
// window appears. A dialog that finishes by itself (Escape, its own buttons)
// ends its sheet with the dialog's result. A window that is closed or deleted
// under its sheets ends each of them with ModalResponseStop; every handler
// runs exactly once. Handlers' exceptions are caught and reported; the sheet
// still ends. A sheet without a window is shown application-modally, centred
// over the active window (or the screen).
//
// While a ModalTestHook is installed it records every sheet and answers it
// (ModalTestHook.h); runModal() then never waits.
//
// Notices on the default notification centre: a window's sheet ended
// (WindowDidEndSheetNotification, after its handler ran and it left the
// screen, the window's controller as object: WindowController::forWindow;
// none for a window that has gone); and, when the application object is
// made after the QGuiApplication, the application became active, resigned
// active and is about to quit (no object). Main thread only.
//
// Quitting. terminate() asks the delegate, when it adopts
// ApplicationTerminationDelegate, whether to quit: Now quits, Cancel does
// nothing, Later waits for replyToApplicationShouldTerminate(), whose true
// quits. Without such a delegate it quits at once. Quitting ends the event
// loop from the loop (the about-to-quit notice follows from there). A
// terminate() while a reply is awaited changes nothing.

#include "Platform/UI/Responder.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class QDialog;
class QObject;
class QMenu;
class QWidget;

namespace platform {

class Application;
class UserInterfaceItem;

// The platform's numbers of a termination reply.
enum class TerminateReply { Cancel = 0, Now = 1, Later = 2 };

class ApplicationTerminationDelegate
{
public:
    virtual ~ApplicationTerminationDelegate();
    virtual TerminateReply applicationShouldTerminate(Application& application) = 0;
};

inline const QString WindowDidEndSheetNotification = QStringLiteral("NSWindowDidEndSheetNotification");
inline const QString ApplicationDidBecomeActiveNotification = QStringLiteral("NSApplicationDidBecomeActiveNotification");
inline const QString ApplicationDidResignActiveNotification = QStringLiteral("NSApplicationDidResignActiveNotification");
inline const QString ApplicationWillTerminateNotification = QStringLiteral("NSApplicationWillTerminateNotification");

class Application : public Responder
{
    PLATFORM_OBJECT(Application, Responder)

public:
    using SheetHandler = std::function<void(int returnCode)>;

    static Application& shared();

    Application();
    ~Application() override;

    // The delegate, last in every chain. Held weakly: its owner keeps it.
    std::shared_ptr<Object> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<Object>& delegate) { m_delegate = delegate; }

    // The active window; null when the application has none.
    static QWidget* keyWindow();

    // ---- actions

    // `target` when it answers `action`, else (without a target) the first
    // responder of `window`'s chain that does; null when none does.
    Object* targetForAction(const QString& action, Object* target, QWidget* window) const;
    // Sends `action` with `sender` to that responder; false when none takes it.
    bool sendAction(const QString& action, Object* target, const Value& sender, QWidget* window);
    bool sendAction(const QString& action, Object* target, const Value& sender);
    // What a triggered QAction does: validates the item for the key window
    // and, when it is enabled, sends its action with the item as the sender.
    bool sendItemAction(UserInterfaceItem& item);

    // ---- validation

    bool validateItem(UserInterfaceItem& item, const QString& validatorSelector, QWidget* window) const;
    // Sets the enabled state of every item of `menu` (not of its submenus,
    // which validate when they open).
    void validateMenu(QMenu* menu, QWidget* window) const;
    // Validates `menu` whenever it is about to open, for `window` when given,
    // else for the key window of that moment.
    static void installMenuValidation(QMenu* menu, QWidget* window = nullptr);

    // ---- sheets

    void beginSheet(QWidget* sheet, QWidget* window, SheetHandler handler);
    void endSheet(QWidget* sheet, int returnCode);
    // The sheet on screen on `window`; null when none.
    QWidget* attachedSheet(const QWidget* window) const;
    // Whether `sheet` is on screen or waiting as a sheet.
    bool isSheet(const QWidget* sheet) const;

    // Runs `dialog` application-modally (over the active window, or centred)
    // and answers its result. With a test hook installed, the hook answers at
    // once and nothing waits.
    int runModal(QDialog* dialog);

    // ---- quitting

    void terminate();
    // The reply to a Later; ignored when none is awaited.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isAwaitingTerminationReply() const { return m_awaitingTerminationReply; }
    // What quitting does instead of ending the event loop (null restores
    // that); for tests.
    void setTerminatorForTesting(std::function<void()> terminator) { m_terminator = std::move(terminator); }

private:
    void quitNow();

    void postApplicationNotices();

    std::weak_ptr<Object> m_delegate;
    class Sheets;
    std::unique_ptr<Sheets> m_sheets;
    std::unique_ptr<QObject> m_applicationWatcher;
    bool m_awaitingTerminationReply = false;
    std::function<void()> m_terminator;
};

} // namespace platform
