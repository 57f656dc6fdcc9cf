#include "ZRFoundation/ZRFileManagerAdditions.h"

#include "Platform/Files/ExtendedAttributes.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Files/FinderInfo.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PerformSelector.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/StandardPaths.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include <QtCore/QSet>

#include <cerrno>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

using platform::ErrorPtr;
using platform::FileManager;
using platform::FileStatus;
using platform::FileType;
using platform::Value;
using platform::ValueDictionary;

const QString ZRVolumeMountPathKey = QStringLiteral("ZRVolumeMountPath");
const QString ZRVolumeNameKey = QStringLiteral("ZRVolumeName");
const QString ZRVolumeCreationDateKey = QStringLiteral("ZRVolumeCreationDate");

namespace {

const QString StringsTable = QStringLiteral("ZRFoundation");

template <class... Arguments>
QString text(const char* key, Arguments&&... arguments)
{
    return ZRLocalizedStringFromTable(QString::fromUtf8(key), StringsTable, QString(),
                                      std::forward<Arguments>(arguments)...);
}

// The same failure under another description; the rest of its information goes.
ErrorPtr redescribed(const ErrorPtr& error, const QString& description)
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(error->domain(), error->code(), description, QString());
}

// The last component ("/a/b" gives "b", "/" gives "/").
QString lastPathComponent(const QString& path)
{
    const QStringList components = platform::pathComponents(path);
    return components.isEmpty() ? QString() : components.last();
}

// The path without its last component ("/a/b" gives "/a", "/a" gives "/", "a" gives "").
QString stringByDeletingLastPathComponent(const QString& path)
{
    const QString standard = platform::stringByStandardizingSlashes(path);
    const qsizetype slash = standard.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral("");
    if (slash == 0)
        return QStringLiteral("/");
    return standard.left(slash);
}

ZRFileObjectType objectTypeOf(FileType type)
{
    switch (type) {
    case FileType::Regular:
        return ZRFileObjectType::RegularFile;
    case FileType::Directory:
        return ZRFileObjectType::Directory;
    case FileType::BlockDevice:
        return ZRFileObjectType::BlockDevice;
    case FileType::CharacterDevice:
        return ZRFileObjectType::CharacterDevice;
    case FileType::SymbolicLink:
        return ZRFileObjectType::SymbolicLink;
    case FileType::Socket:
        return ZRFileObjectType::Socket;
    case FileType::Pipe:
        return ZRFileObjectType::Pipe;
    case FileType::Unknown:
        break;
    }
    return ZRFileObjectType::None;
}

std::optional<FileStatus> regularFileStatus(FileManager& manager, const QString& path)
{
    auto status = manager.statusOfItemAtPath(path, false, nullptr);
    if (!status || status->type != FileType::Regular)
        return std::nullopt;
    return status;
}

std::uint64_t resourceForkSize(const QString& path)
{
    return platform::resourceForkSize(path, nullptr).value_or(0);
}

// Folders met so far (device, inode), so that links cannot lead an iteration round in circles.
using FolderIdentity = std::pair<std::uint64_t, std::uint64_t>;

struct Iteration {
    FileManager& manager;
    ZRDirectoryRecursion recursion;
    const ZRDirectoryVisitor& visitor;
    const ZRIterationErrorHandler& errorHandler;
    bool followLinks;
    std::set<FolderIdentity> entered;

    // The folder's identity when the item is a folder to enter, else none.
    std::optional<FolderIdentity> folderToEnter(const QString& path) const
    {
        const auto status = manager.statusOfItemAtPath(path, followLinks, nullptr);
        if (!status || status->type != FileType::Directory)
            return std::nullopt;
        FolderIdentity identity{status->device, status->inode};
        if (entered.count(identity))
            return std::nullopt;
        return identity;
    }

