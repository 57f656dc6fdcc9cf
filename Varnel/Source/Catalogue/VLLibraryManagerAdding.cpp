// How libraries enter and leave the catalogue: adding folders by path with a
// permission check, making new empty iPhoto library folders, the saved
// preferences of a library folder, and removing a library from the list or
// moving its folder to the trash.
//
// Nothing here shows anything: every refusal is an error of VLErrorDomain for
// the caller to present, and the options the user can choose carry on the
// work from where it stopped (the paths still to add, the removal without a
// second warning). Main thread, except createLibraryFolderAtPath() and
// createDefaultPrefsForLibraryAtPath(), which only touch the disk.
//
// Unpacking a library archive runs "/usr/bin/unzip" with an argument vector,
// never through a shell, after listing the archive: a member with an absolute
// name, a ".." component or a symbolic link could place files outside the new
// folder, so such an archive is refused before anything is unpacked.

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLVirtualLibrary.h"

#include "Varnel/Source/Catalogue/VLCatalogueLogging.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Commit/VLQuitOperation.h"

#include "EventGlue/CUFileManagerAdditions.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"
#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Files/Trash.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RegularFile.h"
#include "Platform/Processes/FileViewer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <unistd.h>

#include <cerrno>
#include <functional>

namespace vllibrarymanageradding {

using platform::ErrorPtr;
using platform::Value;

constexpr std::int64_t LibraryInTrashError = 1106;
constexpr std::int64_t NoReadPermissionError = 1609;
constexpr std::int64_t NoWritePermissionError = 1610;
constexpr std::int64_t CreateLibraryError = 1104;
constexpr std::int64_t RemovalWarningError = 1200;
constexpr std::int64_t LastLibraryError = 1201;
constexpr std::int64_t LibraryOpenError = 1102;
constexpr std::int64_t LibraryBeingUsedError = 1100;

// The has-bundle bit of the Finder flags: the folder shows as a package.
constexpr std::uint16_t FinderFlagHasBundle = 0x2000;
// Package type "iPlb" and creator "iPho", without a terminator.
const QByteArray PackageInfo = QByteArrayLiteral("iPlbiPho");

const QString UnzipPath = QStringLiteral("/usr/bin/unzip");
const QString DamagedPrefsSuffix = QStringLiteral(".damaged");

QString text(const char* key, const QString& defaultValue)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryManager.") + QLatin1String(key), defaultValue);
}

template<typename... Arguments>
QString text(const char* key, const QString& defaultValue, Arguments&&... arguments)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryManager.") + QLatin1String(key), defaultValue,
                                             std::forward<Arguments>(arguments)...);
}

void requireMainThread(const char* reason)
{
    if (!platform::MainQueue::isMainThread())
        platform::Exception::raise(platform::Exception::InternalInconsistency, QString::fromLatin1(reason));
}

bool isVirtualLibraryPath(const QString& path)
{
    return platform::pathExtension(path) == QLatin1String("varndb");
}

// The name the user knows the item by.
QString displayName(const QString& path)
{
    const QStringList components = currentThreadFileManager().componentsToDisplayForPath(path);
    return components.isEmpty() ? QFileInfo(path).fileName() : components.constLast();
}

ErrorPtr occupiedPathError(const QString& path)
{
    auto error = POSIXError(EEXIST, text("libraryPathOccupiedError",
                                         QStringLiteral("\u201c%@\u201d is already there and is not an empty folder."),
                                         displayName(path)));
    return errorBySettingUserInfoObject(error, Value(path), platform::FilePathErrorKey);
}

