#pragma once

// Pieces shared by the task framework's tests: a task whose body the test
// gives, a gate that holds a worker until the test lets it go, a log writer
// that keeps the lines, and a library list stand-in that shows errors and
// answers them with the option the test picks.

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "CatalogueStandIn.h"

#include "EventGlue/CUProcessController.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRPassAllLogFilter.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <vector>

namespace vloperationtest {

using namespace std::chrono_literals;

// Bounds every wait of these tests, so that a fault fails instead of hanging.
inline constexpr auto Patience = 60s;

// A task running the test's body.
class BodyTask : public VLOperation
{
public:
    using Body = std::function<platform::Value(BodyTask& task, platform::ErrorPtr* error)>;

    explicit BodyTask(Body body = nullptr, const QString& longDescription = QString())
        : m_body(std::move(body))
    {
        setLocalizedLongActionDescription(longDescription);
    }

    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        return m_body ? m_body(*this, error) : platform::Value();
    }

private:
    Body m_body;
};

// Opened by the test; waiters give up after Patience (answering false).
class Gate
{
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_condition.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_condition.wait_for(lock, Patience, [this] { return m_open; });
    }
    bool isOpen() const
    {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
};

// Keeps every line written, any thread.
class LineCapture : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel) override
    {
        std::lock_guard lock(m_mutex);
        m_lines << line;
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    int count(const QString& text) const { return static_cast<int>(lines().filter(text).size()); }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A logger that passes every level to a capture.
inline std::shared_ptr<ZRLogger> capturingLogger(const std::shared_ptr<LineCapture>& capture)
{
    return std::make_shared<ZRLogger>(capture, ZRLogManager::defaultManager()->defaultFormatter(),
                                      std::make_shared<ZRPassAllLogFilter>());
}

// Runs the recovery option with that title, as a sheet does, and answers the
// error the option produced.
inline platform::ErrorPtr chooseOption(const platform::ErrorPtr& error, const QString& title)
{
    const auto index = error->localizedRecoveryOptions().indexOf(title);
    EXPECT_GE(index, 0) << "no option " << title.toStdString() << " among "
                        << error->localizedRecoveryOptions().join(u'|').toStdString();
    if (index < 0)
        return error;
    (void)error->recoveryAttempter()->attemptRecoveryFromError(error, static_cast<std::size_t>(index));
    return findRecoveryError(error);
}

// The main window's library list as the tests need it: records what it is
// asked to show and where, and answers with the option named by choose()
// (called on the main thread), or keeps the question open when choose()
// answers a null title.
class FakeListItemDelegate : public VLListItemDelegate
{
public:
    struct Shown
    {
        platform::ErrorPtr error;
        std::shared_ptr<VLListItem> item;
        bool onMainThread = false;
    };
    using Chooser = std::function<QString(const platform::ErrorPtr& error)>;

    explicit FakeListItemDelegate(Chooser choose = nullptr)
        : m_choose(std::move(choose))
    {
    }

    void displayError(const platform::ErrorPtr& error, const std::shared_ptr<VLListItem>& listItem,
                      const VLErrorCompletionHandler& completionHandler) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back({error, listItem, platform::MainQueue::isMainThread()});
        const QString title = m_choose ? m_choose(error) : QString();
        if (title.isNull()) {
            m_pending.push_back({error, completionHandler});
            return;
        }
        if (completionHandler)
            completionHandler(chooseOption(error, title));
    }

    // Answers the oldest open question with that option. Main thread.
    void answer(const QString& title)
    {
        Pending pending;
        {
            std::lock_guard lock(m_mutex);
            ASSERT_FALSE(m_pending.empty());
            pending = m_pending.front();
            m_pending.erase(m_pending.begin());
        }
        if (pending.handler)
            pending.handler(chooseOption(pending.error, title));
    }

    std::vector<Shown> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    std::size_t pendingCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_pending.size();
    }

private:
    struct Pending
    {
        platform::ErrorPtr error;
        VLErrorCompletionHandler handler;
    };
    mutable std::mutex m_mutex;
    Chooser m_choose;
    std::vector<Shown> m_shown;
    std::vector<Pending> m_pending;
};

// Runs the main loop for a moment, so that a worker that should wait has
// every chance to go on if it wrongly does.
inline void letTheWorkersRun()
{
    platform::runMainLoopUntil([] { return false; }, 200ms);
}

// Points the main bundle at a folder with that Info.plist for its lifetime.
class MainBundle
{
public:
    explicit MainBundle(const QString& entries)
    {
        QDir().mkpath(m_folder.path() + QStringLiteral("/Varnel.app/Contents"));
        testsupport::writeFile(m_folder.path() + QStringLiteral("/Varnel.app/Contents/Info.plist"),
                               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                              "<dict>%1</dict></plist>\n")
                                   .arg(entries)
                                   .toUtf8());
        platform::Bundle::setMainBundlePath(m_folder.path() + QStringLiteral("/Varnel.app"));
    }
    ~MainBundle() { platform::Bundle::setMainBundlePath(QString()); }
    MainBundle(const MainBundle&) = delete;
    MainBundle& operator=(const MainBundle&) = delete;

private:
    testsupport::TemporaryFolder m_folder;
};

// Starts the task on the shared queue and runs the main loop until it has
// finished; false when it did not within Patience.
inline bool runToEnd(const std::shared_ptr<VLOperation>& task)
{
    task->startInBackground();
    return platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience);
}

// A recoverable error (code 4242) with "Try Again" (recovers) and "Cancel"
// (gives up with the error "Gave up").
inline platform::ErrorPtr tryAgainError(const QString& description)
{
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(4242);
    builder->setLocalizedDescription(description);
    builder->addRecoveryOptionWithTitle(QStringLiteral("Try Again"),
                                        [](const platform::ErrorPtr&) -> platform::ErrorPtr { return nullptr; });
    builder->addRecoveryOptionWithTitle(QStringLiteral("Cancel"), [](const platform::ErrorPtr&) {
        return errorWithDescription(QStringLiteral("Gave up"));
    });
    return builder->generateError();
}

// iPhoto's stand-in, launched with the arguments given, and ended with the test.
class RunningIPhoto
{
public:
    explicit RunningIPhoto(const QStringList& arguments = {})
        : m_installed(QStringLiteral("9.4.3"))
    {
        const auto record =
            platform::ApplicationRegistry::applicationWithBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
        EXPECT_TRUE(record);
        if (!record)
            return;
        // The controller learns where this iPhoto lies before it hears of its launch.
        CUProcessController::controllerWithBundleIdentifier(QStringLiteral("com.apple.iPhoto"))->refreshProcess();
        platform::ErrorPtr error;
        m_pid = platform::RunningApplications::launch(*record, arguments, {}, platform::LaunchFlags::Default, &error);
        EXPECT_GT(m_pid, 0);
        EXPECT_TRUE(platform::runMainLoopUntil([] { return VLIPhotoIsRunning(); }, Patience));
    }
    ~RunningIPhoto() { end(); }
    RunningIPhoto(const RunningIPhoto&) = delete;
    RunningIPhoto& operator=(const RunningIPhoto&) = delete;

    pid_t pid() const { return m_pid; }
    // Ends the process, as a user quitting it by hand; waits until it has gone.
    void end()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        m_pid = 0;
        EXPECT_TRUE(platform::runMainLoopUntil([] { return !VLIPhotoIsRunning(); }, Patience));
    }

private:
    cataloguestandin::InstalledIPhoto m_installed;
    pid_t m_pid = 0;
};

} // namespace vloperationtest
