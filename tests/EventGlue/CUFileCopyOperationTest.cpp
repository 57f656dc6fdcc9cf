#include "EventGlue/CUFileCopyOperation.h"

#include "Platform/Files/FileCopy.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class CountingCopyDelegate : public CUFileCopyOperationDelegate
{
public:
    void fileCopyOperationDidUpdate(CUFileCopyOperation& operation) override
    {
        ++updates;
        lastBytes = operation.lastKnownBytesCopied();
        lastTotal = operation.totalBytesToCopy();
    }
    std::atomic<int> updates{0};
    std::atomic<std::int64_t> lastBytes{0};
    std::atomic<std::int64_t> lastTotal{0};
};

class CUFileCopyOperationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Library/Originals"))));
        testsupport::writeFile(path(QStringLiteral("Library/Originals/a.jpg")), QByteArray(3 << 20, 'a'));
        testsupport::writeFile(path(QStringLiteral("Library/AlbumData.xml")), QByteArray(1000, 'x'));
    }
    void TearDown() override { CUFileCopyOperation::setBackgroundStartFailsForTesting(false); }

    QString path(const QString& relative) const { return folder.filePath(relative); }

    testsupport::TemporaryFolder folder;
};

} // namespace

TEST_F(CUFileCopyOperationTest, CopyReachesItsTotalAndTellsTheDelegate)
{
    auto operation = std::make_shared<CUFileCopyOperation>(path(QStringLiteral("Library")),
                                                           path(QStringLiteral("Copy.photolibrary")), 0);
    auto delegate = std::make_shared<CountingCopyDelegate>();
    operation->setDelegate(delegate);
    operation->start();
    ASSERT_FALSE(operation->operationError()) << operation->operationError()->localizedDescription().toStdString();
    EXPECT_EQ(operation->lastKnownStage(), CUFileCopyOperation::StageComplete);
    EXPECT_EQ(operation->totalBytesToCopy(), (3 << 20) + 1000);
    EXPECT_EQ(operation->lastKnownBytesCopied(), operation->totalBytesToCopy());
    EXPECT_GE(delegate->updates.load(), 1);
    EXPECT_EQ(delegate->lastBytes.load(), delegate->lastTotal.load());
    EXPECT_TRUE(operation->knowsPercentComplete());
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("Copy.photolibrary/AlbumData.xml"))), QByteArray(1000, 'x'));
}

TEST_F(CUFileCopyOperationTest, WithoutPreflightThePercentIsNotKnown)
{
    auto operation = std::make_shared<CUFileCopyOperation>(
        path(QStringLiteral("Library")), path(QStringLiteral("Copy")), CUFileCopyOperation::SkipPreflight);
    auto delegate = std::make_shared<CountingCopyDelegate>();
    operation->setDelegate(delegate);
    operation->start();
    ASSERT_FALSE(operation->operationError());
    EXPECT_FALSE(operation->knowsPercentComplete());
    EXPECT_EQ(delegate->updates.load(), 0);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Copy/Originals/a.jpg"))));
}

TEST_F(CUFileCopyOperationTest, CancelledCopyEndsWithTheCancellationErrorAndNoDestination)
{
    // Cancelled from the interface while the first progress report is out.
    class CancellingDelegate : public CUFileCopyOperationDelegate
    {
    public:
        void fileCopyOperationDidUpdate(CUFileCopyOperation& operation) override { operation.cancel(); }
    };
    auto operation =
        std::make_shared<CUFileCopyOperation>(path(QStringLiteral("Library")), path(QStringLiteral("Copy")), 0);
    operation->setUpdateInterval(0);
    auto delegate = std::make_shared<CancellingDelegate>();
    operation->setDelegate(delegate);
    operation->start();
    ASSERT_TRUE(operation->operationError());
    EXPECT_TRUE(isUserCancelledError(operation->operationError()));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Copy"))));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Library")});
}

// Failures end with the general error carrying the copy's Carbon status.
TEST_F(CUFileCopyOperationTest, FailuresCarryTheirStatus)
{
    testsupport::writeFile(path(QStringLiteral("Taken")), "x");
    const struct {
        const char* what;
        QString source;
        QString destination;
        std::int32_t options;
        std::int64_t status;
    } cases[] = {
        {"missing source", QStringLiteral("Nothing"), QStringLiteral("Copy"), 0,
         platform::CopyStatusSourceMissing},
        {"existing destination", QStringLiteral("Library"), QStringLiteral("Taken"), 0,
         platform::CopyStatusDestinationExists},
        {"missing destination folder", QStringLiteral("Library"), QStringLiteral("Backups/2026/Copy"), 0,
         CUFileCopyOperation::GeneralFailureStatus},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        auto operation =
            std::make_shared<CUFileCopyOperation>(path(entry.source), path(entry.destination), entry.options);
        operation->start();
        const platform::ErrorPtr error = operation->operationError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::OSStatusErrorDomain);
        EXPECT_EQ(error->code(), entry.status);
        EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("The file at ")))
            << error->localizedDescription().toStdString();
        EXPECT_TRUE(error->underlyingError());
    }
    // With the folder-making option the missing folder is made.
    auto operation = std::make_shared<CUFileCopyOperation>(
        path(QStringLiteral("Library")), path(QStringLiteral("Backups/2026/Copy")),
        CUFileCopyOperation::CreateDestinationFolder);
    operation->start();
    EXPECT_FALSE(operation->operationError());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Backups/2026/Copy/AlbumData.xml"))));
}

// Returning at once: the copy goes on and keeps the operation alive until its
// completion report, even when the caller lets go of it at once.
TEST_F(CUFileCopyOperationTest, NotWaitingKeepsTheOperationUntilTheCopyEnds)
{
    auto operation = std::make_shared<CUFileCopyOperation>(path(QStringLiteral("Library")),
                                                           path(QStringLiteral("Copy")), CUFileCopyOperation::DoNotWait);
    std::weak_ptr<CUFileCopyOperation> watched = operation;
    operation->start();
    EXPECT_FALSE(operation->operationError());
    operation.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("Copy/Originals/a.jpg"))), QByteArray(3 << 20, 'a'));

    // When the copy cannot be started in the background, the task says so.
    CUFileCopyOperation::setBackgroundStartFailsForTesting(true);
    auto failing = std::make_shared<CUFileCopyOperation>(path(QStringLiteral("Library")),
                                                         path(QStringLiteral("Copy2")), CUFileCopyOperation::DoNotWait);
    failing->start();
    ASSERT_TRUE(failing->operationError());
    EXPECT_EQ(failing->operationError()->localizedDescription(), QStringLiteral("Could not create file operation object"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Copy2"))));
}
