#include "Varnel/Source/Catalogue/VLDuplicateLibraryOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"

#include "ZRFoundation/ZRDisk.h"
#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRMD5Operation.h"
#include "ZRFoundation/ZRStorageSizeFormatter.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Files/FileStatus.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

namespace vlduplicatelibraryoperation {

const QString AlbumDataName = QStringLiteral("AlbumData.xml");
const QString ArchivePathKey = QStringLiteral("Archive Path");
const QString MasterImageListKey = QStringLiteral("Master Image List");
const QString ImagePathKey = QStringLiteral("ImagePath");
const QString OriginalPathKey = QStringLiteral("OriginalPath");
const QString ThumbPathKey = QStringLiteral("ThumbPath");

constexpr std::int64_t NoRoomStatus = -1429;
// Seconds between 1970 and 2001.
constexpr std::int64_t ReferenceDateOffset = 978307200;

QString text(const char* key, const QString& defaultValue)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateLibraryOperation.") + QLatin1String(key),
                                             defaultValue);
}

template<typename... Arguments>
QString text(const char* key, const QString& defaultValue, Arguments&&... arguments)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateLibraryOperation.") + QLatin1String(key),
                                             defaultValue, std::forward<Arguments>(arguments)...);
}

// The name the user knows the item by; the path's last component while it
// does not exist yet.
QString displayName(const QString& path)
{
    const QStringList components = VLOperation::fileManager().fileManager().componentsToDisplayForPath(path);
    return components.isEmpty() ? QFileInfo(path).fileName() : components.constLast();
}

// The path with its folder's links resolved (the item itself need not exist).
QString resolvedPath(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    const QFileInfo info(cleaned);
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? cleaned : QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
}

bool itemExists(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// The date a file listing records for the item: its modification time, to the nanosecond.
std::optional<platform::Date> recordedModificationDate(const struct stat& status)
{
    return platform::Date(double(std::int64_t(status.st_mtim.tv_sec) - ReferenceDateOffset)
                          + double(status.st_mtim.tv_nsec) / 1e9);
}

// `value` moved from below `oldRoot` to below `newRoot`, component by
// component; unchanged when it does not lie below `oldRoot`.
QString rebasedPath(const QString& value, const QString& oldRoot, const QString& newRoot)
{
    if (!containsPath(oldRoot, value))
        return value;
    const QString relative = relativePathForBasePath(value, oldRoot);
    return relative.isEmpty() ? newRoot : newRoot + QLatin1Char('/') + relative;
}

// The bytes of the regular files at and below the path, links not followed:
// what the copy engine's preflight totals.
std::int64_t regularFileBytes(const QString& path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    if (S_ISREG(status.st_mode))
        return std::int64_t(status.st_size);
    std::int64_t total = 0;
    if (S_ISDIR(status.st_mode)) {
        QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            if (::lstat(QFile::encodeName(entries.next()).constData(), &status) == 0 && S_ISREG(status.st_mode))
                total += std::int64_t(status.st_size);
        }
    }
    return total;
}

} // namespace vlduplicatelibraryoperation

const platform::Class& VLDuplicateLibraryOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateLibraryOperation>(QStringLiteral("VLDuplicateLibraryOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateLibraryOperation);

VLDuplicateLibraryOperation::VLDuplicateLibraryOperation(const std::shared_ptr<VLLibrary>& sourceLibrary,
                                                         const QString& destinationPath)
    : m_sourceLibrary(sourceLibrary)
    , m_destinationPath(destinationPath)
{
    using vlduplicatelibraryoperation::text;
    const QString name = sourceLibrary ? sourceLibrary->name() : QString();
    setRequiresOperationLock(false);
    setKnowsPercentComplete(true);
    setName(text("name", QStringLiteral("duplicate library")));
    setLocalizedTitle(text("localizedTitle", QStringLiteral("Duplicating library “%@”"), name));
    setLocalizedLongActionDescription(
        text("localizedLongActionDescription", QStringLiteral("duplicating the library “%@”"), name));
}

VLDuplicateLibraryOperation::~VLDuplicateLibraryOperation() = default;

// ---- fields

std::shared_ptr<VLLibrary> VLDuplicateLibraryOperation::sourceLibrary() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_sourceLibrary;
}

void VLDuplicateLibraryOperation::setSourceLibrary(const std::shared_ptr<VLLibrary>& library)
{
    std::lock_guard lock(m_fieldsMutex);
    m_sourceLibrary = library;
}

QString VLDuplicateLibraryOperation::destinationPath() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_destinationPath;
}

