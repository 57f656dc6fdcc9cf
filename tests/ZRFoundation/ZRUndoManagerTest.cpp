#include "ZRFoundation/ZRUndoManager.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

using platform::Value;

namespace zrundomanagertest {

// A pane stand-in: records the inverse of every title change against the
// proxy of its key path, never against itself.
class Pane : public platform::Object
{
    PLATFORM_OBJECT(Pane, platform::Object)
public:
    // A rebuilt pane starts from the state of the one it replaces.
    Pane(ZRUndoManager& undo, QString keyPath, QString title = QString())
        : m_undo(undo), m_keyPath(std::move(keyPath)), m_title(std::move(title))
    {
    }

    QString title() const { return m_title; }
    void setTitle(const QString& title)
    {
        m_undo.prepareWithInvocationTarget(m_undo.forwardingProxyForKey(m_keyPath, true))
            .send(QStringLiteral("setTitle:"), {Value(m_title)});
        m_title = title;
        ++m_changes;
    }
    int changes() const { return m_changes; }

private:
    ZRUndoManager& m_undo;
    QString m_keyPath;
    QString m_title;
    int m_changes = 0;
};

const platform::Class& Pane::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<Pane>(QStringLiteral("ZRUndoManagerTestPane")).method<&Pane::setTitle>(QStringLiteral("setTitle:")));
    return cls;
}

// A node of the pane tree: child nodes by key, and the pane itself as the
// target of the key "self".
class Node : public ZRForwardingTargetNode
{
public:
    std::shared_ptr<Pane> pane;
    std::map<QString, Node*> children;

    ZRForwardingTargetNode* forwardingChildForKey(const QString& key) override
    {
        const auto found = children.find(key);
        return found == children.end() ? nullptr : found->second;
    }
    std::shared_ptr<platform::Object> forwardingTargetForKey(const QString& key) override
    {
        return key == QLatin1String("self") ? pane : nullptr;
    }
};

// The root of the tree answers the undo manager's question.
class Root : public Node, public ZRUndoManagerDelegate
{
public:
    std::optional<std::shared_ptr<platform::Object>> undoManager(ZRUndoManager&, const QString& key) override
    {
        return zr_forwardingTargetForKeyPath(*this, key);
    }
};

// A delegate that does not answer the question.
class SilentDelegate : public ZRUndoManagerDelegate
{
};

void endPass(platform::UndoManager& undo)
{
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return undo.groupingLevel() == 0; }, std::chrono::seconds(5)));
}

bool throwsUnrecognizedSelector(const std::function<void()>& call)
{
    try {
        call();
    } catch (const platform::Exception& exception) {
        return exception.name() == platform::Exception::InvalidArgument
            && exception.reason().contains(QLatin1String("unrecognized selector"));
    }
    return false;
}

TEST(ZRUndoManagerTest, ProxiesAreMadeOnlyWhenAskedAndKeptByKey)
{
    ZRUndoManager undo;
    EXPECT_EQ(undo.forwardingProxyForKey(QStringLiteral("list.self"), false), nullptr);
    EXPECT_EQ(undo.forwardingProxyForKey(QStringLiteral("list.self"), false), nullptr);

    const auto proxy = undo.forwardingProxyForKey(QStringLiteral("list.self"), true);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->zr_proxyIdentifier(), QStringLiteral("list.self"));
    EXPECT_EQ(proxy->zr_proxyDelegate(), &undo);
    EXPECT_EQ(undo.forwardingProxyForKey(QStringLiteral("list.self"), true), proxy);
    EXPECT_EQ(undo.forwardingProxyForKey(QStringLiteral("list.self"), false), proxy);
    EXPECT_NE(undo.forwardingProxyForKey(QStringLiteral("other"), true), proxy);
}

TEST(ZRUndoManagerTest, UndoAndRedoReachThePaneThatHoldsTheKeyWhenTheyRun)
{
    ZRUndoManager undo;
    Root root;
    Node browser;
    root.children[QStringLiteral("browser")] = &browser;
    undo.setDelegate(&root);

    const QString keyPath = QStringLiteral("browser.self");
    browser.pane = std::make_shared<Pane>(undo, keyPath);
    browser.pane->setTitle(QStringLiteral("First"));
    endPass(undo);
    browser.pane->setTitle(QStringLiteral("Second"));
    endPass(undo);

    // The pane is rebuilt between recording and undo.
    const std::shared_ptr<Pane> recorder = browser.pane;
    browser.pane = std::make_shared<Pane>(undo, keyPath, recorder->title());
    undo.undo();
    EXPECT_EQ(browser.pane->title(), QStringLiteral("First"));
    EXPECT_EQ(recorder->title(), QStringLiteral("Second"));
    EXPECT_EQ(recorder->changes(), 2);

    // The redo it registered is aimed at the key too.
    browser.pane = std::make_shared<Pane>(undo, keyPath, browser.pane->title());
    undo.redo();
    EXPECT_EQ(browser.pane->title(), QStringLiteral("Second"));
    undo.undo();
    undo.undo();
    EXPECT_EQ(browser.pane->title(), QString());
}

