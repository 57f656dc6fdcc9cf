#include "EventGlue/CUAlias.h"

#include "EventGlue/CUFileManagerAdditions.h"
#include "EventGlue/CUResourceFile.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Files/FileStatus.h"
#include "Platform/Files/FinderInfo.h"
#include "Platform/Files/ResourceFork.h"
#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/PropertyList.h"
#include "ZRFoundation/ZRDisk.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <set>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Our records begin with these bytes, then a binary property list.
const QByteArray aliasRecordMagic = QByteArrayLiteral("VarnelAlias1\n");
constexpr platform::FourCharCode aliasResourceType(0x616C6973);  // 'alis'
constexpr std::int32_t aliasFileNotFoundStatus = -43;
// Links and aliases followed before a walk counts as circular: the kernel's
// limit for one path lookup (40, MAXSYMLINKS in linux/namei.h; the C
// library's header still says 20), so that every chain the system resolves
// resolves here too.
constexpr int aliasChainLimit = 40;

const QString aliasPathKey = QStringLiteral("path");
const QString aliasVolumeNameKey = QStringLiteral("volumeName");
const QString aliasVolumeDeviceKey = QStringLiteral("volumeDevice");
const QString aliasMountPointKey = QStringLiteral("mountPoint");
const QString aliasFileNumberKey = QStringLiteral("fileNumber");
const QString aliasCreationDateKey = QStringLiteral("creationDate");
const QString aliasRelativePathKey = QStringLiteral("relativePath");

std::optional<platform::ValueDictionary> aliasRecordFields(const QByteArray& data)
{
    if (!data.startsWith(aliasRecordMagic))
        return std::nullopt;
    const platform::Value value = platform::propertyListFromData(data.mid(aliasRecordMagic.size()), nullptr, nullptr);
    if (!value.isDictionary())
        return std::nullopt;
    return value.dictionary();
}

QString aliasFieldString(const platform::ValueDictionary& fields, const QString& key)
{
    const auto found = fields.find(key);
    return found != fields.end() && found->second.isString() ? found->second.toString() : QString();
}

std::uint64_t aliasFileNumber(const QString& path)
{
    platform::FileManager manager;
    return objectIDAtPath(manager, path, false).objectNumber;
}

