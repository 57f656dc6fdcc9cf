#pragma once

// What the transfer item's tests share: the item's error display answered
// with an option the test picks (or kept open until the test answers), and
// commits and backups whose outcome the test scripts.

#include "Varnel/Transfer/PhotoTransferTestSupport.h"


#include "Varnel/Source/Catalogue/VLDuplicateLibraryOperation.h"
#include "Varnel/Source/Catalogue/VLOperationDelegate.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"
#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Desktop/DesktopNotifier.h"
#include "support/NoticeRecorders.h"

#include <QtCore/QFile>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace transferitemtest {

using platform::ErrorPtr;
namespace Stage = phototransfertest::TransferStage;

inline constexpr auto Patience = std::chrono::seconds(60);

inline std::string describe(const ErrorPtr& error)
{
    return error ? QStringLiteral("%1 %2: %3")
                       .arg(error->domain())
                       .arg(error->code())
                       .arg(error->localizedDescription())
                       .toStdString()
                 : std::string("no error");
}

// Runs the recovery option with that title, as a sheet does; the error it produced.
inline ErrorPtr chooseOption(const ErrorPtr& error, const QString& title)
{
    const auto index = error->localizedRecoveryOptions().indexOf(title);
    EXPECT_GE(index, 0) << "no option " << title.toStdString() << " among "
                        << error->localizedRecoveryOptions().join(u'|').toStdString();
    if (index < 0)
        return error;
    (void)error->recoveryAttempter()->attemptRecoveryFromError(error, static_cast<std::size_t>(index));
    return findRecoveryError(error);
}

// A library of photos showing the seeded pictures (phototransfertest::seededLibrary()).
inline fixtures::LibraryDescription seeded(const QString& name, const std::vector<int>& seeds)
{
    return phototransfertest::seededLibrary(name, seeds);
}

using RecordedNotices = testsupport::RecordingNotifier;

// Holds a worker until the test opens it (or Patience passes).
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
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_condition.wait_for(lock, Patience, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
};

// The main window's library list: keeps what it is shown; answers at once
// with the option `choose` names, or keeps the question open (null title)
// until answer(). Main thread.
class ShownErrors : public VLListItemDelegate
{
public:
    std::function<QString(const ErrorPtr&)> choose;
    std::vector<ErrorPtr> shown;

    void displayError(const ErrorPtr& error, const std::shared_ptr<VLListItem>&,
                      const VLErrorCompletionHandler& completionHandler) override
    {
        shown.push_back(error);
        const QString title = choose ? choose(error) : QString();
        if (title.isNull()) {
            m_open.push_back({error, completionHandler});
            return;
        }
        const ErrorPtr answer = chooseOption(error, title);
        if (completionHandler)
            completionHandler(answer);
    }
    bool hasOpenQuestion() const { return !m_open.empty(); }
    // Answers the oldest open question with that option; a null title
    // dismisses a question that offers none.
    void answer(const QString& title)
    {
        ASSERT_FALSE(m_open.empty());
        const auto open = m_open.front();
        m_open.erase(m_open.begin());
        const ErrorPtr answer = title.isNull() ? open.first : chooseOption(open.first, title);
        if (open.second)
            open.second(answer);
    }
    std::vector<std::int64_t> codes() const
    {
        std::vector<std::int64_t> list;
        for (const auto& error : shown)
            list.push_back(error ? error->code() : -999);
        return list;
    }

private:
    std::vector<std::pair<ErrorPtr, VLErrorCompletionHandler>> m_open;
};

// A test of transfer task items over the seeded libraries, with iPhoto 8.1.2
// installed (it takes them as they are): the items it tracks report to
// `shown`, desktop notices go to `notices`, and items still running end
// before the libraries go.
class TransferItemFixture : public phototransfertest::PhotoTransferTest
{
protected:
    void SetUp() override
    {
        PhotoTransferTest::SetUp();
        platform::DesktopNotifier::setShared(notices);
        installIPhoto(QStringLiteral("8.1.2"));
    }
    void TearDown() override
    {
        for (const auto& item : m_items) {
            if (item->listItemState() == 2 || !item->operation())
                continue;
            item->cancelWithUserConfirmation(false);
            (void)platform::runMainLoopUntil([&] { return item->currentStage() == Stage::FinishedStage; }, Patience);
        }
        m_items.clear();
        platform::DesktopNotifier::setShared(nullptr);
        PhotoTransferTest::TearDown();
    }