TEST(ZRUndoManagerTest, TheKeyPathWalkFollowsChildrenAndAnswersNullForGaps)
{
    ZRUndoManager undo;
    Root root;
    Node tabs;
    Node list;
    root.pane = std::make_shared<Pane>(undo, QStringLiteral("self"));
    tabs.pane = std::make_shared<Pane>(undo, QStringLiteral("tabs.self"));
    list.pane = std::make_shared<Pane>(undo, QStringLiteral("tabs.list.self"));
    root.children[QStringLiteral("tabs")] = &tabs;
    tabs.children[QStringLiteral("list")] = &list;

    const struct {
        const char* keyPath;
        std::shared_ptr<Pane> expected;
    } rows[] = {
        {"self", root.pane},
        {"tabs.self", tabs.pane},
        {"tabs.list.self", list.pane},
        {"tabs.missing.self", nullptr},   // no such child
        {"tabs.list.other", nullptr},     // the node names no target for the key
        {"list.self", nullptr},           // children are found from the root down only
    };
    for (const auto& row : rows)
        EXPECT_EQ(zr_forwardingTargetForKeyPath(root, QString::fromLatin1(row.keyPath)), row.expected) << row.keyPath;
}

TEST(ZRUndoManagerTest, AProxyWithoutTargetAnswersNothingAndRefusesMessages)
{
    ZRUndoManager undo;
    const auto proxy = undo.forwardingProxyForKey(QStringLiteral("self"), true);
    auto pane = std::make_shared<Pane>(undo, QStringLiteral("self"));
    // A fixed target is used only by a proxy without delegate.
    proxy->setForwardingTarget(pane);

    SilentDelegate silent;
    Root emptyRoot;   // answers, but nothing holds the key
    const struct {
        const char* name;
        ZRUndoManagerDelegate* delegate;
    } rows[] = {{"no delegate", nullptr}, {"delegate without the operation", &silent}, {"no pane", &emptyRoot}};
    for (const auto& row : rows) {
        undo.setDelegate(row.delegate);
        EXPECT_EQ(proxy->zr_proxyDetermineForwardingTarget(), nullptr) << row.name;
        for (const char* selector : {"setTitle:", "description", "isEqual:"})
            EXPECT_FALSE(proxy->respondsToSelector(QString::fromLatin1(selector))) << row.name << " " << selector;
        EXPECT_TRUE(throwsUnrecognizedSelector(
            [&] { proxy->forwardInvocation({QStringLiteral("setTitle:"), {Value(QStringLiteral("x"))}}); }))
            << row.name;
        EXPECT_TRUE(throwsUnrecognizedSelector(
            [&] { proxy->forward<Pane>(QStringLiteral("setTitle:"), [](Pane& p) { p.setTitle(QStringLiteral("x")); }); }))
            << row.name;
    }
    EXPECT_EQ(pane->changes(), 0);

    // An undo aimed at a key that nobody holds fails as an unrecognised message.
    pane->setTitle(QStringLiteral("Recorded"));
    endPass(undo);
    EXPECT_TRUE(throwsUnrecognizedSelector([&] { undo.undo(); }));
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST(ZRUndoManagerTest, AProxyWithoutDelegateUsesItsFixedTarget)
{
    ZRForwardingProxy proxy;
    ZRUndoManager undo;
    auto pane = std::make_shared<Pane>(undo, QStringLiteral("self"));
    proxy.setForwardingTarget(pane);
    EXPECT_TRUE(proxy.respondsToSelector(QStringLiteral("setTitle:")));
    EXPECT_FALSE(proxy.respondsToSelector(QStringLiteral("setSubtitle:")));
    proxy.forwardInvocation({QStringLiteral("setTitle:"), {Value(QStringLiteral("Fixed"))}});
    EXPECT_EQ(pane->title(), QStringLiteral("Fixed"));
    EXPECT_EQ(proxy.forward<Pane>(QStringLiteral("title"), [](Pane& p) { return p.title(); }), QStringLiteral("Fixed"));
    // A target of another class does not answer a typed call.
    proxy.setForwardingTarget(std::make_shared<ZRUndoManager>());
    EXPECT_TRUE(throwsUnrecognizedSelector(
        [&] { proxy.forward<Pane>(QStringLiteral("title"), [](Pane& p) { return p.title(); }); }));
}

TEST(ZRUndoManagerTest, ProxiesOutlivingTheirManagerAskNoOne)
{
    std::shared_ptr<ZRForwardingProxy> proxy;
    Root root;
    {
        ZRUndoManager undo;
        undo.setDelegate(&root);
        proxy = undo.forwardingProxyForKey(QStringLiteral("self"), true);
    }
    EXPECT_EQ(proxy->zr_proxyDelegate(), nullptr);
    EXPECT_FALSE(proxy->respondsToSelector(QStringLiteral("setTitle:")));
}

} // namespace zrundomanagertest