void VLDuplicateLibraryOperation::setDestinationPath(const QString& path)
{
    std::lock_guard lock(m_fieldsMutex);
    m_destinationPath = path;
}

double VLDuplicateLibraryOperation::lastLogTimeInterval() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_lastLogTimeInterval;
}

void VLDuplicateLibraryOperation::setLastLogTimeInterval(double seconds)
{
    std::lock_guard lock(m_fieldsMutex);
    m_lastLogTimeInterval = seconds;
}

double VLDuplicateLibraryOperation::logProgressInterval() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_logProgressInterval;
}

void VLDuplicateLibraryOperation::setLogProgressInterval(double seconds)
{
    std::lock_guard lock(m_fieldsMutex);
    m_logProgressInterval = seconds;
}

std::shared_ptr<VLLibrary> VLDuplicateLibraryOperation::duplicatedLibrary() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_duplicatedLibrary;
}

QString VLDuplicateLibraryOperation::finalLibraryPath() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_finalLibraryPath;
}

// ---- running

platform::Value VLDuplicateLibraryOperation::performOperationWithError(platform::ErrorPtr* error)
{
    using namespace vlduplicatelibraryoperation;
    // Linux has no sudden termination of applications to hold off meanwhile.
    const std::shared_ptr<VLLibrary> source = sourceLibrary();
    const QString destination = destinationPath();
    PLATFORM_ASSERT(source != nullptr);
    const QString sourcePath = source->path();

    // Copying a folder into itself would never end.
    const QString resolvedSource = VLLibraryIdentity::canonicalPath(sourcePath);
    const QString resolvedDestination = resolvedPath(destination);
    if (containsPath(resolvedSource, resolvedDestination) || containsPath(QDir::cleanPath(sourcePath), QDir::cleanPath(destination))) {
        platform::setError(error, destinationInsideSourceError(sourcePath));
        return {};
    }

    // A name with ":" is copied under a name with "-" and renamed afterwards.
    const QFileInfo destinationInfo(destination);
    QString copyPath = destination;
    if (destinationInfo.fileName().contains(QLatin1Char(':'))) {
        QString name = destinationInfo.fileName();
        name.replace(QLatin1Char(':'), QLatin1Char('-'));
        const QString folder = destinationInfo.path();
        copyPath = QFileInfo(folder).isDir() ? uniqueFilePathForName(currentThreadFileManager(), name, folder)
                                             : folder + QLatin1Char('/') + name;
    }

    logInfoString(text("startCopyingProgress", QStringLiteral("Duplicating library from %@ to %@"), sourcePath,
                       destination));

    std::unique_ptr<VLLibraryWriteLock> writeLock;
    if (platform::ErrorPtr lockError = lockSourceLibrary(source, &writeLock)) {
        platform::setError(error, lockError);
        return {};
    }
    platform::ErrorPtr failure = copyLibrary(sourcePath, copyPath);
    writeLock.reset();
    if (failure) {
        platform::setError(error, failure);
        return {};
    }

    std::shared_ptr<VLLibrary> registered;
    if ((failure = finishCopy(source, copyPath, &registered))) {
        platform::setError(error, failure);
        return {};
    }
    platform::setError(error, nullptr);
    return platform::Value(registered);
}

platform::ErrorPtr VLDuplicateLibraryOperation::lockSourceLibrary(const std::shared_ptr<VLLibrary>& source,
                                                                  std::unique_ptr<VLLibraryWriteLock>* heldLock)
{
    for (;;) {
        if (platform::ErrorPtr cancelled = checkForCancellation())
            return cancelled;
        platform::ErrorPtr lockError;
        if ((*heldLock = VLLibraryWriteLock::lockLibrary(*source, &lockError)))
            return nullptr;
        // Nobody writes a library on a read-only disk.
        if (lockError->domain() == platform::POSIXErrorDomain && lockError->code() == EROFS) {
            logInfoString(lockError->localizedDescription());
            return nullptr;
        }
        if (lockError->domain() != VLErrorDomain || lockError->code() != VLLibraryInUseError)
            return lockError;
        const auto quitChosen = std::make_shared<std::atomic<bool>>(false);
        if (platform::ErrorPtr answer = presentErrorOnMainThread(libraryOpenError(source->name(), quitChosen)))
            return answer;
        if (platform::ErrorPtr cancelled = checkForCancellation())
            return cancelled;
        if (quitChosen->load()) {
            if (platform::ErrorPtr quitError = quitIPhotoAndWait())
                return quitError;
        }
    }
}

