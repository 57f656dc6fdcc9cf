#include "Varnel/Source/Readers/VLFileListing.h"

#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRMD5Operation.h"
#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/PathStrings.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VLFileListingSupport {

// Seconds between 1970 and 2001.
constexpr std::int64_t ReferenceDateOffset = 978307200;

platform::Date modificationDateOf(const struct stat& status)
{
    // Whole seconds first, so that the fraction keeps what precision a double allows.
    return platform::Date(double(std::int64_t(status.st_mtim.tv_sec) - ReferenceDateOffset)
                          + double(status.st_mtim.tv_nsec) / 1e9);
}

// The file-system attribute type string of the entry itself.
const QString& typeStringOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return platform::FileTypeRegular;
    case S_IFDIR: return platform::FileTypeDirectory;
    case S_IFLNK: return platform::FileTypeSymbolicLink;
    case S_IFBLK: return platform::FileTypeBlockSpecial;
    case S_IFCHR: return platform::FileTypeCharacterSpecial;
    case S_IFSOCK: return platform::FileTypeSocket;
    default: return platform::FileTypeUnknown;  // pipes among them
    }
}

platform::ErrorPtr readError(int code, const QString& path, const QString& what)
{
    return platform::Error::create(platform::POSIXErrorDomain, code,
                                   {{platform::LocalizedDescriptionKey, what.arg(path)},
                                    {platform::FilePathErrorKey, path}});
}

QByteArray defaultDigest(const std::shared_ptr<QIODevice>& stream, std::int64_t size, platform::ErrorPtr* error)
{
    ZRMD5Operation operation(stream, size);
    operation.setBufferSize(VLFileListing::digestBufferSizeForFileSize(size));
    const platform::Value result = operation.performOperationWithError(error);
    return result.isData() ? result.toData() : QByteArray();
}

struct DirectoryCloser
{
    void operator()(DIR* directory) const { ::closedir(directory); }
};

} // namespace VLFileListingSupport

std::uint64_t VLFileListing::digestBufferSizeForFileSize(std::int64_t size)
{
    // Pieces that stay in the processor's cache between the read and the
    // digest; a small file in one piece (one read past the end ends it).
    const std::uint64_t wanted = size > 0 ? std::uint64_t(size) + 1 : 1;
    return std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, 4096), DigestPieceSize);
}

VLFileListing::VLFileListing(QString libraryPath)
    : m_libraryPath(std::move(libraryPath))
    , m_digest(VLFileListingSupport::defaultDigest)
{
}

VLFileListing::~VLFileListing() = default;

platform::ErrorPtr VLFileListing::run()
{
    m_recordsStored = 0;
    m_digestsComputed = 0;
    m_uncommitted = 0;
    m_pruned = false;
    m_checksumDatabase = VLChecksumDatabase::create(m_libraryPath);
    if (!m_checksumDatabase)
        return errorWithDescription(QStringLiteral("The library %1 has no checksum database").arg(m_libraryPath));
    if (platform::ErrorPtr error = m_checksumDatabase->openDatabase()) {
        m_checksumDatabase->closeDatabase();
        return error;
    }

    platform::ErrorPtr error;
    m_keptKeys.clear();
    if (m_checksumDatabase->beginUpdates(&error))
        error = walk();
    // Unchanged records get this run's generation all at once, not one write each.
    if (m_checksumDatabase->checksumDatabase() && m_checksumDatabase->checksumDatabase()->isInTransaction()) {
        if (platform::ErrorPtr stampError = m_checksumDatabase->stampKeptRecords(m_keptKeys, !error); stampError && !error)
            error = stampError;
    }
    m_keptKeys.clear();
    platform::ErrorPtr commitError;
    if (m_checksumDatabase->checksumDatabase() && m_checksumDatabase->checksumDatabase()->isInTransaction()
        && !m_checksumDatabase->commitUpdates(&commitError) && !error)
        error = commitError;
    // Only a complete walk knows which records are gone.
    if (!error) {
        m_checksumDatabase->pruneObsoleteRecords();
        m_pruned = true;
    }
    m_checksumDatabase->closeDatabase();
    return error;
}