// Nothing at the path (a dangling link counts as something), or an empty folder.
bool isAbsentOrEmptyFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isDir() || info.isSymLink())
        return false;
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool canAccess(const QString& path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

// ---- unpacking a library archive

struct ProcessResult
{
    bool started = false;
    int status = 0;
    QByteArray output;
};

// Runs unzip with the arguments, nothing on its input, and waits for it.
ProcessResult runUnzip(const QStringList& arguments)
{
    QProcess process;
    process.setProgram(UnzipPath);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    ProcessResult result;
    if (!process.waitForStarted(-1))
        return result;
    result.started = true;
    process.waitForFinished(-1);
    result.output = process.readAllStandardOutput();
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : EINTR;
    return result;
}

ErrorPtr unzipError(int status)
{
    return POSIXError(status, text("unzipError", QStringLiteral("An error occurred decompressing the default library "
                                                                "archive (%d)"),
                                   status));
}

ErrorPtr unsafeMemberError(const QString& archive, const QString& member)
{
    auto error = POSIXError(EINVAL, text("unsafeArchiveMemberError",
                                         QStringLiteral("The library archive \u201c%@\u201d holds the member "
                                                        "\u201c%@\u201d, which would be placed outside the new "
                                                        "library."),
                                         archive, member));
    return errorBySettingUserInfoObject(error, Value(archive), platform::FilePathErrorKey);
}

// A member name that stays inside the folder it is unpacked into: relative,
// without "..", with either separator (unzip takes "\" as one in names
// written on other systems).
bool isContainedMemberName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\'))
        return false;
    const QStringList components = QString(name).replace(u'\\', u'/').split(u'/');
    return !components.contains(QStringLiteral(".."));
}

// Lists the archive and refuses members that would leave the folder: names
// from "unzip -Z1", kinds from the permission column of "unzip -Zs", where a
// symbolic link shows as "l".
ErrorPtr checkArchiveMembers(const QString& archive)
{
    const ProcessResult names = runUnzip({QStringLiteral("-Z1"), archive});
    if (!names.started)
        return unzipError(ENOENT);
    if (names.status != 0)
        return unzipError(names.status);
    for (const QByteArray& line : names.output.split('\n')) {
        const QString name = QString::fromUtf8(line);
        if (!line.isEmpty() && !isContainedMemberName(name))
            return unsafeMemberError(archive, name);
    }
    const ProcessResult listing = runUnzip({QStringLiteral("-Zs"), archive});
    if (!listing.started)
        return unzipError(ENOENT);
    if (listing.status != 0)
        return unzipError(listing.status);
    for (const QByteArray& line : listing.output.split('\n')) {
        // "lrwxrwxrwx  3.0 unx  ... name": a member line starts with its ten-character mode.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 2 && fields[0].size() == 10 && fields[1].contains('.') && fields[0].startsWith('l'))
            return unsafeMemberError(archive, QString::fromUtf8(fields.constLast()));
    }
    return nullptr;
}

ErrorPtr unpackLibraryArchive(const QString& archive, const QString& folder)
{
    if (const ErrorPtr refused = checkArchiveMembers(archive))
        return refused;
    // "-n": files already in the folder are kept, never replaced, and unzip never stops to ask.
    const ProcessResult unpacked =
        runUnzip({QStringLiteral("-qq"), QStringLiteral("-n"), archive, QStringLiteral("-d"), folder});
    if (!unpacked.started)
        return unzipError(ENOENT);
    return unpacked.status != 0 ? unzipError(unpacked.status) : nullptr;
}

