#include "Platform/Foundation/UndoManager.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

using platform::UndoManager;
using platform::Value;

namespace undomanagertest {

// A value whose setter registers its own inverse, as the program's models do.
class Counter : public platform::Object
{
    PLATFORM_OBJECT(Counter, platform::Object)
public:
    explicit Counter(UndoManager* undo = nullptr) : m_undo(undo) {}

    int value() const { return m_value; }
    void setValue(int value)
    {
        if (m_undo) {
            const int old = m_value;
            m_undo->registerUndoWithTarget(this, [this, old] { setValue(old); });
        }
        m_value = value;
    }
    // The same through the method table, recorded with prepareWithInvocationTarget.
    void setNumber(std::int64_t value)
    {
        if (m_undo)
            m_undo->prepareWithInvocationTarget(Value::fromObject(this)).send(QStringLiteral("setNumber:"), {Value(m_value)});
        m_value = static_cast<int>(value);
    }

private:
    UndoManager* m_undo;
    int m_value = 0;
};

const platform::Class& Counter::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<Counter>(QStringLiteral("UndoManagerTestCounter")).method<&Counter::setNumber>(QStringLiteral("setNumber:")));
    return cls;
}

// Ends the current pass of the event loop, closing the pass's undo group.
void endPass(UndoManager& undo)
{
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return undo.groupingLevel() == 0; }, std::chrono::seconds(5)));
}

bool throwsInconsistency(const std::function<void()>& call)
{
    try {
        call();
    } catch (const platform::Exception& exception) {
        return exception.name() == platform::Exception::InternalInconsistency;
    }
    return false;
}

TEST(UndoManagerTest, WhatOnePassRegistersIsUndoneAsOneStep)
{
    UndoManager undo;
    Counter counter(&undo);
    counter.setValue(1);
    counter.setValue(2);
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_TRUE(undo.canUndo());
    endPass(undo);
    counter.setValue(3);
    endPass(undo);

    undo.undo();
    EXPECT_EQ(counter.value(), 2);
    undo.undo();
    EXPECT_EQ(counter.value(), 0);
    EXPECT_FALSE(undo.canUndo());

    // undo() closes a pass's group that is still open.
    counter.setValue(7);
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.undo();
    EXPECT_EQ(counter.value(), 0);
    EXPECT_EQ(undo.groupingLevel(), 0);
    // Its block, still queued, leaves a later pass's group alone.
    counter.setValue(8);
    EXPECT_EQ(undo.groupingLevel(), 1);
    endPass(undo);
}

TEST(UndoManagerTest, ExplicitGroupsNestAndUndoNewestFirst)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    std::vector<int> order;
    const auto record = [&](int step) { undo.registerUndoWithTarget(&order, [&order, step] { order.push_back(step); }); };

    undo.beginUndoGrouping();
    record(1);
    undo.beginUndoGrouping();
    record(2);
    record(3);
    undo.endUndoGrouping();
    record(4);
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    undo.endUndoGrouping();   // empty: dropped

    undo.undo();
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_FALSE(undo.canUndo());

    // Without a group, registration is a programming error.
    EXPECT_TRUE(throwsInconsistency([&] { record(5); }));
    EXPECT_TRUE(throwsInconsistency([&] { undo.endUndoGrouping(); }));
    // With more than one group open, undo() refuses.
    undo.beginUndoGrouping();
    undo.beginUndoGrouping();
    EXPECT_TRUE(throwsInconsistency([&] { undo.undo(); }));
}

TEST(UndoManagerTest, AnExplicitGroupKeepsThePassGroupOpenUntilItEnds)
{
    UndoManager undo;
    Counter counter(&undo);
    undo.beginUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 2);
    counter.setValue(1);
    // The pass ends with the explicit group still open.
    platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(undo.groupingLevel(), 2);
    counter.setValue(2);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);

    undo.undo();
    EXPECT_EQ(counter.value(), 0);
}

TEST(UndoManagerTest, UndoRegistersRedoAndRedoRegistersUndo)
{
    UndoManager undo;
    Counter counter(&undo);
    for (int value : {1, 2, 3}) {
        counter.setValue(value);
        endPass(undo);
    }

    const std::vector<std::pair<bool, int>> steps = {
        {true, 2}, {true, 1}, {false, 2}, {true, 1}, {false, 2}, {false, 3},
    };
    for (const auto& [isUndo, expected] : steps) {
        if (isUndo)
            undo.undo();
        else
            undo.redo();
        EXPECT_EQ(counter.value(), expected) << (isUndo ? "undo" : "redo");
        EXPECT_EQ(undo.groupingLevel(), 0);
    }
    EXPECT_FALSE(undo.canRedo());
    EXPECT_TRUE(undo.canUndo());

    // A new change after an undo ends the redo history.
    undo.undo();
    EXPECT_TRUE(undo.canRedo());
    counter.setValue(10);
    EXPECT_FALSE(undo.canRedo());
    endPass(undo);
    undo.undo();
    EXPECT_EQ(counter.value(), 2);
}

