#include "ZRFoundation/ZRDisk.h"

#include "Platform/Files/MountTable.h"
#include "Platform/Foundation/StandardPaths.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <thread>

namespace {

// Points the mount table at the fixture (and a folder of label links) for the
// length of a test.
class FixtureMountTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::symlink("/dev/sdb1", QFile::encodeName(m_labels.filePath("Holiday\\x20Photos")).constData()), 0);
        m_previous = platform::MountTable::setSources(
            {testsupport::sourcePath("tests/Platform/Files/fixtures/mountinfo.txt"), m_labels.path()});
    }
    void TearDown() override { platform::MountTable::setSources(m_previous); }

    static QString mountPathFor(const QString& path)
    {
        const auto disk = ZRDisk::diskForFilePath(path);
        return disk ? disk->mountPath() : QStringLiteral("(none)");
    }

private:
    testsupport::TemporaryFolder m_labels;
    platform::MountTable::Sources m_previous;
};

} // namespace

TEST_F(FixtureMountTable, ListsTheVolumesWithTheirProperties)
{
    const auto disks = ZRDisk::mountedDisks();
    ASSERT_EQ(disks.size(), 13u);
    EXPECT_EQ(disks[0]->mountPath(), "/");
    EXPECT_EQ(disks[0]->volumeName(), platform::StandardPaths::rootVolumeName());

    const struct {
        QString mountPath;
        QString devicePath;
        QString volumeName;
        bool local;
        bool ignoresPermissions;
    } rows[] = {
        {"/", "/dev/sda2", platform::StandardPaths::rootVolumeName(), true, false},
        {"/media/ann/PHOTO STICK", "/dev/sdb1", "Holiday Photos", true, true},
        {"/mnt/nas", "nas.local:/export/photos", "nas", false, false},
        {"/mnt/share", "//server/Photo Share", "share", false, false},
        {"/home/ann/remote", "ann@host:/srv/photos", "remote", false, false},
        {"/media/ann/Backup\\Old", "/dev/sdc3", "Backup\\Old", true, true},
        {"/run/user/1000/gvfs", "gvfsd-fuse", "gvfs", false, false},
    };
    for (const auto& row : rows) {
        const auto disk = ZRDisk::diskForMountPath(row.mountPath);
        ASSERT_TRUE(disk) << row.mountPath.toStdString();
        EXPECT_EQ(disk->devicePath(), row.devicePath);
        EXPECT_EQ(disk->volumeName(), row.volumeName);
        EXPECT_EQ(disk->isLocalVolume(), row.local) << row.mountPath.toStdString();
        EXPECT_EQ(disk->ignoresPermissions(), row.ignoresPermissions) << row.mountPath.toStdString();
    }
    const auto photo = ZRDisk::diskForMountPath("/media/ann/Photo");
    EXPECT_EQ(photo->fileSystemID(), (std::array<std::int32_t, 2>{8, 33}));
    EXPECT_EQ(photo->fileSystemType(), "ext4");
    // The fixture's mount points do not exist here.
    EXPECT_EQ(photo->availableFreeSpace(), 0);
    EXPECT_FALSE(photo->modificationDate());
}

