#include "Platform/Files/MountTable.h"

#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>

#include <mutex>
#include <unordered_map>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// The sets below are never destroyed: a worker may still read mounts while
// the process ends and its statics go.
const QSet<QString>& virtualTypes()
{
    static const QSet<QString>* const types = new QSet<QString>{
        QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"), QStringLiteral("bpf"),
        QStringLiteral("cgroup"),     QStringLiteral("cgroup2"),     QStringLiteral("configfs"),
        QStringLiteral("debugfs"),    QStringLiteral("devfs"),       QStringLiteral("devpts"),
        QStringLiteral("devtmpfs"),   QStringLiteral("efivarfs"),    QStringLiteral("fusectl"),
        QStringLiteral("hugetlbfs"),  QStringLiteral("mqueue"),      QStringLiteral("nfsd"),
        QStringLiteral("nsfs"),       QStringLiteral("pipefs"),      QStringLiteral("proc"),
        QStringLiteral("pstore"),     QStringLiteral("ramfs"),       QStringLiteral("rootfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("securityfs"),  QStringLiteral("selinuxfs"),
        QStringLiteral("sockfs"),     QStringLiteral("sysfs"),       QStringLiteral("tmpfs"),
        QStringLiteral("tracefs"),
    };
    return *types;
}

// Network and cluster file systems: other machines change their files, which
// inotify never hears of.
const QSet<QString>& networkTypes()
{
    static const QSet<QString>* const types = new QSet<QString>{
        QStringLiteral("9p"),     QStringLiteral("afs"),       QStringLiteral("ceph"),
        QStringLiteral("cifs"),   QStringLiteral("coda"),      QStringLiteral("davfs"),
        QStringLiteral("gfs2"),   QStringLiteral("glusterfs"), QStringLiteral("lustre"),
        QStringLiteral("ncpfs"),  QStringLiteral("nfs"),       QStringLiteral("nfs4"),
        QStringLiteral("ocfs2"),  QStringLiteral("smb3"),      QStringLiteral("smbfs"),
    };
    return *types;
}

// Local file systems that are layers of containers or packaged images rather
// than volumes of their own (unless mounted as the root).
const QSet<QString>& layerTypes()
{
    static const QSet<QString>* const types =
        new QSet<QString>{QStringLiteral("overlay"), QStringLiteral("aufs"), QStringLiteral("squashfs")};
    return *types;
}

bool isUnderKernelTree(const QString& mountPoint)
{
    for (const char* tree : {"/proc", "/sys", "/dev"}) {
        const QLatin1StringView prefix(tree);
        if (mountPoint == prefix || (mountPoint.startsWith(prefix) && mountPoint.at(prefix.size()) == u'/'))
            return true;
    }
    return false;
}

QString lastPathComponent(const QString& path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    const qsizetype slash = clean.lastIndexOf(u'/');
    return slash < 0 ? clean : clean.mid(slash + 1);
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

QString decodedField(const QByteArray& field)
{
    return QString::fromUtf8(decodeMountInfoField(field));
}

struct SourcesState
{
    std::mutex mutex;
    MountTable::Sources sources = MountTable::defaultSources();
};

SourcesState& sourcesState()
{
    static SourcesState* const state = new SourcesState;
    return *state;
}

} // namespace

FileSystemKind fileSystemKind(const QString& type)
{
    if (type == u"fuse" || type == u"fuseblk" || type.startsWith(u"fuse."))
        return FileSystemKind::Fuse;
    if (networkTypes().contains(type))
        return FileSystemKind::Network;
    if (virtualTypes().contains(type))
        return FileSystemKind::Virtual;
    return FileSystemKind::Local;
}

bool fileSystemIgnoresOwnership(const QString& type)
{
    // Never destroyed, as the sets above.
    static const QSet<QString>* const types = new QSet<QString>{QStringLiteral("vfat"), QStringLiteral("msdos"),
                                                                QStringLiteral("exfat"), QStringLiteral("ntfs"),
                                                                QStringLiteral("ntfs3")};
    return types->contains(type);
}

QByteArray decodeMountInfoField(const QByteArray& field)
{
    const auto isOctal = [](char d) { return d >= '0' && d <= '7'; };
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size() && isOctal(field.at(i + 1)) && isOctal(field.at(i + 2))
            && isOctal(field.at(i + 3))) {
            const int value = (field.at(i + 1) - '0') * 64 + (field.at(i + 2) - '0') * 8 + (field.at(i + 3) - '0');
            if (value <= 0xFF) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

std::vector<MountEntry> parseMountInfo(const QByteArray& text)
{
    std::vector<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        qsizetype separator = -1;
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields.at(i) == "-") {
                separator = i;
                break;
            }
        }
        // Six fixed fields, the separator, then type and source (and the
        // super options, which older kernels may leave empty).
        if (separator < 0 || separator + 2 >= fields.size())
            continue;

        MountEntry entry;
        bool idOK = false;
        bool parentOK = false;
        entry.mountID = fields.at(0).toInt(&idOK);
        entry.parentID = fields.at(1).toInt(&parentOK);
        const QList<QByteArray> device = fields.at(2).split(':');
        bool majorOK = false;
        bool minorOK = false;
        if (device.size() == 2) {
            entry.major = device.at(0).toUInt(&majorOK);
            entry.minor = device.at(1).toUInt(&minorOK);
        }
        entry.root = decodedField(fields.at(3));
        entry.mountPoint = decodedField(fields.at(4));
        if (!idOK || !parentOK || !majorOK || !minorOK || !entry.mountPoint.startsWith(u'/'))
            continue;
        entry.mountOptions = decodedField(fields.at(5));
        entry.fileSystemType = decodedField(fields.at(separator + 1));
        entry.source = decodedField(fields.at(separator + 2));
        if (separator + 3 < fields.size())
            entry.superOptions = decodedField(fields.at(separator + 3));
        entries.push_back(std::move(entry));
    }
    return entries;
}

