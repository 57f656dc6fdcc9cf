// Quitting through the application delegate, offscreen: the reply to the
// application's termination question as one table over the tasks in the
// main window's list (none, running, cancelling) and the support window's
// submission (none, being sent). The main window decides first; the support
// window is asked only when the main window would quit at once, and its
// "Continue" leaves the application able to hear the next quit.
//
// Everything is in this file's namespace: the suite is built in batches.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Shell/VLContentViewController.h"

#include "SharedParts/SupportRequest/ZRSupportRequest.h"
#include "SharedParts/SupportRequest/ZRSupportSubmitOperation.h"
#include "SharedParts/SupportRequestPanes/ZRSupportRequestController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vlappcontrollerterminationtest {

using contentpanetest::Patience;
using contentpanetest::TestTask;
using platform::ModalAnswer;
using platform::ModalTestHook;
using platform::TerminateReply;

// A row whose task can be cancelled while it has not finished.
class TerminationTaskItem : public VLListItem
{
    PLATFORM_OBJECT(TerminationTaskItem, VLListItem)

public:
    bool canCancel() const override { return listItemState() != 2; }
};

const platform::Class& TerminationTaskItem::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<TerminationTaskItem>(QStringLiteral("AppControllerTerminationTestItem")));
    return cls;
}

// The rows' pane: an empty tab. The general task pane would show a
// cancelled task's end as a sheet of its own whenever the task ends before
// the row's completion marks it finished, beside the questions counted here.
class TerminationTaskPane : public VLContentViewController
{
    PLATFORM_OBJECT_WITH_CLASS(TerminationTaskPane, VLContentViewController, VLContentViewControllerClass)

public:
    using VLContentViewController::VLContentViewController;
    QString viewNibName() const override { return QString(); }

protected:
    void zr_viewDidLoad() override
    {
        VLContentViewController::zr_viewDidLoad();
        auto tab = ZRTabViewItem::create<ZRViewController>(QStringLiteral("empty"));
        addTabItem(tab);
        setSelectedTabItem(tab);
    }
};

const VLContentViewControllerClass& TerminationTaskPane::staticClass()
{
    static const VLContentViewControllerClassOf<TerminationTaskPane> cls(
        platform::ClassBuilder<TerminationTaskPane>(QStringLiteral("AppControllerTerminationTestPane")));
    return cls;
}

// A submission that goes on until cancelled.
class EndlessSubmission : public ZRSupportSubmitOperation
{
public:
    using ZRSupportSubmitOperation::ZRSupportSubmitOperation;
    void main() override
    {
        while (!isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

// Stands between the application and the delegate to keep its reply.
class RecordingDelegate : public platform::Object, public platform::ApplicationTerminationDelegate
{
    PLATFORM_OBJECT(RecordingDelegate, platform::Object)

public:
    std::shared_ptr<VLAppController> controller;
    std::vector<TerminateReply> replies;
    TerminateReply applicationShouldTerminate(platform::Application& application) override
    {
        replies.push_back(controller->applicationShouldTerminate(application));
        return replies.back();
    }
};

const platform::Class& RecordingDelegate::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<RecordingDelegate>(QStringLiteral("AppControllerTerminationTestDelegate")));
    return cls;
}

// A request as the support window sends it; nothing to attach.
class TerminationSupportRequest : public ZRSupportRequest
{
protected:
    std::shared_ptr<ZRSupportRequest> newRequestOfSameClass() const override
    {
        return std::make_shared<TerminationSupportRequest>();
    }
};

enum class Tasks { None, Running, Cancelling };
enum class Support { None, Sending };

class AppControllerTermination : public readertest::ReaderTest
{
public:
    static void SetUpTestSuite()
    {
        VLApplicationStartUp();
        VLContentViewController::setViewControllerClass(TerminationTaskPane::staticClass(),
                                                        TerminationTaskItem::staticClass());
    }

    void SetUp() override
    {
        ReaderTest::SetUp();
        m_user = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        m_manager = std::make_shared<VLLibraryManager>();
        m_manager->setAutosave(false);
        platform::Application::shared().setTerminatorForTesting([this] { ++m_quits; });
    }

    void TearDown() override
    {
        finishRow();
        m_manager.reset();
        platform::Application::shared().setTerminatorForTesting(nullptr);
        m_user.reset();
        ReaderTest::TearDown();
    }

