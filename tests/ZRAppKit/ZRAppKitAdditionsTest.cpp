// The interface library's additions: sheets and alerts that report to a
// callback, error display from a view controller, the one-call alert sheet
// and the validation convention.

#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRAppKit/ZRApplicationAdditions.h"
#include "ZRAppKit/ZRResponderAdditions.h"
#include "ZRAppKit/ZRViewControllerAdditions.h"

#include "Platform/UI/Alert.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "Platform/UI/ViewController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using platform::Application;
using platform::ModalAnswer;
using platform::ModalRecord;
using platform::ModalTestHook;
using platform::UserInterfaceItem;

namespace zrappkitadditionstest {

// A responder that offers "findDuplicates:" and validates it when asked to.
class DuplicateFinder : public platform::Object
{
    PLATFORM_OBJECT(DuplicateFinder, platform::Object)

public:
    void findDuplicates(const platform::Value&) {}
    bool validate_findDuplicates(UserInterfaceItem* item)
    {
        lastValidated = item;
        return answer;
    }
    bool answer = true;
    UserInterfaceItem* lastValidated = nullptr;
};

const platform::Class& DuplicateFinder::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<DuplicateFinder>(QStringLiteral("DuplicateFinder"))
            .method<&DuplicateFinder::findDuplicates>(QStringLiteral("findDuplicates:"))
            .method<&DuplicateFinder::validate_findDuplicates>(QStringLiteral("validate_findDuplicates:")));
    return cls;
}

// The same action without a validator.
class UnvalidatedFinder : public platform::Object
{
    PLATFORM_OBJECT(UnvalidatedFinder, platform::Object)

public:
    void findDuplicates(const platform::Value&) {}
};

const platform::Class& UnvalidatedFinder::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<UnvalidatedFinder>(QStringLiteral("UnvalidatedFinder"))
                                         .method<&UnvalidatedFinder::findDuplicates>(QStringLiteral("findDuplicates:")));
    return cls;
}

// A pane that notes every didDisplayErrorWithRecovery().
class ErrorPane : public platform::ViewController
{
public:
    void didDisplayErrorWithRecovery(bool didRecover, const platform::ErrorPtr& contextInfo) override
    {
        ++calls;
        recovered = didRecover;
        error = contextInfo;
    }
    int calls = 0;
    bool recovered = true;
    platform::ErrorPtr error;
};

platform::ErrorPtr libraryInUseError()
{
    return platform::Error::create(
        QStringLiteral("com.quillfen.Varnel"), 1102,
        {{platform::LocalizedDescriptionKey, platform::Value(QStringLiteral("The library is open in iPhoto."))},
         {platform::LocalizedRecoverySuggestionErrorKey, platform::Value(QStringLiteral("Quit iPhoto and try again."))}});
}

bool validates(platform::Object& responder, const QString& action)
{
    QAction qAction;
    UserInterfaceItem& item = UserInterfaceItem::of(&qAction);
    item.setAction(action);
    return zr_validateUserInterfaceItem(responder, item);
}

