#include "Varnel/Source/Readers/VLChecksumDatabase.h"

#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLChecksumRecordEnumerator.h"
#include "Varnel/Source/Readers/VLReadersLogging.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"

#include <QtCore/QFile>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace VLChecksumDatabaseSQL {
const QString createRecords = QStringLiteral(
    "CREATE TABLE checksum_records (filePath VARCHAR PRIMARY KEY, modDate DOUBLE, fileSize INTEGER, "
    "fileType INTEGER, checksum BLOB, generationNumber INTEGER)");
const QString createVersion = QStringLiteral("CREATE TABLE version (primaryKey  INTEGER PRIMARY KEY, versionNumber INTEGER)");
const QString insertVersion = QStringLiteral("INSERT OR REPLACE INTO version (primaryKey, versionNumber) VALUES (?, ?)");
const QString selectFormat = QStringLiteral("SELECT versionNumber FROM version WHERE primaryKey=1");
const QString selectGeneration = QStringLiteral("SELECT versionNumber FROM version WHERE primaryKey=2");
const QString updateGeneration = QStringLiteral("UPDATE version SET versionNumber=? WHERE primaryKey=2");
const QString lookup = QStringLiteral(
    "SELECT filePath, modDate, fileSize, checksum, fileType FROM checksum_records WHERE filePath=?");
// Keys per batch lookup: well below SQLite's limit on bound values.
constexpr qsizetype lookupBatchSize = 400;
const QString lookupBatch = QStringLiteral(
    "SELECT filePath, modDate, fileSize, checksum, fileType FROM checksum_records WHERE filePath IN (%1)");
// Every record, for a batch that asks for a good part of the table: one pass
// costs less than looking each key up in the index.
const QString lookupAll = QStringLiteral("SELECT filePath, modDate, fileSize, checksum, fileType FROM checksum_records");
// A batch asking for at least one key in this many records reads them all.
constexpr std::uint64_t lookupAllRatio = 3;
const QString store = QStringLiteral(
    "INSERT OR REPLACE INTO checksum_records (filePath, modDate, fileSize, fileType, checksum, generationNumber) "
    "VALUES (?, ?, ?, ?, ?, ?)");
// The up-to-date test of VLChecksumRecord in one statement: same date, same
// size, two missing values equal ("IS"), compared exactly.
const QString stamp = QStringLiteral(
    "UPDATE checksum_records SET generationNumber=?1 WHERE filePath=?2 AND modDate IS ?3 AND fileSize IS ?4");
// The same test, reading only.
const QString upToDate = QStringLiteral(
    "SELECT 1 FROM checksum_records WHERE filePath=?1 AND modDate IS ?2 AND fileSize IS ?3");
const QString countStale = QStringLiteral(
    "SELECT count(*) AS checksumRecordCount FROM checksum_records WHERE generationNumber < ? AND NOT filePath LIKE '/%'");
const QString stampStale = QStringLiteral(
    "UPDATE checksum_records SET generationNumber=?1 WHERE generationNumber < ?1 AND NOT filePath LIKE '/%'");
const QString stampKey = QStringLiteral("UPDATE checksum_records SET generationNumber=?1 WHERE filePath=?2");

const QString remove = QStringLiteral("DELETE FROM checksum_records WHERE filePath=?");
const QString prune = QStringLiteral("DELETE FROM checksum_records WHERE generationNumber < ? AND NOT filePath LIKE '/%'");
const QString count = QStringLiteral(
    "SELECT count(*) AS checksumRecordCount FROM checksum_records WHERE fileType=?");
const QString countAll = QStringLiteral("SELECT count(*) AS checksumRecordCount FROM checksum_records");
const QString allPaths = QStringLiteral("SELECT filePath FROM checksum_records");
} // namespace VLChecksumDatabaseSQL