// AlbumData.xml from the resource, as iPhoto versions without an empty
// library archive start one.
ErrorPtr writeDefaultAlbumData(const QString& folder)
{
    platform::FileManager& fileManager = currentThreadFileManager();
    platform::ErrorPtr error;
    if (!fileManager.createDirectoryAtPath(folder, true, &error))
        return error;
    const auto bundle = platform::Bundle::main();
    const QString resource =
        bundle ? bundle->pathForResource(QStringLiteral("DefaultAlbumData"), QStringLiteral("xml")) : QString();
    const Value template_ = platform::readPropertyListFile(resource, nullptr, &error);
    if (!template_.isDictionary())
        return error ? error : POSIXError(EINVAL, QStringLiteral("DefaultAlbumData.xml is no dictionary"));
    const QByteArray data = platform::dataFromPropertyList(template_, platform::PropertyListFormat::Xml, &error);
    if (data.isNull())
        return error;
    QFile file(platform::stringByAppendingPathComponent(folder, QStringLiteral("AlbumData.xml")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return platform::fileWriteError(errno ? errno : EIO, file.fileName());
    if (file.write(data) != data.size() || !file.flush())
        return platform::fileWriteError(errno ? errno : EIO, file.fileName());
    return nullptr;
}

// Sets keys of the dictionary in the property list file, when the file is
// there; one that is there and no dictionary is an error.
ErrorPtr changePropertyListFile(const QString& path,
                                const std::function<void(platform::ValueDictionary&)>& change)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    platform::ErrorPtr error;
    const Value read = platform::readPropertyListFile(path, nullptr, &error);
    if (!read.isDictionary())
        return error ? error : POSIXError(EINVAL, QStringLiteral("%1 is no dictionary").arg(path));
    platform::ValueDictionary dictionary = read.dictionary();
    change(dictionary);
    if (!platform::writePropertyListFile(Value(std::move(dictionary)), path, platform::PropertyListFormat::Xml, &error))
        return error;
    return nullptr;
}

// A new library says it was made by the installed iPhoto, as one that iPhoto
// made itself does: an empty library archive serves every version of its
// format and names the first. The version goes wherever the library keeps
// one (Info.plist, AlbumData.xml, AlbumData2.xml), and the library gets an
// identity of its own in place of the archive's.
ErrorPtr stampNewLibrary(const QString& folder, const ZRVersionNumber* installedVersion)
{
    if (!installedVersion)
        return nullptr;
    const QString versionText = installedVersion->versionString();
    const Value version(versionText);
    // iPhoto 9.5 and later still write "9.4" into their album data files.
    const bool writes94 = installedVersion->compare(QStringLiteral("9.5")) != platform::ComparisonResult::OrderedAscending
        && installedVersion->compare(QStringLiteral("10")) == platform::ComparisonResult::OrderedAscending;
    const Value albumDataVersion = writes94 ? Value(QStringLiteral("9.4")) : version;
    const auto albumData = [&](platform::ValueDictionary& dictionary) {
        dictionary[QStringLiteral("Application Version")] = albumDataVersion;
    };
    if (const ErrorPtr error = changePropertyListFile(VLAlbumDataPathForLibrary(folder), albumData))
        return error;
    if (const QString second = VLAlbumData2PathForLibrary(folder); !second.isNull()) {
        if (const ErrorPtr error = changePropertyListFile(second, albumData))
            return error;
    }
    const QString info = platform::stringByAppendingPathComponent(folder, QStringLiteral("Info.plist"));
    if (const ErrorPtr error = changePropertyListFile(info, [&](platform::ValueDictionary& dictionary) {
            dictionary[QStringLiteral("CFBundleShortVersionString")] = version;
            const QString getInfo = QStringLiteral("CFBundleGetInfoString");
            if (dictionary.find(getInfo) != dictionary.end())
                dictionary[getInfo] = Value(QStringLiteral("iPhoto Library ") + versionText);
        }))
        return error;
    const QString model =
        platform::stringByAppendingPathComponent(folder, QStringLiteral("Database/DataModelVersion.plist"));
    return changePropertyListFile(model, [](platform::ValueDictionary& dictionary) {
        const QString identity = QStringLiteral("databaseUuid");
        if (dictionary.find(identity) != dictionary.end())
            dictionary[identity] = Value(VLUniqueIDString());
    });
}

// The has-bundle bit and Contents/PkgInfo that make the folder a package;
// best effort, failures are only logged.
void addPackageMarks(const QString& folder)
{
    if (const ErrorPtr error = setFinderInfoFlags(finderInfoFlagsAtPath(folder) | FinderFlagHasBundle, folder))
        qCWarning(lcVLAdding).noquote() << "cannot mark" << folder << "as a package:" << error->localizedDescription();
    const QString contents = platform::stringByAppendingPathComponent(folder, QStringLiteral("Contents"));
    platform::ErrorPtr error;
    if (!currentThreadFileManager().createDirectoryAtPath(contents, true, &error)
        || !platform::writeFileAtomically(platform::stringByAppendingPathComponent(contents, QStringLiteral("PkgInfo")),
                                          PackageInfo, &error)) {
        qCWarning(lcVLAdding).noquote() << "cannot write PkgInfo into" << folder << ":"
                                        << (error ? error->localizedDescription() : QString());
    }
}

} // namespace vllibrarymanageradding

using namespace vllibrarymanageradding;

// ---- adding