QString decodeUdevLabel(const QString& linkName)
{
    QByteArray bytes;
    const QByteArray utf8 = linkName.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) == '\\' && i + 3 < utf8.size() && utf8.at(i + 1) == 'x') {
            const int high = hexValue(QChar::fromLatin1(utf8.at(i + 2)));
            const int low = hexValue(QChar::fromLatin1(utf8.at(i + 3)));
            if (high >= 0 && low >= 0) {
                bytes.append(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        bytes.append(utf8.at(i));
    }
    return QString::fromUtf8(bytes);
}

std::vector<VolumeLabel> readVolumeLabels(const QString& folder)
{
    std::vector<VolumeLabel> labels;
    const QByteArray folderPath = QFile::encodeName(folder);
    DIR* dir = ::opendir(folderPath.constData());
    if (!dir)
        return labels;
    while (const dirent* item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray linkPath = folderPath + '/' + name;
        char target[4096];
        const ssize_t length = ::readlink(linkPath.constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        QString targetPath = QFile::decodeName(QByteArray(target, length));
        if (!targetPath.startsWith(u'/'))
            targetPath = folder + u'/' + targetPath;

        VolumeLabel label;
        label.label = decodeUdevLabel(QFile::decodeName(name));
        label.devicePath = QDir::cleanPath(targetPath);
        struct stat status{};
        if (::stat(linkPath.constData(), &status) == 0 && S_ISBLK(status.st_mode))
            label.device = status.st_rdev;
        labels.push_back(std::move(label));
    }
    ::closedir(dir);
    return labels;
}

MountTable::Sources MountTable::defaultSources()
{
    return {QStringLiteral("/proc/self/mountinfo"), QStringLiteral("/dev/disk/by-label")};
}

MountTable::Sources MountTable::sources()
{
    SourcesState& state = sourcesState();
    std::lock_guard lock(state.mutex);
    return state.sources;
}

MountTable::Sources MountTable::setSources(const Sources& sources)
{
    const Sources defaults = defaultSources();
    SourcesState& state = sourcesState();
    std::lock_guard lock(state.mutex);
    Sources previous = state.sources;
    state.sources.mountInfoPath = sources.mountInfoPath.isEmpty() ? defaults.mountInfoPath : sources.mountInfoPath;
    state.sources.labelsFolder = sources.labelsFolder.isEmpty() ? defaults.labelsFolder : sources.labelsFolder;
    return previous;
}

std::vector<MountedVolume> MountTable::describe(const std::vector<MountEntry>& entries,
                                                const std::vector<VolumeLabel>& labels,
                                                const QString& rootVolumeName)
{
    std::vector<MountedVolume> mounts;
    mounts.reserve(entries.size());
    for (const MountEntry& entry : entries) {
        MountedVolume mount;
        mount.entry = entry;
        mount.kind = fileSystemKind(entry.fileSystemType);

        if (entry.mountPoint == u"/") {
            mount.name = rootVolumeName;
            mount.isVolume = true;
        } else {
            const std::uint64_t device = ::makedev(entry.major, entry.minor);
            const QString source = entry.source.startsWith(u'/') ? QDir::cleanPath(entry.source) : QString();
            for (const VolumeLabel& label : labels) {
                if ((label.device && *label.device == device)
                    || (!source.isEmpty() && label.devicePath == source)) {
                    mount.name = label.label;
                    break;
                }
            }
            if (mount.name.isEmpty())
                mount.name = lastPathComponent(entry.mountPoint);
            mount.isVolume = mount.kind != FileSystemKind::Virtual && !layerTypes().contains(entry.fileSystemType)
                && !isUnderKernelTree(entry.mountPoint);
        }
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<MountedVolume> MountTable::volumesOf(const std::vector<MountedVolume>& mounts)
{
    std::unordered_map<QString, std::size_t> lastIndex;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        if (mounts[i].isVolume)
            lastIndex[mounts[i].entry.mountPoint] = i;
    }
    std::vector<MountedVolume> volumes;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        if (mounts[i].isVolume && lastIndex[mounts[i].entry.mountPoint] == i)
            volumes.push_back(mounts[i]);
    }
    return volumes;
}

std::vector<MountedVolume> MountTable::readAll()
{
    const Sources from = sources();
    QFile file(from.mountInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::vector<MountEntry> entries = parseMountInfo(file.readAll());
    if (entries.empty())
        return {};
    return describe(entries, readVolumeLabels(from.labelsFolder), StandardPaths::rootVolumeName());
}

std::vector<MountedVolume> MountTable::readVolumes()
{
    return volumesOf(readAll());
}

} // namespace platform