namespace VLChecksumDatabaseKeys {
// The part of `path` after `prefix` (a folder and "/") when that part is a
// plain relative path: not empty, no doubled or trailing "/". Null otherwise,
// for the component-wise comparison to decide.
QStringView plainRemainderView(const QString& path, const QString& prefix)
{
    if (prefix.isEmpty() || path.size() <= prefix.size() || !path.startsWith(prefix))
        return QStringView();
    const QStringView rest = QStringView(path).mid(prefix.size());
    if (rest.startsWith(QLatin1Char('/')) || rest.endsWith(QLatin1Char('/')))
        return QStringView();
    // A doubled "/", looked for in one pass: the general substring search
    // took about 750 instructions per path of a library.
    for (qsizetype i = 1; i < rest.size(); ++i) {
        if (rest[i] == QLatin1Char('/') && rest[i - 1] == QLatin1Char('/'))
            return QStringView();
    }
    return rest;
}

QString plainRemainder(const QString& path, const QString& prefix)
{
    const QStringView rest = plainRemainderView(path, prefix);
    return rest.isNull() ? QString() : rest.toString();
}

QString folderPrefix(const QString& folder)
{
    if (folder.isEmpty())
        return QString();
    const QString standardized = platform::stringByStandardizingSlashes(folder);
    return standardized == QStringLiteral("/") ? standardized : standardized + QLatin1Char('/');
}
} // namespace VLChecksumDatabaseKeys

namespace VLChecksumDatabaseRows {
// The values of a row of `lookup`'s columns, read as the record's own
// constructor reads the result set, column by column, straight from the row.
VLChecksumEntry entryOfRow(const platform::SqliteResultSet::Row& row)
{
    VLChecksumEntry entry;
    // Only a number is a date.
    if (const platform::Value date = row.value(1); date.kind() == platform::Value::Kind::Integer)
        entry.modDate = platform::Date(static_cast<double>(date.toInt64()));
    else if (date.kind() == platform::Value::Kind::Double)
        entry.modDate = platform::Date(date.toDouble());
    entry.fileType = std::uint32_t(row.int64(4));
    entry.fileSize = row.int64IfNotNull(2);
    if (!row.isNull(3))
        entry.checksum = row.data(3);
    return entry;
}

std::shared_ptr<VLChecksumRecord> recordOfEntry(const VLChecksumEntry& entry, const QString& path)
{
    auto record = std::make_shared<VLChecksumRecord>();
    record->setFilePath(path);
    record->setModDate(entry.modDate);
    record->setFileType(entry.fileType);
    record->setFileSize(entry.fileSize);
    record->setChecksum(entry.checksum);
    return record;
}
} // namespace VLChecksumDatabaseRows

void VLChecksumEntryTable::setEntryForKey(const QString& key, const VLChecksumEntry& entry)
{
    m_entries.insert(key, entry);
    if (!m_coversAll)
        m_coveredKeys.insert(key);
}

QString VLChecksumDatabasePathForLibrary(const QString& libraryPath)
{
    return platform::stringByAppendingPathComponent(libraryPath, QStringLiteral("com.quillfen.varn.checksums.db"));
}

bool VLChecksumDatabaseKeyIsSafe(const QString& key)
{
    if (key.isEmpty() || key.contains(QChar(0)))
        return false;
    if (key.startsWith(QLatin1Char('/')))
        return true;
    const QStringList components = key.split(QLatin1Char('/'));
    return !components.contains(QStringLiteral(".."));
}

std::shared_ptr<VLChecksumDatabase> VLChecksumDatabase::create(const QString& libraryPath)
{
    if (platform::pathExtension(libraryPath) == QStringLiteral("varndb"))
        return nullptr;
    return std::make_shared<VLChecksumDatabase>(Passkey{}, libraryPath);
}

VLChecksumDatabase::VLChecksumDatabase(Passkey, const QString& libraryPath)
    : m_libraryPath(libraryPath)
    , m_databasePath(VLChecksumDatabasePathForLibrary(libraryPath))
{
    // Paths reached through the folder's resolved form (a walk resolves links)
    // are keyed relative to it too.
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(libraryPath).constData(), resolved)) {
        const QString resolvedPath = QFile::decodeName(resolved);
        if (platform::stringByStandardizingSlashes(resolvedPath) != platform::stringByStandardizingSlashes(libraryPath))
            m_resolvedLibraryPath = resolvedPath;
    }
    m_libraryPrefix = VLChecksumDatabaseKeys::folderPrefix(m_libraryPath);
    m_resolvedLibraryPrefix = VLChecksumDatabaseKeys::folderPrefix(m_resolvedLibraryPath);
}

VLChecksumDatabase::~VLChecksumDatabase()
{
    closeDatabase();
}

platform::ErrorPtr VLChecksumDatabase::notOpenError() const
{
    return errorWithDescription(QStringLiteral("The checksum database %1 is not open").arg(m_databasePath));
}

