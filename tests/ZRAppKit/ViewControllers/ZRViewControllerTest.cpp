// The pane base: creation and loading hooks, represented-object checks, the
// tree of child panes, debug descriptions and error presentation.

#include "ViewControllerTestPanes.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"
#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using platform::Value;
using vctest::Pane;

namespace zrviewcontrollertest {

// A pane whose zr_viewDidLoad forgets the base.
class ForgetfulLoadPane : public ZRViewController
{
    PLATFORM_OBJECT(ForgetfulLoadPane, ZRViewController)
public:
    using ZRViewController::ZRViewController;

protected:
    void zr_viewDidLoad() override { vctest::journal.append(QStringLiteral("forgetful zr_viewDidLoad")); }
    void setupObservations() override
    {
        ZRViewController::setupObservations();
        vctest::journal.append(QStringLiteral("forgetful setupObservations"));
    }
};

// A pane whose setupObservations forgets the base.
class ForgetfulObservationsPane : public ZRViewController
{
    PLATFORM_OBJECT(ForgetfulObservationsPane, ZRViewController)
public:
    using ZRViewController::ZRViewController;

protected:
    void zr_viewDidLoad() override
    {
        ZRViewController::zr_viewDidLoad();
        vctest::journal.append(QStringLiteral("forgetful zr_viewDidLoad"));
    }
    void setupObservations() override { vctest::journal.append(QStringLiteral("forgetful setupObservations")); }
};

// A pane whose zr_viewDidLoad fails.
class ThrowingLoadPane : public ZRViewController
{
    PLATFORM_OBJECT(ThrowingLoadPane, ZRViewController)
public:
    using ZRViewController::ZRViewController;

protected:
    void zr_viewDidLoad() override
    {
        ZRViewController::zr_viewDidLoad();
        throw std::runtime_error("the album outline could not be built");
    }
};

// Represented objects: albums, albums that can be edited, and photos.
class TestAlbum : public platform::Object
{
    PLATFORM_OBJECT(TestAlbum, platform::Object)
};
class TestEditableAlbum : public TestAlbum
{
    PLATFORM_OBJECT(TestEditableAlbum, TestAlbum)
};
class TestPhoto : public platform::Object
{
    PLATFORM_OBJECT(TestPhoto, platform::Object)
};

// Shows editable albums only.
class AlbumPane : public ZRViewController
{
    PLATFORM_OBJECT(AlbumPane, ZRViewController)
public:
    using ZRViewController::ZRViewController;
    const platform::Class* representedObjectRequiredClass() const override { return &TestAlbum::staticClass(); }
    QString representedObjectRequiredProtocol() const override { return QStringLiteral("VCTestAlbumEditing"); }
};

const platform::Class& ForgetfulLoadPane::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ForgetfulLoadPane>(QStringLiteral("ForgetfulLoadPane")));
    return cls;
}
const platform::Class& ForgetfulObservationsPane::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ForgetfulObservationsPane>(QStringLiteral("ForgetfulObservationsPane")));
    return cls;
}
const platform::Class& ThrowingLoadPane::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ThrowingLoadPane>(QStringLiteral("ThrowingLoadPane")));
    return cls;
}
const platform::Class& TestAlbum::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<TestAlbum>(QStringLiteral("VCTestAlbum")));
    return cls;
}
const platform::Class& TestEditableAlbum::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<TestEditableAlbum>(QStringLiteral("VCTestEditableAlbum"))
                                         .adoptsProtocol(QStringLiteral("VCTestAlbumEditing")));
    return cls;
}
const platform::Class& TestPhoto::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<TestPhoto>(QStringLiteral("VCTestPhoto"))
                                         .adoptsProtocol(QStringLiteral("VCTestAlbumEditing")));
    return cls;
}
const platform::Class& AlbumPane::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<AlbumPane>(QStringLiteral("AlbumPane")));
    return cls;
}

// The reason of the internal-inconsistency exception `call` raises; empty
// when it raises none.
QString assertionReason(const std::function<void()>& call)
{
    try {
        call();
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.name(), platform::Exception::InternalInconsistency);
        return exception.reason();
    }
    return QString();
}