    // Ends the submission and the tasks and drops the controllers.
    void finishRow()
    {
        if (m_request)
            m_request->cancelSubmission();
        {
            ModalTestHook answering;
            for (const auto& task : m_tasks) {
                task->release();
                EXPECT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));
            }
            contentpanetest::pump();
        }
        m_tasks.clear();
        platform::Application::shared().replyToApplicationShouldTerminate(false);
        platform::Application::shared().setDelegate(nullptr);
        m_delegate.reset();
        m_support.reset();
        m_request.reset();
        m_controller.reset();
        contentpanetest::pump();
    }

    void start()
    {
        m_controller = VLAppController::createForTesting(m_manager);
        m_delegate = std::make_shared<RecordingDelegate>();
        m_delegate->controller = m_controller;
        platform::Application::shared().setDelegate(m_delegate);
        m_controller->applicationDidFinishLaunching();
        ASSERT_TRUE(m_controller->mainWindowController());
        contentpanetest::pump();
    }

    void addTask(Tasks tasks)
    {
        if (tasks == Tasks::None)
            return;
        auto task = std::make_shared<TestTask>();
        auto item = std::make_shared<TerminationTaskItem>();
        item->setName(QStringLiteral("photo copy"));
        item->setGroupIdentifier(QStringLiteral("Operations"));
        item->setLocalizedActionNoun(QStringLiteral("photo copy"));
        const std::weak_ptr<TerminationTaskItem> weakItem = item;
        task->setCompletionBlock([weakItem] {
            platform::MainQueue::async([weakItem] {
                if (const auto finished = weakItem.lock())
                    finished->setListItemState(2);
            });
        });
        item->setOperation(task);
        m_controller->mainWindowController()->addListItem(item, false);
        task->startInBackground();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isWaiting(); }, Patience));
        m_tasks.push_back(task);
        if (tasks == Tasks::Cancelling) {
            item->cancelWithUserConfirmation(false);
            ASSERT_EQ(item->listItemState(), 1);
        }
    }

    void addSupport(Support support)
    {
        if (support == Support::None)
            return;
        m_request = std::make_shared<TerminationSupportRequest>();
        m_request->setCustomerName(QStringLiteral("Ada Lovelace"));
        m_request->setEmailAddress(QStringLiteral("ada@example.org"));
        m_request->setSubject(QStringLiteral("The library does not open"));
        m_request->setMessage(QStringLiteral("It shows no photos."));
        m_request->setSubmitOperationFactory([](const std::shared_ptr<ZRSupportRequest>& copy) {
            return std::make_shared<EndlessSubmission>(copy);
        });
        ASSERT_FALSE(m_request->submitRequest());
        ASSERT_TRUE(m_request->submitOperation());
        m_support = ZRSupportRequestController::create();
        m_support->setRequest(m_request);
        m_controller->setSupportRequestController(m_support);
    }

    std::unique_ptr<fixtures::ScopedUserFolders> m_user;
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<VLAppController> m_controller;
    std::shared_ptr<RecordingDelegate> m_delegate;
    std::shared_ptr<ZRSupportRequest> m_request;
    std::shared_ptr<ZRSupportRequestController> m_support;
    std::vector<std::shared_ptr<TestTask>> m_tasks;
    int m_quits = 0;
};

// Each row: the immediate reply, the question(s) asked in order with the
// button given to each, and whether the application quit in the end.
TEST_F(AppControllerTermination, replyFollowsTheTasksThenTheSupportSubmission)
{
    struct Row {
        const char* what;
        Tasks tasks;
        Support support;
        std::vector<QString> buttons;
        TerminateReply reply;
        std::vector<QString> questions;
        bool quits;
    };
    const QString cancelCopy = QStringLiteral("Cancel photo copy");
    const QString submitting = QStringLiteral("Submission in progress");
    const std::vector<Row> rows = {
        {"nothing runs: quit now", Tasks::None, Support::None, {}, TerminateReply::Now, {}, true},
        {"a submission is sent: its sheet decides, Continue keeps the application", Tasks::None, Support::Sending,
         {QStringLiteral("Continue")}, TerminateReply::Later, {submitting}, false},
        {"a submission is sent: its sheet decides, Quit quits", Tasks::None, Support::Sending, {QStringLiteral("Quit")},
         TerminateReply::Later, {submitting}, true},
        {"a running task: the main window asks, keeping it keeps the application", Tasks::Running, Support::None,
         {QStringLiteral("Continue Photo Copy")}, TerminateReply::Later, {cancelCopy}, false},
        {"a running task and a submission: only the main window asks", Tasks::Running, Support::Sending,
         {QStringLiteral("Cancel Photo Copy")}, TerminateReply::Later, {cancelCopy}, true},
        {"a cancelling task is waited for, then the application quits", Tasks::Cancelling, Support::None, {},
         TerminateReply::Later, {}, true},
        {"a cancelling task and a submission: the wait's answer is not passed through the support window",
         Tasks::Cancelling, Support::Sending, {}, TerminateReply::Later, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        start();
        addTask(row.tasks);
        addSupport(row.support);
        ASSERT_FALSE(HasFatalFailure());
        m_quits = 0;
        ModalTestHook hook;
        for (const QString& button : row.buttons)
            hook.enqueue(ModalAnswer::button(button));

        platform::Application::shared().terminate();
        ASSERT_EQ(m_delegate->replies.size(), 1u);
        EXPECT_EQ(m_delegate->replies.front(), row.reply);
        // A Later is answered once the sheets and waits are over.
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] { return !platform::Application::shared().isAwaitingTerminationReply(); }, Patience));
        contentpanetest::pump();
        EXPECT_EQ(m_quits, row.quits ? 1 : 0);
        std::vector<QString> questions;
        for (const platform::ModalRecord& record : hook.records())
            questions.push_back(record.messageText);
        EXPECT_EQ(questions, row.questions);
        if (!row.quits) {
            // Nothing is left waiting: the next quit is heard and asked again.
            platform::Application::shared().terminate();
            EXPECT_EQ(m_delegate->replies.size(), 2u);
        }
        finishRow();
    }
}

} // namespace vlappcontrollerterminationtest
