#include "ZRFoundation/ZRFileWatcher.h"

#include "ZRFoundation/ZRDisk.h"

#include "Platform/Files/MountTable.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/NotificationObserverToken.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// A bound for waits that should end at once, not a speed requirement.
constexpr auto Guard = 10s;

void writeFile(const QString& path, const QByteArray& data, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    ASSERT_EQ(file.write(data), data.size());
}

// Sets the item's times an hour back, so that a change a moment later gives
// another modification time even on a file system with coarse timestamps.
void age(const QString& path)
{
    struct stat status{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    const timespec times[2] = {{status.st_mtim.tv_sec - 3600, 0}, {status.st_mtim.tv_sec - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Counts a watcher's ZRFileDidChangeNotification, noting where they arrived.
class Recorder
{
public:
    explicit Recorder(const ZRFileWatcher& watcher)
    {
        m_token = platform::NotificationCenter::defaultCenter()->addObserver(
            ZRFileDidChangeNotification, &watcher, nullptr, [this](const platform::Notification& notification) {
                ++count;
                onMainThread = onMainThread && platform::MainQueue::isMainThread();
                noUserInfo = noUserInfo && notification.userInfo().empty();
            });
    }

    bool waitForCount(int wanted) const
    {
        return platform::runMainLoopUntil([&] { return count >= wanted; }, Guard);
    }

    int count = 0;
    bool onMainThread = true;
    bool noUserInfo = true;

private:
    std::shared_ptr<platform::NotificationObserverToken> m_token;
};

class Delegate : public ZRFileWatcherDelegate
{
public:
    explicit Delegate(const Recorder& recorder) : m_recorder(recorder) {}
    void fileWatcherDidDetectChange(ZRFileWatcher& watcher) override
    {
        ++calls;
        notificationsBefore = m_recorder.count;
        watchingPathThen = watcher.watchingPath();
    }

    int calls = 0;
    int notificationsBefore = -1;
    QString watchingPathThen;

private:
    const Recorder& m_recorder;
};

enum class Mode { KernelEvents, Polling };

class ZRFileWatcherTest : public ::testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        if (polling()) {
            ZRFileWatcher::setForcesPolling(true);
            ZRFileWatcher::setPollingInterval(20ms);
        } else {
            const auto disk = ZRDisk::diskForFilePath(m_folder.path());
            if (!disk || !disk->isLocalVolume())
                GTEST_SKIP() << "the test folder is not on a local volume";
        }
    }
    void TearDown() override
    {
        // Every watcher of the test is gone, so the polling thread ends.
        EXPECT_TRUE(platform::runMainLoopUntil([] { return !ZRFileWatcher::isPollingThreadRunning(); }, Guard));
        ZRFileWatcher::setForcesPolling(false);
        ZRFileWatcher::setPollingInterval(1000ms);
    }

    bool polling() const { return GetParam() == Mode::Polling; }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString folder() const { return m_folder.path(); }

private:
    testsupport::TemporaryFolder m_folder;
};

} // namespace

TEST_P(ZRFileWatcherTest, WritingTheFilePostsOnTheMainThread)
{
    const QString file = path("AlbumData.xml");
    writeFile(file, "<plist/>");
    age(file);
    const auto watcher = ZRFileWatcher::create(file);
    EXPECT_EQ(watcher->watchingPath(), file);
    EXPECT_EQ(watcher->usesTimer(), polling());
    Recorder recorder(*watcher);

    writeFile(file, "<plist></plist>");
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_TRUE(recorder.onMainThread);
    EXPECT_TRUE(recorder.noUserInfo);
    EXPECT_EQ(watcher->watchingPath(), file);
}

TEST_P(ZRFileWatcherTest, AMissingFileIsWatchedThroughItsFolderUntilItAppears)
{
    const QString file = path("Later/new.txt");
    ASSERT_TRUE(QDir().mkpath(path("Later")));
    age(path("Later"));
    const auto watcher = ZRFileWatcher::create(file);
    EXPECT_EQ(watcher->watchingPath(), path("Later"));
    Recorder recorder(*watcher);

    writeFile(file, "now");
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(watcher->watchingPath(), file);
}

TEST_P(ZRFileWatcherTest, DeletingTheFileMovesTheWatchToItsFolder)
{
    const QString file = path("gone.txt");
    writeFile(file, "x");
    const auto watcher = ZRFileWatcher::create(file);
    Recorder recorder(*watcher);
    const auto delegate = std::make_shared<Delegate>(recorder);
    watcher->setDelegate(delegate);

    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(watcher->watchingPath(), folder());
    // The delegate hears first, once the watch has moved.
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_EQ(delegate->notificationsBefore, 0);
    EXPECT_EQ(delegate->watchingPathThen, folder());
}

TEST_P(ZRFileWatcherTest, DestroyingOneOfTwoWatchersKeepsTheOther)
{
    const QString file = path("shared.txt");
    writeFile(file, "x");
    age(file);
    auto first = ZRFileWatcher::create(file);
    const auto second = ZRFileWatcher::create(file);
    Recorder secondRecorder(*second);
    if (polling()) {
        EXPECT_EQ(ZRFileWatcher::pollingCountForPath(file), 2);
    }

    first.reset();
    if (polling()) {
        EXPECT_EQ(ZRFileWatcher::pollingCountForPath(file), 1);
    }
    writeFile(file, "xy");
    ASSERT_TRUE(secondRecorder.waitForCount(1));
    EXPECT_EQ(second->watchingPath(), file);
}

TEST_P(ZRFileWatcherTest, RenamingTheItemIsADeletionOnlyWhenPolled)
{
    const QString file = path("name.txt");
    const QString sentinel = path("sentinel.txt");
    writeFile(file, "x");
    writeFile(sentinel, "x");
    age(sentinel);
    const auto watcher = ZRFileWatcher::create(file);
    const auto sentinelWatcher = ZRFileWatcher::create(sentinel);
    Recorder recorder(*watcher);
    Recorder sentinelRecorder(*sentinelWatcher);

    ASSERT_TRUE(QFile::rename(file, path("other name.txt")));
    if (polling()) {
        ASSERT_TRUE(recorder.waitForCount(1));
        EXPECT_EQ(watcher->watchingPath(), folder());
    } else {
        // The kernel reports in order: once the later change is in, a report
        // of the rename would have been too.
        writeFile(sentinel, "xy");
        ASSERT_TRUE(sentinelRecorder.waitForCount(1));
        EXPECT_EQ(recorder.count, 0);
        EXPECT_EQ(watcher->watchingPath(), file);
    }
}

TEST_P(ZRFileWatcherTest, TheRootWatchesItself)
{
    const auto watcher = ZRFileWatcher::create("/");
    EXPECT_EQ(watcher->watchingPath(), "/");
    EXPECT_EQ(watcher->usesTimer(), polling() || !ZRDisk::diskForFilePath("/")->isLocalVolume());
}

INSTANTIATE_TEST_SUITE_P(Modes, ZRFileWatcherTest, ::testing::Values(Mode::KernelEvents, Mode::Polling),
                         [](const auto& info) { return info.param == Mode::Polling ? "Polling" : "KernelEvents"; });

TEST(ZRFileWatcherCreationTest, NeedsAnAbsolutePath)
{
    const struct {
        QString path;
        QString reason;
    } rows[] = {
        {QString(), "Tried to create ZRFileWatcher for nil path"},
        {"", "Tried to create ZRFileWatcher for nil path"},
        {"relative/file.txt", "Tried to create ZRFileWatcher with non absolute path"},
    };
    for (const auto& row : rows) {
        try {
            ZRFileWatcher::create(row.path);
            ADD_FAILURE() << "no exception for " << row.path.toStdString();
        } catch (const platform::Exception& exception) {
            EXPECT_EQ(exception.name(), platform::Exception::InternalInconsistency);
            EXPECT_EQ(exception.reason(), row.reason);
        }
    }
}

TEST(ZRFileWatcherCreationTest, PathsOnNetworkAndFuseVolumesArePolled)
{
    testsupport::TemporaryFolder folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath("nas")));
    ASSERT_TRUE(QDir().mkpath(folder.filePath("ssh")));
    const QString file = folder.filePath("nas/AlbumData.xml");
    writeFile(file, "x");
    // A mount table in which the test folders are a network share and a FUSE mount.
    QString table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    table += "2 1 0:50 / " + QString(folder.filePath("nas")).replace(" ", "\\040") + " rw - nfs4 nas:/photos rw\n";
    table += "3 1 0:51 / " + QString(folder.filePath("ssh")).replace(" ", "\\040") + " rw - fuse.sshfs host:/p rw\n";
    writeFile(folder.filePath("mountinfo"), table.toUtf8());
    const auto previous = platform::MountTable::setSources({folder.filePath("mountinfo"), folder.filePath("labels")});

    {
        const auto onShare = ZRFileWatcher::create(file);
        const auto onFuse = ZRFileWatcher::create(folder.filePath("ssh/missing.txt"));
        EXPECT_TRUE(onShare->usesTimer());
        EXPECT_EQ(ZRFileWatcher::pollingCountForPath(file), 1);
        EXPECT_TRUE(onFuse->usesTimer());
        EXPECT_EQ(onFuse->watchingPath(), folder.filePath("ssh"));
        // The local parent folder goes through the kernel's events.
        EXPECT_FALSE(ZRFileWatcher::create(folder.path())->usesTimer());
    }
    EXPECT_EQ(ZRFileWatcher::pollingCountForPath(file), 0);
    platform::MountTable::setSources(previous);
    EXPECT_TRUE(platform::runMainLoopUntil([] { return !ZRFileWatcher::isPollingThreadRunning(); }, Guard));
}

TEST(ZRFileWatcherCreationTest, Description)
{
    testsupport::TemporaryFolder folder;
    const QString missing = folder.filePath("missing/deeper.txt");
    const auto watcher = ZRFileWatcher::create(missing);
    EXPECT_EQ(watcher->description(),
              QStringLiteral("%1: {filePath = %2, watchingPath = %3, isTimer = %4}")
                  .arg(watcher->shortDescription(), missing, folder.path(), watcher->usesTimer() ? "1" : "0"));
    watcher->unwatchFile();
    EXPECT_TRUE(watcher->description().contains("watchingPath = (null)")) << watcher->description().toStdString();
}
