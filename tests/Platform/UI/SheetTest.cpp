// Sheets, our own alerts and the test hook, on real windows offscreen.

#include "Platform/UI/Alert.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ModalTestHook.h"

#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using platform::Alert;
using platform::Application;
using platform::ModalAnswer;
using platform::ModalRecord;
using platform::ModalTestHook;

namespace sheettest {

// What a sheet's handler saw.
struct Ending
{
    int calls = 0;
    int code = 0;
    bool sheetWasVisible = false;
};

Application::SheetHandler recording(Ending& ending, QWidget* sheet = nullptr)
{
    QPointer<QWidget> guarded = sheet;
    return [&ending, guarded](int code) {
        ++ending.calls;
        ending.code = code;
        ending.sheetWasVisible = guarded && guarded->isVisible();
    };
}

void pumpUntil(const std::function<bool()>& predicate)
{
    ASSERT_TRUE(platform::runMainLoopUntil(predicate, 5s));
}

std::shared_ptr<Alert> threeButtonAlert()
{
    auto alert = std::make_shared<Alert>();
    alert->setMessageText(QStringLiteral("Delete the library \u201CFamily\u201D?"));
    alert->setInformativeText(QStringLiteral("Its photos go to the trash."));
    for (const char* title : {"Delete", "Keep", "Cancel"})
        alert->addButtonWithTitle(QString::fromLatin1(title));
    return alert;
}

class Sheets : public ::testing::Test
{
protected:
    Sheets()
    {
        window.resize(600, 400);
        window.show();
    }
    QWidget window;
};

// Each button gives its place in the order added; the first is rightmost and
// default, and Escape answers as "Cancel".
TEST_F(Sheets, alertButtonsAnswerInTheOrderTheyWereAdded)
{
    const struct
    {
        const char* press;
        int code;
    } rows[] = {{"Delete", 1000}, {"Keep", 1001}, {"Cancel", 1002}, {"<Escape>", 1002}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.press);
        const auto alert = threeButtonAlert();
        Ending ending;
        alert->beginSheetModalForWindow(&window, recording(ending, alert->window()));
        ASSERT_EQ(Application::shared().attachedSheet(&window), alert->window());
        const QList<QPushButton*> buttons = alert->buttons();
        ASSERT_EQ(buttons.size(), 3);
        EXPECT_GT(buttons[0]->geometry().x(), buttons[1]->geometry().x()) << "the first button is rightmost";
        EXPECT_GT(buttons[1]->geometry().x(), buttons[2]->geometry().x());
        EXPECT_TRUE(buttons[0]->isDefault());
        EXPECT_FALSE(buttons[1]->isDefault());
        if (QLatin1String(row.press) == QLatin1String("<Escape>")) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(alert->window(), &escape);
        } else {
            for (QPushButton* button : buttons)
                if (button->text() == QLatin1String(row.press))
                    button->click();
        }
        EXPECT_EQ(ending.calls, 1);
        EXPECT_EQ(ending.code, row.code);
        EXPECT_TRUE(ending.sheetWasVisible) << "the handler runs while the sheet is on screen";
        EXPECT_FALSE(alert->window()->isVisible());
        EXPECT_EQ(Application::shared().attachedSheet(&window), nullptr);
    }
}

