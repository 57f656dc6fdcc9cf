// Making a library iPhoto's current library: iPhoto's preference domain, the
// iApps recent-databases file, and the tidying of the library folder that
// follows every switch (an interrupted iPhoto 9 upgrade, stub face databases).
//
// Order of makeActive(), each step only while nothing failed:
//   1. iPhoto must not be running: it would overwrite its domain on quitting.
//   2. The library gets its saved preference copy when it has none.
//   3. The saved copy takes the library's path and replaces iPhoto's domain.
//   4. iApps' recent databases point at the library (failure logged, not fatal).
//   5. The folder is tidied.
//
// The repair of an interrupted upgrade moves and deletes iPhoto's databases
// inside the user's library, so it logs every step, never deletes a file it
// is about to replace (the backup is renamed over a stub target in one step,
// so a failed rename leaves both), and never lets any other move replace a
// file that is there.

#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "Varnel/Source/Catalogue/VLCatalogueLogging.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"

#include "SharedParts/HexUtils/HexUtils.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRMD5Operation.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vllibraryactivation {

// A database below this size is a stub iPhoto leaves while upgrading; one of
// exactly this size is kept.
constexpr std::uint64_t stubSizeLimit = 8192;

const QString RecentDatabasesKey = QStringLiteral("iPhotoRecentDatabases");

struct RepairNames
{
    QStringList backups;
    QStringList interrupted;
    QStringList targets;
};

// The two tables of the repair, made once.
const RepairNames& repairAttempt(int attempt)
{
    static const RepairNames first{
        {QStringLiteral("face.db"), QStringLiteral("face_blob.db"), QStringLiteral("iPhotoMain.db.bak"),
         QStringLiteral("iPhotoAux.db.bak")},
        {QStringLiteral("iPhotoMain.db.bak"), QStringLiteral("iPhotoAux.db.bak")},
        {QStringLiteral("iPhotoMain.db"), QStringLiteral("iPhotoAux.db")}};
    static const RepairNames second{
        {QStringLiteral("Library6.iPhoto.bak")},
        {QStringLiteral("Library6.iPhoto.bak"), QStringLiteral("iPhotoMain.db"), QStringLiteral("iPhotoAux.db")},
        {QStringLiteral("Library6.iPhoto")}};
    return attempt == 0 ? first : second;
}

std::mutex& stubDigestsMutex()
{
    static std::mutex mutex;
    return mutex;
}

VLLibrary::StubFacesDigests& stubDigests()
{
    // The stub files iPhoto writes for libraries it has not yet upgraded.
    static VLLibrary::StubFacesDigests digests{QStringLiteral("756c7e009523aa441f7bfd59a69fcdef"),
                                               QStringLiteral("78bacccfa8efa7e84b3b1ed28804b218")};
    return digests;
}

QString describe(const platform::ErrorPtr& error)
{
    if (!error)
        return QStringLiteral("(null)");
    return QStringLiteral("%1 (%2 %3)").arg(error->localizedDescription(), error->domain()).arg(error->code());
}

bool isStubDatabase(const QString& path, const QString& digestText)
{
    const std::optional<QByteArray> expected = hexStringData(digestText);
    const QByteArray digest = ZRMD5Operation::calculateMD5ForPath(path);
    return expected && !digest.isNull() && digest == *expected;
}

} // namespace vllibraryactivation

// ---- the saved copy of iPhoto's preferences

platform::ErrorPtr VLLibrary::createDefaultPrefsIfNecessary()
{
    const auto manager = libraryManager();
    if (!manager)
        return nullptr;
    // Never a preference file in a folder that holds no library.
    const QString folder = path();
    if (!QFileInfo(folder).isDir() || !isValidLibraryAtPath(folder))
        return nullptr;
    return manager->createDefaultPrefsForLibraryAtPath(folder);
}

platform::ErrorPtr VLLibrary::saveData()
{
    platform::FileManager& fileManager = currentThreadFileManager();
    const QString globalPath = VLGlobalIPhotoPrefsPath();
    // A missing or empty domain has nothing to keep; copying it would wipe
    // the library's own settings.
    if (!fileManager.fileExistsAtPath(globalPath) || totalSizeOfFileAtPath(fileManager, globalPath) == 0)
        return nullptr;
    if (platform::ErrorPtr error = duplicatePathToPathOverwrite(fileManager, globalPath, savedPrefsPath(), true))
        return error;
    // The set lays its values over the file whenever it saves: they must be
    // the copied ones, or the next switch would undo what the user set in iPhoto.
    if (const auto prefs = savedPrefs())
        (void)prefs->refreshPrefData();
    return nullptr;
}

// ---- switching

