#pragma once

// What the duplicating tests share: fixture libraries in a catalogue of the
// test's own, a task log in memory, a desktop notifier that keeps what it is
// asked to post, a duplicating task that the test can make fail or stop at
// chosen points, and a hold of a library's lock as another program has it.

#include "Varnel/Source/Catalogue/VLDuplicateLibraryListItem.h"
#include "Varnel/Source/Catalogue/VLDuplicateLibraryOperation.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "Varnel/Catalogue/VLOperationTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "Platform/Files/FileOperations_p.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Desktop/DesktopNotifier.h"
#include "support/NoticeRecorders.h"

#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <vector>

namespace duplicatetest {

using RecordingNotifier = testsupport::RecordingNotifier;

// A duplicating task with the copy engine's faults of the test (they hold
// for the task's thread only) and a hook at each progress report.
class ScriptedDuplicate : public VLDuplicateLibraryOperation
{
public:
    using VLDuplicateLibraryOperation::VLDuplicateLibraryOperation;

    std::vector<platform::filesdetail::FileStepFault> faults;
    std::function<void(ScriptedDuplicate& task, CUFileCopyOperation& copy)> onProgress;
    QStringList copiedTo;

    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        platform::filesdetail::setFileStepFaultsForTesting(faults);
        platform::Value result = VLDuplicateLibraryOperation::performOperationWithError(error);
        platform::filesdetail::setFileStepFaultsForTesting({});
        return result;
    }

    void fileCopyOperationDidUpdate(CUFileCopyOperation& copy) override
    {
        if (!copiedTo.contains(copy.destinationPath()))
            copiedTo << copy.destinationPath();
        VLDuplicateLibraryOperation::fileCopyOperationDidUpdate(copy);
        if (onProgress)
            onProgress(*this, copy);
    }
};

// The library's lock held as another program holds it: through an open file
// of its own, which this process's write lock does not share.
class ForeignLibraryLock
{
public:
    explicit ForeignLibraryLock(const QString& lockPath)
        : m_fd(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0);
    }
    ~ForeignLibraryLock() { release(); }
    ForeignLibraryLock(const ForeignLibraryLock&) = delete;
    ForeignLibraryLock& operator=(const ForeignLibraryLock&) = delete;
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

class DuplicateLibraryTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        m_userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        ReaderTest::SetUp();
        platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelDuplicateTest"));
        m_manager = std::make_shared<VLLibraryManager>();
        m_manager->setAutosave(false);
        m_notifier = std::make_shared<RecordingNotifier>();
        platform::DesktopNotifier::setShared(m_notifier);
        m_log = std::make_shared<readertest::LineRecorder>();
        QDir().mkpath(m_folder.filePath(QStringLiteral("Copies")));
    }

    void TearDown() override
    {
        pump();
        platform::DesktopNotifier::setShared(nullptr);
        m_manager.reset();
        ReaderTest::TearDown();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
        m_userFolders.reset();
    }

    // Builds the library below "Libraries" and catalogues it.
    std::shared_ptr<VLLibrary> catalogued(const fixtures::LibraryDescription& description)
    {
        const QString folder = m_folder.filePath(QStringLiteral("Libraries"));
        QDir().mkpath(folder);
        const QString path = fixtures::LibraryBuilder::build(description, folder).path;
        platform::ErrorPtr error;
        auto library = m_manager->libraryWithPath(path, true, false, &error);
        EXPECT_EQ(error, nullptr);
        return library;
    }

    // The catalogue's record of the library at the path; null when it has none.
    std::shared_ptr<VLLibrary> cataloguedAt(const QString& path)
    {
        platform::ErrorPtr error;
        return m_manager->libraryWithPath(path, false, false, &error);
    }

    QString copyPath(const QString& name) const { return m_folder.filePath(QStringLiteral("Copies/") + name); }

    // Runs the task to its end with the test's log; false when it did not end.
    bool run(const std::shared_ptr<VLDuplicateLibraryOperation>& task)
    {
        task->setLogger(readertest::recordingLogger(m_log));
        return vloperationtest::runToEnd(task);
    }

    // Starts an item with a library list that answers as told; waits until it has finished.
    std::shared_ptr<VLDuplicateLibraryListItem> runItem(const std::shared_ptr<VLLibrary>& library,
                                                        const QString& destination,
                                                        const std::shared_ptr<vloperationtest::FakeListItemDelegate>& list)
    {
        auto item = VLDuplicateLibraryListItem::create(library, destination);
        item->setDelegate(list);
        item->startDuplicatingLibrary();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, vloperationtest::Patience));
        pump();
        return item;
    }

    std::unique_ptr<fixtures::ScopedUserFolders> m_userFolders;
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<RecordingNotifier> m_notifier;
    std::shared_ptr<readertest::LineRecorder> m_log;
};

} // namespace duplicatetest