std::set<std::shared_ptr<VLLibrary>> VLLibraryManager::addLibrariesFromPaths(const QStringList& paths,
                                                                             const AddErrorHandler& errorHandler)
{
    std::set<std::shared_ptr<VLLibrary>> added;
    QStringList remaining = paths;
    const std::weak_ptr<platform::Object> weak = weak_from_this();
    for (const QString& path : paths) {
        remaining.removeOne(path);
        ErrorPtr error;
        std::shared_ptr<VLLibrary> library;
        if (platform::isInTrash(path)) {
            // Both options go on with the paths after this one.
            const auto carryOn = [weak, remaining, errorHandler] {
                if (const auto manager = std::static_pointer_cast<VLLibraryManager>(weak.lock()))
                    (void)manager->addLibrariesFromPaths(remaining, errorHandler);
            };
            auto builder = ZRErrorBuilder::errorBuilder();
            builder->setDomain(VLErrorDomain);
            builder->setCode(LibraryInTrashError);
            builder->setLocalizedDescription(
                text("libraryInTrashError.description", QStringLiteral("Library in trash")));
            builder->setLocalizedRecoverySuggestion(text(
                "libraryInTrashError.recoverySuggestion",
                QStringLiteral("The library \u201c%@\u201d cannot currently be used with iPhoto because it is in the "
                               "trash. If you would like to use this library, please remove it from the trash first."),
                displayName(path)));
            builder->addRecoveryOptionWithTitle(text("libraryInTrashError.okButtonTitle", QStringLiteral("OK")),
                                                [carryOn](const ErrorPtr&) -> ErrorPtr {
                                                    carryOn();
                                                    return nullptr;
                                                });
            builder->addRecoveryOptionWithTitle(
                text("libraryInTrashError.revealButtonTitle", QStringLiteral("Reveal Library")),
                [carryOn, path](const ErrorPtr&) -> ErrorPtr {
                    platform::ErrorPtr revealError;
                    if (!platform::selectFileInFileViewer(path, &revealError))
                        qCWarning(lcVLAdding).noquote() << revealError->localizedDescription();
                    carryOn();
                    return nullptr;
                });
            error = builder->generateError();
        } else {
            library = libraryWithPath(path, true, false, &error);
        }
        if (error && errorHandler) {
            errorHandler(error);
            break;
        }
        if (library)
            added.insert(library);
    }
    return added;
}

std::shared_ptr<VLLibrary> VLLibraryManager::libraryWithPath(const QString& path, bool createLibrary,
                                                             bool createFolder, platform::ErrorPtr* error)
{
    return libraryWithPath(path, createLibrary, createFolder, true, error);
}

std::shared_ptr<VLLibrary> VLLibraryManager::libraryWithPath(const QString& path, bool createLibrary,
                                                             bool createFolder, bool checkPermissions,
                                                             platform::ErrorPtr* error)
{
    const bool isVirtual = isVirtualLibraryPath(path);
    ErrorPtr failure;
    if (createLibrary && !isVirtual && !createFolder && checkPermissions)
        failure = checkPermissionsForLibraryPath(path);
    std::shared_ptr<VLLibrary> library;
    if (!failure)
        library = catalogedLibraryWithPath(path);
    if (!failure && !library && createLibrary) {
        requireMainThread("Tried to create new library in non-main thread");
        if (isVirtual) {
            library = VLVirtualLibrary::create(path);
        } else {
            if (createFolder)
                failure = createLibraryFolderAtPath(path);
            if (!failure)
                library = VLLibrary::create(path);
        }
        // A new record follows links to its folder: that folder may be catalogued already.
        if (library) {
            if (const auto catalogued = catalogedLibraryWithPath(library->path()))
                library = catalogued;
            else
                addLibrary(library);
        }
    }
    platform::setError(error, failure);
    return failure ? nullptr : library;
}

platform::ErrorPtr VLLibraryManager::checkPermissionsForLibraryPath(const QString& path)
{
    // A path that does not exist is neither readable nor executable.
    if (!canAccess(path, R_OK) || !canAccess(path, X_OK)) {
        return errorWithDomainCodeDescriptionRecoverySuggestion(
            VLErrorDomain, NoReadPermissionError,
            text("noReadPermissionError.description", QStringLiteral("Insufficient permissions")),
            text("noReadPermissionError.recoverySuggestion",
                 QStringLiteral("You do not have adequate permissions to read the library at %@."), path));
    }
    if (canAccess(path, W_OK))
        return nullptr;
    const std::weak_ptr<platform::Object> weak = weak_from_this();
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(NoWritePermissionError);
    builder->setLocalizedDescription(text("noWritePermissionError.description", QStringLiteral("Library is read-only")));
    builder->setLocalizedRecoverySuggestion(
        text("noWritePermissionError.recoverySuggestion",
             QStringLiteral("You do not have sufficient permission to modify the library at %@. While you will be "
                            "able to view the library in Varn, you will not be able to open the library in iPhoto or "
                            "make changes to it."),
             path));
    builder->addRecoveryOptionWithTitle(text("noWritePermissionError.continueButtonTitle", QStringLiteral("Continue")),
                                        [weak, path](const ErrorPtr&) -> ErrorPtr {
                                            const auto manager =
                                                std::static_pointer_cast<VLLibraryManager>(weak.lock());
                                            if (!manager)
                                                return nullptr;
                                            ErrorPtr error;
                                            (void)manager->libraryWithPath(path, true, false, false, &error);
                                            return error;
                                        });
    builder->addRecoveryOptionWithTitle(text("noWritePermissionError.cancelButtonTitle", QStringLiteral("Cancel")),
                                        [](const ErrorPtr&) -> ErrorPtr { return nullptr; });
    return builder->generateError();
}

