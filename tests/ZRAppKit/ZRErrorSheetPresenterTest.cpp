// Errors with recovery options shown as sheets: the chosen option reaches
// the error's recovery block, and the completion handler runs exactly once.

#include "ZRAppKit/ZRErrorSheetPresenter.h"
#include "ZRAppKit/ZRResponderAdditions.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"

#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;
using platform::ErrorPtr;
using platform::ModalAnswer;
using platform::ModalRecord;
using platform::ModalTestHook;

namespace zrerrorsheetpresentertest {

// An error offering "Reveal Library" and "Remove Library"; each block notes
// its index and returns no further error.
struct TrashedLibrary
{
    std::vector<int> blocksRun;
    ErrorPtr error()
    {
        return errorWithDomain(
            QStringLiteral("com.quillfen.Varnel"), 1103, QStringLiteral("Library in trash"),
            QStringLiteral("The library \u201CFamily\u201D is in the trash."),
            {QStringLiteral("Reveal Library"), QStringLiteral("Remove Library")},
            {[this](const ErrorPtr&) -> ErrorPtr {
                 blocksRun.push_back(0);
                 return nullptr;
             },
             [this](const ErrorPtr&) -> ErrorPtr {
                 blocksRun.push_back(1);
                 return nullptr;
             }});
    }
};

struct HandlerCalls
{
    int calls = 0;
    ErrorPtr received;
    ZRRecoveryCompletionHandler::Function handler()
    {
        return [this](const ErrorPtr& error) {
            ++calls;
            received = error;
        };
    }
};

// The chosen option's index reaches its block, through the sheet on a
// window and application-modally; the handler is called once either way.
TEST(ZRErrorSheetPresenter, theChosenOptionReachesItsBlockAndTheHandlerRunsOnce)
{
    const struct
    {
        const char* name;
        bool inWindow;
        ModalAnswer answer;
        std::vector<int> blocks;
    } rows[] = {
        {"sheet, second option", true, ModalAnswer::button(QStringLiteral("Remove Library")), {1}},
        {"sheet, first option", true, ModalAnswer::defaultButton(), {0}},
        {"application-modal, second option", false, ModalAnswer::button(QStringLiteral("Remove Library")), {1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget window;
        window.resize(600, 400);
        window.show();
        ModalTestHook hook;
        hook.enqueue(row.answer);
        TrashedLibrary library;
        HandlerCalls handler;
        platform::Object responder;
        zr_presentError(responder, library.error(), row.inWindow ? &window : nullptr, handler.handler());
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return handler.calls > 0; }, 5s));
        QCoreApplication::processEvents();
        EXPECT_EQ(handler.calls, 1);
        EXPECT_EQ(handler.received, nullptr);
        EXPECT_EQ(library.blocksRun, row.blocks);
        ASSERT_EQ(hook.records().size(), 1u);
        const ModalRecord record = hook.records()[0];
        EXPECT_EQ(record.kind, ModalRecord::Kind::ErrorSheet);
        EXPECT_EQ(record.isSheet, row.inWindow);
        EXPECT_EQ(record.messageText, QStringLiteral("Library in trash"));
        EXPECT_EQ(record.informativeText, QStringLiteral("The library \u201C" "Family\u201D is in the trash."));
        EXPECT_EQ(record.buttons, QStringList({"Reveal Library", "Remove Library"}));
    }
}

// A window closed under the error sheet ends it without a choice: no block
// runs, and the handler is still called, once.
TEST(ZRErrorSheetPresenter, aWindowClosedUnderTheSheetEndsItWithoutAChoice)
{
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    QWidget window;
    window.resize(600, 400);
    window.show();
    TrashedLibrary library;
    HandlerCalls handler;
    ZRErrorSheetPresenter presenter(&window);
    zr_presentError(presenter, library.error(), handler.handler());
    ASSERT_NE(platform::Application::shared().attachedSheet(&window), nullptr);
    window.close();
    EXPECT_EQ(handler.calls, 1);
    EXPECT_TRUE(library.blocksRun.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(handler.calls, 1);
}

} // namespace zrerrorsheetpresentertest
