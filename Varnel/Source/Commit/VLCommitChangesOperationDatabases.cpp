// The commit's work straight on the library's database files, while iPhoto
// is not running: the queued SQL statements, the face databases' backup and
// restore, and the face and place copies.
//
// The face database's backup, "<database>.varnbak" beside it, is made before
// iPhoto opens the library and put back before the faces are copied, so the
// faces go into the database as it was before the import. Its invariants:
//   1. the backup is whole whenever it exists: it is written under another
//      name ("<backup>.part") and renamed once SQLite has written and synced it;
//      it has the database's permissions;
//   2. the backup stays until the rename that makes it the database; that
//      rename replaces the database in one step, so at every moment the
//      database is iPhoto's or the backup's;
//   3. no journal is ever left beside the database for the backup: a hot
//      journal belongs to iPhoto's file and would be played back into the
//      restored one. It is rolled back into its own file (or removed where
//      that file cannot take it) before the rename;
//   4. reading the database for the backup and replacing it hold the
//      library's write lock, with iPhoto quit.

#include "Varnel/Source/Commit/VLCommitChangesOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCopyFacesOperation.h"
#include "Varnel/Source/Commit/VLCopyPlacesOperation.h"
#include "Varnel/Source/Commit/VLExecuteSQLStatementsOperation.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"
#include "Varnel/Source/Commit/VLRegenerateThumbnailsOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using platform::ErrorPtr;

namespace vlcommitchangesoperationdatabases {

const QString JournalSuffix = QStringLiteral("-journal");

QString partPath(const QString& backupPath)
{
    return backupPath + QStringLiteral(".part");
}

ErrorPtr fileError(int code, const QString& action, const QString& path)
{
    return POSIXError(code, QStringLiteral("%1 \u201c%2\u201d: %3")
                                .arg(action, path, QString::fromLocal8Bit(std::strerror(code))));
}

// Writes the file's data and the folder's entry for it to the disk, so that
// a rename done afterwards never names a file whose data is not there yet.
ErrorPtr syncItem(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return fileError(errno, QStringLiteral("Cannot open"), path);
    const int result = ::fsync(descriptor);
    const int failure = errno;
    ::close(descriptor);
    // Folders on some file systems refuse fsync; their entries are then
    // written by the file system's own order.
    if (result != 0 && failure != EINVAL)
        return fileError(failure, QStringLiteral("Cannot write to disk"), path);
    return nullptr;
}

// Renames `from` over `to` in one step, then writes the folder's entries.
ErrorPtr renameOver(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return fileError(errno, QStringLiteral("Cannot rename to"), to);
    (void)syncItem(QFileInfo(to).path());
    return nullptr;
}

// A "-journal" beside the database settled: SQLite plays a hot one back
// into the database when it opens it for writing and removes it; whatever is
// left (a journal of a file that cannot be opened, or one not hot) is removed.
ErrorPtr settleJournal(const QString& databasePath)
{
    const QString journal = databasePath + JournalSuffix;
    if (!QFileInfo::exists(journal))
        return nullptr;
    {
        platform::SqliteDatabase database(databasePath);
        if (database.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr))
            database.close();
    }
    if (QFileInfo::exists(journal) && ::unlink(QFile::encodeName(journal).constData()) != 0 && errno != ENOENT)
        return fileError(errno, QStringLiteral("Cannot remove"), journal);
    return nullptr;
}

// The permission bits of the file at `path`.
ErrorPtr permissionsOf(const QString& path, mode_t* mode)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return fileError(errno, QStringLiteral("Cannot read the permissions of"), path);
    *mode = status.st_mode & 0777;
    return nullptr;
}

ErrorPtr setPermissions(const QString& path, mode_t mode)
{
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        return fileError(errno, QStringLiteral("Cannot set the permissions of"), path);
    return nullptr;
}