// ---- creating

QString VLLibraryManager::newLibraryPrefsPath() const
{
    if (const auto active = activeLibrary()) {
        if (const auto prefs = active->currentPrefs()) {
            const QString path = prefs->prefsPath();
            if (!path.isEmpty() && currentThreadFileManager().fileExistsAtPath(path))
                return path;
        }
    }
    const auto bundle = platform::Bundle::main();
    return bundle ? bundle->pathForResource(QStringLiteral("iPhotoDefaultPrefs"), QStringLiteral("plist")) : QString();
}

platform::ErrorPtr VLLibraryManager::createLibraryFolderAtPath(const QString& path)
{
    // Only a new or empty folder: unpacking into a library already there would
    // mix another format's empty databases into it.
    if (!isAbsentOrEmptyFolder(path)) {
        return ZRError::errorWithDomain(
            VLErrorDomain, CreateLibraryError,
            text("createLibraryErrorDescription", QStringLiteral("Library could not be created")), QString(),
            std::nullopt, nullptr, occupiedPathError(path), false);
    }
    const std::shared_ptr<ZRVersionNumber> installed = VLIPhotoVersion();
    const QString archive =
        VLVersionHelper::sharedVersionHelper()->libraryArchivePathForLibraryType(VLLibraryTypeIPhoto, installed.get());
    ErrorPtr error;
    if (!archive.isEmpty()) {
        platform::ErrorPtr folderError;
        error = currentThreadFileManager().createDirectoryAtPath(path, true, &folderError)
                    ? unpackLibraryArchive(archive, path)
                    : folderError;
    } else {
        error = writeDefaultAlbumData(path);
    }
    if (!error)
        error = stampNewLibrary(path, installed.get());
    // Whatever happened so far: iPhoto 7 and later keep libraries as packages.
    if (ZRVersionNumberIsAtLeast(installed, QStringLiteral("7.0"))
        && QFileInfo(path).isDir())
        addPackageMarks(path);
    if (!error)
        error = createDefaultPrefsForLibraryAtPath(path);
    if (!error)
        return nullptr;
    return ZRError::errorWithDomain(VLErrorDomain, CreateLibraryError,
                                    text("createLibraryErrorDescription", QStringLiteral("Library could not be created")),
                                    QString(), std::nullopt, nullptr, error, false);
}

platform::ErrorPtr VLLibraryManager::createDefaultPrefsForLibraryAtPath(const QString& path)
{
    platform::FileManager& fileManager = currentThreadFileManager();
    if (!fileManager.itemExistsAtPath(path))
        return nullptr;
    const QString prefsFile = VLSavedPrefsPathForLibrary(path);
    if (fileManager.itemExistsAtPath(prefsFile)) {
        // A copy that cannot be read may be perfectly good (a permission, a
        // disk that went away): only one that reads and is no dictionary is
        // replaced, and it is kept beside in case the user wants it back.
        // Only a regular file: a pipe in its place would block the open.
        const int fd = platform::openRegularFileForReading(prefsFile);
        QFile file;
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            const int code = fd < 0 ? errno : EIO;
            if (fd >= 0)
                ::close(fd);
            return POSIXError(code,
                              text("savedPrefsReadError",
                                   QStringLiteral("The saved iPhoto preferences \u201c%@\u201d could not be read."),
                                   prefsFile));
        }
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return POSIXError(EIO, text("savedPrefsReadError",
                                        QStringLiteral("The saved iPhoto preferences \u201c%@\u201d could not be read."),
                                        prefsFile));
        file.close();
        if (platform::propertyListFromData(data, nullptr, nullptr).isDictionary())
            return nullptr;
        const QString damaged = prefsFile + DamagedPrefsSuffix;
        qCWarning(lcVLAdding).noquote() << "replacing saved iPhoto preferences that are no dictionary:" << prefsFile
                                        << "kept as" << damaged;
        if (::rename(QFile::encodeName(prefsFile).constData(), QFile::encodeName(damaged).constData()) != 0)
            return platform::fileWriteError(errno, damaged);
    }
    if (const ErrorPtr error = duplicatePath(fileManager, newLibraryPrefsPath(), prefsFile))
        return error;
    const auto prefs = VLPreferences::prefsForPath(prefsFile);
    (void)prefs->refreshPrefData();
    prefs->setLibraryPath(path);
    return nullptr;
}