    Value run(const QString& folder, std::optional<FolderIdentity> identity)
    {
        if (identity)
            entered.insert(*identity);
        if (recursion == ZRDirectoryRecursion::FoldersBeforeContents) {
            Value answer = visitor(folder);
            if (answer.hasValue())
                return answer;
        }
        ErrorPtr readError;
        const auto names = manager.contentsOfDirectoryAtPath(folder, &readError);
        if (!names) {
            const ErrorPtr error = POSIXError(static_cast<std::int32_t>(readError->code()),
                                              text("The directory %@ could not be read", folder));
            if (error && !(errorHandler && errorHandler(error, folder)))
                return platform::Error::valueFromError(error);
        }
        for (const QString& name : names.value_or(QStringList())) {
            const QString item = platform::stringByAppendingPathComponent(folder, name);
            if (!manager.itemExistsAtPath(item))
                continue;  // gone since the folder was read
            const auto subfolder =
                recursion == ZRDirectoryRecursion::Flat ? std::nullopt : folderToEnter(item);
            const Value answer = subfolder ? run(item, subfolder) : visitor(item);
            if (answer.hasValue())
                return answer;
        }
        if (recursion == ZRDirectoryRecursion::FoldersAfterContents)
            return visitor(folder);
        return Value();
    }
};

Value iterate(FileManager& manager, const QString& path, ZRDirectoryRecursion recursion,
              const ZRDirectoryVisitor& visitor, const ZRIterationErrorHandler& errorHandler, bool followLinks)
{
    Iteration iteration{manager, recursion, visitor, errorHandler, followLinks, {}};
    std::optional<FolderIdentity> identity;
    if (const auto status = manager.statusOfItemAtPath(path, true, nullptr))
        identity = FolderIdentity{status->device, status->inode};
    return iteration.run(path, identity);
}

bool isEmptyFolder(FileManager& manager, const QString& path, const QSet<QString>& ignoredPaths,
                   const QSet<QString>& ignoredNames)
{
    // A link is an entry like any other, even when it leads to an empty folder.
    if (objectTypeAtPath(manager, path, false) != ZRFileObjectType::Directory)
        return false;
    for (const QString& name : manager.contentsOfDirectoryAtPath(path, nullptr).value_or(QStringList())) {
        if (ignoredNames.contains(name))
            continue;
        const QString item = platform::stringByAppendingPathComponent(path, name);
        if (ignoredPaths.contains(item))
            continue;
        if (!isEmptyFolder(manager, item, ignoredPaths, ignoredNames))
            return false;
    }
    return true;
}

} // namespace

platform::FileManager& currentThreadFileManager()
{
    thread_local const std::shared_ptr<FileManager> manager = std::make_shared<FileManager>();
    return *manager;
}

QString uniqueFilePathForName(FileManager& manager, const QString& name, const QString& directory)
{
    if (directory.isNull()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format("Tried to make unique path for nil directory (filename %@)", name));
    }
    // Characters no POSIX file name can hold; a Mac name's "/" was a ":" on disk.
    QString fileName = name;
    fileName.replace(u'/', u':').replace(QChar(0), u':');
    if (platform::isSafeFileName(fileName)) {
        const QString candidate = platform::stringByAppendingPathComponent(directory, fileName);
        if (!manager.itemExistsAtPath(candidate))
            return candidate;
    }
    for (std::uint64_t counter = 2;; ++counter) {
        const QString candidate = platform::stringByAppendingPathComponent(
            directory, stringByAppendingStringBeforePathExtension(fileName, QStringLiteral(" %1").arg(counter)));
        if (!manager.itemExistsAtPath(candidate))
            return candidate;
    }
}

QStringList pathsOfDirectoryContentsAtPath(FileManager& manager, const QString& path)
{
    QStringList paths;
    for (const QString& name : manager.contentsOfDirectoryAtPath(path, nullptr).value_or(QStringList()))
        paths.append(platform::stringByAppendingPathComponent(path, name));
    return paths;
}