    template <class Item>
    std::shared_ptr<Item> track(std::shared_ptr<Item> item)
    {
        item->setDelegate(shown);
        m_items.push_back(item);
        return item;
    }

    std::shared_ptr<ShownErrors> shown = std::make_shared<ShownErrors>();
    std::shared_ptr<RecordedNotices> notices = std::make_shared<RecordedNotices>();

private:
    std::vector<std::shared_ptr<VLPhotoTransferListItem>> m_items;
};

// The item's task log as written so far.
inline QString logOf(const VLListItem& item)
{
    QFile file(item.logFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs the main loop until the item is in that stage or the library list has
// been shown a message; true when the item is in that stage. False after
// Patience.
inline bool waitForStageOrMessage(const VLPhotoTransferListItem& item, std::int32_t stage, const ShownErrors& shown)
{
    return platform::runMainLoopUntil([&] { return item.currentStage() == stage || !shown.shown.empty(); }, Patience)
        && item.currentStage() == stage;
}

// How a scripted commit or backup ends.
struct Script
{
    ErrorPtr error{};             // the task's error; none: success
    std::uint64_t imported = 0;   // the commit's "photosImported"
    std::shared_ptr<Gate> gate{}; // held here until opened
};

// Plays the script on the task's thread: waits at the gate, then ends with
// the cancellation, else (after `succeeded`) with the script's error.
inline ErrorPtr play(ZROperation& task, const Script& script, const std::function<void()>& succeeded)
{
    if (script.gate)
        script.gate->wait();
    if (ErrorPtr cancelled = task.checkForCancellation())
        return cancelled;
    if (succeeded)
        succeeded();
    return script.error;
}

class ScriptedCommit : public VLCommitChangesOperation
{
public:
    ScriptedCommit(std::shared_ptr<VLArchive> archive, Script script)
        : VLCommitChangesOperation(std::move(archive)), m_script(std::move(script))
    {
    }
    platform::Value performOperationWithError(ErrorPtr* error) override
    {
        platform::setError(error, play(*this, m_script, [this] {
            transferStats()->addCountForKey(m_script.imported, VLTransferStatsPhotosImported);
        }));
        return {};
    }

private:
    Script m_script;
};

class ScriptedBackup : public VLDuplicateLibraryOperation
{
public:
    ScriptedBackup(const std::shared_ptr<VLLibrary>& library, const QString& path, Script script)
        : VLDuplicateLibraryOperation(library, path), m_script(std::move(script))
    {
    }
    platform::Value performOperationWithError(ErrorPtr* error) override
    {
        platform::setError(error, play(*this, m_script, nullptr));
        return {};
    }

private:
    Script m_script;
};

// A transfer item whose commit and backup are scripted, and whose transfer
// operation can be withheld (as with an installed iPhoto the version table
// names no transfer class for).
class ScriptedItem : public VLPhotoTransferListItem
{
public:
    static std::shared_ptr<ScriptedItem> make()
    {
        auto item = std::make_shared<ScriptedItem>();
        item->initializeTransferItem();
        return item;
    }
    Script commit{};
    Script backup{};
    bool withholdTransfer = false;
    int commitsMade = 0;

protected:
    std::shared_ptr<VLPhotoTransferOperation> createPhotoTransferOperation() override
    {
        return withholdTransfer ? nullptr : VLPhotoTransferListItem::createPhotoTransferOperation();
    }
    std::shared_ptr<VLCommitChangesOperation> createCommitChangesOperation() override
    {
        ++commitsMade;
        return std::make_shared<ScriptedCommit>(destinationArchive(), commit);
    }
    std::shared_ptr<VLDuplicateLibraryOperation> createBackupOperation() override
    {
        return std::make_shared<ScriptedBackup>(destinationArchive()->library(), backupLibraryPath(), backup);
    }
};

} // namespace transferitemtest