// A three-level tree under a window controller: c (top) > a > b.
struct Tree
{
    std::shared_ptr<ZRWindowController> controller = std::make_shared<ZRWindowController>();
    std::shared_ptr<Pane> c = std::make_shared<Pane>(controller, QStringLiteral("c"));
    std::shared_ptr<Pane> a = std::make_shared<Pane>(controller, QStringLiteral("a"));
    std::shared_ptr<Pane> b = std::make_shared<Pane>(controller, QStringLiteral("b"));

    Tree()
    {
        controller->addSubcontroller(c, QStringLiteral("c"));
        c->addSubcontroller(a, QStringLiteral("a"));
        a->addSubcontroller(b, QStringLiteral("b"));
    }
};

// The edge cases of the pane base, one row each.
TEST(ZRViewController, edgeCasesOfLoadingCheckingAndTheTree)
{
    const struct
    {
        const char* name;
        std::function<void()> check;
    } rows[] = {
        {"the hooks run once, in order, on the first request of the view",
         [] {
             auto pane = std::make_shared<Pane>(nullptr, QStringLiteral("p"));
             EXPECT_FALSE(pane->isViewLoaded());
             EXPECT_TRUE(vctest::journal.isEmpty()) << "nothing loads at creation";
             QWidget* view = pane->view();
             ASSERT_NE(view, nullptr);
             EXPECT_TRUE(pane->isViewLoaded());
             EXPECT_EQ(pane->view(), view);
             EXPECT_EQ(vctest::journal, QStringList({"p zr_viewDidLoad", "p setupObservations"}));
         }},
        {"a view deleted behind the pane's back loads again, with the hooks and one observation",
         [] {
             auto owner = std::make_shared<Pane>(nullptr, QStringLiteral("owner"));
             auto pane = std::make_shared<Pane>(nullptr, QStringLiteral("p"));
             owner->addSubcontroller(pane, QStringLiteral("p"));
             {
                 QWidget window;
                 pane->view()->setParent(&window);
             }
             EXPECT_FALSE(pane->isViewLoaded());
             ASSERT_NE(pane->view(), nullptr);
             EXPECT_EQ(vctest::journal, QStringList({"p zr_viewDidLoad", "p setupObservations", "p zr_viewDidLoad",
                                                     "p setupObservations"}));
             pane->setZoomValue(2);
             EXPECT_EQ(owner->heardReports, QStringList({"p"})) << "reported once";
         }},
        {"a zr_viewDidLoad without the base fails the first check; setupObservations never runs",
         [] {
             auto pane = std::make_shared<ForgetfulLoadPane>(nullptr);
             EXPECT_EQ(assertionReason([&] { pane->view(); }),
                       QStringLiteral("ZRViewController subclass ForgetfulLoadPane did not call [super zr_viewDidLoad]"));
             EXPECT_EQ(vctest::journal, QStringList({"forgetful zr_viewDidLoad"}));
         }},
        {"a setupObservations without the base fails the second check, after the first passed",
         [] {
             auto pane = std::make_shared<ForgetfulObservationsPane>(nullptr);
             EXPECT_EQ(assertionReason([&] { pane->view(); }),
                       QStringLiteral("ZRViewController subclass ForgetfulObservationsPane did not call [super setupObservations]"));
             EXPECT_EQ(vctest::journal, QStringList({"forgetful zr_viewDidLoad", "forgetful setupObservations"}));
         }},
        {"nil and null pass both checks",
         [] {
             auto pane = std::make_shared<AlbumPane>(nullptr);
             pane->setRepresentedObject(Value(std::make_shared<TestEditableAlbum>()));
             pane->setRepresentedObject(Value());
             EXPECT_FALSE(pane->representedObject().hasValue());
             pane->setRepresentedObject(Value::null());
             EXPECT_TRUE(pane->representedObject().isNull());
         }},
        {"an object of another class fails with the class text and changes nothing",
         [] {
             auto pane = std::make_shared<AlbumPane>(nullptr);
             const auto album = std::make_shared<TestEditableAlbum>();
             pane->setRepresentedObject(Value(album));
             // A photo adopts the protocol but is no album: the class is checked first.
             EXPECT_EQ(assertionReason([&] { pane->setRepresentedObject(Value(std::make_shared<TestPhoto>())); }),
                       QStringLiteral("Tried to assign representedObject of class VCTestPhoto to view controller AlbumPane "
                                      "(requires VCTestAlbum)"));
             // Through key-value coding, as bindings set it.
             EXPECT_FALSE(assertionReason([&] {
                              pane->setValue(Value(std::make_shared<TestPhoto>()), QStringLiteral("representedObject"));
                          }).isEmpty());
             EXPECT_EQ(pane->representedObject().object(), album);
         }},
        {"an object of the required class without the protocol fails with the protocol text",
         [] {
             auto pane = std::make_shared<AlbumPane>(nullptr);
             EXPECT_EQ(assertionReason([&] { pane->setRepresentedObject(Value(std::make_shared<TestAlbum>())); }),
                       QStringLiteral("Tried to assign representedObject to view controller AlbumPane that doesn't "
                                      "conform to required protocol VCTestAlbumEditing"));
             EXPECT_FALSE(pane->representedObject().hasValue());
         }},
        {"adding under a used key removes the old pane first, storing its state and handing it over",
         [] {
             auto controller = std::make_shared<ZRWindowController>();
             auto parent = std::make_shared<Pane>(controller, QStringLiteral("parent"));
             controller->addSubcontroller(parent, QStringLiteral("main"));
             auto old = std::make_shared<Pane>(controller, QStringLiteral("old"));
             parent->addSubcontroller(old, QStringLiteral("browser"));
             old->view();
             old->setZoomValue(2.5);
             auto replacement = std::make_shared<Pane>(nullptr, QStringLiteral("new"));
             parent->addSubcontroller(replacement, QStringLiteral("browser"));

             EXPECT_EQ(parent->subcontrollerForKey(QStringLiteral("browser")), replacement);
             EXPECT_EQ(old->supercontroller(), nullptr);
             EXPECT_EQ(old->windowController(), nullptr);
             EXPECT_TRUE(old->keyInSupercontroller().isEmpty());
             const platform::ValueDictionary stored =
                 parent->savedViewState().at(QStringLiteral("browser")).dictionary();
             EXPECT_EQ(vctest::propertiesOf(stored).at(QStringLiteral("zoomValue")), Value(2.5));
             EXPECT_EQ(replacement->savedViewState(), stored);
             EXPECT_EQ(replacement->windowController(), controller);
             EXPECT_EQ(replacement->keyInSupercontroller(), QStringLiteral("browser"));
             // Adding does not restore.
             replacement->view();
             EXPECT_EQ(replacement->zoomValue(), 1.0);
             replacement->restoreViewState();
             EXPECT_EQ(replacement->zoomValue(), 2.5);
         }},
        {"removing a key that holds no pane changes nothing and rebuilds nothing",
         [] {
             Tree tree;
             // A rebuild would overwrite a responder set by hand.
             auto stray = std::make_shared<Pane>();
             tree.b->setNextResponder(stray);
             const auto saved = tree.a->savedViewState();
             tree.a->removeSubcontrollerForKey(QStringLiteral("missing"));
             EXPECT_EQ(tree.b->nextResponder(), stray);
             EXPECT_EQ(tree.a->savedViewState(), saved);
             EXPECT_EQ(tree.a->subcontrollers().size(), 1u);
         }},
        {"a window-controller change reaches the whole subtree",
         [] {
             Tree tree;
             auto other = std::make_shared<ZRWindowController>();
             tree.a->setWindowController(other);
             EXPECT_EQ(tree.c->windowController(), tree.controller) << "the parent keeps its own";
             EXPECT_EQ(tree.a->windowController(), other);
             EXPECT_EQ(tree.b->windowController(), other);
             tree.c->setWindowController(nullptr);
             for (const auto& pane : {tree.c, tree.a, tree.b})
                 EXPECT_EQ(pane->windowController(), nullptr) << pane->name().toStdString();
         }},
        {"subcontrollerKeyPath joins the keys from the top",
         [] {
             Tree tree;
             EXPECT_EQ(tree.b->subcontrollerKeyPath(), QStringLiteral("c.a.b"));
             EXPECT_EQ(tree.a->subcontrollerKeyPath(), QStringLiteral("c.a"));
             EXPECT_EQ(tree.c->subcontrollerKeyPath(), QStringLiteral("c"));
             EXPECT_EQ(std::make_shared<Pane>()->subcontrollerKeyPath(), QString());
             // A subtree taken out starts its paths at its own top.
             tree.c->removeSubcontrollerForKey(QStringLiteral("a"));
             EXPECT_EQ(tree.b->subcontrollerKeyPath(), QStringLiteral("b")) << "a has no key any more";
         }},
        {"descendants are listed depth first, each pane before its children",
         [] {
             Tree tree;
             auto sibling = std::make_shared<Pane>();
             tree.c->addSubcontroller(sibling, QStringLiteral("z"));
             const auto below = tree.c->descendants();
             ASSERT_EQ(below.size(), 3u);
             const auto a = std::find(below.begin(), below.end(), tree.a);
             ASSERT_NE(a, below.end());
             ASSERT_NE(a + 1, below.end());
             EXPECT_EQ(*(a + 1), tree.b) << "b follows its parent directly";
             EXPECT_NE(std::find(below.begin(), below.end(), sibling), below.end());
         }},
        {"nil keys and null children are refused",
         [] {
             auto parent = std::make_shared<Pane>();
             auto child = std::make_shared<Pane>();
             EXPECT_TRUE(assertionReason([&] { parent->addSubcontroller(child, QString()); })
                             .startsWith(QStringLiteral("Tried to add subcontroller ")));
             EXPECT_TRUE(assertionReason([&] { parent->addSubcontroller(child, QString()); })
                             .endsWith(QStringLiteral(" with nil key")));
             EXPECT_EQ(assertionReason([&] { parent->removeSubcontrollerForKey(QString()); }),
                       QStringLiteral("Tried to remove subcontroller with nil key"));
             EXPECT_FALSE(assertionReason([&] { parent->addSubcontroller(nullptr, QStringLiteral("x")); }).isEmpty());
             EXPECT_FALSE(assertionReason([&] { child->addSubcontroller(child, QStringLiteral("loop")); }).isEmpty());
             parent->addSubcontroller(child, QStringLiteral("x"));
             EXPECT_FALSE(assertionReason([&] { child->addSubcontroller(parent, QStringLiteral("loop")); }).isEmpty());
             EXPECT_TRUE(parent->subcontrollers().size() == 1u && child->subcontrollers().empty());
         }},
        {"a pane can be added again elsewhere after removal",
         [] {
             Tree tree;
             tree.a->removeSubcontrollerForKey(QStringLiteral("b"));
             tree.c->addSubcontroller(tree.b, QStringLiteral("moved"));
             EXPECT_EQ(tree.b->supercontroller(), tree.c);
             EXPECT_EQ(tree.b->windowController(), tree.controller);
             EXPECT_EQ(tree.b->subcontrollerKeyPath(), QStringLiteral("c.moved"));
             EXPECT_EQ(tree.a->subcontrollerForKey(QStringLiteral("b")), nullptr);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vctest::journal.clear();
        row.check();
    }
}

// A hook that throws reaches whoever asked for the view; from platform code
// (a main-queue block) it is reported and the program carries on.
TEST(ZRViewController, aThrowingHookReachesTheCallerOrIsReported)
{
    auto direct = std::make_shared<ThrowingLoadPane>(nullptr);
    EXPECT_THROW(direct->view(), std::runtime_error);

    auto queued = std::make_shared<ThrowingLoadPane>(nullptr);
    testsupport::ExpectCaughtExceptions expected;
    bool ran = false;
    platform::MainQueue::async([&] {
        ran = true;
        queued->view();
    });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return ran; }, 5s));
    EXPECT_EQ(expected.count(), 1);
}