platform::ErrorPtr VLChecksumDatabase::openDatabase()
{
    closeDatabase();
    m_checksumDatabase = std::make_shared<ZRSqliteDatabase>(m_databasePath);
    if (!currentThreadFileManager().itemExistsAtPath(m_databasePath))
        return initializeDatabase();
    platform::ErrorPtr error;
    if (!m_checksumDatabase->open(platform::SqliteDatabase::OpenMode::ReadWrite, &error))
        return error;
    if ((error = checkDatabaseVersion()))
        return error;
    if (!m_checksumDatabase)  // replaced by a new file, which has its generation
        return nullptr;
    return retrieveGenerationNumber();
}

platform::ErrorPtr VLChecksumDatabase::openDatabaseForReading()
{
    closeDatabase();
    m_checksumDatabase = std::make_shared<ZRSqliteDatabase>(m_databasePath);
    platform::ErrorPtr error;
    bool current = false;
    if (m_checksumDatabase->open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) {
        error = readIsCurrentFormat(&current);
        if (!error && !current)
            error = errorWithDescription(
                QStringLiteral("The checksum database %1 is of another format version").arg(m_databasePath));
    }
    if (error)
        closeDatabase();
    return error;
}

platform::ErrorPtr VLChecksumDatabase::initializeDatabase()
{
    platform::ErrorPtr error;
    if (!m_checksumDatabase->open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, &error))
        return error;
    platform::SqliteDatabase& database = *m_checksumDatabase;
    if (executeUpdateAndReturnErrorStatementArgumentArray(database, &error, VLChecksumDatabaseSQL::createRecords, {})
        && executeUpdateAndReturnErrorStatementArgumentArray(database, &error, VLChecksumDatabaseSQL::createVersion, {})
        && executeUpdateAndReturnErrorStatementArgs(database, &error, VLChecksumDatabaseSQL::insertVersion, 1,
                                                    CurrentVersion)
        && executeUpdateAndReturnErrorStatementArgs(database, &error, VLChecksumDatabaseSQL::insertVersion, 2, 0)) {
        m_generationNumber = 0;
        return nullptr;
    }
    return error;
}

platform::ErrorPtr VLChecksumDatabase::readIsCurrentFormat(bool* current)
{
    *current = false;
    return executeQuery(*m_checksumDatabase, VLChecksumDatabaseSQL::selectFormat, {},
                        [&](platform::SqliteResultSet& results) -> platform::ErrorPtr {
                            platform::ErrorPtr stepError;
                            if (results.next(&stepError)) {
                                const platform::Value number = results.value(QStringLiteral("versionNumber"));
                                *current = number.isNumber() && number.toDouble() == double(CurrentVersion);
                            }
                            return stepError;
                        });
}

platform::ErrorPtr VLChecksumDatabase::checkDatabaseVersion()
{
    platform::SqliteDatabase& database = *m_checksumDatabase;
    platform::ErrorPtr error;
    // A file that cannot be read is reported, never replaced: it may be the
    // only record of a library's files.
    const bool hasVersionTable = database.tableExists(QStringLiteral("version"), &error);
    if (error)
        return error;
    bool current = false;
    if (hasVersionTable) {
        if ((error = readIsCurrentFormat(&current)))
            return error;
    }
    if (current)
        return nullptr;

    qCInfo(lcVLChecksumDatabase) << "Replacing the checksum database of another format at" << m_databasePath;
    closeDatabase();
    platform::ErrorPtr removeError;
    if (!currentThreadFileManager().removeItemAtPath(m_databasePath, &removeError))
        return removeError;
    QFile::remove(m_databasePath + QStringLiteral("-journal"));
    return openDatabase();
}

platform::ErrorPtr VLChecksumDatabase::retrieveGenerationNumber()
{
    platform::SqliteDatabase& database = *m_checksumDatabase;
    std::uint64_t generation = 1;
    platform::ErrorPtr error = executeQuery(database, VLChecksumDatabaseSQL::selectGeneration, {},
                                            [&](platform::SqliteResultSet& results) -> platform::ErrorPtr {
                                                platform::ErrorPtr stepError;
                                                if (results.next(&stepError))
                                                    generation = std::uint64_t(results.int64(QStringLiteral("versionNumber"))) + 1;
                                                return stepError;
                                            });
    if (error)
        return error;
    m_generationNumber = generation;
    if (!executeUpdateAndReturnErrorStatementArgs(database, &error, VLChecksumDatabaseSQL::updateGeneration,
                                                  static_cast<unsigned long long>(generation)))
        return error;
    return nullptr;
}

