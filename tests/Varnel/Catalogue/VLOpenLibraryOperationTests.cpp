// Opening a catalogued library in iPhoto: switching iPhoto to it (quit,
// switch, launch with the task's user defaults), leaving an open library
// alone, the catalogue's open record around every run, and the opening error
// wrapped around every cause, its options kept.

#include "OpenLibraryTestSupport.h"

#include "Varnel/Source/Commit/VLLaunchIPhotoOperation.h"
#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"
#include "Varnel/Source/Commit/VLQuitOperation.h"

#include "VLOperationTestSupport.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include <QtCore/QDir>

#include <optional>

namespace vlopenlibraryoperationtests {

using namespace openlibrarytest;
using platform::ErrorPtr;
using platform::Value;
using platform::ValueDictionary;
using vloperationtest::chooseOption;
using vloperationtest::runToEnd;

class VLOpenLibraryOperationTest : public OpenLibraryTest
{
};


const ValueDictionary DupeCheckOff{{QStringLiteral("varnSkipDupeCheck"), Value(QStringLiteral("YES"))}};

std::shared_ptr<VLOpenLibraryOperation> openTask(const std::shared_ptr<VLLibrary>& library, bool activate,
                                                 const ValueDictionary& userDefaults = {})
{
    const auto task = std::make_shared<VLOpenLibraryOperation>(library, activate, false);
    task->setUserDefaults(userDefaults);
    return task;
}


// iPhoto runs with another library: it is quit, the library becomes the
// active one and iPhoto starts again with the task's user defaults as
// "-key value" arguments and the library's name. Without activation,
// iPhoto 9.2 and later is launched activated all the same (the task brings
// the former front application back itself); older ones in the background.
TEST_F(VLOpenLibraryOperationTest, switchingQuitsIPhotoAndLaunchesItWithTheLibrary)
{
    const struct
    {
        const char* name;
        QString version;
        bool activate;
        std::uint32_t launchFlags;
    } cases[] = {
        {"iPhoto 9.4, in the background", QStringLiteral("9.4.3"), false, platform::LaunchFlags::Default},
        {"iPhoto 8, in the background", QStringLiteral("8.1.2"), false, platform::LaunchFlags::Background},
        {"iPhoto 8, activated", QStringLiteral("8.1.2"), true, platform::LaunchFlags::Default},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        InstalledIPhoto iPhoto(row.version);
        makeCatalogue();
        const pid_t before = iPhoto.launchByHand();
        ASSERT_GT(before, 0);

        const auto task = openTask(beta, row.activate, DupeCheckOff);
        ASSERT_TRUE(runToEnd(task));
        EXPECT_EQ(task->operationError(), nullptr);
        EXPECT_EQ(manager->activeLibrary(), beta);
        EXPECT_EQ(beta->seenBeingOpened(), std::vector<std::shared_ptr<VLLibrary>>{beta});
        EXPECT_EQ(manager->libraryBeingOpened(), nullptr) << "the record ends with the run";
        EXPECT_EQ(beta->operation(), nullptr);

        const pid_t after = runningIPhotoPid();
        ASSERT_GT(after, 0);
        EXPECT_NE(after, before) << "iPhoto was quit and launched again";
        const auto report = standintest::skeletonLaunchReport(after);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->arguments.mid(1), (QStringList{QStringLiteral("-varnSkipDupeCheck"), QStringLiteral("YES")}));
        EXPECT_EQ(report->variable(QStringLiteral("LIBRARY_NAME")), QStringLiteral("Beta"));
        EXPECT_EQ(report->flags, row.launchFlags);
        endIPhoto();
        VLResetIPhotoLaunchEnvironmentForTesting();
        VLLibraryManager::resetSharedManagerForTesting();
    }
}

// The active library with iPhoto running is left as it is: nothing is quit
// or launched, and iPhoto comes to the front only when asked. Not running,
// only the launch happens.
TEST_F(VLOpenLibraryOperationTest, theActiveLibraryIsOnlyActivatedOrLaunched)
{
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    makeCatalogue();
    const pid_t running = iPhoto.launchByHand();
    ASSERT_GT(running, 0);
    for (const bool activate : {false, true}) {
        SCOPED_TRACE(activate ? "activated" : "not activated");
        const int activationsBefore = activationsOf(running);
        const auto task = openTask(alpha, activate);
        ASSERT_TRUE(runToEnd(task));
        EXPECT_EQ(task->operationError(), nullptr);
        EXPECT_EQ(runningIPhotoPid(), running);
        EXPECT_EQ(activationsOf(running), activationsBefore + (activate ? 1 : 0));
    }

    endIPhoto();
    const auto task = openTask(alpha, false, DupeCheckOff);
    ASSERT_TRUE(runToEnd(task));
    EXPECT_EQ(task->operationError(), nullptr);
    ASSERT_GT(runningIPhotoPid(), 0);
    const auto report = standintest::skeletonLaunchReport(runningIPhotoPid());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->variable(QStringLiteral("LIBRARY_NAME")), QStringLiteral("Alpha"));
    EXPECT_TRUE(report->arguments.contains(QStringLiteral("-varnSkipDupeCheck")));
}