TEST(ZRViewController, describesItselfWithItsChildrenAndRepresentedObject)
{
    auto parent = std::make_shared<Pane>();
    auto child = std::make_shared<Pane>();
    parent->addSubcontroller(child, QStringLiteral("list"));

    platform::ValueDictionary dictionary = parent->debugDictionary();
    EXPECT_EQ(dictionary.at(QStringLiteral("__self__")), Value(parent->shortDescription()));
    EXPECT_EQ(dictionary.at(QStringLiteral("subcontrollers")), Value(platform::ValueSet{Value(child->shortDescription())}));
    EXPECT_FALSE(dictionary.contains(QStringLiteral("representedObject"))) << "absent while nil";
    EXPECT_TRUE(parent->shortDescription().startsWith(QStringLiteral("<VCTestPane: 0x")));

    parent->setRepresentedObject(Value(QStringLiteral("Family")));
    dictionary = parent->debugDictionary();
    EXPECT_EQ(dictionary.at(QStringLiteral("representedObject")), Value(QStringLiteral("Family")));
    EXPECT_TRUE(parent->description().contains(child->shortDescription()));
}

// A recovery option that returns a further error shows a second sheet; the
// caller's handler is called once, after the last sheet.
TEST(ZRViewController, recoveryErrorsAreShownOneAfterAnotherAndTheHandlerRunsOnceAtTheEnd)
{
    const struct
    {
        const char* name;
        bool endsCancelled;
    } rows[] = {
        {"the last option returns no error", false},
        {"the last option returns a user cancellation", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto controller = std::make_shared<ZRWindowController>(new QWidget);
        QWidget* window = controller->window();
        window->resize(500, 300);
        auto pane = std::make_shared<Pane>(controller);
        pane->view()->setParent(window);
        controller->addSubcontroller(pane, QStringLiteral("main"));
        window->show();

        platform::ModalTestHook hook;
        QStringList blocksRun;
        const bool endsCancelled = row.endsCancelled;
        const platform::ErrorPtr second = errorWithDomain(
            QStringLiteral("com.quillfen.Varnel"), 1104, QStringLiteral("The library is still locked"),
            QStringLiteral("Quit iPhoto and try again."), {QStringLiteral("Give Up")},
            {[&blocksRun, endsCancelled](const platform::ErrorPtr&) -> platform::ErrorPtr {
                blocksRun.append(QStringLiteral("give up"));
                return endsCancelled ? cocoaError(3072, QStringLiteral("Cancelled")) : nullptr;
            }});
        const platform::ErrorPtr first = errorWithDomain(
            QStringLiteral("com.quillfen.Varnel"), 1103, QStringLiteral("The library is locked"),
            QStringLiteral("Another program uses it."), {QStringLiteral("Try Again")},
            {[&blocksRun, second](const platform::ErrorPtr&) -> platform::ErrorPtr {
                blocksRun.append(QStringLiteral("try again"));
                return second;
            }});

        int calls = 0;
        platform::ErrorPtr received;
        pane->zr_presentError(first, [&](const platform::ErrorPtr& error) {
            ++calls;
            received = error;
        });
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return calls > 0; }, 5s));
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(received != nullptr, row.endsCancelled);
        if (received) {
            EXPECT_TRUE(isUserCancelledError(received));
        }
        EXPECT_EQ(blocksRun, QStringList({"try again", "give up"}));
        ASSERT_EQ(hook.records().size(), 2u);
        EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("The library is locked"));
        EXPECT_EQ(hook.records()[1].messageText, QStringLiteral("The library is still locked"));
        EXPECT_TRUE(hook.records()[0].isSheet && hook.records()[1].isSheet) << "both on the pane's window";
    }
}

TEST(ZRViewController, presentingNoErrorShowsNothingAndCallsNoHandler)
{
    platform::ModalTestHook hook;
    auto pane = std::make_shared<Pane>();
    int calls = 0;
    pane->zr_presentError(nullptr, [&](const platform::ErrorPtr&) { ++calls; });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(hook.records().empty());
}

} // namespace zrviewcontrollertest