void VLChecksumDatabase::closeDatabase()
{
    if (m_upToDateStatement)
        m_upToDateStatement->close();
    m_upToDateStatement.reset();
    if (m_lookupStatement)
        m_lookupStatement->close();
    if (m_storeStatement)
        m_storeStatement->close();
    if (m_stampStatement)
        m_stampStatement->close();
    m_lookupStatement.reset();
    m_storeStatement.reset();
    m_stampStatement.reset();
    if (m_checksumDatabase)
        m_checksumDatabase->close();
    m_checksumDatabase.reset();
}


QString VLChecksumDatabase::entryKeyForFilePath(const QString& path) const
{
    // A path plainly below the library as named is its own entry key.
    if (!VLChecksumDatabaseKeys::plainRemainderView(path, m_libraryPrefix).isNull())
        return path;
    return entryKeyForDatabaseKey(databaseKeyForFilePath(path));
}

QString VLChecksumDatabase::entryKeyForDatabaseKey(const QString& key) const
{
    // Absolute keys stand apart from the library's own paths: a NUL, which
    // no path holds, leads them.
    if (key.startsWith(QLatin1Char('/')))
        return QChar(0) + key;
    return m_libraryPrefix + key;
}

QString VLChecksumDatabase::databaseKeyForFilePath(const QString& path) const
{
    // Most paths come from walks of the folder: a plain prefix settles them.
    QString key = VLChecksumDatabaseKeys::plainRemainder(path, m_libraryPrefix);
    if (key.isNull())
        key = VLChecksumDatabaseKeys::plainRemainder(path, m_resolvedLibraryPrefix);
    if (!key.isNull())
        return key;
    key = relativePathForBasePath(path, m_libraryPath);
    if ((key.isNull() || key.isEmpty()) && !m_resolvedLibraryPath.isNull())
        key = relativePathForBasePath(path, m_resolvedLibraryPath);
    // Strictly below the folder only: the folder itself keeps its full path.
    if (key.isNull() || key.isEmpty())
        return path;
    return key;
}

std::shared_ptr<VLChecksumRecord> VLChecksumDatabase::checksumRecordForFilePath(const QString& path,
                                                                               platform::ErrorPtr* error)
{
    if (path.isNull())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to look up checksum for nil file path"));
    if (!m_checksumDatabase) {
        platform::setError(error, notOpenError());
        return nullptr;
    }
    platform::ErrorPtr localError;
    if (!m_lookupStatement)
        m_lookupStatement = m_checksumDatabase->prepare(VLChecksumDatabaseSQL::lookup, &localError);
    std::shared_ptr<VLChecksumRecord> record;
    if (m_lookupStatement && m_lookupStatement->bind({databaseKeyForFilePath(path)}, &localError)) {
        localError = executeQueryWithHandler(*m_lookupStatement, [&](platform::SqliteResultSet& results) {
            platform::ErrorPtr stepError;
            if (results.next(&stepError))
                record = std::make_shared<VLChecksumRecord>(results, path);
            return stepError;
        });
    }
    if (localError) {
        platform::setError(error, localError);
        return nullptr;
    }
    return record;
}

std::optional<QHash<QString, std::shared_ptr<VLChecksumRecord>>> VLChecksumDatabase::checksumRecordsForFilePaths(
    const QStringList& paths, platform::ErrorPtr* error)
{
    const std::optional<VLChecksumEntryTable> table = checksumEntriesForFilePaths(paths, error);
    if (!table)
        return std::nullopt;
    QHash<QString, std::shared_ptr<VLChecksumRecord>> records;
    records.reserve(paths.size());
    for (const QString& path : paths) {
        if (path.isNull() || records.contains(path))
            continue;
        if (const VLChecksumEntry* entry = table->entryForKey(entryKeyForFilePath(path)))
            records.insert(path, VLChecksumDatabaseRows::recordOfEntry(*entry, path));
    }
    return records;
}