// Launching iPhoto 9.2 or later in the background means launching it
// activated and bringing the application that was in front back afterwards;
// older versions are launched in the background and nothing is brought back.
TEST_F(VLOpenLibraryOperationTest, theFormerFrontApplicationComesBackAfterAnActivatedLaunch)
{
    const struct
    {
        const char* name;
        QString version;
        int activationsAfter;
    } cases[] = {
        {"iPhoto 9.4", QStringLiteral("9.4.3"), 2},
        {"iPhoto 8", QStringLiteral("8.1.2"), 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        InstalledIPhoto iPhoto(row.version);
        makeCatalogue();
        standintest::StandInProcess peer(QStringLiteral("front"));
        ASSERT_EQ(peer.start(), QString());
        const auto front = CUProcess::processWithBundleIdentifier(peer.bundleIdentifier());
        ASSERT_TRUE(front);
        front->activate();
        ASSERT_EQ(activationsOf(static_cast<std::int32_t>(peer.pid())), 1);

        const auto task = openTask(alpha, false);
        ASSERT_TRUE(runToEnd(task));
        EXPECT_EQ(task->operationError(), nullptr);
        EXPECT_GT(runningIPhotoPid(), 0);
        EXPECT_EQ(activationsOf(static_cast<std::int32_t>(peer.pid())), row.activationsAfter);
        endIPhoto();
        VLResetIPhotoLaunchEnvironmentForTesting();
    }
}

// Every failure comes back as 1102 "Varnel was unable to open the library"
// of the cause's domain, the cause underneath and in the text; the open
// record is made during the run and ended after it; nothing is quit, switched
// or launched after the failing step.
TEST_F(VLOpenLibraryOperationTest, failuresAreWrappedInTheOpeningError)
{
    enum class Setup { MissingFolder, SwitchDoesNothing, QuitHangs };
    const struct
    {
        const char* name;
        Setup setup;
        QString domain;
        std::int64_t underlyingCode;
        QString underlyingText;
        bool iPhotoRunsAfter;
    } cases[] = {
        {"the library's folder is gone", Setup::MissingFolder, VLErrorDomain, VLLibraryMissingError, QString(), true},
        {"the switch did not take", Setup::SwitchDoesNothing, VLErrorDomain, 1101,
         QStringLiteral("Library switch failed"), false},
        {"iPhoto does not quit", Setup::QuitHangs, VLErrorDomain, 1611, QStringLiteral("Could not quit iPhoto"), true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
        makeCatalogue();
        pid_t running = 0;
        switch (row.setup) {
        case Setup::MissingFolder:
            running = iPhoto.launchByHand();
            ASSERT_TRUE(QDir(beta->path()).removeRecursively());
            beta->setBookmarkData(QByteArray());
            break;
        case Setup::SwitchDoesNothing:
            beta->setSwitchDoesNothing(true);
            break;
        case Setup::QuitHangs:
            running = iPhoto.launchByHand({QStringLiteral("--hang-quit")});
            break;
        }

        // The quit is bounded by the task's own time-out, not the default.
        defaults()->setObject(Value(std::int64_t(600)), QStringLiteral("iPhotoTimeout"));
        const auto task = openTask(beta, false);
        task->setTimeout(1);
        ASSERT_TRUE(runToEnd(task));
        const ErrorPtr error = task->operationError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), VLOpenLibraryFailedError);
        EXPECT_EQ(error->domain(), row.domain);
        const ErrorPtr cause = error->underlyingError();
        ASSERT_TRUE(cause);
        EXPECT_EQ(cause->code(), row.underlyingCode);
        if (!row.underlyingText.isNull()) {
            EXPECT_EQ(cause->localizedDescription(), row.underlyingText);
        }
        EXPECT_TRUE(error->localizedDescription().startsWith(
            QStringLiteral("Varnel was unable to open the library \u201cBeta\u201d")))
            << error->localizedDescription().toStdString();
        // The user reads the cause in the description or, when neither error
        // suggests anything, in the suggestion.
        EXPECT_TRUE((error->localizedDescription() + error->localizedRecoverySuggestion())
                        .contains(cause->localizedDescription()));

        EXPECT_EQ(beta->seenBeingOpened(), std::vector<std::shared_ptr<VLLibrary>>{beta});
        EXPECT_EQ(manager->libraryBeingOpened(), nullptr) << "the record ends after a failure too";
        EXPECT_EQ(beta->operation(), nullptr);
        EXPECT_EQ(runningIPhotoPid() > 0, row.iPhotoRunsAfter);
        if (running > 0 && row.iPhotoRunsAfter) {
            EXPECT_EQ(runningIPhotoPid(), running);
        }
        endIPhoto();
        defaults()->setObject(Value(BusyMachineTimeout), QStringLiteral("iPhotoTimeout"));
        VLLibraryManager::resetSharedManagerForTesting();
    }
}