platform::ErrorPtr VLLibrary::makeActive()
{
    if (VLIPhotoIsRunning()) {
        return POSIXError(EBUSY, ZRLocalizedStringWithDefaultValue(
                                     QStringLiteral("VLLibrary.iPhotoRunningError.description"),
                                     QStringLiteral("Cannot make library \u201c%@\u201d active while iPhoto is still "
                                                    "running."),
                                     name()));
    }
    if (platform::ErrorPtr error = createDefaultPrefsIfNecessary())
        return error;

    const std::shared_ptr<VLPreferences> prefs = savedPrefs();
    if (!prefs)
        return errorWithDescription(QStringLiteral("The library has no saved iPhoto preferences"));
    prefs->setLibraryPath(path());
    // A saved copy that cannot be read must not become an empty domain:
    // iPhoto would lose every setting and forget its library.
    platform::ErrorPtr error;
    const std::optional<platform::ValueDictionary> domain = prefs->prefsDictionary(&error);
    if (!domain)
        return error;
    if (!platform::UserDefaults::standardUserDefaults()->setPersistentDomain(*domain, VLIPhotoBundleIdentifier,
                                                                              &error)) {
        return error;
    }

    // Logged by the call; iPhoto finds its library without the recent list.
    (void)updateiAppsPrefsFile();
    resetInterruptedIPhoto9Upgrade();
    removeStubFacesDatabaseIfAppropriate();
    return nullptr;
}

platform::ErrorPtr VLLibrary::updateiAppsPrefsFile()
{
    platform::FileManager& fileManager = currentThreadFileManager();
    const QString filePath = VLIAppsPrefsPath();
    platform::PropertyListFormat format = platform::PropertyListFormat::Xml;
    platform::ValueDictionary dictionary;

    const auto malformed = [](const QString& reason) {
        return errorWithDomainCodeDescriptionRecoverySuggestion(
            VLErrorDomain, 22,
            ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibrary.iAppsPlistMalformedError.description"),
                                              QStringLiteral("The iApps preference file is malformed.\n%@"), reason),
            QString());
    };
    const auto work = [&]() -> platform::ErrorPtr {
        if (fileManager.fileExistsAtPath(filePath)) {
            QFile file(filePath);
            if (!file.open(QIODevice::ReadOnly))
                return POSIXError(errno ? errno : EIO, file.errorString());
            const QByteArray data = file.readAll();
            if (file.error() != QFileDevice::NoError)
                return POSIXError(EIO, file.errorString());
            platform::ErrorPtr parseError;
            const platform::Value plist = platform::propertyListFromData(data, &format, &parseError);
            if (parseError)
                return malformed(parseError->localizedDescription());
            if (!plist.isDictionary())
                return malformed(QStringLiteral("Its top level is not a dictionary."));
            dictionary = plist.dictionary();
        }
        const QString albumData = QUrl::fromLocalFile(albumXMLPath()).toString(QUrl::FullyEncoded);
        dictionary[vllibraryactivation::RecentDatabasesKey] = platform::Value(platform::ValueArray{platform::Value(albumData)});

        platform::ErrorPtr writeError;
        const QByteArray data = platform::dataFromPropertyList(platform::Value(dictionary), format, &writeError);
        if (writeError || data.isEmpty()) {
            return errorWithDomainCodeDescriptionRecoverySuggestion(
                VLErrorDomain, 22,
                ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibrary.iAppsPlistWriteError"),
                                                  QStringLiteral("The iApps preference data could not be generated")),
                QString());
        }
        if (!platform::StandardPaths::ensureFolder(platform::StandardPaths::preferencesFolder(), &writeError))
            return writeError;
        if (!platform::writeFileAtomically(filePath, data, &writeError))
            return writeError;
        return nullptr;
    };

    platform::ErrorPtr error = work();
    if (error) {
        qCWarning(lcVLLibraryActivation).noquote()
            << QStringLiteral("error writing com.apple.iApps.plist file: %1").arg(vllibraryactivation::describe(error));
    }
    return error;
}

// ---- tidying the folder

void VLLibrary::resetInterruptedIPhoto9Upgrade()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto& names = vllibraryactivation::repairAttempt(attempt);
        if (resetInterruptedIPhoto9UpgradeWithBackupFilenames(names.backups, names.interrupted, names.targets))
            return;
    }
}

