#include "Platform/Files/MountTable.h"

#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <sys/sysmacros.h>
#include <unistd.h>

using platform::FileSystemKind;
using platform::MountTable;

namespace {

QByteArray fixture()
{
    QFile file(testsupport::sourcePath("tests/Platform/Files/fixtures/mountinfo.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

const platform::MountEntry* entryAt(const std::vector<platform::MountEntry>& entries, int mountID)
{
    for (const auto& entry : entries) {
        if (entry.mountID == mountID)
            return &entry;
    }
    return nullptr;
}

} // namespace

TEST(MountTableTest, ParsesFieldsAndDecodesEscapes)
{
    const std::vector<platform::MountEntry> entries = platform::parseMountInfo(fixture());
    // The stray text line and the relative mount point are skipped.
    ASSERT_EQ(entries.size(), 25u);
    EXPECT_FALSE(entryAt(entries, 63));

    const platform::MountEntry* stick = entryAt(entries, 50);
    ASSERT_TRUE(stick);
    EXPECT_EQ(stick->parentID, 26);
    EXPECT_EQ(stick->major, 8u);
    EXPECT_EQ(stick->minor, 17u);
    EXPECT_EQ(stick->root, "/");
    EXPECT_EQ(stick->mountPoint, "/media/ann/PHOTO STICK");
    EXPECT_EQ(stick->mountOptions, "rw,nosuid,nodev,relatime");
    EXPECT_EQ(stick->fileSystemType, "vfat");
    EXPECT_EQ(stick->source, "/dev/sdb1");
    EXPECT_TRUE(stick->superOptions.startsWith("rw,uid=1000"));

    EXPECT_EQ(entryAt(entries, 52)->source, "//server/Photo Share");
    EXPECT_EQ(entryAt(entries, 56)->mountPoint, "/media/ann/Backup\\Old");
    EXPECT_EQ(entryAt(entries, 58)->mountPoint, QString::fromUtf8("/media/ann/Caf\xc3\xa9"));
    // No optional fields at all.
    EXPECT_EQ(entryAt(entries, 33)->fileSystemType, "cgroup");
}

TEST(MountTableTest, DecodesOctalEscapesOnly)
{
    const struct {
        QByteArray field;
        QByteArray decoded;
    } rows[] = {
        {"a\\040b", "a b"},     {"tab\\011", "tab\t"},   {"line\\012", "line\n"}, {"back\\134slash", "back\\slash"},
        {"short\\04", "short\\04"}, {"big\\400", "big\\400"}, {"hex\\x41", "hex\\x41"}, {"\\", "\\"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::decodeMountInfoField(row.field), row.decoded) << row.field.constData();
}

TEST(MountTableTest, NamesAndClassifiesEachMount)
{
    const std::vector<platform::VolumeLabel> labels{
        {"Holiday Photos", "/dev/sdb1", std::nullopt},
        // Matched by device number although the path differs.
        {"EFI", "/dev/disk/by-partuuid/1234", ::makedev(8, 1)},
        {"Unmounted", "/dev/sdz9", std::nullopt},
    };
    const auto mounts = MountTable::describe(platform::parseMountInfo(fixture()), labels, "Macintosh HD");

    const struct {
        int mountID;
        FileSystemKind kind;
        bool isVolume;
        QString name;
    } rows[] = {
        {22, FileSystemKind::Virtual, false, "proc"},
        {23, FileSystemKind::Virtual, false, "sys"},
        {24, FileSystemKind::Virtual, false, "dev"},
        {26, FileSystemKind::Virtual, false, "run"},
        {28, FileSystemKind::Local, true, "Macintosh HD"},
        {30, FileSystemKind::Virtual, false, "cgroup"},
        {31, FileSystemKind::Virtual, false, "tmp"},
        {32, FileSystemKind::Local, true, "EFI"},
        {33, FileSystemKind::Virtual, false, "memory"},
        {40, FileSystemKind::Local, false, "merged"},
        {41, FileSystemKind::Local, false, "1033"},
        {50, FileSystemKind::Local, true, "Holiday Photos"},
        {51, FileSystemKind::Network, true, "nas"},
        {52, FileSystemKind::Network, true, "share"},
        {53, FileSystemKind::Fuse, true, "remote"},
        {56, FileSystemKind::Local, true, "Backup\\Old"},
        {57, FileSystemKind::Local, true, "My Disk"},
        {61, FileSystemKind::Fuse, true, "gvfs"},
        {62, FileSystemKind::Virtual, false, "connections"},
    };
    for (const auto& row : rows) {
        const auto mount = std::find_if(mounts.begin(), mounts.end(),
                                        [&](const auto& m) { return m.entry.mountID == row.mountID; });
        ASSERT_NE(mount, mounts.end()) << row.mountID;
        EXPECT_EQ(mount->kind, row.kind) << row.mountID;
        EXPECT_EQ(mount->isVolume, row.isVolume) << row.mountID;
        EXPECT_EQ(mount->name, row.name) << row.mountID;
    }
}

TEST(MountTableTest, VolumesKeepKernelOrderAndTheVisibleMountOfAStack)
{
    const auto volumes =
        MountTable::volumesOf(MountTable::describe(platform::parseMountInfo(fixture()), {}, "Macintosh HD"));
    QStringList mountPoints;
    for (const auto& volume : volumes)
        mountPoints << volume.entry.mountPoint;
    EXPECT_EQ(mountPoints, QStringList({"/", "/boot/efi", "/media/ann/PHOTO STICK", "/mnt/nas", "/mnt/share",
                                        "/home/ann/remote", "/media/ann/Photo", "/media/ann/Photos",
                                        "/media/ann/Backup\\Old", "/media/ann/My Disk",
                                        QString::fromUtf8("/media/ann/Caf\xc3\xa9"), "/mnt/stack",
                                        "/run/user/1000/gvfs"}));
    EXPECT_EQ(volumes.at(11).entry.source, "/dev/sdd2");
}

TEST(MountTableTest, ReadsUdevLabelLinks)
{
    const struct {
        QString link;
        QString label;
    } names[] = {{"My\\x20Disk", "My Disk"}, {"Caf\\xc3\\xa9", QString::fromUtf8("Caf\xc3\xa9")},
                 {"A\\x2fB", "A/B"},         {"Bad\\xZZ", "Bad\\xZZ"}};
    for (const auto& row : names)
        EXPECT_EQ(platform::decodeUdevLabel(row.link), row.label) << row.link.toStdString();

    testsupport::TemporaryFolder folder;
    const QString labels = folder.filePath("disk/by-label");
    ASSERT_TRUE(QDir().mkpath(labels));
    ASSERT_EQ(::symlink("../../sdb1", QFile::encodeName(labels + "/Holiday\\x20Photos").constData()), 0);
    ASSERT_EQ(::symlink("/dev/sdc1", QFile::encodeName(labels + "/USB").constData()), 0);

    std::vector<platform::VolumeLabel> read = platform::readVolumeLabels(labels);
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].label, "Holiday Photos");
    EXPECT_EQ(read[0].devicePath, folder.path() + "/sdb1");
    EXPECT_FALSE(read[0].device);  // the target does not exist
    EXPECT_EQ(read[1].label, "USB");
    EXPECT_EQ(read[1].devicePath, "/dev/sdc1");

    EXPECT_TRUE(platform::readVolumeLabels(folder.filePath("missing")).empty());
}

TEST(MountTableTest, ReadsTheInjectedSources)
{
    testsupport::TemporaryFolder folder;
    ASSERT_EQ(::symlink("/dev/sdb1", QFile::encodeName(folder.filePath("Holiday\\x20Photos")).constData()), 0);
    const auto previous = MountTable::setSources(
        {testsupport::sourcePath("tests/Platform/Files/fixtures/mountinfo.txt"), folder.path()});

    const auto volumes = MountTable::readVolumes();
    ASSERT_EQ(volumes.size(), 13u);
    EXPECT_EQ(volumes.at(2).name, "Holiday Photos");

    MountTable::setSources({folder.filePath("no-such-table"), folder.path()});
    EXPECT_TRUE(MountTable::readAll().empty());

    MountTable::setSources(previous);
    EXPECT_EQ(MountTable::sources().mountInfoPath, MountTable::defaultSources().mountInfoPath);
}

TEST(MountTableTest, TheRunningSystemHasARootVolume)
{
    const auto volumes = MountTable::readVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(std::count_if(volumes.begin(), volumes.end(), [](const auto& v) { return v.entry.mountPoint == "/"; }),
              1);
}

// A worker that classifies mounts while the process ends (a library's path
// check still running as the program quits) finds the sets of file-system
// types still there: exit destroys no statics it reads.
TEST(MountTableTest, ClassifyingWhileTheProcessEndsIsSafe)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> started{false};
            std::thread([&started] {
                for (;;) {
                    (void)platform::fileSystemKind(QStringLiteral("nfs"));
                    (void)platform::fileSystemKind(QStringLiteral("ext4"));
                    (void)platform::fileSystemIgnoresOwnership(QStringLiteral("vfat"));
                    started = true;
                }
            }).detach();
            while (!started)
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
