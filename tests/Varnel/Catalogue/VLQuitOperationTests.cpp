// Quitting an application: the task's title, a quit request that cannot be
// sent, an iPhoto that refuses or ignores the request (the time-out with its
// options), a time-out of 0, and a time-out setting that is no positive
// number, for the quit and the launch alike.

#include "OpenLibraryTestSupport.h"

#include "Varnel/Source/Commit/VLLaunchIPhotoOperation.h"
#include "Varnel/Source/Commit/VLQuitOperation.h"

#include "VLOperationTestSupport.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/Exception.h"

#include <atomic>
#include <functional>

namespace vlquitoperationtests {

using namespace openlibrarytest;
using platform::ErrorPtr;
using platform::Value;
using vloperationtest::chooseOption;
using vloperationtest::runToEnd;

class VLQuitOperationTest : public OpenLibraryTest
{
};

// A quit task whose request never leaves: the test says what happens
// instead, and whether the request counts as sent.
class UnsentQuit : public VLQuitOperation
{
public:
    explicit UnsentQuit(std::function<bool(const CUProcess&)> send)
        : VLQuitOperation(VLIPhotoBundleIdentifier)
        , m_send(std::move(send))
    {
    }

protected:
    bool sendQuitRequest(const CUProcess& process) override { return m_send(process); }

private:
    std::function<bool(const CUProcess&)> m_send;
};

// The title and long description name the application by its display name;
// one that is not installed by its bundle identifier.
TEST_F(VLQuitOperationTest, theTitleNamesTheApplication)
{
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const auto quitter = std::make_shared<VLQuitOperation>(VLIPhotoBundleIdentifier);
    EXPECT_EQ(quitter->localizedTitle(), QStringLiteral("quitting iPhoto"));
    EXPECT_EQ(quitter->localizedLongActionDescription(), QStringLiteral("quitting iPhoto"));

    const auto nowhere = std::make_shared<VLQuitOperation>(QStringLiteral("org.varnel.test.NotInstalled"));
    EXPECT_EQ(nowhere->localizedTitle(), QStringLiteral("quitting org.varnel.test.NotInstalled"));
    ASSERT_TRUE(runToEnd(nowhere));
    EXPECT_EQ(nowhere->operationError(), nullptr) << "not running: nothing to quit";

    try {
        (void)std::make_shared<VLQuitOperation>(QString());
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Tried to create VLQuitOperation with nil bundle identifier"));
    }
}

// A request that cannot be sent to a running iPhoto ends the task at once
// with "Failed to quit" naming the bundle identifier, without the wait (the
// time-out here is far beyond the test's patience); an iPhoto that went away
// meanwhile needs no quitting and gives no error.
TEST_F(VLQuitOperationTest, aRequestThatCannotBeSentFailsAtOnce)
{
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const struct
    {
        const char* what;
        bool goesAway;
    } cases[] = {
        {"iPhoto stays", false},
        {"iPhoto went away meanwhile", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const pid_t running = iPhoto.launchByHand();
        ASSERT_GT(running, 0);
        std::atomic<pid_t> asked{0};
        const auto quitter = std::make_shared<UnsentQuit>([&](const CUProcess& process) {
            asked = process.pid();
            if (row.goesAway) {
                ::kill(process.pid(), SIGKILL);
                EXPECT_TRUE(platform::RunningApplications::waitForExit(process.pid(), 20000));
            }
            return false;
        });
        quitter->setTimeout(600);
        ASSERT_TRUE(runToEnd(quitter));
        EXPECT_EQ(asked.load(), running);
        if (row.goesAway) {
            EXPECT_EQ(quitter->operationError(), nullptr);
            continue;
        }
        const ErrorPtr error = quitter->operationError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), -1);
        EXPECT_EQ(error->domain(), errorWithDescription(QString())->domain());
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Failed to quit com.apple.iPhoto"));
        EXPECT_TRUE(error->localizedRecoveryOptions().isEmpty());
        EXPECT_EQ(runningIPhotoPid(), running);
        endIPhoto();
    }
}