TEST_F(FixtureMountTable, FindsTheVolumeHoldingAPath)
{
    const struct {
        QString path;
        QString mountPath;
    } rows[] = {
        {"/home/ann/Pictures/x.jpg", "/"},
        {"/", "/"},
        {"/media/ann/Photos/x.jpg", "/media/ann/Photos"},
        {"/media/ann/Photo/x.jpg", "/media/ann/Photo"},
        {"/media/ann/Photo", "/media/ann/Photo"},
        // A mount point that is only a leading part of a name does not hold it.
        {"/media/ann/PhotosArchive/x.jpg", "/"},
        {"/mnt/stack/a", "/mnt/stack"},
        {"/home/ann/remote/2009/a.jpg", "/home/ann/remote"},
        {"/tmp/x", "/"},          // tmpfs is no volume
        {"relative/x", "(none)"},
        {"", "(none)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(mountPathFor(row.path), row.mountPath) << row.path.toStdString();

    // Of two mounts on one mount point, the one in view.
    EXPECT_EQ(ZRDisk::diskForFilePath("/mnt/stack/a")->devicePath(), "/dev/sdd2");
    EXPECT_FALSE(ZRDisk::diskForFilePath("/mnt/nas/x")->isLocalVolume());
}

TEST_F(FixtureMountTable, FindsMountPointsExactly)
{
    EXPECT_EQ(ZRDisk::diskForMountPath("/media/ann/Photos/")->mountPath(), "/media/ann/Photos");
    EXPECT_EQ(ZRDisk::diskForMountPath("/mnt/stack")->devicePath(), "/dev/sdd2");
    // Any mount, not only volumes.
    EXPECT_EQ(ZRDisk::diskForMountPath("/proc")->fileSystemType(), "proc");
    EXPECT_FALSE(ZRDisk::diskForMountPath("/media/ann"));
    EXPECT_FALSE(ZRDisk::diskForMountPath("/media/ann/Photos/x"));
    EXPECT_FALSE(ZRDisk::diskForMountPath(""));
}

TEST_F(FixtureMountTable, FindsVolumesByName)
{
    const struct {
        QString name;
        QString mountPath;
    } rows[] = {
        {"Holiday Photos", "/media/ann/PHOTO STICK"},
        {"holiday photos", "/media/ann/PHOTO STICK"},
        {platform::StandardPaths::rootVolumeName(), "/"},
        {"Photo", "/media/ann/Photo"},
        {"PHOTOS", "/media/ann/Photos"},
        {"My Disk", "/media/ann/My Disk"},
        // Names in Mac paths are decomposed.
        {QStringLiteral("Cafe\u0301"), QString::fromUtf8("/media/ann/Caf\xc3\xa9")},
        {"PHOTO STICK", "(none)"},  // a labelled volume goes by its label
        {"Nowhere", "(none)"},
        {"", "(none)"},
    };
    for (const auto& row : rows) {
        const auto disk = ZRDisk::diskForVolumeName(row.name);
        EXPECT_EQ(disk ? disk->mountPath() : QStringLiteral("(none)"), row.mountPath) << row.name.toStdString();
    }
}

TEST_F(FixtureMountTable, MapsVolumesPathsToTheMountedVolume)
{
    const QString root = platform::StandardPaths::rootVolumeName();
    const struct {
        QString path;
        QString local;
    } rows[] = {
        {"/Volumes/Holiday Photos/2009/Beach.jpg", "/media/ann/PHOTO STICK/2009/Beach.jpg"},
        {"/Volumes/" + root + "/Users/ann/Pictures/a.jpg", "/Users/ann/Pictures/a.jpg"},
        {"/Volumes/Photos", "/media/ann/Photos"},
        {"/Volumes/Photos/", "/media/ann/Photos"},
        {"/Volumes/Photos//a.jpg", "/media/ann/Photos/a.jpg"},
        {"/Volumes/nas/Masters/b.jpg", "/mnt/nas/Masters/b.jpg"},
        // Not mounted, or not a volumes path: as it was.
        {"/Volumes/Offline Disk/c.jpg", "/Volumes/Offline Disk/c.jpg"},
        {"/Users/ann/c.jpg", "/Users/ann/c.jpg"},
        {"/Volumes", "/Volumes"},
        // Nothing that could lead out of the volume.
        {"/Volumes/Photos/../../etc/passwd", QString()},
        {"/Volumes/../etc/passwd", QString()},
        {"/Volumes//etc/passwd", QString()},
        {QStringLiteral("/Volumes/Photos/a") + QChar(0) + QStringLiteral("b"), QString()},
    };
    for (const auto& row : rows) {
        const QString local = ZRDisk::localPathForVolumesPath(row.path);
        EXPECT_EQ(local, row.local) << row.path.toStdString();
        EXPECT_EQ(local.isNull(), row.local.isNull()) << row.path.toStdString();
    }
}

TEST_F(FixtureMountTable, AnUnreadableTableHasNoDisks)
{
    testsupport::TemporaryFolder folder;
    const auto fixture = platform::MountTable::setSources({folder.filePath("missing"), folder.path()});
    EXPECT_TRUE(ZRDisk::mountedDisks().empty());
    EXPECT_FALSE(ZRDisk::diskForFilePath("/home/ann/x"));
    EXPECT_EQ(ZRDisk::localPathForVolumesPath("/Volumes/Photos/a"), "/Volumes/Photos/a");
    platform::MountTable::setSources(fixture);
}

// Within a snapshot the table is read once: a change shows after the
// outermost snapshot ends, and only on the thread that holds it.
TEST_F(FixtureMountTable, ASnapshotKeepsTheTableItRead)
{
    testsupport::TemporaryFolder folder;
    std::optional<ZRDisk::MountTableSnapshot> snapshot;
    snapshot.emplace();
    const auto fixture = platform::MountTable::setSources({folder.filePath("missing"), folder.path()});
    {
        const ZRDisk::MountTableSnapshot nested;
        EXPECT_EQ(mountPathFor("/media/ann/Photos/x.jpg"), "/media/ann/Photos");
    }
    EXPECT_FALSE(ZRDisk::mountedDisks().empty()) << "the inner snapshot's end keeps the outer one";
    std::size_t elsewhere = 1;
    std::thread([&] { elsewhere = ZRDisk::mountedDisks().size(); }).join();
    EXPECT_EQ(elsewhere, 0u) << "another thread reads the table itself";
    snapshot.reset();
    EXPECT_TRUE(ZRDisk::mountedDisks().empty());
    platform::MountTable::setSources(fixture);
}

TEST(ZRDiskTest, TheRunningSystemsVolumes)
{
    testsupport::TemporaryFolder folder;
    const auto disk = ZRDisk::diskForFilePath(folder.path());
    ASSERT_TRUE(disk);
    EXPECT_TRUE(folder.path().startsWith(disk->mountPath()));
    EXPECT_GT(disk->availableFreeSpace(), 0);
    EXPECT_TRUE(disk->modificationDate());
    EXPECT_TRUE(disk->description().contains("mountPath = " + disk->mountPath())) << disk->description().toStdString();

    const auto root = ZRDisk::diskForMountPath("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->volumeName(), platform::StandardPaths::rootVolumeName());
}