std::optional<VLChecksumEntryTable> VLChecksumDatabase::checksumEntriesForFilePaths(const QStringList& paths,
                                                                                   platform::ErrorPtr* error)
{
    if (!m_checksumDatabase) {
        platform::setError(error, notOpenError());
        return std::nullopt;
    }
    VLChecksumEntryTable table;
    const qsizetype asked = std::count_if(paths.begin(), paths.end(), [](const QString& path) { return !path.isNull(); });
    // Paths that ask for a good part of the records (two spellings of one
    // file counting twice) are answered by one pass over the table, which
    // needs no key of theirs.
    const std::uint64_t recordCount = asked > 0 ? checksumRecordCount() : 0;
    if (asked > 0 && std::uint64_t(asked) * VLChecksumDatabaseSQL::lookupAllRatio >= recordCount) {
        table.m_coversAll = true;
        table.m_entries.reserve(qsizetype(recordCount));
        const platform::ErrorPtr queryError = executeQuery(
            *m_checksumDatabase, VLChecksumDatabaseSQL::lookupAll, {},
            [&](platform::SqliteResultSet& results) -> platform::ErrorPtr {
                platform::ErrorPtr stepError;
                while (results.next(&stepError)) {
                    const platform::SqliteResultSet::Row row = results.currentRow();
                    // Only a text key equals a key bound as text, as in the lookup by keys.
                    const platform::Value key = row.value(0);
                    if (key.isString())
                        table.m_entries.insert(entryKeyForDatabaseKey(key.string()), VLChecksumDatabaseRows::entryOfRow(row));
                }
                return stepError;
            });
        if (queryError) {
            platform::setError(error, queryError);
            return std::nullopt;
        }
        return table;
    }
    // Each key once: two spellings of one file share a record.
    QStringList keys;
    keys.reserve(asked);
    table.m_coveredKeys.reserve(asked);
    for (const QString& path : paths) {
        if (path.isNull())
            continue;
        QString key = databaseKeyForFilePath(path);
        const qsizetype covered = table.m_coveredKeys.size();
        table.m_coveredKeys.insert(entryKeyForDatabaseKey(key));
        if (table.m_coveredKeys.size() != covered)
            keys.append(std::move(key));
    }
    std::shared_ptr<platform::SqliteStatement> statement;
    qsizetype preparedCount = -1;
    for (qsizetype first = 0; first < keys.size(); first += VLChecksumDatabaseSQL::lookupBatchSize) {
        const qsizetype count = std::min(VLChecksumDatabaseSQL::lookupBatchSize, keys.size() - first);
        platform::ErrorPtr localError;
        if (count != preparedCount) {
            QStringList placeholders;
            placeholders.fill(QStringLiteral("?"), count);
            statement = m_checksumDatabase->prepare(
                VLChecksumDatabaseSQL::lookupBatch.arg(placeholders.join(QLatin1Char(','))), &localError);
            preparedCount = statement ? count : -1;
        }
        platform::ValueArray arguments;
        arguments.reserve(std::size_t(count));
        for (qsizetype i = first; i < first + count; ++i)
            arguments.push_back(platform::Value(keys[i]));
        if (statement && statement->bind(arguments, &localError)) {
            localError = executeQueryWithHandler(*statement, [&](platform::SqliteResultSet& results) {
                platform::ErrorPtr stepError;
                while (results.next(&stepError)) {
                    const platform::SqliteResultSet::Row row = results.currentRow();
                    table.m_entries.insert(entryKeyForDatabaseKey(row.string(0)),
                                           VLChecksumDatabaseRows::entryOfRow(row));
                }
                return stepError;
            });
        }
        if (localError || !statement) {
            platform::setError(error, localError ? localError : notOpenError());
            return std::nullopt;
        }
    }
    return table;
}

bool VLChecksumDatabase::updateWithChecksumRecord(const VLChecksumRecord& record, platform::ErrorPtr* error)
{
    if (record.filePath().isNull())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to insert checksum record with nil file path"));
    if (!m_checksumDatabase) {
        platform::setError(error, notOpenError());
        return false;
    }
    if (!m_storeStatement)
        m_storeStatement = m_checksumDatabase->prepare(VLChecksumDatabaseSQL::store, error);
    if (!m_storeStatement)
        return false;
    const platform::ValueArray arguments{
        databaseKeyForFilePath(record.filePath()),
        record.modDate() ? platform::Value(*record.modDate()) : platform::Value(),
        record.fileSize() ? platform::Value(static_cast<long long>(*record.fileSize())) : platform::Value(),
        platform::Value(static_cast<long long>(record.fileType())),
        record.checksum().isNull() ? platform::Value() : platform::Value(record.checksum()),
        platform::Value(static_cast<unsigned long long>(m_generationNumber)),
    };
    ZRSqliteDatabase::logExecution(*m_checksumDatabase, ZRSqliteDatabase::Execution::Update,
                                   VLChecksumDatabaseSQL::store, arguments);
    return m_storeStatement->bind(arguments, error) && m_storeStatement->executeUpdate(error);
}