// Makes `file`, empty, with the permissions `mode` and writable by its owner
// while SQLite fills it. A database SQLite makes itself is readable by
// everyone the umask allows; the backup, and the database the restore makes
// of it, must stay as private, or as shared, as the user's database.
ErrorPtr createEmptyFile(const QString& file, mode_t mode)
{
    const QByteArray name = QFile::encodeName(file);
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return fileError(errno, QStringLiteral("Cannot create"), file);
    const int result = ::fchmod(descriptor, mode | S_IWUSR);
    const int failure = errno;
    ::close(descriptor);
    if (result != 0)
        return fileError(failure, QStringLiteral("Cannot set the permissions of"), file);
    return nullptr;
}

// Removes what a backup cut short left: the partial copy and its journal.
void removePartial(const QString& part)
{
    QFile::remove(part + JournalSuffix);
    QFile::remove(part);
}

} // namespace vlcommitchangesoperationdatabases

using namespace vlcommitchangesoperationdatabases;

// ---- deferred SQL

void VLCommitChangesOperation::addSQLStatement(const QString& statement, const platform::ValueArray& arguments,
                                               const QString& databasePath)
{
    std::shared_ptr<VLExecuteSQLStatementsOperation>& operation = m_executeSQLStatementOperations[databasePath];
    if (!operation) {
        operation = std::make_shared<VLExecuteSQLStatementsOperation>(databasePath);
        operation->setLibrary(m_destinationArchive ? m_destinationArchive->library() : nullptr);
    }
    operation->addStatement(statement, arguments);
}

ErrorPtr VLCommitChangesOperation::executeSQLStatements()
{
    beginSegment(VLCommitSegmentExecuteSQLStatements);
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCommitChangesOperation.progress.restoringPhotoAttributes"),
        QStringLiteral("Restoring photo attributes…")));
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.log.restoringPhotoAttributes"),
                                                    QStringLiteral("Restoring photo attributes…")));
    ErrorPtr error = quitIPhotoAndWait();
    if (!error && !m_executeSQLStatementOperations.empty()) {
        const float share = 1.0f / static_cast<float>(m_executeSQLStatementOperations.size());
        for (const auto& [path, operation] : m_executeSQLStatementOperations) {
            error = checkForCancellation();
            if (error)
                break;
            ErrorPtr failure;
            (void)performSubOperation(operation, share, &failure);
            error = logError(failure);
            if (error)
                break;
        }
    }
    endSegment(VLCommitSegmentExecuteSQLStatements);
    return error;
}

// ---- face databases

QString VLCommitChangesOperation::backupPathForFaceDatabasePath(const QString& path) const
{
    return path + QStringLiteral(".varnbak");
}

ErrorPtr VLCommitChangesOperation::backupFacesDatabaseAtPath(const QString& path, const QString& name,
                                                             const QString& type)
{
    const QString backupPath = backupPathForFaceDatabasePath(path);
    const QString part = partPath(backupPath);
    const bool exists = QFileInfo::exists(path);
    ErrorPtr error = exists ? quitIPhotoAndWait() : nullptr;
    std::unique_ptr<VLLibraryWriteLock> lock;
    const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
    if (!error && library)
        lock = VLLibraryWriteLock::lockLibrary(*library, &error);
    if (error)
        return error;
    if (exists) {
        logDebugFormat(QStringLiteral("Backing up %@ to %@"), path, backupPath);
        removePartial(part);
        // Opened for writing, so that a hot journal a killed iPhoto left is
        // rolled back into its file instead of failing the opening.
        platform::SqliteDatabase database(path);
        mode_t mode = 0;
        if (database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error))
            error = permissionsOf(path, &mode);
        if (!error)
            error = createEmptyFile(part, mode);
        if (!error && database.backupToFile(part, &error) && (mode & S_IWUSR) == 0)
            error = setPermissions(part, mode);
        database.close();
    } else {
        logDebugFormat(QStringLiteral("Copying empty database to %@"), backupPath);
        removePartial(part);
        const QString resource = platform::Bundle::main()->pathForResource(name, type);
        if (resource.isEmpty()) {
            error = POSIXError(ENOENT, ZRLocalizedStringWithDefaultValue(
                                           QStringLiteral("VLCommitChangesOperation.error.emptyFaceDatabaseMissing"),
                                           QStringLiteral("The empty face database “%@.%@” is missing from the application"),
                                           name, type));
        } else if (!QFile::copy(resource, part)) {
            error = fileError(EIO, QStringLiteral("Cannot copy the empty face database to"), part);
        } else {
            // The resource may be read-only where the application is
            // installed; the library's database must not be.
            QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            error = syncItem(part);
        }
    }
    if (!error)
        error = renameOver(part, backupPath);
    if (error)
        removePartial(part);
    return error;
}