platform::ErrorPtr VLDuplicateLibraryOperation::libraryOpenError(const QString& libraryName,
                                                                 const std::shared_ptr<std::atomic<bool>>& quitChosen)
{
    using vlduplicatelibraryoperation::text;
    const std::weak_ptr<VLOperation> weak = sharedVLOperation();
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(VLDuplicateLibraryOpenError);
    builder->setLocalizedDescription(text("libraryOpenError.description", QStringLiteral("Duplicate Library")));
    builder->setLocalizedRecoverySuggestion(text(
        "libraryOpenError.recoverySuggestion",
        QStringLiteral("The library “%@” cannot be duplicated because it is currently open in iPhoto.  Would you "
                       "like to quit iPhoto so that the library can be duplicated?"),
        libraryName));
    // Both options answer "go on": the task quits iPhoto itself, or finds itself cancelled.
    builder->addRecoveryOptionWithTitle(text("libraryOpenError.quitIPhotoButton", QStringLiteral("Quit iPhoto")),
                                        [quitChosen](const platform::ErrorPtr&) -> platform::ErrorPtr {
                                            quitChosen->store(true);
                                            return nullptr;
                                        });
    builder->addRecoveryOptionWithTitle(text("libraryOpenError.cancelButton", QStringLiteral("Cancel")),
                                        [weak](const platform::ErrorPtr&) -> platform::ErrorPtr {
                                            if (const auto operation = weak.lock())
                                                operation->cancel();
                                            return nullptr;
                                        });
    return builder->generateError();
}

platform::ErrorPtr VLDuplicateLibraryOperation::destinationInsideSourceError(const QString& sourcePath) const
{
    using vlduplicatelibraryoperation::text;
    const auto source = sourceLibrary();
    return errorWithDomainCodeDescriptionRecoverySuggestion(
        platform::POSIXErrorDomain, EINVAL,
        text("destinationInsideSourceError.description",
             QStringLiteral("The library “%@” cannot be duplicated into itself."), source ? source->name() : QString()),
        text("destinationInsideSourceError.recoverySuggestion",
             QStringLiteral("The copy %@ would lie inside the library %@. Please choose a place outside the library."),
             destinationPath(), sourcePath));
}

platform::ErrorPtr VLDuplicateLibraryOperation::copyLibrary(const QString& sourcePath, const QString& copyPath)
{
    const bool existedBefore = vlduplicatelibraryoperation::itemExists(copyPath);
    const auto copier = std::make_shared<CUFileCopyOperation>(sourcePath, copyPath, 0);
    copier->setDelegate(std::shared_ptr<CUFileCopyOperationDelegate>(sharedVLOperation(), this));
    platform::ErrorPtr failure;
    (void)performSubOperation(copier, 1.0f, &failure);
    if (!failure)
        return nullptr;
    // The engine leaves nothing of a failed copy; a copy that was finished
    // when the cancellation came is removed here. What was there before is
    // never touched.
    if (!existedBefore && vlduplicatelibraryoperation::itemExists(copyPath))
        removeFailedCopy(copyPath);
    return makeErrorPretty(failure, *copier);
}