bool VLChecksumDatabase::updateGenerationIfUpToDate(const QString& path, std::optional<platform::Date> modDate,
                                                    std::optional<std::int64_t> fileSize, bool* stamped,
                                                    platform::ErrorPtr* error)
{
    *stamped = false;
    if (!m_checksumDatabase) {
        platform::setError(error, notOpenError());
        return false;
    }
    if (!m_stampStatement)
        m_stampStatement = m_checksumDatabase->prepare(VLChecksumDatabaseSQL::stamp, error);
    if (!m_stampStatement)
        return false;
    const platform::ValueArray arguments{
        static_cast<unsigned long long>(m_generationNumber),
        databaseKeyForFilePath(path),
        modDate ? platform::Value(*modDate) : platform::Value(),
        fileSize ? platform::Value(static_cast<long long>(*fileSize)) : platform::Value(),
    };
    ZRSqliteDatabase::logExecution(*m_checksumDatabase, ZRSqliteDatabase::Execution::Update,
                                   VLChecksumDatabaseSQL::stamp, arguments);
    if (!m_stampStatement->bind(arguments, error) || !m_stampStatement->executeUpdate(error))
        return false;
    *stamped = m_checksumDatabase->changes() > 0;
    return true;
}

bool VLChecksumDatabase::recordIsUpToDate(const QString& key, std::optional<platform::Date> modDate,
                                          std::optional<std::int64_t> fileSize, bool* upToDate,
                                          platform::ErrorPtr* error)
{
    *upToDate = false;
    if (!m_checksumDatabase) {
        platform::setError(error, notOpenError());
        return false;
    }
    if (!m_upToDateStatement)
        m_upToDateStatement = m_checksumDatabase->prepare(VLChecksumDatabaseSQL::upToDate, error);
    if (!m_upToDateStatement)
        return false;
    const platform::ValueArray arguments{
        key,
        modDate ? platform::Value(*modDate) : platform::Value(),
        fileSize ? platform::Value(static_cast<long long>(*fileSize)) : platform::Value(),
    };
    if (!m_upToDateStatement->bind(arguments, error))
        return false;
    std::unique_ptr<platform::SqliteResultSet> rows = m_upToDateStatement->executeQuery(error);
    if (!rows)
        return false;
    platform::ErrorPtr stepError;
    *upToDate = rows->next(&stepError);
    rows.reset();
    m_upToDateStatement->reset();
    if (stepError) {
        platform::setError(error, stepError);
        return false;
    }
    return true;
}

platform::ErrorPtr VLChecksumDatabase::stampKeptRecords(const QStringList& keptKeys, bool walkComplete)
{
    if (!m_checksumDatabase)
        return notOpenError();
    if (keptKeys.isEmpty())
        return nullptr;
    const platform::Value generation(static_cast<unsigned long long>(m_generationNumber));
    platform::ErrorPtr error;
    QStringList byKey;
    if (walkComplete) {
        // The usual case: every older relative record was kept, and one
        // statement stamps them all; absolute keys (none from a walk) by key.
        std::uint64_t relative = 0;
        for (const QString& key : keptKeys) {
            if (key.startsWith(QLatin1Char('/')))
                byKey.append(key);
            else
                ++relative;
        }
        if (relative > 0 && countRecords(VLChecksumDatabaseSQL::countStale, {generation}) == relative) {
            if (!executeUpdateAndReturnErrorStatementArgs(*m_checksumDatabase, &error, VLChecksumDatabaseSQL::stampStale,
                                                          generation))
                return error;
        } else {
            byKey = keptKeys;
        }
    } else {
        byKey = keptKeys;
    }
    if (byKey.isEmpty())
        return nullptr;
    // Some older records were not kept (gone, or the walk stopped): stamp the kept ones by key.
    std::shared_ptr<platform::SqliteStatement> stamp = m_checksumDatabase->prepare(VLChecksumDatabaseSQL::stampKey, &error);
    if (!stamp)
        return error;
    for (const QString& key : std::as_const(byKey)) {
        if (!stamp->bind({generation, key}, &error) || !stamp->executeUpdate(&error))
            break;
    }
    stamp->close();
    return error;
}

