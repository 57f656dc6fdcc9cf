#include "Platform/Files/FileManager.h"

#include "Platform/Foundation/StandardPaths.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using platform::ErrorPtr;
using platform::FileManager;
using platform::Value;

namespace filemanagertest {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

class FileManagerTest : public ::testing::Test
{
protected:
    QString path(const QString& relative) const { return folder.filePath(relative); }

    testsupport::TemporaryFolder folder;
    FileManager manager;
};

TEST_F(FileManagerTest, AttributesDescribeTheItemItself)
{
    testsupport::writeFile(path("photo.jpg"), "12345");
    ASSERT_EQ(::chmod(native(path("photo.jpg")).constData(), 0640), 0);
    ASSERT_EQ(::symlink("photo.jpg", native(path("link")).constData()), 0);

    ErrorPtr error;
    auto attributes = manager.attributesOfItemAtPath(path("photo.jpg"), &error);
    ASSERT_TRUE(attributes);
    struct stat status {};
    ASSERT_EQ(::stat(native(path("photo.jpg")).constData(), &status), 0);
    EXPECT_EQ(attributes->at(platform::FileTypeKey), Value(platform::FileTypeRegular));
    EXPECT_EQ(attributes->at(platform::FileSizeKey).toUInt64(), 5u);
    EXPECT_EQ(attributes->at(platform::FilePosixPermissionsKey).toUInt64(), 0640u);
    EXPECT_EQ(attributes->at(platform::FileSystemFileNumberKey).toUInt64(), status.st_ino);
    EXPECT_EQ(attributes->at(platform::FileModificationDateKey).toDate().timeIntervalSince1970(),
              double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9);
    EXPECT_FALSE(attributes->count(platform::FileHFSTypeCodeKey));  // no Finder info

    attributes = manager.attributesOfItemAtPath(path("link"), &error);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->at(platform::FileTypeKey), Value(platform::FileTypeSymbolicLink));
    EXPECT_EQ(manager.destinationOfSymbolicLinkAtPath(path("link"), &error), QStringLiteral("photo.jpg"));

    EXPECT_FALSE(manager.attributesOfItemAtPath(path("missing"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_EQ(error->userInfo().at(platform::FilePathErrorKey), Value(path("missing")));
    EXPECT_TRUE(error->localizedDescription().startsWith(path("missing") + ": "));
}

TEST_F(FileManagerTest, ExistenceWithAndWithoutFollowingLinks)
{
    ASSERT_EQ(::symlink("nowhere", native(path("dangling")).constData()), 0);
    ASSERT_TRUE(QDir().mkdir(path("folder")));
    bool isDirectory = false;
    EXPECT_FALSE(manager.fileExistsAtPath(path("dangling")));
    EXPECT_TRUE(manager.itemExistsAtPath(path("dangling")));
    EXPECT_TRUE(manager.fileExistsAtPath(path("folder"), &isDirectory));
    EXPECT_TRUE(isDirectory);
}

TEST_F(FileManagerTest, DisplayComponentsStartAtTheRootVolume)
{
    testsupport::writeFile(path("a:b.jpg"), "");
    const QStringList components = manager.componentsToDisplayForPath(path("a:b.jpg"));
    ASSERT_FALSE(components.isEmpty());
    EXPECT_EQ(components.first(), platform::StandardPaths::rootVolumeName());
    EXPECT_EQ(components.last(), QStringLiteral("a/b.jpg"));
    EXPECT_EQ(components.size(), QDir::fromNativeSeparators(path("a:b.jpg")).count(u'/') + 1);
    EXPECT_TRUE(manager.componentsToDisplayForPath(path("missing")).isEmpty());
    EXPECT_TRUE(manager.componentsToDisplayForPath(path("x/../a:b.jpg")).isEmpty());
}

TEST_F(FileManagerTest, MovingBetweenFileSystemsCopiesThenRemoves)
{
    struct stat shm {};
    struct stat here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(native(folder.path()).constData(), &here) != 0 ||
        shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable second file system at /dev/shm";
    char pattern[] = "/dev/shm/varnel-move-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const QString other = QString::fromLocal8Bit(pattern);

    ASSERT_TRUE(QDir().mkpath(path("Event/Sub")));
    testsupport::writeFile(path("Event/Sub/photo.jpg"), "photo");
    testsupport::writeFile(other + "/Taken", "keep");
    ErrorPtr error;
    const bool moved = manager.moveItemAtPath(path("Event"), other + "/Event", &error);
    const bool refused = !manager.moveItemAtPath(path("Event"), other + "/Taken", &error);
    QFile copy(other + "/Event/Sub/photo.jpg");
    const QByteArray copied = copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
    QDir(other).removeRecursively();

    EXPECT_TRUE(moved);
    EXPECT_EQ(copied, "photo");
    EXPECT_FALSE(QFileInfo::exists(path("Event")));
    EXPECT_TRUE(refused);
}

} // namespace filemanagertest