platform::ErrorPtr VLDuplicateLibraryOperation::finishCopy(const std::shared_ptr<VLLibrary>& source,
                                                           const QString& madePath,
                                                           std::shared_ptr<VLLibrary>* registered)
{
    using vlduplicatelibraryoperation::text;
    const QString destination = destinationPath();
    QString copyPath = madePath;
    if (platform::ErrorPtr cancelled = checkForCancellation()) {
        removeFailedCopy(copyPath);
        return cancelled;
    }
    if (copyPath != destination) {
        platform::ErrorPtr moveError;
        if (fileManager().fileManager().moveItemAtPath(copyPath, destination, &moveError)) {
            copyPath = destination;
        } else {
            logErrorString(text("moveError", QStringLiteral("The copy could not be renamed from %@ to %@ and stays at %@: %@"),
                                copyPath, destination, copyPath, moveError ? moveError->localizedDescription() : QString()));
        }
    }

    // The paths in AlbumData.xml name the copy's files before anyone sees the copy.
    const QString libraryPath = VLLibraryIdentity::canonicalPath(copyPath);
    bool rewritten = false;
    platform::ErrorPtr failure;
    if (!updateAlbumDataFileInLibrary(libraryPath, &rewritten, &failure)) {
        removeFailedCopy(copyPath);
        return failure;
    }
    if (rewritten)
        refreshAlbumDataChecksumRecord(libraryPath);
    if ((failure = checkForCancellation())) {
        removeFailedCopy(copyPath);
        return failure;
    }

    // The catalogue lives on the main thread.
    std::shared_ptr<VLLibrary> library;
    platform::MainQueue::sync([&] {
        if (const auto manager = source->libraryManager())
            library = manager->libraryWithPath(copyPath, true, false, &failure);
        else
            library = VLLibrary::create(copyPath);
    });
    if (!library) {
        removeFailedCopy(copyPath);
        return failure ? failure
                       : errorWithDescription(text("registrationError", QStringLiteral("The copy %@ is no library"),
                                                   copyPath));
    }
    {
        std::lock_guard lock(m_fieldsMutex);
        m_duplicatedLibrary = library;
        m_finalLibraryPath = copyPath;
    }
    *registered = library;
    return nullptr;
}

void VLDuplicateLibraryOperation::removeFailedCopy(const QString& copyPath)
{
    platform::ErrorPtr removeError;
    if (!fileManager().fileManager().removeItemAtPath(copyPath, &removeError))
        logErrorString(vlduplicatelibraryoperation::text(
            "removeError", QStringLiteral("The unfinished copy %@ could not be removed: %@"), copyPath,
            removeError ? removeError->localizedDescription() : QString()));
}

// ---- progress and errors

void VLDuplicateLibraryOperation::fileCopyOperationDidUpdate(CUFileCopyOperation& operation)
{
    using vlduplicatelibraryoperation::text;
    const auto source = sourceLibrary();
    const QString message = text(
        "progress.copying", QStringLiteral("Copying “%@” to “%@”: %@ of %@"), source ? source->name() : QString(),
        vlduplicatelibraryoperation::displayName(destinationPath()),
        ZRStorageSizeFormatter::storageSizeStringForBytes(std::uint64_t(std::max<std::int64_t>(0, operation.lastKnownBytesCopied()))),
        ZRStorageSizeFormatter::storageSizeStringForBytes(std::uint64_t(std::max<std::int64_t>(0, operation.totalBytesToCopy()))));
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    bool writeLine = false;
    {
        std::lock_guard lock(m_fieldsMutex);
        if (m_logProgressInterval > 0 && now - m_lastLogTimeInterval > m_logProgressInterval) {
            m_lastLogTimeInterval = now;
            writeLine = true;
        }
    }
    if (writeLine)
        logInfoString(message);
    updateProgressMessage(message);
}

platform::ErrorPtr VLDuplicateLibraryOperation::makeErrorPretty(const platform::ErrorPtr& error,
                                                                const CUFileCopyOperation& operation) const
{
    using vlduplicatelibraryoperation::text;
    if (!error || error->domain() != platform::OSStatusErrorDomain
        || error->code() != vlduplicatelibraryoperation::NoRoomStatus)
        return error;
    const QString destination = destinationPath();
    const auto disk = ZRDisk::diskForFilePath(destination);
    const std::int64_t available =
        platform::availableSpaceAtPath(disk ? disk->mountPath() : QFileInfo(destination).path()).value_or(0);
    const auto source = sourceLibrary();
    // A copy refused by its preflight has reported no total.
    std::int64_t needed = operation.totalBytesToCopy();
    if (needed <= 0 && source)
        needed = vlduplicatelibraryoperation::regularFileBytes(source->path());
    return ZRError::errorWithDomain(
        platform::OSStatusErrorDomain, static_cast<std::int32_t>(vlduplicatelibraryoperation::NoRoomStatus),
        text("diskFullError.description",
             QStringLiteral("The library “%@” could not be duplicated because there is not enough free space on the "
                            "disk “%@”."),
             source ? source->name() : QString(), disk ? disk->volumeName() : QString()),
        text("diskFullError.recoverySuggestion",
             QStringLiteral("%@ is required but only %@ is available. Please free up additional space on the "
                            "destination drive and try again."),
             ZRStorageSizeFormatter::storageSizeStringForBytes(std::uint64_t(std::max<std::int64_t>(0, needed))),
             ZRStorageSizeFormatter::storageSizeStringForBytes(std::uint64_t(std::max<std::int64_t>(0, available)))),
        std::nullopt, nullptr, nullptr, false);
}

