#pragma once

// Undo and redo of the program's own changes.
//
// Actions are blocks, each recorded with a target: an identity used only to
// remove that target's actions again (removeAllActionsWithTarget). Actions are
// kept in groups; undo() runs the newest group's actions newest first and
// redo() does the same with the newest undone group.
//
// Grouping:
// - While groupsByEvent() is on (the default), the first registration or
//   beginUndoGrouping() with no group open opens a group and posts a
//   main-queue block that closes it, so that what one pass of the event loop
//   registers is undone as one step. An explicit group still open when the
//   block runs keeps the pass's group open until it ends.
// - beginUndoGrouping()/endUndoGrouping() open and close explicit groups,
//   nested inside the pass's group, or top-level ones with groupsByEvent()
//   off. A nested group's actions become part of the group around it.
//   With groupsByEvent() off, registering with no group open throws an
//   internal-inconsistency exception.
// - A top-level group that closes without actions is dropped.
//
// Undo and redo:
// - undo() first closes the one group still open (the pass's group, or an
//   explicit top-level one); with more than one open it throws an
//   internal-inconsistency exception.
// - What is registered while undo() runs makes the group that redo() will
//   run, and what is registered while redo() runs the group that undo() will
//   run next; each takes over the action name of the group being replayed.
//   Every other registration clears the redo stack.
// - An action that throws ends the undo or redo: the exception reaches the
//   caller, the replayed group stays removed, and what its earlier actions
//   registered is kept.
//
// Levels: with levelsOfUndo() above zero, each stack keeps at most that many
// groups and drops the oldest.
//
// Targets are not owned: the owner of a target that can go away removes its
// actions first, or registers through the shared_ptr overload, whose actions
// do nothing once the target is gone.
//
// Main thread only.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace platform {

class UndoManager;

// The identity of an undo target: the address of the whole object, so that
// pointers to different bases of one object name the same target.
template <class T>
const void* undoTargetIdentity(const T* target)
{
    if constexpr (std::is_polymorphic_v<T>)
        return target ? dynamic_cast<const void*>(target) : nullptr;
    else
        return target;
}

// A message to send later: a selector and its arguments.
struct Invocation
{
    QString selector;
    std::vector<Value> arguments;
};

// What prepareWithInvocationTarget() answers: the next message sent to it is
// recorded as an undo action for the target.
class UndoInvocationRecorder
{
public:
    using Delivery = std::function<void(const Invocation& invocation)>;

    UndoInvocationRecorder(UndoManager& manager, const void* target, Delivery deliver);

    // Records the message; undo() delivers it to the target.
    void send(const QString& selector, std::vector<Value> arguments = {}) const;

private:
    UndoManager* m_manager;
    const void* m_target;
    Delivery m_deliver;
};

class UndoManager : public Object
{
    PLATFORM_OBJECT(UndoManager, Object)
public:
    using Action = std::function<void()>;

    UndoManager();
    ~UndoManager() override;

    // ---- recording

    // Records `action` as the undo (or, while undoing, the redo) of a change
    // made to `target`. Ignored while registration is disabled.
    void registerUndoWithTarget(const void* target, Action action);
    template <class T>
    void registerUndoWithTarget(const T* target, Action action)
    {
        registerUndoWithTarget(undoTargetIdentity(target), std::move(action));
    }
    // The same for a shared target; the action runs only while the target lives.
    template <class T>
    void registerUndoWithTarget(const std::shared_ptr<T>& target, std::type_identity_t<std::function<void(T&)>> action)
    {
        registerUndoWithTarget(undoTargetIdentity(target.get()),
                               [weak = std::weak_ptr<T>(target), action = std::move(action)] {
                                   if (const std::shared_ptr<T> strong = weak.lock())
                                       action(*strong);
                               });
    }
    // A recorder whose next message is recorded for `target` (an object),
    // sent to it through its method table (performSelector) when undone. The
    // value is kept as given: an owning value keeps the object alive.
    UndoInvocationRecorder prepareWithInvocationTarget(const Value& target);

    void disableUndoRegistration();
    // Throws an internal-inconsistency exception without a matching disable.
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;

    // ---- grouping

    void beginUndoGrouping();
    // Throws an internal-inconsistency exception when no group is open.
    void endUndoGrouping();
    // The number of open groups, the pass's group included.
    int groupingLevel() const;
    bool groupsByEvent() const;
    void setGroupsByEvent(bool groupsByEvent);

    // ---- undo and redo

    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const;
    bool isRedoing() const;

    // Names the top-level group being recorded, or the newest undo group when
    // none is open ("Typing", "Delete Photo").
    void setActionName(const QString& actionName);
    QString undoActionName() const;
    QString redoActionName() const;

    // Zero: no limit.
    std::size_t levelsOfUndo() const;
    void setLevelsOfUndo(std::size_t levels);

    // ---- removal

    // Empties both stacks and the groups being recorded.
    void removeAllActions();
    // Removes every action recorded for the target, dropping groups left empty.
    void removeAllActionsWithTarget(const void* target);
    template <class T>
    void removeAllActionsWithTarget(const T* target)
    {
        removeAllActionsWithTarget(undoTargetIdentity(target));
    }
    template <class T>
    void removeAllActionsWithTarget(const std::shared_ptr<T>& target)
    {
        removeAllActionsWithTarget(undoTargetIdentity(target.get()));
    }

private:
    class Private;
    std::shared_ptr<Private> d;
};

} // namespace platform
