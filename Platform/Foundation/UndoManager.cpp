#include "Platform/Foundation/UndoManager.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PerformSelector.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace platform {

namespace undomanager {

struct Entry
{
    const void* target;
    UndoManager::Action action;
};

struct Group
{
    QString actionName;
    std::vector<Entry> actions;
};

enum class Replay { None, Undoing, Redoing };

[[noreturn]] void raiseUndoInconsistency(const QString& reason)
{
    Exception::raise(Exception::InternalInconsistency, reason);
}

} // namespace undomanager

// Invariants:
// 1. open[0] is the top-level group being recorded; later entries are nested
//    groups inside it. groupingLevel() is open.size().
// 2. automaticBottom is true only while open[0] is the pass's group, opened
//    by a registration or beginUndoGrouping() with nothing open.
// 3. While replay is not None, open[0] is the group that collects what the
//    replayed actions register; closing it puts it on the opposite stack.
// 4. Neither stack holds an empty group, nor more than `levels` groups when
//    levels is above zero.
class UndoManager::Private : public std::enable_shared_from_this<UndoManager::Private>
{
public:
    std::vector<undomanager::Group> undoStack;
    std::vector<undomanager::Group> redoStack;
    std::vector<undomanager::Group> open;
    bool automaticBottom = false;
    bool closeAutomaticWhenBalanced = false;
    std::uint64_t automaticGeneration = 0;
    bool groupsByEvent = true;
    int disableCount = 0;
    std::size_t levels = 0;
    undomanager::Replay replay = undomanager::Replay::None;

    void openAutomaticGroup()
    {
        open.push_back(undomanager::Group{});
        automaticBottom = true;
        closeAutomaticWhenBalanced = false;
        const std::uint64_t generation = ++automaticGeneration;
        MainQueue::async([weak = weak_from_this(), generation] {
            if (const std::shared_ptr<Private> self = weak.lock())
                self->passEnded(generation);
        });
    }

    void passEnded(std::uint64_t generation)
    {
        if (!automaticBottom || generation != automaticGeneration || open.empty())
            return;
        if (open.size() == 1)
            closeGroup();
        else
            closeAutomaticWhenBalanced = true;
    }

    void trim(std::vector<undomanager::Group>& stack) const
    {
        if (levels > 0 && stack.size() > levels)
            stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(stack.size() - levels));
    }

    void closeGroup()
    {
        undomanager::Group group = std::move(open.back());
        open.pop_back();
        if (!open.empty()) {
            std::vector<undomanager::Entry>& parent = open.back().actions;
            parent.insert(parent.end(), std::make_move_iterator(group.actions.begin()),
                          std::make_move_iterator(group.actions.end()));
            return;
        }
        automaticBottom = false;
        closeAutomaticWhenBalanced = false;
        if (group.actions.empty())
            return;
        std::vector<undomanager::Group>& stack = replay == undomanager::Replay::Undoing ? redoStack : undoStack;
        stack.push_back(std::move(group));
        trim(stack);
    }

    // The group being recorded outside a replay, when it holds actions.
    const undomanager::Group* pendingGroup() const
    {
        if (replay != undomanager::Replay::None || open.empty() || open.front().actions.empty())
            return nullptr;
        return &open.front();
    }

    void replayNewest(undomanager::Replay kind)
    {
        if (replay != undomanager::Replay::None)
            undomanager::raiseUndoInconsistency(QStringLiteral("undo or redo was called while an undo or redo ran"));
        if (open.size() == 1)
            closeGroup();
        if (!open.empty())
            undomanager::raiseUndoInconsistency(
                QStringLiteral("undo or redo was called with %1 undo groups open").arg(open.size()));
        std::vector<undomanager::Group>& source = kind == undomanager::Replay::Undoing ? undoStack : redoStack;
        if (source.empty())
            return;
        undomanager::Group group = std::move(source.back());
        source.pop_back();

        // An action may drop the last reference to the manager (a pane tree
        // being torn down); the replay finishes first.
        const std::shared_ptr<Private> keepAlive = shared_from_this();
        replay = kind;
        open.push_back(undomanager::Group{group.actionName, {}});
        automaticBottom = false;
        struct Finish
        {
            Private* p;
            ~Finish()
            {
                while (!p->open.empty())
                    p->closeGroup();
                p->replay = undomanager::Replay::None;
            }
        } finish{this};
        for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
            it->action();
    }

    static void removeTarget(std::vector<undomanager::Group>& groups, const void* target, bool dropEmpty)
    {
        for (undomanager::Group& group : groups) {
            std::erase_if(group.actions, [target](const undomanager::Entry& entry) { return entry.target == target; });
        }
        if (dropEmpty)
            std::erase_if(groups, [](const undomanager::Group& group) { return group.actions.empty(); });
    }
};