// ---- AlbumData.xml

bool VLDuplicateLibraryOperation::updateAlbumDataFileInLibrary(const QString& libraryPath, bool* changed,
                                                               platform::ErrorPtr* error)
{
    using namespace vlduplicatelibraryoperation;
    *changed = false;
    platform::setError(error, nullptr);
    const QString albumDataPath = libraryPath + QLatin1Char('/') + AlbumDataName;
    if (!itemExists(albumDataPath))
        return true;
    platform::ErrorPtr failure;
    platform::Value albumData = platform::readPropertyListFile(albumDataPath, nullptr, &failure);
    if (failure) {
        platform::setError(error, failure);
        return false;
    }
    if (!albumData.isDictionary()) {
        platform::setError(error, cocoaError(static_cast<std::int32_t>(platform::CocoaError::PropertyListReadCorrupt),
                                             text("albumDataError",
                                                  QStringLiteral("The file %@ holds no album data."), albumDataPath)));
        return false;
    }
    platform::ValueDictionary& top = albumData.mutableDictionary();
    const auto archivePath = top.find(ArchivePathKey);
    const QString oldPath = archivePath != top.end() && archivePath->second.isString() ? archivePath->second.toString()
                                                                                          : QString();
    if (oldPath == libraryPath)
        return true;
    top[ArchivePathKey] = platform::Value(libraryPath);
    if (const auto images = top.find(MasterImageListKey); images != top.end() && images->second.isDictionary()) {
        for (auto& [key, record] : images->second.mutableDictionary()) {
            (void)key;
            if (!record.isDictionary())
                continue;
            platform::ValueDictionary& fields = record.mutableDictionary();
            const auto imagePath = fields.find(ImagePathKey);
            if (imagePath == fields.end() || !imagePath->second.isString()
                || !containsPath(oldPath, imagePath->second.toString()))
                continue;
            for (const QString& pathKey : {ImagePathKey, OriginalPathKey, ThumbPathKey}) {
                const auto found = fields.find(pathKey);
                if (found != fields.end() && found->second.isString())
                    found->second = platform::Value(rebasedPath(found->second.toString(), oldPath, libraryPath));
            }
        }
    }
    if (!platform::writePropertyListFile(albumData, albumDataPath, platform::PropertyListFormat::Xml, &failure)) {
        platform::setError(error, failure);
        return false;
    }
    *changed = true;
    return true;
}

void VLDuplicateLibraryOperation::refreshAlbumDataChecksumRecord(const QString& libraryPath)
{
    using namespace vlduplicatelibraryoperation;
    // Only a library that has a checksum database gets its record brought up to date.
    if (!itemExists(VLChecksumDatabasePathForLibrary(libraryPath)))
        return;
    const auto database = VLChecksumDatabase::create(libraryPath);
    if (!database)
        return;
    const QString albumDataPath = libraryPath + QLatin1Char('/') + AlbumDataName;
    platform::ErrorPtr failure = database->openDatabase();
    if (!failure) {
        const auto record = database->checksumRecordForFilePath(albumDataPath, &failure);
        struct stat status;
        if (record && ::stat(QFile::encodeName(albumDataPath).constData(), &status) == 0) {
            record->setModDate(recordedModificationDate(status));
            record->setFileSize(std::int64_t(status.st_size));
            if (!record->checksum().isEmpty())
                record->setChecksum(ZRMD5Operation::calculateMD5ForPath(albumDataPath));
            (void)database->updateWithChecksumRecord(*record, &failure);
        }
        database->closeDatabase();
    }
    if (failure)
        logErrorString(text("checksumRecordError",
                            QStringLiteral("The checksum record of %@ could not be brought up to date: %@"),
                            albumDataPath, failure->localizedDescription()));
}
