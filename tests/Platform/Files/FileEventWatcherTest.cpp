#include "Platform/Files/FileEventWatcher.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/NotificationObserverToken.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>

#include <fcntl.h>
#include <unistd.h>

using platform::FileEventWatcher;

namespace {

constexpr std::chrono::seconds Guard{10};

void writeFile(const QString& path, const QByteArray& data, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    ASSERT_EQ(file.write(data), data.size());
}

// Every announcement of the shared watcher, as "written:<path>" or "deleted:<path>".
class Announcements
{
public:
    Announcements()
    {
        const auto center = platform::NotificationCenter::defaultCenter();
        const auto watcher = FileEventWatcher::shared();
        for (const QString& name : {FileEventWatcher::WrittenToNotification, FileEventWatcher::DeletedNotification}) {
            m_tokens.push_back(center->addObserver(name, watcher.get(), nullptr, [this](const platform::Notification& n) {
                EXPECT_TRUE(platform::MainQueue::isMainThread());
                const QString kind = n.name() == FileEventWatcher::WrittenToNotification ? "written:" : "deleted:";
                m_seen << kind + n.userInfo().at(FileEventWatcher::PathKey).string();
            }));
        }
    }

    const QStringList& seen() const { return m_seen; }
    bool waitFor(const QString& entry) const
    {
        return platform::runMainLoopUntil([&] { return m_seen.contains(entry); }, Guard);
    }

private:
    QStringList m_seen;
    std::vector<std::shared_ptr<platform::NotificationObserverToken>> m_tokens;
};

} // namespace

TEST(FileEventWatcherTest, PathsAreCounted)
{
    testsupport::TemporaryFolder folder;
    const QString file = folder.filePath("a.txt");
    writeFile(file, "a");
    const auto watcher = FileEventWatcher::shared();

    EXPECT_EQ(watcher->addPath(file), 0);
    EXPECT_EQ(watcher->addPath(file), 0);
    watcher->removePath(file);
    EXPECT_TRUE(watcher->isWatchingPath(file));
    watcher->removePath(file);
    EXPECT_FALSE(watcher->isWatchingPath(file));
    watcher->removePath(file);  // unknown now: ignored

    EXPECT_EQ(watcher->addPath(folder.filePath("missing")), ENOENT);
    EXPECT_FALSE(watcher->isWatchingPath(folder.filePath("missing")));
}

// Events come in the order the kernel queued them, so once the sentinel's
// announcement is in, any announcement of an earlier change would be too.
TEST(FileEventWatcherTest, AFolderReportsChangesOfItsEntriesNotOfTheirContents)
{
    testsupport::TemporaryFolder folder;
    const QString watched = folder.filePath("watched");
    const QString sentinel = folder.filePath("sentinel.txt");
    ASSERT_TRUE(QDir().mkpath(watched));
    writeFile(watched + "/inside.txt", "1");
    writeFile(sentinel, "1");

    Announcements announcements;
    const auto watcher = FileEventWatcher::shared();
    ASSERT_EQ(watcher->addPath(watched), 0);
    ASSERT_EQ(watcher->addPath(sentinel), 0);

    writeFile(watched + "/inside.txt", "2", QIODevice::Append);
    writeFile(sentinel, "2", QIODevice::Append);
    ASSERT_TRUE(announcements.waitFor("written:" + sentinel));
    EXPECT_FALSE(announcements.seen().contains("written:" + watched));

    writeFile(watched + "/new.txt", "3");
    EXPECT_TRUE(announcements.waitFor("written:" + watched));

    watcher->removePath(watched);
    watcher->removePath(sentinel);
}

TEST(FileEventWatcherTest, UnlinkingAnOpenFileCountsAsDeleted)
{
    testsupport::TemporaryFolder folder;
    const QString file = folder.filePath("open.txt");
    writeFile(file, "x");
    Announcements announcements;
    const auto watcher = FileEventWatcher::shared();
    ASSERT_EQ(watcher->addPath(file), 0);

    // Still open, so the kernel keeps the item and only its link count drops.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(announcements.waitFor("deleted:" + file));
    ::close(fd);
    watcher->removePath(file);
}

TEST(FileEventWatcherTest, NothingIsAnnouncedForAPathOnceRemoved)
{
    testsupport::TemporaryFolder folder;
    const QString file = folder.filePath("gone.txt");
    const QString sentinel = folder.filePath("sentinel.txt");
    writeFile(file, "x");
    writeFile(sentinel, "x");
    Announcements announcements;
    const auto watcher = FileEventWatcher::shared();
    ASSERT_EQ(watcher->addPath(file), 0);
    ASSERT_EQ(watcher->addPath(sentinel), 0);

    // The change is queued in the kernel before the path is let go.
    writeFile(file, "y", QIODevice::Append);
    watcher->removePath(file);
    writeFile(sentinel, "y", QIODevice::Append);
    ASSERT_TRUE(announcements.waitFor("written:" + sentinel));
    EXPECT_FALSE(announcements.seen().contains("written:" + file));
    watcher->removePath(sentinel);
}
