#include "Varnel/Source/Readers/VLChecksumRecord.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <initializer_list>
#include <utility>

const QString VLURLFileResourceTypeNamedPipe = QStringLiteral("NSURLFileResourceTypeNamedPipe");
const QString VLURLFileResourceTypeCharacterSpecial = QStringLiteral("NSURLFileResourceTypeCharacterSpecial");
const QString VLURLFileResourceTypeDirectory = QStringLiteral("NSURLFileResourceTypeDirectory");
const QString VLURLFileResourceTypeBlockSpecial = QStringLiteral("NSURLFileResourceTypeBlockSpecial");
const QString VLURLFileResourceTypeRegular = QStringLiteral("NSURLFileResourceTypeRegular");
const QString VLURLFileResourceTypeSymbolicLink = QStringLiteral("NSURLFileResourceTypeSymbolicLink");
const QString VLURLFileResourceTypeSocket = QStringLiteral("NSURLFileResourceTypeSocket");
const QString VLURLFileResourceTypeUnknown = QStringLiteral("NSURLFileResourceTypeUnknown");

namespace VLChecksumRecordTypes {
// The code of `type` in the table; unknown when it is not there.
std::uint32_t codeIn(const std::initializer_list<std::pair<const QString*, std::uint32_t>>& table, const QString& type)
{
    for (const auto& [name, code] : table)
        if (*name == type)
            return code;
    return VLChecksumFileTypeUnknown;
}
} // namespace VLChecksumRecordTypes

std::uint32_t VLChecksumRecord::fileTypeFromFileManagerTypeString(const QString& type)
{
    // No named pipe here: the attribute table has none.
    return VLChecksumRecordTypes::codeIn({{&platform::FileTypeRegular, VLChecksumFileTypeRegular},
                                          {&platform::FileTypeDirectory, VLChecksumFileTypeDirectory},
                                          {&platform::FileTypeBlockSpecial, VLChecksumFileTypeBlockSpecial},
                                          {&platform::FileTypeCharacterSpecial, VLChecksumFileTypeCharacterSpecial},
                                          {&platform::FileTypeSymbolicLink, VLChecksumFileTypeSymbolicLink},
                                          {&platform::FileTypeSocket, VLChecksumFileTypeSocket}},
                                         type);
}

std::uint32_t VLChecksumRecord::fileTypeFromURLTypeString(const QString& type)
{
    return VLChecksumRecordTypes::codeIn({{&VLURLFileResourceTypeRegular, VLChecksumFileTypeRegular},
                                          {&VLURLFileResourceTypeDirectory, VLChecksumFileTypeDirectory},
                                          {&VLURLFileResourceTypeBlockSpecial, VLChecksumFileTypeBlockSpecial},
                                          {&VLURLFileResourceTypeCharacterSpecial, VLChecksumFileTypeCharacterSpecial},
                                          {&VLURLFileResourceTypeSymbolicLink, VLChecksumFileTypeSymbolicLink},
                                          {&VLURLFileResourceTypeSocket, VLChecksumFileTypeSocket},
                                          {&VLURLFileResourceTypeNamedPipe, VLChecksumFileTypeNamedPipe}},
                                         type);
}

VLChecksumRecord::VLChecksumRecord(const platform::SqliteResultSet& results, const QString& filePath)
    : m_filePath(filePath.isNull() ? results.string(0) : filePath)
    , m_modDate(results.date(1))
    , m_fileType(std::uint32_t(results.int64(4)))
{
    if (!results.isNull(2))
        m_fileSize = results.int64(2);
    if (!results.isNull(3))
        m_checksum = results.data(3);
}

std::shared_ptr<VLChecksumRecord> VLChecksumRecord::copy() const
{
    auto record = std::make_shared<VLChecksumRecord>();
    record->m_filePath = m_filePath;
    record->m_modDate = m_modDate;
    record->m_fileSize = m_fileSize;
    record->m_fileType = m_fileType;
    record->m_checksum = m_checksum;
    return record;
}

bool VLChecksumRecord::isUpToDateForFileModDate(std::optional<platform::Date> date,
                                                std::optional<std::int64_t> size) const
{
    const bool sameDate = date.has_value() == m_modDate.has_value()
        && (!date || date->timeIntervalSinceReferenceDate() == m_modDate->timeIntervalSinceReferenceDate());
    return sameDate && size == m_fileSize;
}

platform::ValueDictionary VLChecksumRecord::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("filePath")] = platform::Value(m_filePath);
    dictionary[QStringLiteral("checksum")] = m_checksum.isNull() ? platform::Value() : platform::Value(m_checksum);
    dictionary[QStringLiteral("modDate")] = m_modDate ? platform::Value(*m_modDate) : platform::Value();
    dictionary[QStringLiteral("fileSize")] = m_fileSize ? platform::Value(*m_fileSize) : platform::Value();
    return dictionary;
}