platform::ErrorPtr VLFileListing::walk()
{
    using namespace VLFileListingSupport;
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(m_libraryPath).constData(), resolved))
        return readError(errno, m_libraryPath, QStringLiteral("The directory %1 could not be read"));
    m_rootPath = QFile::decodeName(resolved);
    m_databaseName = QFileInfo(m_checksumDatabase->databasePath()).fileName();
    m_journalName = m_databaseName + QStringLiteral("-journal");

    // Folders still to read, as paths relative to the root ("" for the root).
    std::vector<QString> pending{QString()};
    while (!pending.empty()) {
        const QString relativeFolder = std::move(pending.back());
        pending.pop_back();
        const QString folderPath = relativeFolder.isEmpty() ? m_rootPath : m_rootPath + QLatin1Char('/') + relativeFolder;
        std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(QFile::encodeName(folderPath).constData()));
        if (!directory)
            return readError(errno, folderPath, QStringLiteral("The directory %1 could not be read"));
        const int directoryFD = ::dirfd(directory.get());
        std::vector<QString> folders;
        for (;;) {
            errno = 0;
            const struct dirent* entry = ::readdir(directory.get());
            if (!entry) {
                if (errno != 0)
                    return readError(errno, folderPath, QStringLiteral("The directory %1 could not be read"));
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            if (m_cancellationCheck)
                if (platform::ErrorPtr cancelled = m_cancellationCheck())
                    return cancelled;
            const QString fileName = QFile::decodeName(name);
            // The database describes the library, not itself: it changes with every store.
            if (relativeFolder.isEmpty() && (fileName == m_databaseName || fileName == m_journalName))
                continue;
            const QString relativePath = relativeFolder.isEmpty() ? fileName : relativeFolder + QLatin1Char('/') + fileName;
            bool enter = false;
            if (platform::ErrorPtr error = storeEntry(m_rootPath + QLatin1Char('/') + relativePath, relativePath,
                                                      directoryFD, name, &enter))
                return error;
            if (enter)
                folders.push_back(relativePath);
        }
        // Reversed, so that folders are read in the order they were met.
        pending.insert(pending.end(), std::make_move_iterator(folders.rbegin()), std::make_move_iterator(folders.rend()));
    }
    return nullptr;
}

platform::ErrorPtr VLFileListing::storeEntry(const QString& path, const QString& relativePath, int dirFD,
                                             const char* name, bool* enter)
{
    using namespace VLFileListingSupport;
    struct stat status {};
    if (::fstatat(dirFD, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return readError(errno, path, QStringLiteral("The attributes of %1 could not be read"));
    const std::uint32_t type = VLChecksumRecord::fileTypeFromFileManagerTypeString(typeStringOf(status.st_mode));
    const std::optional<platform::Date> date = modificationDateOf(status);
    std::optional<std::int64_t> size;
    if (type == VLChecksumFileTypeRegular || type == VLChecksumFileTypeSymbolicLink)
        size = std::int64_t(status.st_size);

    // An up-to-date record is kept, digest included, and only gets this run's
    // generation (at the end of the run, with the others).
    platform::ErrorPtr error;
    bool upToDate = false;
    const QString key = m_checksumDatabase->databaseKeyForFilePath(path);
    if (!m_checksumDatabase->recordIsUpToDate(key, date, size, &upToDate, &error))
        return error;
    if (upToDate) {
        m_keptKeys.insert(key);
    } else {
        VLChecksumRecord record;
        record.setFilePath(path);
        record.setModDate(date);
        record.setFileSize(size);
        record.setFileType(type);
        if (type == VLChecksumFileTypeRegular && m_shouldCalculateChecksum
            && m_shouldCalculateChecksum(QUrl::fromLocalFile(path))) {
            auto stream = std::make_shared<QFile>(path);
            // A file that does not open keeps no digest; that is no error.
            // Unbuffered: the digest reads large pieces, which need no second copy.
            if (stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                const QByteArray digest = m_digest(stream, *size, &error);
                stream->close();
                if (error)
                    return error;
                record.setChecksum(digest);
                ++m_digestsComputed;
            }
        }
        if (!m_checksumDatabase->updateWithChecksumRecord(record, &error))
            return error;
    }
    ++m_recordsStored;
    // Unchanged entries count too: an empty transaction commits without a
    // write, and others waiting to write get their turn as before.
    if (++m_uncommitted >= RecordsPerTransaction) {
        m_uncommitted = 0;
        if (!m_checksumDatabase->commitUpdates(&error) || !m_checksumDatabase->beginUpdates(&error))
            return error;
    }

    if (type == VLChecksumFileTypeDirectory) {
        *enter = !m_pathsToSkip.contains(path)
            && !m_pathsToSkip.contains(platform::stringByAppendingPathComponent(m_libraryPath, relativePath));
    }
    return nullptr;
}
