#pragma once

// One mounted volume: where it is mounted, what it is mounted from, its name,
// dates and free space, and whether it is local (its changes seen by the
// kernel's file events) or reached over a network or FUSE (polled).
//
// The list comes from the kernel's mount table (platform::MountTable): the
// root and the volumes mounted on this machine, without kernel and container
// internals. A volume's name is its file-system label, else its mount point's
// last component; the root volume is named StandardPaths::rootVolumeName().
// Mac libraries name files on other volumes "/Volumes/<name>/..."; such paths
// are found on the mounted volume of that name (localPathForVolumesPath).
//
// Disks are read-only after creation and may be used from any thread. The
// mount point's dates are read when first asked for, so that listing the
// volumes never waits on a network volume that does not answer.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
struct MountedVolume;
}

class ZRDisk : public platform::Object
{
public:
    // While one lives on a thread, mountedDisks() (and the lookups built on
    // it) answer there from the table read when the outermost one was made,
    // instead of reading the kernel's table on every call: for a batch of
    // lookups that cannot wait for a mount to come or go (a catalogue of a
    // thousand libraries making a bookmark each at start-up).
    class MountTableSnapshot
    {
    public:
        MountTableSnapshot();
        ~MountTableSnapshot();
        MountTableSnapshot(const MountTableSnapshot&) = delete;
        MountTableSnapshot& operator=(const MountTableSnapshot&) = delete;

    private:
        bool m_outermost = false;
    };

    // The volumes, in the order the kernel lists them, read afresh on each
    // call (see MountTableSnapshot); empty when the table cannot be read.
    static std::vector<std::shared_ptr<ZRDisk>> mountedDisks();
    // The file system mounted exactly at the path (any mount, the kernel's
    // own included); null when the path is not a mount point.
    static std::shared_ptr<ZRDisk> diskForMountPath(const QString& path);
    // The volume holding the path: of mountedDisks(), the one whose mount
    // point is the longest leading part of the path, compared by whole path
    // components ("/media/Photo" does not hold "/media/Photos/x"). Null for an
    // empty or relative path.
    static std::shared_ptr<ZRDisk> diskForFilePath(const QString& path);
    // The volume of that name: the first whose name is equal, else the first
    // whose name differs only in case or Unicode normalisation; null when none.
    static std::shared_ptr<ZRDisk> diskForVolumeName(const QString& name);
    // Where a path of the form "/Volumes/<name>/rest" is on this machine: the
    // rest on the mounted volume of that name. Other paths, and those whose
    // volume is not mounted, come back unchanged; a name that is not a plain
    // file name, or a rest that could climb out of the volume ("..", NUL),
    // gives a null string.
    static QString localPathForVolumesPath(const QString& path);

    explicit ZRDisk(const platform::MountedVolume& mount);
    ~ZRDisk() override;

    // "<ZRDisk: 0x...>: {mountPath = ..., devicePath = ..., volumeName = ..., type = ...}".
    QString description() const override;

    QString mountPath() const { return m_mountPath; }
    // The device or resource mounted ("/dev/sdb1", "server:/export").
    QString devicePath() const { return m_devicePath; }
    QString volumeName() const { return m_volumeName; }
    // The kernel's name of the file-system type ("ext4", "nfs4", "fuse.sshfs").
    QString fileSystemType() const { return m_fileSystemType; }
    // The device number of the mount, major and minor.
    std::array<std::int32_t, 2> fileSystemID() const { return m_fileSystemID; }
    // True on file systems that keep no owners of their own (FAT, exFAT, NTFS).
    bool ignoresPermissions() const { return m_ignoresPermissions; }
    // The mount point's dates, whole seconds; none when they cannot be read
    // (and no creation date where the file system keeps none).
    std::optional<platform::Date> creationDate() const;
    std::optional<platform::Date> modificationDate() const;

    // False for network and FUSE file systems, whose changes the kernel's
    // file events do not see.
    bool isLocalVolume() const { return m_isLocal; }
    // The bytes the user may still write on the volume; 0 when the query fails.
    std::int64_t availableFreeSpace() const;

private:
    void getAttrInfo() const;

    QString m_mountPath;
    QString m_devicePath;
    QString m_volumeName;
    QString m_fileSystemType;
    std::array<std::int32_t, 2> m_fileSystemID{0, 0};
    bool m_ignoresPermissions = false;
    bool m_isLocal = true;

    mutable std::once_flag m_attributesRead;
    mutable std::optional<platform::Date> m_creationDate;
    mutable std::optional<platform::Date> m_modificationDate;
};