TEST(UndoManagerTest, InvocationsReachTheTargetThroughItsMethodTable)
{
    UndoManager undo;
    auto counter = std::make_shared<Counter>(&undo);
    counter->setNumber(5);
    endPass(undo);
    counter->setNumber(9);
    endPass(undo);
    undo.undo();
    EXPECT_EQ(counter->value(), 5);
    undo.redo();
    EXPECT_EQ(counter->value(), 9);
    undo.undo();
    undo.undo();
    EXPECT_EQ(counter->value(), 0);
}

TEST(UndoManagerTest, ActionNamesTravelBetweenTheStacks)
{
    UndoManager undo;
    Counter counter(&undo);
    counter.setValue(1);
    undo.setActionName(QStringLiteral("Set One"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set One"));
    endPass(undo);
    counter.setValue(2);
    endPass(undo);
    undo.setActionName(QStringLiteral("Set Two"));   // names the newest step

    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Two"));
    undo.undo();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set One"));
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Set Two"));
    undo.redo();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Two"));
    EXPECT_EQ(undo.redoActionName(), QString());
}

TEST(UndoManagerTest, TheLevelLimitDropsTheOldestSteps)
{
    UndoManager undo;
    Counter counter(&undo);
    undo.setLevelsOfUndo(2);
    for (int value : {1, 2, 3}) {
        counter.setValue(value);
        endPass(undo);
    }
    undo.undo();
    undo.undo();
    EXPECT_EQ(counter.value(), 1);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    undo.redo();
    EXPECT_EQ(counter.value(), 3);

    // Lowering the limit trims what is there.
    undo.setLevelsOfUndo(1);
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(counter.value(), 2);
}

TEST(UndoManagerTest, RemovingATargetsActionsDropsGroupsLeftEmpty)
{
    UndoManager undo;
    Counter first(&undo);
    Counter second(&undo);
    first.setValue(1);
    endPass(undo);
    first.setValue(2);
    second.setValue(20);
    endPass(undo);
    second.setValue(30);   // still open when the target goes

    undo.removeAllActionsWithTarget(&second);
    endPass(undo);   // the open group is now empty and dropped
    undo.undo();
    EXPECT_EQ(first.value(), 1);
    EXPECT_EQ(second.value(), 30);
    undo.undo();
    EXPECT_EQ(first.value(), 0);
    EXPECT_FALSE(undo.canUndo());

    undo.removeAllActions();
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManagerTest, SharedTargetsThatHaveGoneAreSkipped)
{
    UndoManager undo;
    int runs = 0;
    auto target = std::make_shared<int>(0);
    undo.registerUndoWithTarget<int>(target, [&runs](int&) { ++runs; });
    endPass(undo);
    target.reset();
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(runs, 0);
}

TEST(UndoManagerTest, DisabledRegistrationRecordsNothing)
{
    UndoManager undo;
    Counter counter(&undo);
    undo.disableUndoRegistration();
    counter.setValue(1);
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_TRUE(throwsInconsistency([&] { undo.enableUndoRegistration(); }));
}

TEST(UndoManagerTest, AnActionThatThrowsEndsTheUndoAndKeepsWhatItRegistered)
{
    UndoManager undo;
    Counter counter(&undo);
    counter.setValue(1);
    undo.registerUndoWithTarget(&counter, [] { throw std::runtime_error("broken"); });
    endPass(undo);

    EXPECT_THROW(undo.undo(), std::runtime_error);
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.canUndo());
    // The throwing action ran first (newest first): nothing else ran or registered.
    EXPECT_EQ(counter.value(), 1);
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManagerTest, AnActionMayReleaseTheManagerThatRunsIt)
{
    auto undo = std::make_shared<UndoManager>();
    const std::weak_ptr<UndoManager> weak = undo;
    UndoManager& manager = *undo;
    int ran = 0;
    manager.registerUndoWithTarget(&ran, [&ran] { ++ran; });
    manager.registerUndoWithTarget(&ran, [&undo, &ran] {
        undo.reset();   // a pane tree torn down by the change it undoes
        ++ran;
    });
    endPass(manager);
    manager.undo();
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(weak.expired());
}

} // namespace undomanagertest
