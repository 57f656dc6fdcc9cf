// The window controller base: top-level panes by key and the responder
// chain it threads through every pane of its window.

#include "ViewControllerTestPanes.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ResponderChain.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using platform::Value;
using vctest::Pane;

namespace zrwindowcontrollertest {

// The responders after the window controller, up to the end of the chain.
std::vector<platform::Responder*> chainAfter(const ZRWindowController& controller)
{
    std::vector<platform::Responder*> chain;
    for (auto next = controller.nextResponder(); next && chain.size() < 100; next = next->nextResponder())
        chain.push_back(next.get());
    return chain;
}

std::vector<platform::Responder*> responders(std::initializer_list<std::shared_ptr<Pane>> panes)
{
    std::vector<platform::Responder*> list;
    for (const auto& pane : panes)
        list.push_back(pane.get());
    return list;
}

// Where `pane` stands in the chain; -1 when it is not in it.
long positionIn(const std::vector<platform::Responder*>& chain, const std::shared_ptr<Pane>& pane)
{
    const auto found = std::find(chain.begin(), chain.end(), pane.get());
    return found == chain.end() ? -1 : static_cast<long>(found - chain.begin());
}

TEST(ZRWindowController, edgeCasesOfTopLevelPanesAndTheChain)
{
    const struct
    {
        const char* name;
        std::function<void()> check;
    } rows[] = {
        {"adding under a used key replaces the old pane, which leaves the chain",
         [] {
             auto controller = std::make_shared<ZRWindowController>();
             auto old = std::make_shared<Pane>(controller);
             auto replacement = std::make_shared<Pane>(controller);
             controller->addSubcontroller(old, QStringLiteral("main"));
             controller->addSubcontroller(replacement, QStringLiteral("main"));
             EXPECT_EQ(controller->subcontrollerForKey(QStringLiteral("main")), replacement);
             EXPECT_EQ(controller->subcontrollers().size(), 1u);
             EXPECT_EQ(old->windowController(), nullptr);
             EXPECT_TRUE(old->keyInSupercontroller().isEmpty());
             EXPECT_EQ(replacement->keyInSupercontroller(), QStringLiteral("main"));
             EXPECT_EQ(chainAfter(*controller), responders({replacement}));
         }},
        {"two top-level panes with one child each give a chain of four that ends with none",
         [] {
             auto controller = std::make_shared<ZRWindowController>();
             auto library = std::make_shared<Pane>(controller);
             auto browser = std::make_shared<Pane>(controller);
             auto sidebar = std::make_shared<Pane>(controller);
             auto list = std::make_shared<Pane>(controller);
             controller->addSubcontroller(library, QStringLiteral("library"));
             library->addSubcontroller(browser, QStringLiteral("browser"));
             controller->addSubcontroller(sidebar, QStringLiteral("sidebar"));
             sidebar->addSubcontroller(list, QStringLiteral("list"));
             const auto chain = chainAfter(*controller);
             ASSERT_EQ(chain.size(), 4u);
             EXPECT_EQ(positionIn(chain, browser), positionIn(chain, library) + 1);
             EXPECT_EQ(positionIn(chain, list), positionIn(chain, sidebar) + 1);
             EXPECT_EQ(chain.back()->nextResponder(), nullptr);
         }},
        {"a child added later follows its parent",
         [] {
             auto controller = std::make_shared<ZRWindowController>();
             auto first = std::make_shared<Pane>(controller);
             auto second = std::make_shared<Pane>(controller);
             controller->addSubcontroller(first, QStringLiteral("a"));
             controller->addSubcontroller(second, QStringLiteral("b"));
             for (const auto& parent : {first, second}) {
                 auto child = std::make_shared<Pane>();
                 parent->addSubcontroller(child, QStringLiteral("child"));
                 const auto chain = chainAfter(*controller);
                 EXPECT_EQ(positionIn(chain, child), positionIn(chain, parent) + 1);
                 auto grandchild = std::make_shared<Pane>();
                 child->addSubcontroller(grandchild, QStringLiteral("grandchild"));
                 EXPECT_EQ(positionIn(chainAfter(*controller), grandchild), positionIn(chain, parent) + 2);
             }
             EXPECT_EQ(chainAfter(*controller).size(), 6u);
         }},
        {"a child removed leaves the chain; a subtree moved to another window joins that chain",
         [] {
             auto controller = std::make_shared<ZRWindowController>();
             auto other = std::make_shared<ZRWindowController>();
             auto top = std::make_shared<Pane>(controller);
             auto child = std::make_shared<Pane>(controller);
             auto grandchild = std::make_shared<Pane>(controller);
             controller->addSubcontroller(top, QStringLiteral("top"));
             top->addSubcontroller(child, QStringLiteral("child"));
             child->addSubcontroller(grandchild, QStringLiteral("grandchild"));
             top->removeSubcontrollerForKey(QStringLiteral("child"));
             EXPECT_EQ(chainAfter(*controller), responders({top}));
             other->addSubcontroller(child, QStringLiteral("moved"));
             EXPECT_EQ(chainAfter(*other), responders({child, grandchild}));
             EXPECT_EQ(grandchild->windowController(), other);
         }},
        {"after the last top-level pane goes, the window controller leads nowhere",
         [] {
             auto controller = std::make_shared<ZRWindowController>();
             auto first = std::make_shared<Pane>(controller);
             auto second = std::make_shared<Pane>(controller);
             controller->addSubcontroller(first, QStringLiteral("a"));
             controller->addSubcontroller(second, QStringLiteral("b"));
             controller->removeSubcontrollerForKey(QStringLiteral("a"));
             EXPECT_EQ(chainAfter(*controller), responders({second}));
             controller->removeSubcontrollerForKey(QStringLiteral("b"));
             EXPECT_EQ(controller->nextResponder(), nullptr) << "not the removed pane, although it is alive";
             EXPECT_TRUE(controller->subcontrollers().empty());
         }},
        {"removing a key that holds no pane still rebuilds the chain",
         [] {
             auto controller = std::make_shared<ZRWindowController>();
             auto pane = std::make_shared<Pane>(controller);
             controller->addSubcontroller(pane, QStringLiteral("a"));
             pane->setNextResponder(std::make_shared<Pane>());
             controller->removeSubcontrollerForKey(QStringLiteral("missing"));
             EXPECT_EQ(pane->nextResponder(), nullptr) << "a responder set by hand is overwritten";
             EXPECT_EQ(controller->nextResponder(), pane);
         }},
        {"nil keys are refused",
         [] {
             auto controller = std::make_shared<ZRWindowController>();
             auto pane = std::make_shared<Pane>();
             try {
                 controller->addSubcontroller(pane, QString());
                 ADD_FAILURE() << "no assertion";
             } catch (const platform::Exception& e) {
                 EXPECT_TRUE(e.reason().startsWith(QStringLiteral("Tried to add subcontroller ")));
                 EXPECT_TRUE(e.reason().endsWith(QStringLiteral(" with nil key")));
             }
             try {
                 controller->removeSubcontrollerForKey(QString());
                 ADD_FAILURE() << "no assertion";
             } catch (const platform::Exception& e) {
                 EXPECT_EQ(e.reason(), QStringLiteral("Tried to remove subcontroller with nil key"));
             }
             EXPECT_TRUE(controller->subcontrollers().empty());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// A pane whose view holds a line edit, placed in the window.
class FieldPane : public Pane
{
public:
    using Pane::Pane;
    QPointer<QLineEdit> field;

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        field = new QLineEdit(view);
        (new QVBoxLayout(view))->addWidget(field);
        setView(view);
        finishViewLoading();
    }
};

// A pane taken out and freed while its view has the focus: its widgets go,
// the window's chain no longer reaches it, and actions reach the panes left.
TEST(ZRWindowController, aPaneFreedWhileItsViewHasTheFocusLeavesNothingBehind)
{
    auto controller = std::make_shared<ZRWindowController>(new QWidget);
    QWidget* window = controller->window();
    window->resize(500, 300);
    auto* layout = new QVBoxLayout(window);
    auto editor = std::make_shared<FieldPane>(controller, QStringLiteral("editor"));
    auto list = std::make_shared<FieldPane>(controller, QStringLiteral("list"));
    for (const auto& pane : {editor, list})
        layout->addWidget(pane->view());
    controller->addSubcontroller(editor, QStringLiteral("editor"));
    controller->addSubcontroller(list, QStringLiteral("list"));
    auto undo = std::make_shared<ZRUndoManager>();
    list->setUndoManager(undo);
    list->setTitle(QStringLiteral("Summer"));
    window->show();
    editor->field->setFocus();
    ASSERT_EQ(window->focusWidget(), editor->field.data());

    const QPointer<QWidget> editorView = editor->view();
    const std::weak_ptr<Pane> gone = editor;
    controller->removeSubcontrollerForKey(QStringLiteral("editor"));
    editor.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_TRUE(editorView.isNull()) << "the pane's widget went with it";
    QCoreApplication::processEvents();

    const platform::ResponderChain chain(window);
    EXPECT_EQ(std::find(chain.responders().begin(), chain.responders().end(), static_cast<platform::Object*>(list.get())) !=
                  chain.responders().end(),
              true);
    EXPECT_EQ(chainAfter(*controller), responders({list}));
    ASSERT_TRUE(platform::Application::shared().sendAction(QStringLiteral("undo:"), nullptr, Value(), window));
    EXPECT_EQ(list->title(), QString());
}

// Observations the window controller made end with it, before its panes and
// window go.
TEST(ZRWindowController, itsObservationsEndWithIt)
{
    auto watched = std::make_shared<Pane>();
    int calls = 0;
    QPointer<QWidget> window;
    {
        auto controller = std::make_shared<ZRWindowController>(new QWidget);
        window = controller->window();
        controller->observationManager().addObserverOfObject(
            watched.get(), QStringLiteral("zoomValue"),
            [&calls](platform::Object&, const platform::KeyValueChange&) { ++calls; });
        watched->setZoomValue(2);
        EXPECT_EQ(calls, 1);
    }
    watched->setZoomValue(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(window.isNull());
}

} // namespace zrwindowcontrollertest
