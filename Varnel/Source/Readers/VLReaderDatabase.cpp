#include "Varnel/Source/Readers/VLReaderDatabase.h"

#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/RegularFile.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace VLReaderDatabaseFiles {

const QString JournalSuffix = QStringLiteral("-journal");
const QString WalSuffix = QStringLiteral("-wal");

platform::ErrorPtr missingFileError(const QString& path)
{
    return platform::makeSqliteError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file %1").arg(path), QString(),
                                     path);
}

// Bytes 18 and 19 of the header are the read and write format versions: 2 in
// write-ahead-log mode.
bool headerSaysWal(const QString& path)
{
    const int fd = platform::openRegularFileForReading(path);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith("SQLite format 3") && (header[18] == 2 || header[19] == 2);
}

bool copyFile(const QString& from, const QString& to, platform::ErrorPtr* error)
{
    QFile source(from);
    if (source.copy(to))
        return true;
    if (error)
        *error = platform::makeSqliteError(SQLITE_IOERR,
                                           QStringLiteral("could not copy %1 for reading: %2").arg(from, source.errorString()),
                                           QString(), from);
    return false;
}

} // namespace VLReaderDatabaseFiles

using namespace VLReaderDatabaseFiles;

VLReaderDatabase::VLReaderDatabase(std::shared_ptr<ZRLogger> logger) : m_logger(std::move(logger)) {}

VLReaderDatabase::~VLReaderDatabase()
{
    close();
}

bool VLReaderDatabase::needsPrivateCopy(const QString& path)
{
    return QFileInfo::exists(path + JournalSuffix) || QFileInfo::exists(path + WalSuffix) || headerSaysWal(path);
}

std::shared_ptr<ZRSqliteDatabase> VLReaderDatabase::open(const QString& path, platform::ErrorPtr* error)
{
    const QString readable = readablePath(path, error);
    if (readable.isNull())
        return nullptr;
    auto database = std::make_shared<ZRSqliteDatabase>(readable);
    database->setLogger(m_logger);
    if (!database->open(platform::SqliteDatabase::OpenMode::ReadOnly, error))
        return nullptr;
    m_connections.push_back(database);
    return database;
}

bool VLReaderDatabase::attach(platform::SqliteDatabase& connection, const QString& path, const QString& schemaName,
                              platform::ErrorPtr* error)
{
    const QString readable = readablePath(path, error);
    if (readable.isNull())
        return false;
    return attachDatabaseAtPath(connection, readable, schemaName, error);
}

void VLReaderDatabase::close()
{
    for (const auto& connection : m_connections)
        connection->close();
    m_connections.clear();
    if (!m_privateFolder.isEmpty()) {
        QDir(m_privateFolder).removeRecursively();
        m_privateFolder.clear();
    }
}

QString VLReaderDatabase::readablePath(const QString& path, platform::ErrorPtr* error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        if (error)
            *error = missingFileError(path);
        return QString();
    }
    if (!needsPrivateCopy(path))
        return path;
    return makePrivateCopy(path, error);
}

QString VLReaderDatabase::makePrivateCopy(const QString& path, platform::ErrorPtr* error)
{
    if (m_privateFolder.isEmpty()) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/varnel-read-XXXXXX"));
        if (!mkdtemp(pattern.data())) {
            if (error)
                *error = platform::makeSqliteError(
                    SQLITE_CANTOPEN,
                    QStringLiteral("could not make a private folder for reading: %1").arg(QString::fromLocal8Bit(std::strerror(errno))),
                    QString(), path);
            return QString();
        }
        m_privateFolder = QFile::decodeName(pattern);
    }

    // Each copy in a folder of its own keeps the file's name, which its
    // journal or log is named after.
    const QString folder = platform::stringByAppendingPathComponent(m_privateFolder, QString::number(++m_copyCount));
    if (!QDir().mkdir(folder)) {
        if (error)
            *error = platform::makeSqliteError(SQLITE_CANTOPEN, QStringLiteral("could not make a private folder for reading"),
                                               QString(), path);
        return QString();
    }
    const QString copy = platform::stringByAppendingPathComponent(folder, QFileInfo(path).fileName());
    if (!copyFile(path, copy, error))
        return QString();
    for (const QString& suffix : {JournalSuffix, WalSuffix}) {
        if (QFileInfo::exists(path + suffix) && !copyFile(path + suffix, copy + suffix, error))
            return QString();
    }

    // Opening the copy for writing rolls back its journal or replays its log;
    // it then leaves write-ahead-log mode so that it reads like any other file.
    {
        platform::SqliteDatabase recovery(copy);
        if (!recovery.open(platform::SqliteDatabase::OpenMode::ReadWrite, error))
            return QString();
        if (headerSaysWal(copy) || QFileInfo::exists(copy + WalSuffix)) {
            if (!recovery.executeUpdate(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, error)
                || !recovery.setJournalMode(platform::SqliteDatabase::JournalMode::Delete, error))
                return QString();
        }
        if (!recovery.close(error))
            return QString();
    }

    m_copiedPaths.append(path);
    if (m_logger)
        m_logger->logInfo(QStringLiteral("Reading a private copy of %@, which has a journal or log to recover"), path);
    return copy;
}