// The edge cases of these additions, one row each.
TEST(ZRAppKitAdditions, edgeCases)
{
    QWidget window;
    window.resize(600, 400);
    window.show();

    const struct
    {
        const char* name;
        std::function<void()> check;
    } rows[] = {
        {"a sheet ended with 0 calls back with 0, then is ordered out",
         [&] {
             auto* sheet = new QDialog;
             int code = -1;
             bool visibleDuringCallback = false;
             zr_beginSheet(Application::shared(), sheet, &window, [&](int returnCode) {
                 code = returnCode;
                 visibleDuringCallback = sheet->isVisible();
             });
             ASSERT_TRUE(sheet->isVisible());
             Application::shared().endSheet(sheet, 0);
             EXPECT_EQ(code, 0);
             EXPECT_TRUE(visibleDuringCallback);
             EXPECT_FALSE(sheet->isVisible());
             delete sheet;
         }},
        {"findDuplicates: with validate_findDuplicates: answers the validator",
         [&] {
             DuplicateFinder finder;
             for (const bool answer : {true, false}) {
                 finder.answer = answer;
                 EXPECT_EQ(validates(finder, QStringLiteral("findDuplicates:")), answer);
                 EXPECT_NE(finder.lastValidated, nullptr) << "the validator gets the item";
             }
         }},
        {"findDuplicates: without a validator is disabled",
         [&] {
             UnvalidatedFinder finder;
             EXPECT_FALSE(validates(finder, QStringLiteral("findDuplicates:")));
             DuplicateFinder validated;
             EXPECT_FALSE(validates(validated, QString())) << "an item without action";
         }},
        {"a % in an argument of ZRBeginAlertSheet shows literally",
         [&] {
             ModalTestHook hook;
             ZRBeginAlertSheet(QStringLiteral("The library cannot be reset"), &window,
                               QStringLiteral("\u201C%@\u201D is open in iPhoto (%d%%)."), QStringLiteral("100% Pure %@"),
                               50);
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] { return !hook.records().empty() && hook.records()[0].returnCode; }, 5s));
             const ModalRecord record = hook.records()[0];
             EXPECT_EQ(record.messageText, QStringLiteral("The library cannot be reset"));
             EXPECT_EQ(record.informativeText, QStringLiteral("\u201C100% Pure %@\u201D is open in iPhoto (50%)."));
             EXPECT_EQ(record.buttons, QStringList{QStringLiteral("OK")});
             EXPECT_TRUE(record.isSheet);
         }},
        {"displayError: with none shows nothing",
         [&] {
             ModalTestHook hook;
             auto pane = std::make_shared<ErrorPane>();
             displayError(*pane, nullptr);
             QCoreApplication::processEvents();
             EXPECT_TRUE(hook.records().empty());
             EXPECT_EQ(pane->calls, 0);
         }},
        {"a view without a window presents application-modally and reports directly",
         [&] {
             ModalTestHook hook;
             auto pane = std::make_shared<ErrorPane>();
             pane->view();
             const platform::ErrorPtr error = libraryInUseError();
             displayError(*pane, error);
             EXPECT_EQ(pane->calls, 1) << "before displayError returns";
             EXPECT_EQ(pane->error, error);
             EXPECT_FALSE(pane->recovered);
             ASSERT_EQ(hook.records().size(), 1u);
             EXPECT_FALSE(hook.records()[0].isSheet);
             EXPECT_EQ(hook.records()[0].kind, ModalRecord::Kind::ErrorSheet);
             EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("The library is open in iPhoto."));
             EXPECT_EQ(hook.records()[0].informativeText, QStringLiteral("Quit iPhoto and try again."));
         }},
        {"a view in a window presents a sheet and reports after the answer",
         [&] {
             ModalTestHook hook;
             auto pane = std::make_shared<ErrorPane>();
             auto* layout = new QVBoxLayout(&window);
             layout->addWidget(pane->view());
             const platform::ErrorPtr error = libraryInUseError();
             displayError(*pane, error);
             EXPECT_EQ(pane->calls, 0) << "the sheet is still up";
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return pane->calls > 0; }, 5s));
             EXPECT_EQ(pane->calls, 1);
             EXPECT_EQ(pane->error, error);
             ASSERT_EQ(hook.records().size(), 1u);
             EXPECT_TRUE(hook.records()[0].isSheet);
             EXPECT_EQ(hook.records()[0].buttons, QStringList{QStringLiteral("OK")});
             delete layout;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// Alerts built in one call answer with their buttons' codes through the callback, once.
TEST(ZRAppKitAdditions, alertSheetsReportTheButtonToTheirCallback)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const auto alert = alertWithMessageText(QStringLiteral("Discard your changes?"), QString(),
                                                {QStringLiteral("Discard"), QStringLiteral("Save"),
                                                 QStringLiteral("Cancel")});
        ASSERT_EQ(alert->buttonTitles(), QStringList({"Discard", "Save", "Cancel"}));
        std::vector<int> codes;
        zr_beginSheetModalForWindow(*alert, &window, [&](int code) { codes.push_back(code); });
        alert->buttons()[index]->click();
        EXPECT_EQ(codes, std::vector<int>{1000 + index});
        EXPECT_FALSE(alert->window()->isVisible());
    }
}

} // namespace zrappkitadditionstest
