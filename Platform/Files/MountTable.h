#pragma once

// The mounted file systems, as the kernel lists them in /proc/self/mountinfo,
// with what the program needs to know about each: where it is mounted, what
// it is mounted from, what kind of file system it is, and the volume name that
// paths from Mac libraries ("/Volumes/<name>/...") use for it.
//
// Volume names: the root file system is StandardPaths::rootVolumeName(); any
// other mount is named by its file-system label (the udev links in
// /dev/disk/by-label, matched to the mount by device number or device path),
// else by the last component of its mount point.
//
// Volumes: the root, and every other mount that holds files a person keeps
// (disks, sticks, network shares, FUSE mounts); kernel and container
// internals (proc, sysfs, cgroup, devtmpfs, tmpfs, overlay layers, squashfs
// images, anything under /proc, /sys or /dev) are not volumes.
//
// The sources are process-wide and can be pointed at fixtures for tests
// (setSources). Reading never caches: each call reads the table again.
// Any thread.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace platform {

// How a file system behaves for change watching: local ones report changes
// through inotify; network and FUSE ones can change behind the kernel's back
// and are polled; virtual ones hold no files of ours.
enum class FileSystemKind { Local, Network, Fuse, Virtual };

// The kind of a file-system type name as mountinfo gives it ("ext4", "nfs4",
// "fuse.sshfs", "proc"). Unknown types count as local.
FileSystemKind fileSystemKind(const QString& type);

// Whether files on this type carry no POSIX owners of their own (FAT, exFAT,
// NTFS): the owner shown is whatever the mount options say.
bool fileSystemIgnoresOwnership(const QString& type);

// One line of mountinfo.
struct MountEntry
{
    int mountID = 0;
    int parentID = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    QString root;            // the mounted folder inside its file system
    QString mountPoint;
    QString mountOptions;
    QString fileSystemType;
    QString source;          // device, "server:/export", "//server/share", ...
    QString superOptions;
};

// Parses mountinfo text. Fields are decoded from the kernel's octal escapes
// ("\040" for a space) and read as UTF-8. Lines that do not have the
// expected shape are skipped.
std::vector<MountEntry> parseMountInfo(const QByteArray& text);

// A field with its octal escapes ("\ooo") turned back into bytes.
QByteArray decodeMountInfoField(const QByteArray& field);

// A label as udev names its link: "\xHH" escapes turned back into bytes
// ("My\x20Disk" is "My Disk"), read as UTF-8.
QString decodeUdevLabel(const QString& linkName);

// A file-system label and the device it belongs to.
struct VolumeLabel
{
    QString label;
    QString devicePath;                   // the link's target, made absolute and clean
    std::optional<std::uint64_t> device;  // the target's device number, when it exists
};

// The labels in a folder of udev label links; none when the folder is missing.
std::vector<VolumeLabel> readVolumeLabels(const QString& folder);

// A mount with what the program makes of it.
struct MountedVolume
{
    MountEntry entry;
    QString name;
    FileSystemKind kind = FileSystemKind::Local;
    bool isVolume = false;
};

class MountTable
{
public:
    MountTable() = delete;

    struct Sources
    {
        QString mountInfoPath;   // "/proc/self/mountinfo"
        QString labelsFolder;    // "/dev/disk/by-label"
    };

    static Sources defaultSources();
    static Sources sources();
    // Replaces the sources for the whole process (tests); returns the ones
    // before. An empty path restores that default.
    static Sources setSources(const Sources& sources);

    // Every mount, in the kernel's order, with names and kinds; empty when
    // the table cannot be read.
    static std::vector<MountedVolume> readAll();
    // Only the volumes (see above). Of several mounts on one mount point
    // only the last, the one that is visible, is kept, in its place.
    static std::vector<MountedVolume> readVolumes();

    // The same from given entries and labels, for readAll() and tests.
    static std::vector<MountedVolume> describe(const std::vector<MountEntry>& entries,
                                               const std::vector<VolumeLabel>& labels,
                                               const QString& rootVolumeName);
    static std::vector<MountedVolume> volumesOf(const std::vector<MountedVolume>& mounts);
};

} // namespace platform