TEST_F(Sheets, theSuppressionStateIsReadAfterTheAnswer)
{
    ModalTestHook hook;
    hook.enqueue(ModalAnswer::button(QStringLiteral("Keep")).withSuppression(true));
    const auto alert = threeButtonAlert();
    alert->setShowsSuppressionButton(true);
    int code = 0;
    bool suppressedInHandler = false;
    alert->beginSheetModalForWindow(&window, [&](int returnCode) {
        code = returnCode;
        suppressedInHandler = alert->suppressionButton()->isChecked();
    });
    EXPECT_EQ(code, 0) << "the hook answers from the event loop, not inside beginSheet";
    pumpUntil([&] { return code != 0; });
    EXPECT_EQ(code, platform::AlertSecondButtonReturn);
    EXPECT_TRUE(suppressedInHandler);
    EXPECT_TRUE(alert->suppressionButton()->isChecked()) << "still readable after the answer";
    ASSERT_EQ(hook.records().size(), 1u);
    const ModalRecord record = hook.records().front();
    EXPECT_EQ(record.kind, ModalRecord::Kind::Alert);
    EXPECT_TRUE(record.isSheet);
    EXPECT_EQ(record.buttons, QStringList({"Delete", "Keep", "Cancel"}));
    EXPECT_TRUE(record.showsSuppressionButton);
    EXPECT_EQ(record.returnCode, platform::AlertSecondButtonReturn);
    EXPECT_TRUE(record.suppressed);
    EXPECT_EQ(alert->suppressionButton()->text(), QStringLiteral("Do not show this message again"));
}

TEST_F(Sheets, twoSheetsOnOneWindowRunOneAfterTheOther)
{
    const auto first = threeButtonAlert();
    const auto second = threeButtonAlert();
    std::vector<QString> order;
    bool secondShownDuringFirstHandler = true;
    first->beginSheetModalForWindow(&window, [&](int) {
        order.push_back(QStringLiteral("first"));
        secondShownDuringFirstHandler = second->window()->isVisible();
    });
    second->beginSheetModalForWindow(&window, [&](int) { order.push_back(QStringLiteral("second")); });
    EXPECT_EQ(Application::shared().attachedSheet(&window), first->window());
    EXPECT_FALSE(second->window()->isVisible()) << "the second waits";
    EXPECT_TRUE(Application::shared().isSheet(second->window()));

    first->buttons()[1]->click();
    EXPECT_FALSE(secondShownDuringFirstHandler);
    EXPECT_FALSE(first->window()->isVisible());
    EXPECT_EQ(Application::shared().attachedSheet(&window), second->window());
    EXPECT_TRUE(second->window()->isVisible());

    second->buttons()[0]->click();
    EXPECT_EQ(order, (std::vector<QString>{"first", "second"}));
    EXPECT_EQ(Application::shared().attachedSheet(&window), nullptr);
}

// Closing or deleting the window ends the sheet on screen and the waiting
// one with ModalResponseStop; each handler runs once, and nothing shows later.
TEST(SheetWindows, aWindowThatGoesUnderItsSheetsEndsEachOnce)
{
    enum class Way { Close, Delete };
    for (const Way way : {Way::Close, Way::Delete}) {
        SCOPED_TRACE(way == Way::Close ? "closed" : "deleted");
        auto window = std::make_unique<QWidget>();
        window->resize(600, 400);
        window->show();
        const auto onScreen = threeButtonAlert();
        auto waiting = std::make_unique<QDialog>();
        QPointer<QDialog> waitingDialog = waiting.get();
        Ending first;
        Ending second;
        onScreen->beginSheetModalForWindow(window.get(), recording(first));
        Application::shared().beginSheet(waiting.release(), window.get(), recording(second));
        if (way == Way::Close)
            window->close();
        else
            window.reset();
        EXPECT_EQ(first.calls, 1);
        EXPECT_EQ(first.code, platform::ModalResponseStop);
        EXPECT_EQ(second.calls, 1);
        EXPECT_EQ(second.code, platform::ModalResponseStop);
        QCoreApplication::processEvents();
        if (waitingDialog) {
            EXPECT_FALSE(waitingDialog->isVisible()) << "a waiting sheet never appears on a closed window";
        }
        EXPECT_EQ(first.calls, 1);
        EXPECT_EQ(second.calls, 1);
        delete waitingDialog.data();
    }
}

