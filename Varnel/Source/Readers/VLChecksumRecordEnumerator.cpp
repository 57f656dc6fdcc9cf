#include "Varnel/Source/Readers/VLChecksumRecordEnumerator.h"

#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLReadersLogging.h"

#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/SqliteResultSet.h"

namespace VLChecksumRecordEnumeratorSQL {
const QString all = QStringLiteral(
    "SELECT filePath, modDate, fileSize, checksum, fileType FROM checksum_records ORDER BY filePath");
// The direct children of a folder key: the keys between "<root>/" and "<root>0"
// ("0" follows "/"), which is exactly those that begin with "<root>/", with no
// further "/" after it. Binary comparison, so neither case nor "%" and "_" count.
const QString children = QStringLiteral(
    "SELECT filePath, modDate, fileSize, checksum, fileType FROM checksum_records "
    "WHERE filePath > ?1 AND filePath < ?2 AND instr(substr(filePath, ?3), '/') = 0 ORDER BY filePath");
// The top level of the library: relative keys without "/".
const QString topLevel = QStringLiteral(
    "SELECT filePath, modDate, fileSize, checksum, fileType FROM checksum_records "
    "WHERE filePath <> '' AND instr(filePath, '/') = 0 ORDER BY filePath");
} // namespace VLChecksumRecordEnumeratorSQL

std::shared_ptr<VLChecksumRecordEnumerator> VLChecksumRecordEnumerator::create(
    std::shared_ptr<VLChecksumDatabase> database, const QString& rootPath, platform::ErrorPtr* error)
{
    std::shared_ptr<ZRSqliteDatabase> connection = database ? database->checksumDatabase() : nullptr;
    if (!connection) {
        platform::setError(error, platform::Error::create(platform::POSIXErrorDomain, EBADF,
                                                          {{platform::LocalizedDescriptionKey,
                                                            QStringLiteral("The checksum database is not open")}}));
        return nullptr;
    }
    std::shared_ptr<VLChecksumRecordEnumerator> enumerator(
        new VLChecksumRecordEnumerator(std::move(database), rootPath));
    platform::ErrorPtr queryError;
    if (rootPath.isNull()) {
        enumerator->m_recordResultSet = connection->executeQuery(VLChecksumRecordEnumeratorSQL::all, {}, &queryError);
    } else if (rootPath.isEmpty()) {
        enumerator->m_recordResultSet = connection->executeQuery(VLChecksumRecordEnumeratorSQL::topLevel, {},
                                                                 &queryError);
    } else {
        // substr() counts characters (code points), so the start does too.
        const qsizetype prefixCharacters = rootPath.toUcs4().size() + 1;
        enumerator->m_recordResultSet = connection->executeQuery(
            VLChecksumRecordEnumeratorSQL::children,
            {rootPath + QLatin1Char('/'), rootPath + QLatin1Char('0'),
             static_cast<long long>(prefixCharacters + 1)},
            &queryError);
    }
    if (!enumerator->m_recordResultSet) {
        platform::setError(error, queryError);
        return nullptr;
    }
    return enumerator;
}

VLChecksumRecordEnumerator::VLChecksumRecordEnumerator(std::shared_ptr<VLChecksumDatabase> database,
                                                       QString rootPath)
    : m_checksumDatabase(std::move(database))
    , m_rootPath(std::move(rootPath))
{
}

VLChecksumRecordEnumerator::~VLChecksumRecordEnumerator() = default;

std::shared_ptr<VLChecksumRecord> VLChecksumRecordEnumerator::nextOwnRecord()
{
    while (m_recordResultSet) {
        platform::ErrorPtr error;
        if (!m_recordResultSet->next(&error)) {
            if (error)
                qCWarning(lcVLChecksumRecordEnumerator).noquote()
                    << QStringLiteral("Error occurred in VLChecksumRecordEnumerator: %1").arg(error->description());
            m_recordResultSet.reset();
            return nullptr;
        }
        auto record = std::make_shared<VLChecksumRecord>(*m_recordResultSet);
        if (!VLChecksumDatabaseKeyIsSafe(record->filePath())) {
            qCWarning(lcVLChecksumRecordEnumerator) << "Skipping the unsafe checksum record key" << record->filePath();
            continue;
        }
        return record;
    }
    return nullptr;
}

std::shared_ptr<VLChecksumRecord> VLChecksumRecordEnumerator::nextObject()
{
    std::shared_ptr<VLChecksumRecord> record;
    if (!m_rootPath.isNull()) {
        if (m_subEnumerator) {
            record = m_subEnumerator->nextObject();
            if (!record)
                m_subEnumerator.reset();
        } else if (m_currentRecord && m_currentRecord->isDirectory()) {
            m_subEnumerator = create(m_checksumDatabase, m_currentRecord->filePath(), nullptr);
            if (m_subEnumerator) {
                record = m_subEnumerator->nextObject();
                if (!record)
                    m_subEnumerator.reset();
            }
        }
    }
    if (!record)
        record = nextOwnRecord();
    m_currentRecord = record;
    return record;
}