// A timed-out launch keeps its options through the wrapping: "Cancel" gives
// the launch's own cancel error; the user's cancellation during the wait
// ends the task with 1102 of the foundation library's domain over 1002.
TEST_F(VLOpenLibraryOperationTest, aStuckLaunchOffersItsOptionsAndCanBeCancelled)
{
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"), {}, InstalledIPhoto::Kind::Silent);
    makeCatalogue();

    // The launch is bounded by the task's own time-out, not the default.
    defaults()->setObject(Value(std::int64_t(600)), QStringLiteral("iPhotoTimeout"));
    const auto timedOut = openTask(alpha, false);
    timedOut->setTimeout(1);
    ASSERT_TRUE(runToEnd(timedOut));
    const ErrorPtr error = timedOut->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), VLOpenLibraryFailedError);
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->code(), 1611);
    EXPECT_EQ(error->underlyingError()->localizedDescription(), QStringLiteral("Could not open iPhoto"));
    EXPECT_EQ(error->localizedRecoveryOptions(), (QStringList{QStringLiteral("Try Again"), QStringLiteral("Cancel")}));
    const ErrorPtr cancelled = chooseOption(error, QStringLiteral("Cancel"));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->localizedDescription(),
              QStringLiteral("The operation could not be completed because a timeout occurred while opening iPhoto"));
    EXPECT_FALSE(isUserCancelledError(error)) << "a time-out is a failure";
    EXPECT_FALSE(isUserCancelledError(cancelled)) << "giving up after a time-out is a failure";

    const auto waiting = openTask(alpha, false);
    waiting->setTimeout(600);
    waiting->startInBackground();
    // Cancel once the launch's wait is under way.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return waiting->subOperation() != nullptr; }, Patience));
    waiting->cancel();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return waiting->isFinished(); }, Patience));
    const ErrorPtr stopped = waiting->operationError();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->code(), VLOpenLibraryFailedError);
    EXPECT_EQ(stopped->domain(), ZRErrorDomain);
    ASSERT_TRUE(stopped->underlyingError());
    EXPECT_EQ(stopped->underlyingError()->code(), ZRUserCancelledErrorCode);
    EXPECT_TRUE(isUserCancelledError(stopped)) << "callers see the cancellation through the wrapper";
}

// A task that opens a library for its work (the retry loop of VLOperation)
// and is cancelled while iPhoto quits or while it starts ends with an error
// that counts as the user's cancellation, 1002 beneath the opening error, and
// the user is shown nothing.
TEST_F(VLOpenLibraryOperationTest, aCancelDuringTheQuitOrTheLaunchIsACancellationAndIsNotShown)
{
    using vloperationtest::BodyTask;
    using vloperationtest::FakeListItemDelegate;
    const struct
    {
        const char* what;
        InstalledIPhoto::Kind kind;
        bool running;  // iPhoto runs with Alpha, which will not quit
        bool openBeta;
    } cases[] = {
        {"during the quit", InstalledIPhoto::Kind::StandIn, true, true},
        {"during the launch", InstalledIPhoto::Kind::Silent, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        InstalledIPhoto iPhoto(QStringLiteral("9.4.3"), {}, row.kind);
        makeCatalogue();
        defaults()->setObject(Value(std::int64_t(600)), QStringLiteral("iPhotoTimeout"));
        if (row.running) {
            ASSERT_GT(iPhoto.launchByHand({QStringLiteral("--hang-quit")}), 0);
        }
        const std::shared_ptr<VLLibrary> library = row.openBeta ? std::shared_ptr<VLLibrary>(beta) : alpha;
        const auto task = std::make_shared<BodyTask>([library](BodyTask& self, ErrorPtr* error) {
            platform::setError(error, self.openLibrary(library));
            return Value();
        });
        expectOpeningCancelledQuietly(task);
        endIPhoto();
        defaults()->setObject(Value(BusyMachineTimeout), QStringLiteral("iPhotoTimeout"));
    }
}

// While another library's opening is recorded the task is refused, and it
// leaves that record in place.
TEST_F(VLOpenLibraryOperationTest, aSecondOpeningIsRefusedAndLeavesTheFirstRecorded)
{
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    makeCatalogue();
    const auto first = std::make_shared<VLOperation>();
    ASSERT_EQ(manager->beginOpenLibraryOperation(first, alpha), nullptr);

    const auto task = openTask(beta, false);
    ASSERT_TRUE(runToEnd(task));
    const ErrorPtr error = task->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), VLOpenLibraryFailedError);
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->localizedDescription(),
              QStringLiteral("Tried to open library \u201cBeta\u201d while still in the process of opening library "
                             "\u201c%1\u201d")
                  .arg(alpha->name()));
    EXPECT_TRUE(beta->seenBeingOpened().empty()) << "nothing after the refusal";
    EXPECT_EQ(manager->openLibraryOperation(), first);
    EXPECT_EQ(manager->libraryBeingOpened(), alpha);
    EXPECT_EQ(runningIPhotoPid(), 0) << "nothing launched";
    manager->endOpenLibraryOperation();
}

