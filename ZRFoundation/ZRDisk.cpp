#include "ZRFoundation/ZRDisk.h"

#include "Platform/Files/FileStatus.h"
#include "Platform/Files/MountTable.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/SafePath.h"

namespace {

std::vector<std::shared_ptr<ZRDisk>> disksOf(const std::vector<platform::MountedVolume>& mounts)
{
    std::vector<std::shared_ptr<ZRDisk>> disks;
    disks.reserve(mounts.size());
    for (const platform::MountedVolume& mount : mounts)
        disks.push_back(std::make_shared<ZRDisk>(mount));
    return disks;
}

// Whether the mount point holds the path, by whole components.
bool holds(const QString& mountPath, const QString& path)
{
    if (mountPath == u"/")
        return path.startsWith(u'/');
    return path.startsWith(mountPath) && (path.size() == mountPath.size() || path.at(mountPath.size()) == u'/');
}

QString foldedName(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

const QString VolumesPrefix = QStringLiteral("/Volumes/");

} // namespace

namespace {

// The table of the thread's outermost MountTableSnapshot; none without one.
thread_local std::optional<std::vector<std::shared_ptr<ZRDisk>>> snapshotDisks;

} // namespace

ZRDisk::MountTableSnapshot::MountTableSnapshot()
{
    if (snapshotDisks)
        return;
    snapshotDisks = disksOf(platform::MountTable::readVolumes());
    m_outermost = true;
}

ZRDisk::MountTableSnapshot::~MountTableSnapshot()
{
    if (m_outermost)
        snapshotDisks.reset();
}

std::vector<std::shared_ptr<ZRDisk>> ZRDisk::mountedDisks()
{
    if (snapshotDisks)
        return *snapshotDisks;
    return disksOf(platform::MountTable::readVolumes());
}

std::shared_ptr<ZRDisk> ZRDisk::diskForMountPath(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const QString wanted = platform::stringByStandardizingSlashes(path);
    const std::vector<platform::MountedVolume> mounts = platform::MountTable::readAll();
    // The last mount on a mount point is the one in view.
    for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount) {
        if (mount->entry.mountPoint == wanted)
            return std::make_shared<ZRDisk>(*mount);
    }
    return nullptr;
}

std::shared_ptr<ZRDisk> ZRDisk::diskForFilePath(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    std::shared_ptr<ZRDisk> best;
    for (const std::shared_ptr<ZRDisk>& disk : mountedDisks()) {
        if (holds(disk->mountPath(), path) && (!best || disk->mountPath().size() > best->mountPath().size()))
            best = disk;
    }
    return best;
}

std::shared_ptr<ZRDisk> ZRDisk::diskForVolumeName(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    const std::vector<std::shared_ptr<ZRDisk>> disks = mountedDisks();
    for (const std::shared_ptr<ZRDisk>& disk : disks) {
        if (disk->volumeName() == name)
            return disk;
    }
    // Mac volume names compare without regard to case, and names on disk are
    // decomposed while labels usually are not.
    const QString folded = foldedName(name);
    for (const std::shared_ptr<ZRDisk>& disk : disks) {
        if (foldedName(disk->volumeName()) == folded)
            return disk;
    }
    return nullptr;
}

QString ZRDisk::localPathForVolumesPath(const QString& path)
{
    if (!path.startsWith(VolumesPrefix))
        return path;
    const qsizetype nameEnd = path.indexOf(u'/', VolumesPrefix.size());
    const QString name = path.mid(VolumesPrefix.size(), nameEnd < 0 ? -1 : nameEnd - VolumesPrefix.size());
    QString rest = nameEnd < 0 ? QString() : path.mid(nameEnd + 1);
    // Doubled slashes ("/Volumes/X//a") still lead into the volume.
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    if (!platform::isSafeFileName(name) || (!rest.isEmpty() && !platform::isSafeRelativePath(rest)))
        return QString();
    const std::shared_ptr<ZRDisk> disk = diskForVolumeName(name);
    if (!disk)
        return path;
    return platform::stringByAppendingPathComponent(disk->mountPath(), rest);
}

ZRDisk::ZRDisk(const platform::MountedVolume& mount)
    : m_mountPath(mount.entry.mountPoint)
    , m_devicePath(mount.entry.source)
    , m_volumeName(mount.name)
    , m_fileSystemType(mount.entry.fileSystemType)
    , m_fileSystemID{static_cast<std::int32_t>(mount.entry.major), static_cast<std::int32_t>(mount.entry.minor)}
    , m_ignoresPermissions(platform::fileSystemIgnoresOwnership(mount.entry.fileSystemType))
    , m_isLocal(mount.kind == platform::FileSystemKind::Local || mount.kind == platform::FileSystemKind::Virtual)
{
}

ZRDisk::~ZRDisk() = default;

QString ZRDisk::description() const
{
    return platform::format(QStringLiteral("%@: {mountPath = %@, devicePath = %@, volumeName = %@, type = %@}"),
                            shortDescription(), m_mountPath, m_devicePath, m_volumeName, m_fileSystemType);
}

void ZRDisk::getAttrInfo() const
{
    std::call_once(m_attributesRead, [this] {
        if (const std::optional<platform::ItemDates> dates = platform::itemDatesAtPath(m_mountPath)) {
            m_creationDate = dates->creationDate;
            m_modificationDate = dates->modificationDate;
        }
    });
}

std::optional<platform::Date> ZRDisk::creationDate() const
{
    getAttrInfo();
    return m_creationDate;
}

std::optional<platform::Date> ZRDisk::modificationDate() const
{
    getAttrInfo();
    return m_modificationDate;
}

std::int64_t ZRDisk::availableFreeSpace() const
{
    return platform::availableSpaceAtPath(m_mountPath).value_or(0);
}