ErrorPtr VLCommitChangesOperation::restoreFacesDatabaseToPath(const QString& path)
{
    const QString backupPath = backupPathForFaceDatabasePath(path);
    if (!QFileInfo::exists(backupPath))
        return nullptr;
    ErrorPtr error;
    std::unique_ptr<VLLibraryWriteLock> lock;
    if (const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr) {
        lock = VLLibraryWriteLock::lockLibrary(*library, &error);
        if (!lock)
            return error;
    }
    if (QFileInfo::exists(path))
        logDebugFormat(QStringLiteral("Removing faces database at %@"), path);
    error = settleJournal(path);
    if (!error) {
        logDebugFormat(QStringLiteral("Restoring faces database from %@"), backupPath);
        error = renameOver(backupPath, path);
    }
    return error;
}

// ---- faces and places

ErrorPtr VLCommitChangesOperation::copyFacesToDestination()
{
    beginSegment(VLCommitSegmentCopyFaces);
    ErrorPtr error = restoreFacesDatabaseForLibrary(m_destinationArchive ? m_destinationArchive->library() : nullptr);
    if (!error) {
        const auto copy = std::make_shared<VLCopyFacesOperation>(m_destinationArchive);
        updateProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.progress.copyingFaces"),
                                                                QStringLiteral("Copying faces…")));
        (void)performSubOperation(copy, 1.0f, &error);
    }
    endSegment(VLCommitSegmentCopyFaces);
    return error;
}

ErrorPtr VLCommitChangesOperation::regenerateFaceThumbnails()
{
    beginSegment(VLCommitSegmentRegenFaceThumbs);
    // The photos with faces this commit imported.
    std::vector<VLPhoto*> imported;
    if (m_destinationArchive)
        for (VLPhoto* photo : m_destinationArchive->photos().value_or(std::vector<VLPhoto*>{}))
            if (photo->isInserted() && !photo->hasTemporaryID() && !photo->faces().empty())
                imported.push_back(photo);
    const auto regeneration = std::make_shared<VLRegenerateThumbnailsOperation>(
        m_destinationArchive ? m_destinationArchive->library() : nullptr, std::move(imported));
    const QString key = QStringLiteral("faceThumbRelaunchInterval");
    const std::int64_t interval = platform::UserDefaults::standardUserDefaults()->integerForKey(key);
    regeneration->setRelaunchInterval(interval > 0 ? static_cast<std::uint64_t>(interval) : 0);
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCommitChangesOperation.progress.regeneratingFaceThumbnails"), QStringLiteral("Regenerating face thumbnails…")));
    ErrorPtr error;
    (void)performSubOperation(regeneration, 1.0f, &error);
    endSegment(VLCommitSegmentRegenFaceThumbs);
    return error;
}

bool VLCommitChangesOperation::copyPlacesToDestinationWithError(ErrorPtr* error, bool /*userPlacesOnly*/)
{
    const auto copy = std::make_shared<VLCopyPlacesOperation>(m_destinationArchive);
    beginSegment(VLCommitSegmentCopyPlaces);
    ErrorPtr failure;
    (void)performSubOperation(copy, 1.0f, &failure);
    endSegment(VLCommitSegmentCopyPlaces);
    platform::setError(error, failure);
    return !failure;
}