QString displayPathForPath(FileManager& manager, const QString& path)
{
    const QStringList components = manager.componentsToDisplayForPath(path);
    if (components.isEmpty())
        return path;
    // Display names show a Mac user's "/" where the disk has ":"; HFS paths separate with ":".
    const QString converted = POSIXPathFromCarbonPath(components.join(u':'));
    return converted.isNull() ? path : converted;
}

std::optional<ValueDictionary> safeFileAttributesAtPath(FileManager& manager, const QString& path, bool traverseLink,
                                                        ErrorPtr* error)
{
    auto attributes = manager.attributesOfItemAtPath(path, error);
    if (!attributes || !traverseLink)
        return attributes;
    if (attributes->at(platform::FileTypeKey).toString() != platform::FileTypeSymbolicLink)
        return attributes;
    QString target = manager.destinationOfSymbolicLinkAtPath(path, error);
    if (target.isNull())
        return std::nullopt;
    if (!target.startsWith(u'/'))
        target = platform::stringByAppendingPathComponent(stringByDeletingLastPathComponent(path), target);
    return manager.attributesOfItemAtPath(target, error);
}

std::uint64_t totalSizeOfFileAtPath(FileManager& manager, const QString& path)
{
    const auto status = regularFileStatus(manager, path);
    return status ? status->size + resourceForkSize(path) : 0;
}

std::uint64_t physicalSizeOfFileAtPath(FileManager& manager, const QString& path)
{
    const auto status = regularFileStatus(manager, path);
    return status ? status->allocatedSize + resourceForkSize(path) : 0;
}

std::uint64_t dataForkSizeOfFileAtPath(FileManager& manager, const QString& path)
{
    const auto status = regularFileStatus(manager, path);
    return status ? status->size : 0;
}

std::uint64_t physicalSizeOfFolderAtPath(FileManager& manager, const QString& path)
{
    std::uint64_t size = 0;
    iterate(
        manager, path, ZRDirectoryRecursion::FoldersAfterContents,
        [&](const QString& item) { return addPhysicalSizeOfPath(manager, item, size); }, {}, false);
    return size;
}

Value addPhysicalSizeOfPath(FileManager& manager, const QString& path, std::uint64_t& size)
{
    size += physicalSizeOfFileAtPath(manager, path);
    return Value();
}

ZRFileObjectType objectTypeAtPath(FileManager& manager, const QString& path, bool traverseLink)
{
    const auto status = manager.statusOfItemAtPath(path, traverseLink, nullptr);
    return status ? objectTypeOf(status->type) : ZRFileObjectType::None;
}

bool isDirectoryAtPath(FileManager& manager, const QString& path, bool traverseLink)
{
    return objectTypeAtPath(manager, path, traverseLink) == ZRFileObjectType::Directory;
}

ZRFileObjectID objectIDAtPath(FileManager& manager, const QString& path, bool traverseLink)
{
    const auto status = manager.statusOfItemAtPath(path, traverseLink, nullptr);
    if (!status)
        return {};
    return {status->inode, manager.generationOfItemAtPath(path, traverseLink)};
}

bool isDirectoryEmpty(FileManager& manager, const QString& path, const QStringList& ignoringPaths,
                      const QStringList& ignoringFilesNamed)
{
    const QSet<QString> ignoredPaths(ignoringPaths.begin(), ignoringPaths.end());
    const QSet<QString> ignoredNames(ignoringFilesNamed.begin(), ignoringFilesNamed.end());
    return isEmptyFolder(manager, path, ignoredPaths, ignoredNames);
}

ErrorPtr duplicatePath(FileManager& manager, const QString& source, const QString& destination)
{
    return duplicatePathToPathWithOptions(manager, source, destination, ZRCopyOptions::None);
}

ErrorPtr duplicatePathToPathOverwrite(FileManager& manager, const QString& source, const QString& destination,
                                      bool overwrite)
{
    return duplicatePathToPathWithOptions(manager, source, destination,
                                          overwrite ? ZRCopyOptions::Overwrite : ZRCopyOptions::None);
}