// ---- removing

platform::ErrorPtr VLLibraryManager::createRemovalWarningErrorForLibrary(
    const std::shared_ptr<VLLibrary>& library, bool deleteLibraryFolder,
    const RemovalCompletionHandler& completionHandler)
{
    const std::weak_ptr<platform::Object> weak = weak_from_this();
    const QString name = library ? library->name() : QString();
    const QString description =
        deleteLibraryFolder ? text("deleteWarningError.description", QStringLiteral("Delete Library"))
                            : text("removeWarningError.description", QStringLiteral("Remove Library"));
    const QString suggestion =
        deleteLibraryFolder
            ? text("deleteWarningError.recoverySuggestion",
                   QStringLiteral("Are you sure you want to delete the library \u201c%@\u201d?  This will remove the "
                                  "library from Varnel and move it to the trash.  This action cannot be undone"),
                   name)
            : text("removeWarningError.recoverySuggestion",
                   QStringLiteral("Are you sure you want to remove the library \u201c%@\u201d from Varnel's library "
                                  "list?  The library will not be deleted from disk.  This action cannot be undone."),
                   name);
    const QStringList options =
        deleteLibraryFolder
            ? QStringList{text("deleteWarningError.deleteButtonTitle", QStringLiteral("Delete")),
                          text("deleteWarningError.cancelButtonTitle", QStringLiteral("Cancel"))}
            : QStringList{text("removeWarningError.removeButtonTitle", QStringLiteral("Remove")),
                          text("removeWarningError.cancelButtonTitle", QStringLiteral("Cancel"))};
    const std::vector<ZRRecoveryBlock::Function> blocks{
        [weak, library, deleteLibraryFolder, completionHandler](const ErrorPtr&) -> ErrorPtr {
            if (const auto manager = std::static_pointer_cast<VLLibraryManager>(weak.lock()))
                manager->removeLibrary(library, deleteLibraryFolder, false, completionHandler);
            return nullptr;
        },
        [completionHandler](const ErrorPtr&) -> ErrorPtr {
            if (completionHandler)
                completionHandler(nullptr);
            return nullptr;
        }};
    return errorWithDomain(VLErrorDomain, RemovalWarningError, description, suggestion, options, blocks);
}