bool VLLibrary::resetInterruptedIPhoto9UpgradeWithBackupFilenames(const QStringList& backupFilenames,
                                                                  const QStringList& interruptedFilenames,
                                                                  const QStringList& originalFilenames)
{
    using vllibraryactivation::stubSizeLimit;
    platform::FileManager& fileManager = currentThreadFileManager();
    const QString folder = path();
    const QString backupFolder = platform::stringByAppendingPathComponent(folder, QStringLiteral("Backup"));
    const auto inFolder = [&](const QString& name) { return platform::stringByAppendingPathComponent(folder, name); };

    // iPhoto keeps its backups there once an upgrade has finished.
    const bool backedUp = std::all_of(backupFilenames.begin(), backupFilenames.end(), [&](const QString& name) {
        return fileManager.fileExistsAtPath(platform::stringByAppendingPathComponent(backupFolder, name));
    });
    if (backedUp)
        return false;
    for (qsizetype i = 0; i < interruptedFilenames.size(); ++i) {
        const QString interrupted = inFolder(interruptedFilenames[i]);
        if (!fileManager.fileExistsAtPath(interrupted))
            return false;
        if (i < originalFilenames.size() && totalSizeOfFileAtPath(fileManager, interrupted) <= stubSizeLimit)
            return false;
    }

    qCInfo(lcVLLibraryActivation).noquote() << QStringLiteral("Repairing an interrupted iPhoto 9 upgrade in %1").arg(folder);
    for (qsizetype i = 0; i < interruptedFilenames.size(); ++i) {
        const QString interrupted = inFolder(interruptedFilenames[i]);
        const QString target = i < originalFilenames.size() ? inFolder(originalFilenames[i]) : QString();
        const bool targetExists = !target.isNull() && fileManager.fileExistsAtPath(target);
        const QString tested = targetExists ? target : interrupted;
        if (totalSizeOfFileAtPath(fileManager, tested) < stubSizeLimit) {
            if (tested == target) {
                // The stub target goes by the backup taking its place in one step.
                const int renamed =
                    std::rename(QFile::encodeName(interrupted).constData(), QFile::encodeName(target).constData());
                const int renameErrno = errno;
                if (renamed == 0) {
                    qCInfo(lcVLLibraryActivation).noquote()
                        << QStringLiteral("Replaced the stub %1 with %2").arg(target, interrupted);
                } else {
                    qCWarning(lcVLLibraryActivation).noquote()
                        << QStringLiteral("Could not replace the stub %1 with %2: %3")
                               .arg(target, interrupted, QString::fromLocal8Bit(std::strerror(renameErrno)));
                }
                continue;
            }
            if (platform::ErrorPtr error = removeFileAtPath(fileManager, tested)) {
                qCWarning(lcVLLibraryActivation).noquote()
                    << QStringLiteral("Could not delete the stub %1: %2").arg(tested, vllibraryactivation::describe(error));
                continue;
            }
            qCInfo(lcVLLibraryActivation).noquote() << QStringLiteral("Deleted the stub %1").arg(tested);
        }
        if (target.isNull())
            continue;
        // Never over a file that is there: a real database must survive.
        if (platform::ErrorPtr error = movePath(fileManager, interrupted, target)) {
            qCWarning(lcVLLibraryActivation).noquote()
                << QStringLiteral("Could not move %1 to %2: %3").arg(interrupted, target, vllibraryactivation::describe(error));
        } else {
            qCInfo(lcVLLibraryActivation).noquote() << QStringLiteral("Moved %1 to %2").arg(interrupted, target);
        }
    }
    return true;
}

VLLibrary::StubFacesDigests VLLibrary::stubFacesDatabaseDigests()
{
    std::lock_guard lock(vllibraryactivation::stubDigestsMutex());
    return vllibraryactivation::stubDigests();
}

void VLLibrary::setStubFacesDatabaseDigests(const StubFacesDigests& digests)
{
    std::lock_guard lock(vllibraryactivation::stubDigestsMutex());
    vllibraryactivation::stubDigests() = digests;
}

void VLLibrary::removeStubFacesDatabaseIfAppropriate()
{
    platform::FileManager& fileManager = currentThreadFileManager();
    const StubFacesDigests digests = stubFacesDatabaseDigests();
    const std::pair<QString, QString> files[] = {{iPhoto8FacesDatabasePath(), digests.faceDatabase},
                                                 {iPhoto8FaceBlobDatabasePath(), digests.faceBlobDatabase}};
    QStringList present;
    for (const auto& [file, digest] : files) {
        if (fileManager.fileExistsAtPath(file))
            present.append(file);
    }
    if (present.isEmpty())
        return;
    const auto version = versionNumber();
    const auto iPhoto8 = ZRVersionNumber::versionWithString(QStringLiteral("8.0"));
    if (!version
        || !VLVersionHelper::sharedVersionHelper()->doesLibraryWithType(VLLibraryTypeIPhoto, version.get(), iPhoto8.get()))
        return;
    for (const auto& [file, digest] : files) {
        if (present.contains(file) && !vllibraryactivation::isStubDatabase(file, digest))
            return;
    }
    for (const QString& file : present) {
        if (platform::ErrorPtr error = removeFileAtPath(fileManager, file)) {
            qCWarning(lcVLLibraryActivation).noquote()
                << QStringLiteral("Could not delete the stub %1: %2").arg(file, vllibraryactivation::describe(error));
        } else {
            qCInfo(lcVLLibraryActivation).noquote() << QStringLiteral("Deleted the stub %1").arg(file);
        }
    }
}