// The catalogue's entry point queues the task and hands its error, or none,
// to the handler.
TEST_F(VLOpenLibraryOperationTest, theCatalogueHandsTheTasksErrorToItsHandler)
{
    InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    makeCatalogue();
    ASSERT_TRUE(QDir(beta->path()).removeRecursively());
    beta->setBookmarkData(QByteArray());
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing library" : "active library");
        std::mutex mutex;
        std::optional<ErrorPtr> heard;
        manager->openLibrary(missing ? std::static_pointer_cast<VLLibrary>(beta) : alpha, false, false,
                             [&](const ErrorPtr& error) {
                                 std::lock_guard lock(mutex);
                                 heard = error;
                             });
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                std::lock_guard lock(mutex);
                return heard.has_value();
            },
            Patience));
        std::lock_guard lock(mutex);
        if (missing) {
            ASSERT_TRUE(*heard);
            EXPECT_EQ((*heard)->code(), VLOpenLibraryFailedError);
            ASSERT_TRUE((*heard)->underlyingError());
            EXPECT_EQ((*heard)->underlyingError()->code(), VLLibraryMissingError);
        } else {
            EXPECT_EQ(*heard, nullptr);
            EXPECT_GT(runningIPhotoPid(), 0);
        }
    }
}

// The time-out of the open, quit and launch tasks: "iPhotoTimeout" when it
// is a positive number, else 120 seconds (a wait of 0 would fail every quit
// and launch at once). A task needs its library.
TEST_F(VLOpenLibraryOperationTest, theTimeOutComesFromTheDefaults)
{
    makeCatalogue();
    const struct
    {
        const char* what;
        std::optional<Value> setting;
        std::uint32_t seconds;
    } cases[] = {
        {"absent", std::nullopt, 120},
        {"zero", Value(std::int64_t(0)), 120},
        {"negative", Value(std::int64_t(-5)), 120},
        {"not a number", Value(QStringLiteral("soon")), 120},
        {"below one second", Value(0.5), 120},
        {"a date", Value(platform::Date(0)), 120},
        {"a number", Value(std::int64_t(30)), 30},
        {"a number as text", Value(QStringLiteral("45")), 45},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        if (row.setting)
            defaults()->setObject(*row.setting, QStringLiteral("iPhotoTimeout"));
        else
            defaults()->removeObjectForKey(QStringLiteral("iPhotoTimeout"));
        EXPECT_EQ(openTask(alpha, false)->timeout(), row.seconds);
        EXPECT_EQ(std::make_shared<VLQuitOperation>(VLIPhotoBundleIdentifier)->timeout(), row.seconds);
        EXPECT_EQ(std::make_shared<VLLaunchIPhotoOperation>()->timeout(), row.seconds);
    }
    try {
        (void)std::make_shared<VLOpenLibraryOperation>(nullptr, false, false);
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Tried to create open library operation with nil library"));
    }
    const auto task = openTask(alpha, false);
    EXPECT_EQ(task->localizedTitle(), QStringLiteral("Opening \u201c%1\u201d").arg(alpha->name()));
    EXPECT_EQ(task->localizedLongActionDescription(), QStringLiteral("opening the library \u201c%1\u201d").arg(alpha->name()));
}

} // namespace vlopenlibraryoperationtests