void VLLibraryManager::removeLibrary(const std::shared_ptr<VLLibrary>& library, bool deleteLibraryFolder,
                                     bool warnUser, const RemovalCompletionHandler& completionHandler)
{
    requireMainThread("Tried to remove a library on a background thread");
    const RemovalCompletionHandler handler = completionHandler ? completionHandler : [](const ErrorPtr&) {};
    if (!library)
        return;
    if (warnUser) {
        handler(createRemovalWarningErrorForLibrary(library, deleteLibraryFolder, handler));
        return;
    }
    const QString description = deleteLibraryFolder
                                    ? text("deleteLibraryError.description", QStringLiteral("Delete Library"))
                                    : text("removeLibraryError.description", QStringLiteral("Remove Library"));
    if (countOfLibraries() < 2) {
        handler(errorWithDomainCodeDescriptionRecoverySuggestion(
            VLErrorDomain, LastLibraryError, description,
            text("removeLastLibraryError.recoverySuggestion",
                 QStringLiteral("The library \u201c%@\u201d cannot be removed because it is the only remaining "
                                "library.  You must add another library to Varnel first before you can remove this "
                                "library"),
                 library->name())));
        return;
    }
    if (library->isOpen()) {
        const std::weak_ptr<platform::Object> weak = weak_from_this();
        auto builder = ZRErrorBuilder::errorBuilder();
        builder->setDomain(VLErrorDomain);
        builder->setCode(LibraryOpenError);
        builder->setLocalizedDescription(description);
        builder->setLocalizedRecoverySuggestion(text(
            "removeOpenLibraryError.recoverySuggestion",
            QStringLiteral("The library \u201c%@\u201d cannot be removed because it is currently open in iPhoto.  "
                           "Would you like to quit iPhoto so that the library can be removed?"),
            library->name()));
        builder->addRecoveryOptionWithTitle(
            text("removeOpenLibraryError.quitIPhotoButton", QStringLiteral("Quit iPhoto")),
            [weak, library, deleteLibraryFolder, handler](const ErrorPtr&) -> ErrorPtr {
                VLQuitOperation::quitIPhotoWithCompletionBlock(
                    [weak, library, deleteLibraryFolder, handler](const std::shared_ptr<VLQuitOperation>& quit) {
                        const ErrorPtr quitError = quit->operationError();
                        platform::MainQueue::async([weak, library, deleteLibraryFolder, handler, quitError] {
                            if (quitError) {
                                handler(quitError);
                                return;
                            }
                            if (const auto manager = std::static_pointer_cast<VLLibraryManager>(weak.lock()))
                                manager->removeLibrary(library, deleteLibraryFolder, false, handler);
                        });
                    });
                return nullptr;
            });
        builder->addRecoveryOptionWithTitle(text("removeOpenLibraryError.cancelButton", QStringLiteral("Cancel")),
                                            [](const ErrorPtr&) -> ErrorPtr { return nullptr; });
        handler(builder->generateError());
        return;
    }
    if (const auto users = library->beingUsedByListItems(); !users.empty()) {
        handler(errorWithDomainCodeDescriptionRecoverySuggestion(
            VLErrorDomain, LibraryBeingUsedError, text("libraryBeingUsedError.description", QStringLiteral("Library in use")),
            text("libraryBeingUsedError.recoverySuggestion",
                 QStringLiteral("The library \u201c%@\u201d cannot be removed because it is still in use by the "
                                "operation \u201c%@\u201d. Complete or cancel the operation, then try removing the "
                                "library again."),
                 library->name(), (*users.begin())->name())));
        return;
    }

    // iPhoto must not be left pointing at a library that leaves the list:
    // another one takes its place first, and a failed switch stops here.
    // The replacement is the first library iPhoto can open: not virtual, its
    // folder there; when a switch fails the next is tried. A plain removal
    // with none goes on without switching; a deletion stops with the last
    // switch's error, so that iPhoto never points at a trashed folder.
    bool switched = false;
    if (activeLibrary() == library) {
        ErrorPtr switchError;
        for (const auto& other : libraries()) {
            if (other == library || other->isVirtual() || !other->libraryExists())
                continue;
            switchError = makeLibraryActive(other);
            if (!switchError) {
                switched = true;
                break;
            }
            qCWarning(lcVLAdding).noquote() << "cannot hand iPhoto to" << other->path() << ":"
                                            << switchError->localizedDescription();
        }
        if (!switched && deleteLibraryFolder) {
            handler(switchError ? switchError
                                : errorWithDomainCodeDescriptionRecoverySuggestion(
                                      VLErrorDomain, LastLibraryError, description,
                                      text("deleteWithoutReplacementError.recoverySuggestion",
                                           QStringLiteral("The library \u201c%@\u201d cannot be deleted because "
                                                          "iPhoto has no other library it can use.  Add another "
                                                          "library to Varnel first."),
                                           library->name())));
            return;
        }
    }
    if (deleteLibraryFolder) {
        platform::ErrorPtr trashError;
        if (!platform::trashItem(library->path(), nullptr, &trashError)) {
            // The library stays; so does iPhoto's hold on it.
            if (switched) {
                if (const ErrorPtr backError = makeLibraryActive(library))
                    qCWarning(lcVLAdding).noquote() << "cannot make" << library->path()
                                                    << "active again:" << backError->localizedDescription();
            }
            handler(trashError);
            return;
        }
    }
    removeLibraryRecord(library);
}

void VLLibraryManager::removeLibraryRecord(const std::shared_ptr<VLLibrary>& library)
{
    const auto found = std::find(m_libraries.begin(), m_libraries.end(), library);
    if (found != m_libraries.end())
        removeObjectFromLibrariesAtIndex(static_cast<std::uint32_t>(found - m_libraries.begin()));
}