ErrorPtr duplicatePathToPathWithOptions(FileManager& manager, const QString& source, const QString& destination,
                                        ZRCopyOptions options)
{
    const bool overwrite = hasOption(options, ZRCopyOptions::Overwrite);
    const QString parent = stringByDeletingLastPathComponent(destination);
    const QString parentForTests = parent.isEmpty() ? QStringLiteral(".") : parent;

    ErrorPtr error;
    if (hasOption(options, ZRCopyOptions::CreateParentFolder) && !manager.fileExistsAtPath(parentForTests))
        error = createDirectoryAtPath(manager, parentForTests);

    const bool destinationExists = manager.itemExistsAtPath(destination);
    if (error) {
    } else if (!manager.itemExistsAtPath(source)) {
        error = POSIXError(ENOENT, text("Source file does not exist"));
    } else if (destinationExists && !overwrite) {
        error = POSIXError(EEXIST, text("File already exists at destination"));
    } else if (destinationExists && isDirectoryAtPath(manager, destination) && !isDirectoryAtPath(manager, source)) {
        error = POSIXError(EEXIST, text("Cannot overwrite a folder with a file"));
    } else if (!destinationExists && !manager.fileExistsAtPath(parentForTests)) {
        error = POSIXError(ENOENT, text("Destination folder does not exist"));
    } else if (!destinationExists && !isDirectoryAtPath(manager, parentForTests)) {
        error = POSIXError(ENOTDIR, text("Destination parent is not a folder"));
    } else {
        manager.copyItemAtPath(source, destination,
                               overwrite ? platform::ExistingDestination::Replace
                                         : platform::ExistingDestination::Fail,
                               &error);
    }
    if (!error)
        return nullptr;
    return redescribed(error,
                       text("Unable to copy from %@ to %@ (%@)", source, destination, error->localizedDescription()));
}

ErrorPtr movePath(FileManager& manager, const QString& source, const QString& destination)
{
    ErrorPtr error;
    if (manager.moveItemAtPath(source, destination, &error))
        return nullptr;
    return redescribed(error,
                       text("Unable to move from %@ to %@ (%@)", source, destination, error->localizedDescription()));
}

ErrorPtr createDirectoryAtPath(FileManager& manager, const QString& path)
{
    const QString parent = stringByDeletingLastPathComponent(path);
    if (!parent.isEmpty() && parent != path && !manager.fileExistsAtPath(parent)) {
        if (ErrorPtr error = createDirectoryAtPath(manager, parent))
            return error;
    }
    ErrorPtr error;
    manager.createDirectoryAtPath(path, true, &error);
    return error;
}

ErrorPtr removeFileAtPath(FileManager& manager, const QString& path)
{
    ErrorPtr error;
    manager.removeItemAtPath(path, &error);
    return error;
}

ErrorPtr linkPath(FileManager& manager, const QString& source, const QString& destination)
{
    ErrorPtr error;
    manager.linkItemAtPath(source, destination, &error);
    return error;
}

ErrorPtr touchFileAtPath(FileManager& manager, const QString& path)
{
    ErrorPtr error;
    manager.setModificationDate(path, std::nullopt, &error);
    return error;
}

ErrorPtr setCreationDate(FileManager& manager, platform::Date date, const QString& path)
{
    ErrorPtr error;
    if (manager.setCreationDate(path, date, &error))
        return nullptr;
    return POSIXError(static_cast<std::int32_t>(error->code()), text("Could not set creation date for file %@", path));
}

QStringList extendedAttributeNamesAtPath(FileManager&, const QString& path, ErrorPtr* error)
{
    ErrorPtr failure;
    const auto names = platform::extendedAttributeNames(path, &failure);
    if (!names) {
        platform::setError(error, POSIXError(static_cast<std::int32_t>(failure->code()),
                                             text("Unable to read extended attribute names for path \"%@\".", path)));
        return {};
    }
    QStringList result;
    for (const QString& name : *names) {
        if (name != QLatin1String(platform::FinderInfoAttributeName) &&
            name != QLatin1String(platform::ResourceForkAttributeName))
            result.append(name);
    }
    return result;
}