bool VLChecksumDatabase::removeRecordForFilePath(const QString& path, platform::ErrorPtr* error)
{
    if (!m_checksumDatabase) {
        platform::setError(error, notOpenError());
        return false;
    }
    return executeUpdateAndReturnErrorStatementArgs(*m_checksumDatabase, error, VLChecksumDatabaseSQL::remove,
                                                    databaseKeyForFilePath(path));
}

platform::ErrorPtr VLChecksumDatabase::pruneObsoleteRecords()
{
    if (!m_checksumDatabase)
        return notOpenError();
    platform::ErrorPtr error;
    executeUpdateAndReturnErrorStatementArgs(*m_checksumDatabase, &error, VLChecksumDatabaseSQL::prune,
                                             static_cast<unsigned long long>(m_generationNumber));
    return error;
}

std::uint64_t VLChecksumDatabase::countRecords(const QString& sql, const platform::ValueArray& arguments)
{
    if (!m_checksumDatabase)
        return 0;
    std::uint64_t count = 0;
    executeQuery(*m_checksumDatabase, sql, arguments, [&](platform::SqliteResultSet& results) -> platform::ErrorPtr {
        platform::ErrorPtr stepError;
        if (results.next(&stepError))
            count = std::uint64_t(results.int64(QStringLiteral("checksumRecordCount")));
        return stepError;
    });
    return count;
}

std::uint64_t VLChecksumDatabase::checksumRecordCountForFileType(std::uint32_t fileType)
{
    return countRecords(VLChecksumDatabaseSQL::count, {static_cast<long long>(fileType)});
}

std::uint64_t VLChecksumDatabase::checksumRecordCount()
{
    return countRecords(VLChecksumDatabaseSQL::countAll, {});
}

std::optional<QSet<QString>> VLChecksumDatabase::allRecordedFilePathsWithError(platform::ErrorPtr* error)
{
    if (!m_checksumDatabase) {
        platform::setError(error, notOpenError());
        return std::nullopt;
    }
    QSet<QString> paths;
    const platform::ErrorPtr queryError = executeQuery(
        *m_checksumDatabase, VLChecksumDatabaseSQL::allPaths, {},
        [&](platform::SqliteResultSet& results) -> platform::ErrorPtr {
            platform::ErrorPtr stepError;
            while (results.next(&stepError)) {
                // Rows without a path are skipped quietly.
                const QString key = results.string(0);
                if (key.isEmpty())
                    continue;
                if (!VLChecksumDatabaseKeyIsSafe(key)) {
                    qCWarning(lcVLChecksumDatabase) << "Skipping the unsafe checksum record key" << key << "in"
                                                    << m_databasePath;
                    continue;
                }
                paths.insert(key.startsWith(QLatin1Char('/'))
                                 ? key
                                 : platform::stringByAppendingPathComponent(m_libraryPath, key));
            }
            return stepError;
        });
    if (queryError) {
        platform::setError(error, queryError);
        return std::nullopt;
    }
    return paths;
}

std::shared_ptr<VLChecksumRecordEnumerator> VLChecksumDatabase::recordEnumeratorRootedAtPath(const QString& rootPath,
                                                                                            platform::ErrorPtr* error)
{
    if (!m_checksumDatabase) {
        platform::setError(error, notOpenError());
        return nullptr;
    }
    return VLChecksumRecordEnumerator::create(std::static_pointer_cast<VLChecksumDatabase>(shared_from_this()), rootPath, error);
}

bool VLChecksumDatabase::beginUpdates(platform::ErrorPtr* error)
{
    if (!m_checksumDatabase) {
        platform::setError(error, notOpenError());
        return false;
    }
    return m_checksumDatabase->beginTransaction(platform::SqliteTransactionMode::Immediate, error);
}

bool VLChecksumDatabase::commitUpdates(platform::ErrorPtr* error)
{
    if (!m_checksumDatabase) {
        platform::setError(error, notOpenError());
        return false;
    }
    return m_checksumDatabase->commitTransaction(error);
}

platform::ValueDictionary VLChecksumDatabase::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("libraryPath")] = platform::Value(m_libraryPath);
    dictionary[QStringLiteral("databasePath")] = platform::Value(m_databasePath);
    dictionary[QStringLiteral("generationNumber")] = platform::Value(static_cast<unsigned long long>(m_generationNumber));
    return dictionary;
}