// iPhoto refuses the quit, or never answers it: the request went, so the task
// waits and times out after "iPhotoTimeout" with 1611 and its two options.
// Once iPhoto has been quit by hand, "Try Again" recovers and a fresh quit
// task succeeds; "Cancel" gives the option's own error.
TEST_F(VLQuitOperationTest, aRefusedOrIgnoredQuitTimesOutWithItsOptions)
{
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    defaults()->setObject(Value(std::int64_t(1)), QStringLiteral("iPhotoTimeout"));
    const struct
    {
        const char* what;
        QString argument;
    } cases[] = {
        {"refused", QStringLiteral("--refuse-quit")},
        {"ignored", QStringLiteral("--hang-quit")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        ASSERT_GT(iPhoto.launchByHand({row.argument}), 0);
        const auto quitter = std::make_shared<VLQuitOperation>(VLIPhotoBundleIdentifier);
        EXPECT_EQ(quitter->timeout(), 1u);
        ASSERT_TRUE(runToEnd(quitter));
        const ErrorPtr error = quitter->operationError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), VLErrorDomain);
        EXPECT_EQ(error->code(), 1611);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Could not quit iPhoto"));
        EXPECT_EQ(error->localizedRecoveryOptions(),
                  (QStringList{QStringLiteral("Try Again"), QStringLiteral("Cancel")}));
        EXPECT_FALSE(isUserCancelledError(error));
        EXPECT_GT(runningIPhotoPid(), 0) << "still running";

        const ErrorPtr gaveUp = chooseOption(error, QStringLiteral("Cancel"));
        ASSERT_TRUE(gaveUp);
        EXPECT_EQ(gaveUp->localizedDescription(),
                  QStringLiteral("The operation could not be completed because a timeout occurred while quitting "
                                 "iPhoto"));

        endIPhoto();
        EXPECT_EQ(chooseOption(error, QStringLiteral("Try Again")), nullptr);
        const auto again = std::make_shared<VLQuitOperation>(VLIPhotoBundleIdentifier);
        ASSERT_TRUE(runToEnd(again));
        EXPECT_EQ(again->operationError(), nullptr);
    }
}

// A time-out of 0 set on the task ends either wait with its time-out error
// at the first test (and never waits for ever).
TEST_F(VLQuitOperationTest, aTimeOutOfZeroGivesTheTimeOutErrorAtOnce)
{
    {
        InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
        ASSERT_GT(iPhoto.launchByHand({QStringLiteral("--hang-quit")}), 0);
        const auto quitter = std::make_shared<VLQuitOperation>(VLIPhotoBundleIdentifier);
        quitter->setTimeout(0);
        ASSERT_TRUE(runToEnd(quitter));
        ASSERT_TRUE(quitter->operationError());
        EXPECT_EQ(quitter->operationError()->code(), 1611);
        EXPECT_EQ(quitter->operationError()->localizedDescription(), QStringLiteral("Could not quit iPhoto"));
        endIPhoto();
    }
    {
        InstalledIPhoto iPhoto(QStringLiteral("9.4.3"), {}, InstalledIPhoto::Kind::Silent);
        const auto launcher = std::make_shared<VLLaunchIPhotoOperation>();
        launcher->setTimeout(0);
        ASSERT_TRUE(runToEnd(launcher));
        ASSERT_TRUE(launcher->operationError());
        EXPECT_EQ(launcher->operationError()->code(), 1611);
        EXPECT_EQ(launcher->operationError()->localizedDescription(), QStringLiteral("Could not open iPhoto"));
    }
}

// An "iPhotoTimeout" that is no positive number is the default wait, not a
// wait of 0: iPhoto is launched and quit as with no setting, instead of both
// failing at once with 1611.
TEST_F(VLQuitOperationTest, aTimeOutSettingThatIsNoPositiveNumberWaitsAsTheDefault)
{
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const struct
    {
        const char* what;
        Value setting;
    } cases[] = {
        {"zero", Value(std::int64_t(0))},
        {"negative", Value(std::int64_t(-30))},
        {"not a number", Value(QStringLiteral("two minutes"))},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        defaults()->setObject(row.setting, QStringLiteral("iPhotoTimeout"));
        const auto launcher = std::make_shared<VLLaunchIPhotoOperation>();
        EXPECT_EQ(launcher->timeout(), 120u);
        ASSERT_TRUE(runToEnd(launcher));
        EXPECT_EQ(launcher->operationError(), nullptr) << launcher->operationError()->localizedDescription().toStdString();
        EXPECT_GT(runningIPhotoPid(), 0);

        const auto quitter = std::make_shared<VLQuitOperation>(VLIPhotoBundleIdentifier);
        EXPECT_EQ(quitter->timeout(), 120u);
        ASSERT_TRUE(runToEnd(quitter));
        EXPECT_EQ(quitter->operationError(), nullptr) << quitter->operationError()->localizedDescription().toStdString();
        EXPECT_EQ(runningIPhotoPid(), 0);
        endIPhoto();
    }
}

} // namespace vlquitoperationtests