// The folder a relative path starts from: the origin itself when a folder,
// else its folder.
QString aliasOriginFolder(const QString& origin)
{
    const QFileInfo info(origin);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

QByteArray makeAliasRecord(const QString& path, const QString& origin, std::uint64_t fileNumber)
{
    platform::ValueDictionary fields;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    fields[aliasPathKey] = absolute;
    if (auto disk = ZRDisk::diskForFilePath(absolute)) {
        fields[aliasVolumeNameKey] = disk->volumeName();
        fields[aliasVolumeDeviceKey] = disk->devicePath();
        fields[aliasMountPointKey] = disk->mountPath();
    }
    fields[aliasFileNumberKey] = platform::Value::unsignedInteger(fileNumber);
    if (const auto dates = platform::itemDatesAtPath(absolute); dates && dates->creationDate)
        fields[aliasCreationDateKey] = *dates->creationDate;
    if (!origin.isEmpty())
        fields[aliasRelativePathKey] = QDir(aliasOriginFolder(origin)).relativeFilePath(absolute);
    return aliasRecordMagic +
        platform::dataFromPropertyList(platform::Value(fields), platform::PropertyListFormat::Binary, nullptr);
}

bool aliasItemExists(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

CUAlias::CUAlias(QByteArray data) : m_data(std::move(data)) {}

std::unique_ptr<CUAlias> CUAlias::aliasWithPath(const QString& path, platform::ErrorPtr* error)
{
    if (path.isNull())
        return nullptr;
    if (!aliasItemExists(path)) {
        platform::setError(error, carbonError(aliasFileNotFoundStatus,
                                              ZRLocalizedStringWithDefaultValue(
                                                  QStringLiteral("CUAlias.aliasCreateError"),
                                                  QStringLiteral("Could not create file system reference for path %@"),
                                                  path)));
        return nullptr;
    }
    return std::make_unique<CUAlias>(makeAliasRecord(path, QString(), aliasFileNumber(path)));
}

std::unique_ptr<CUAlias> CUAlias::aliasWithPath(const QString& path, const QString& originPath)
{
    if (!aliasItemExists(path) || !aliasItemExists(originPath))
        return nullptr;
    return std::make_unique<CUAlias>(makeAliasRecord(path, originPath, aliasFileNumber(path)));
}

bool CUAlias::isOwnRecord() const
{
    return aliasRecordFields(m_data).has_value();
}

QString CUAlias::aliasPath() const
{
    const auto fields = aliasRecordFields(m_data);
    return fields ? aliasFieldString(*fields, aliasPathKey) : QString();
}

platform::ValueDictionary CUAlias::recordFields() const
{
    return aliasRecordFields(m_data).value_or(platform::ValueDictionary());
}

QString CUAlias::resolveAliasRelativeToPath(const QString& originPath, bool* wasChanged)
{
    if (wasChanged)
        *wasChanged = false;
    const auto fields = aliasRecordFields(m_data);
    if (!fields)
        return QString();  // a Mac's record: nothing here can follow it
    const QString recorded = aliasFieldString(*fields, aliasPathKey);
    const auto number = fields->find(aliasFileNumberKey);
    const std::uint64_t fileNumber = number != fields->end() ? number->second.toUInt64() : 0;
    const auto isTarget = [&](const QString& candidate) {
        return !candidate.isEmpty() && aliasItemExists(candidate) &&
            (fileNumber == 0 || aliasFileNumber(candidate) == fileNumber);
    };
    const auto found = [&](const QString& candidate) {
        if (candidate != recorded) {
            // Remember where it is now, keeping the relative path as it was.
            const QString relative = aliasFieldString(*fields, aliasRelativePathKey);
            QByteArray updated = makeAliasRecord(candidate, QString(), aliasFileNumber(candidate));
            if (!relative.isEmpty()) {
                auto newFields = aliasRecordFields(updated).value_or(platform::ValueDictionary());
                newFields[aliasRelativePathKey] = relative;
                updated = aliasRecordMagic + platform::dataFromPropertyList(platform::Value(newFields),
                                                                            platform::PropertyListFormat::Binary,
                                                                            nullptr);
            }
            m_data = updated;
            if (wasChanged)
                *wasChanged = true;
        }
        return candidate;
    };

    if (isTarget(recorded))
        return found(recorded);
    const QString relative = aliasFieldString(*fields, aliasRelativePathKey);
    if (!relative.isEmpty() && !originPath.isEmpty()) {
        const QString candidate = QDir::cleanPath(aliasOriginFolder(originPath) + u'/' + relative);
        if (aliasItemExists(candidate))
            return found(candidate);
    }
    const QString volumeName = aliasFieldString(*fields, aliasVolumeNameKey);
    const QString mountPoint = aliasFieldString(*fields, aliasMountPointKey);
    if (!volumeName.isEmpty() && !mountPoint.isEmpty() && recorded.startsWith(mountPoint)) {
        for (const auto& disk : ZRDisk::mountedDisks()) {
            if (disk->volumeName() != volumeName || disk->mountPath() == mountPoint)
                continue;
            const QString rest = mountPoint == QStringLiteral("/") ? recorded : recorded.mid(mountPoint.size());
            const QString candidate = QDir::cleanPath(disk->mountPath() + u'/' + rest);
            if (isTarget(candidate) || (fileNumber != 0 && aliasItemExists(candidate)))
                return found(candidate);
        }
    }
    // Replaced in place (a new file under the old name).
    if (aliasItemExists(recorded))
        return found(recorded);
    return QString();
}

void CUAlias::getAliasFileType(std::uint32_t* type, std::uint32_t* creator)
{
    std::uint32_t aliasType = 0x66647270;            // 'fdrp'
    const std::uint32_t finderCreator = 0x4D414353;  // 'MACS'
    std::uint32_t aliasCreator = finderCreator;
    const QString target = resolveAlias();
    const QFileInfo info(target);
    if (!target.isEmpty() && info.isDir()) {
        const QString identifier = platform::TypeIdentifier::typeOfFile(target);
        if (platform::TypeIdentifier::conformsTo(identifier, QStringLiteral("com.apple.application")))
            aliasType = 0x66617061;  // 'fapa'
        else if (platform::TypeIdentifier::conformsTo(identifier, QString::fromLatin1(platform::TypeIdentifier::Package)))
            aliasType = 0x66706B61;  // 'fpka'
        else if (ZRDisk::diskForMountPath(target))
            aliasType = 0x6864736B;  // 'hdsk'
    } else if (!target.isEmpty() && info.isFile()) {
        const QByteArray codes = platform::finderInfo(target, nullptr).value_or(QByteArray(8, '\0'));
        aliasType = platform::finderTypeCode(codes);
        aliasCreator = platform::finderCreatorCode(codes);
    }
    if (type)
        *type = aliasType;
    if (creator)
        *creator = aliasCreator;
}

bool CUAlias::writeToPath(const QString& path) const
{
    auto file = CUResourceFile::open(path, true, true);
    if (!file || !file->isOpen())
        return false;
    if (auto existing = file->resourceForID(0, aliasResourceType)) {
        existing->resourceData()->setBytes(m_data);
        existing->markResourceChanged();
    } else if (!file->createResourceWithID(0, aliasResourceType, QString(), m_data)) {
        return false;
    }
    if (!file->updateResourceFile())
        return false;
    CUAlias copy(m_data);
    const QString target = copy.resolveAlias();
    std::uint32_t type = 0;
    std::uint32_t creator = 0;
    copy.getAliasFileType(&type, &creator);
    QByteArray info = platform::finderInfo(path, nullptr).value_or(QByteArray(platform::FinderInfoSize, '\0'));
    qToBigEndian(type, info.data());
    qToBigEndian(creator, info.data() + 4);
    platform::setFinderFlagsInInfo(&info, platform::finderFlags(info) | platform::FinderFlagIsAlias);
    if (!platform::setFinderInfo(path, info, nullptr))
        return false;
    if (!target.isEmpty())
        if (const auto icon = iconFamilyDataAtPath(target))
            setIconFamilyData(icon->bytes(), path);
    return true;
}

bool CUAlias::isAliasFileFromPath(const QString& path)
{
    return QFileInfo(path).isFile() && (finderInfoFlagsAtPath(path) & platform::FinderFlagIsAlias);
}

QString CUAlias::pathFromAliasFile(const QString& path, bool withMount, platform::ErrorPtr* error)
{
    (void)withMount;  // volumes are mounted by the system here, never by us
    if (!aliasItemExists(path)) {
        platform::setError(error, appError(-1, ZRLocalizedStringWithDefaultValue(
                                                   QStringLiteral("CUAlias.pathFromRefError"),
                                                   QStringLiteral("Could not resolve alias file at %@ because a "
                                                                  "reference to the file could not be created"),
                                                   path)));
        return QString();
    }
    const auto unresolved = [&] {
        platform::setError(error, carbonError(aliasFileNotFoundStatus,
                                              ZRLocalizedStringWithDefaultValue(
                                                  QStringLiteral("CUAlias.resolveAliasError"),
                                                  QStringLiteral("Could not resolve alias file at %@ (%d)"), path,
                                                  aliasFileNotFoundStatus)));
        return QString();
    };
    QString current = path;
    std::set<QString> seen;
    for (int step = 0; step < aliasChainLimit && isAliasFileFromPath(current); ++step) {
        if (!seen.insert(current).second)
            return unresolved();
        const auto bytes = platform::resourceFork(current, nullptr);
        const auto fork = bytes ? platform::resourcefork::parse(*bytes) : std::nullopt;
        const auto* record = fork ? fork->find(aliasResourceType, 0) : nullptr;
        if (!record)
            return unresolved();
        CUAlias alias(record->data);
        const QString target = alias.resolveAliasRelativeToPath(current);
        if (target.isEmpty())
            return unresolved();
        current = target;
    }
    if (isAliasFileFromPath(current))
        return unresolved();
    return current;
}

QString CUAlias::pathByResolvingSymlinksAndAliasesInPath(const QString& path, platform::ErrorPtr* error)
{
    platform::FileManager manager;
    QStringList resolved;
    // Links followed over the whole walk: two links may well lead to one
    // folder, but a walk that keeps following goes round in a circle.
    int traversals = 0;
    const auto join = [](const QStringList& components) { return u'/' + components.join(u'/'); };
    const auto circular = [&path] {
        return appError(-1, ZRLocalizedStringWithDefaultValue(
                                QStringLiteral("CUAlias.circularLinkError"),
                                QStringLiteral("Path %@ contains circular alias/symlink references"), path));
    };
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    platform::ErrorPtr failure;
    for (const QString& component : components) {
        QString candidate = join(resolved + QStringList{component});
        bool followed = false;
        for (;;) {
            bool followedThisRound = false;
            if (aliasItemExists(candidate)) {
                const auto attributes = manager.attributesOfItemAtPath(candidate, &failure);
                if (!attributes)
                    break;
                QString next;
                if (attributes->at(platform::FileTypeKey).toString() == platform::FileTypeSymbolicLink) {
                    next = manager.destinationOfSymbolicLinkAtPath(candidate, &failure);
                    if (next.isNull())
                        break;
                    // A relative destination starts from the link's own folder.
                    if (!next.startsWith(u'/'))
                        next = QDir::cleanPath(candidate.left(candidate.lastIndexOf(u'/')) + u'/' + next);
                    followedThisRound = true;
                } else if (isAliasFileFromPath(candidate)) {
                    next = pathFromAliasFile(candidate, false, &failure);
                    if (next.isNull())
                        break;
                    followedThisRound = true;
                } else {
                    next = candidate;
                }
                if (followedThisRound) {
                    if (++traversals > aliasChainLimit) {
                        failure = circular();
                        break;
                    }
                    followed = true;
                }
                resolved = next.split(u'/', Qt::SkipEmptyParts);
                candidate = join(resolved);
            } else {
                // A link's destination that runs through a circle of links is
                // not missing.
                struct stat status {};
                if (::lstat(QFile::encodeName(candidate).constData(), &status) != 0 && errno == ELOOP) {
                    failure = circular();
                    break;
                }
                if (!followed)
                    resolved.append(component);
                break;
            }
            if (!followedThisRound)
                break;
        }
        if (failure)
            break;
    }
    platform::setError(error, failure);
    return join(resolved);
}