std::optional<QByteArray> extendedAttributeForName(FileManager&, const QString& name, const QString& path,
                                                   ErrorPtr* error)
{
    ErrorPtr failure;
    auto value = platform::extendedAttribute(path, name, &failure);
    if (!value) {
        platform::setError(error,
                           POSIXError(static_cast<std::int32_t>(failure->code()),
                                      text("Could not retrieve extended attribute \"%@\" for path \"%@\".", name, path)));
    }
    return value;
}

ErrorPtr setExtendedAttribute(FileManager&, const QByteArray& data, const QString& name, const QString& path)
{
    ErrorPtr failure;
    if (platform::setExtendedAttribute(path, name, data, &failure))
        return nullptr;
    return POSIXError(static_cast<std::int32_t>(failure->code()),
                      text("Could not set extended attribute \"%@\" for path \"%@\".", name, path));
}

ErrorPtr removeExtendedAttributeWithName(FileManager&, const QString& name, const QString& path)
{
    ErrorPtr failure;
    if (platform::removeExtendedAttribute(path, name, &failure))
        return nullptr;
    return POSIXError(static_cast<std::int32_t>(failure->code()),
                      text("Could not remove extended attribute \"%@\" for path \"%@\".", name, path));
}

Value iterateDirectory(FileManager& manager, const QString& path, ZRDirectoryRecursion recursion,
                       const ZRDirectoryVisitor& visitor, const ZRIterationErrorHandler& errorHandler)
{
    return iterate(manager, path, recursion, visitor, errorHandler, true);
}

Value iterateDirectoryRecursionTypeTargetSelectorWithObject(FileManager& manager, const QString& path,
                                                            ZRDirectoryRecursion recursion, const Value& target,
                                                            const QString& selector, const Value& object)
{
    static const QString errorSelector = QStringLiteral("fileManager:iterationShouldContinueAfterError:forFilePath:");
    ZRIterationErrorHandler errorHandler;
    if (platform::respondsToSelector(target, errorSelector)) {
        errorHandler = [&](const ErrorPtr& error, const QString& folder) {
            return platform::performSelector(target, errorSelector,
                                             {Value::fromObject(&manager), platform::Error::valueFromError(error),
                                              Value(folder)})
                .toBool();
        };
    }
    return iterateDirectory(
        manager, path, recursion,
        [&](const QString& item) { return platform::performSelector(target, selector, {Value(item), object}); },
        errorHandler);
}

Value iterateDirectoryRecursivelyTargetSelectorWithObject(FileManager& manager, const QString& path, bool recursively,
                                                          const Value& target, const QString& selector,
                                                          const Value& object)
{
    return iterateDirectoryRecursionTypeTargetSelectorWithObject(
        manager, path, recursively ? ZRDirectoryRecursion::FoldersBeforeContents : ZRDirectoryRecursion::Flat, target,
        selector, object);
}

QString volumeMountPathForFilePath(FileManager& manager, const QString& path)
{
    return manager.mountPointOfItemAtPath(path);
}

std::optional<ValueDictionary> volumeAttributesForPath(FileManager& manager, const QString& path)
{
    const QString mountPoint = manager.mountPointOfItemAtPath(path);
    if (mountPoint.isNull())
        return std::nullopt;
    const auto status = manager.statusOfItemAtPath(mountPoint, true, nullptr);
    if (!status)
        return std::nullopt;
    ValueDictionary attributes;
    attributes[ZRVolumeMountPathKey] = mountPoint;
    attributes[ZRVolumeNameKey] =
        mountPoint == QLatin1String("/") ? platform::StandardPaths::rootVolumeName() : lastPathComponent(mountPoint);
    if (status->creationDate) {
        attributes[ZRVolumeCreationDateKey] =
            platform::Date::fromTimeIntervalSince1970(std::floor(status->creationDate->timeIntervalSince1970()));
    }
    return attributes;
}