TEST_F(Sheets, aHandlerThatThrowsStillEndsItsSheet)
{
    testsupport::ExpectCaughtExceptions expected;
    auto sheet = new QDialog;
    Application::shared().beginSheet(sheet, &window, [](int) { throw std::runtime_error("handler failed"); });
    Ending next;
    const auto alert = threeButtonAlert();
    alert->beginSheetModalForWindow(&window, recording(next));
    Application::shared().endSheet(sheet, 0);
    EXPECT_EQ(expected.count(), 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(Application::shared().attachedSheet(&window), alert->window()) << "the next sheet comes up";
    alert->buttons()[2]->click();
    EXPECT_EQ(next.code, 1002);
}

// A dialog of our own forms ends its sheet with its result when it finishes
// by itself; the hook names it by its title and push buttons.
TEST_F(Sheets, aFormSheetIsRecordedAndAnsweredByTheHook)
{
    const struct
    {
        const char* name;
        std::optional<ModalAnswer> answer;
        int code;
    } rows[] = {
        {"default button", std::nullopt, QDialog::Accepted},
        {"named button", ModalAnswer::button(QStringLiteral("Cancel")), QDialog::Rejected},
        {"return code", ModalAnswer::returnCode(7), 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModalTestHook hook;
        if (row.answer)
            hook.enqueue(*row.answer);
        auto* form = new QDialog;
        form->setWindowTitle(QStringLiteral("Find Libraries"));
        auto* layout = new QVBoxLayout(form);
        auto* cancel = new QPushButton(QStringLiteral("&Cancel"), form);
        auto* choose = new QPushButton(QStringLiteral("Choose"), form);
        choose->setDefault(true);
        layout->addWidget(cancel);
        layout->addWidget(choose);
        QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
        QObject::connect(choose, &QPushButton::clicked, form, &QDialog::accept);
        Ending ending;
        Application::shared().beginSheet(form, &window, recording(ending));
        pumpUntil([&] { return ending.calls > 0; });
        EXPECT_EQ(ending.code, row.code);
        ASSERT_EQ(hook.records().size(), 1u);
        EXPECT_EQ(hook.records()[0].kind, ModalRecord::Kind::Sheet);
        EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Find Libraries"));
        EXPECT_EQ(hook.records()[0].buttons, QStringList({"Cancel", "Choose"}));
        EXPECT_EQ(hook.records()[0].returnCode, row.code);
        delete form;
    }
}

TEST(ApplicationModal, runModalIsAnsweredAtOnceWithoutWaiting)
{
    ModalTestHook hook;
    hook.enqueue(ModalAnswer::button(QStringLiteral("Keep")));
    EXPECT_EQ(threeButtonAlert()->runModal(), 1001);
    EXPECT_EQ(threeButtonAlert()->runModal(), 1000) << "then the default button";
    ASSERT_EQ(hook.records().size(), 2u);
    EXPECT_FALSE(hook.records()[0].isSheet);
    EXPECT_EQ(hook.records()[0].returnCode, 1001);
}

// The child half of the next test: runs only with scripted answers in its
// environment and prints what its alerts answered.
TEST(ModalTestHookChild, answersFromTheEnvironment)
{
    if (!qEnvironmentVariableIsSet(ModalTestHook::AnswersEnvironmentVariable))
        GTEST_SKIP() << "run by aChildProcessTakesScriptedAnswers";
    for (int run = 0; run < 3; ++run) {
        const auto alert = threeButtonAlert();
        alert->setShowsSuppressionButton(true);
        const int code = alert->runModal();
        std::printf("answer=%d suppressed=%d\n", code, alert->suppressionButton()->isChecked() ? 1 : 0);
    }
    std::fflush(stdout);
}

TEST(ModalTestHookChild, aChildProcessTakesScriptedAnswers)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ModalTestHook::AnswersEnvironmentVariable),
                       QString::fromUtf8(ModalTestHook::encodeAnswers(
                           {ModalAnswer::button(QStringLiteral("Cancel")),
                            ModalAnswer::returnCode(1001).withSuppression(true)})));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ModalTestHookChild.answersFromTheEnvironment")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(output.contains(QStringLiteral("answer=1002 suppressed=0\nanswer=1001 suppressed=1\n"
                                               "answer=1000 suppressed=0\n")))
        << output.toStdString();
}

} // namespace sheettest