UndoInvocationRecorder::UndoInvocationRecorder(UndoManager& manager, const void* target, Delivery deliver)
    : m_manager(&manager)
    , m_target(target)
    , m_deliver(std::move(deliver))
{
}

void UndoInvocationRecorder::send(const QString& selector, std::vector<Value> arguments) const
{
    m_manager->registerUndoWithTarget(m_target, [deliver = m_deliver, invocation = Invocation{selector, std::move(arguments)}] {
        deliver(invocation);
    });
}

const Class& UndoManager::staticClass()
{
    static const Class cls(ClassBuilder<UndoManager>(QStringLiteral("UndoManager")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(UndoManager);

UndoManager::UndoManager()
    : d(std::make_shared<Private>())
{
}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndoWithTarget(const void* target, Action action)
{
    if (d->disableCount > 0)
        return;
    if (d->open.empty()) {
        if (!d->groupsByEvent)
            undomanager::raiseUndoInconsistency(QStringLiteral("an undo action was registered with no undo group open"));
        d->openAutomaticGroup();
    }
    if (d->replay == undomanager::Replay::None)
        d->redoStack.clear();
    d->open.back().actions.push_back(undomanager::Entry{target, std::move(action)});
}

UndoInvocationRecorder UndoManager::prepareWithInvocationTarget(const Value& target)
{
    PLATFORM_ASSERT(target.isObject());
    return UndoInvocationRecorder(*this, undoTargetIdentity(target.object().get()), [target](const Invocation& invocation) {
        platform::performSelector(target, invocation.selector, invocation.arguments);
    });
}

void UndoManager::disableUndoRegistration()
{
    ++d->disableCount;
}

void UndoManager::enableUndoRegistration()
{
    if (d->disableCount == 0)
        undomanager::raiseUndoInconsistency(QStringLiteral("undo registration was enabled without being disabled"));
    --d->disableCount;
}

bool UndoManager::isUndoRegistrationEnabled() const
{
    return d->disableCount == 0;
}

void UndoManager::beginUndoGrouping()
{
    if (d->open.empty() && d->groupsByEvent && d->replay == undomanager::Replay::None)
        d->openAutomaticGroup();
    d->open.push_back(undomanager::Group{});
}

void UndoManager::endUndoGrouping()
{
    if (d->open.empty())
        undomanager::raiseUndoInconsistency(QStringLiteral("endUndoGrouping was called with no undo group open"));
    if (d->replay != undomanager::Replay::None && d->open.size() == 1)
        undomanager::raiseUndoInconsistency(QStringLiteral("endUndoGrouping would close the group of a running undo or redo"));
    d->closeGroup();
    if (d->open.size() == 1 && d->automaticBottom && d->closeAutomaticWhenBalanced)
        d->closeGroup();
}

int UndoManager::groupingLevel() const
{
    return static_cast<int>(d->open.size());
}

bool UndoManager::groupsByEvent() const
{
    return d->groupsByEvent;
}

void UndoManager::setGroupsByEvent(bool groupsByEvent)
{
    d->groupsByEvent = groupsByEvent;
}

void UndoManager::undo()
{
    d->replayNewest(undomanager::Replay::Undoing);
}

void UndoManager::redo()
{
    d->replayNewest(undomanager::Replay::Redoing);
}

bool UndoManager::canUndo() const
{
    return d->pendingGroup() || !d->undoStack.empty();
}

bool UndoManager::canRedo() const
{
    return !d->redoStack.empty();
}

bool UndoManager::isUndoing() const
{
    return d->replay == undomanager::Replay::Undoing;
}

bool UndoManager::isRedoing() const
{
    return d->replay == undomanager::Replay::Redoing;
}

void UndoManager::setActionName(const QString& actionName)
{
    if (!d->open.empty())
        d->open.front().actionName = actionName;
    else if (!d->undoStack.empty())
        d->undoStack.back().actionName = actionName;
}

QString UndoManager::undoActionName() const
{
    if (const undomanager::Group* pending = d->pendingGroup())
        return pending->actionName;
    return d->undoStack.empty() ? QString() : d->undoStack.back().actionName;
}

QString UndoManager::redoActionName() const
{
    return d->redoStack.empty() ? QString() : d->redoStack.back().actionName;
}

std::size_t UndoManager::levelsOfUndo() const
{
    return d->levels;
}

void UndoManager::setLevelsOfUndo(std::size_t levels)
{
    d->levels = levels;
    d->trim(d->undoStack);
    d->trim(d->redoStack);
}

void UndoManager::removeAllActions()
{
    d->undoStack.clear();
    d->redoStack.clear();
    for (undomanager::Group& group : d->open)
        group.actions.clear();
}

void UndoManager::removeAllActionsWithTarget(const void* target)
{
    Private::removeTarget(d->undoStack, target, true);
    Private::removeTarget(d->redoStack, target, true);
    Private::removeTarget(d->open, target, false);
}

} // namespace platform
