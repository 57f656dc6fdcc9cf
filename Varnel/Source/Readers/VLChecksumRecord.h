#pragma once

// One record of a library's checksum database: a file or folder of the
// library with its content modification date, size, type code and, when
// computed, the MD5 digest of its contents. A plain value: nothing is written
// until it is handed to VLChecksumDatabase::updateWithChecksumRecord().
//
// Type codes (stored as unsigned 32-bit integers):
//   0 unknown (also a type string that is missing or not listed here),
//   1 regular file, 2 directory, 3 block special, 4 character special,
//   5 symbolic link, 6 socket, 7 named pipe.
// The file-system attribute type strings have no named pipe, so a pipe read
// through them is 0.

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class SqliteResultSet;
}

enum VLChecksumFileType : std::uint32_t {
    VLChecksumFileTypeUnknown = 0,
    VLChecksumFileTypeRegular = 1,
    VLChecksumFileTypeDirectory = 2,
    VLChecksumFileTypeBlockSpecial = 3,
    VLChecksumFileTypeCharacterSpecial = 4,
    VLChecksumFileTypeSymbolicLink = 5,
    VLChecksumFileTypeSocket = 6,
    VLChecksumFileTypeNamedPipe = 7,
};

// The URL resource file types (the values of the file-resource-type key).
extern const QString VLURLFileResourceTypeNamedPipe;         // "NSURLFileResourceTypeNamedPipe"
extern const QString VLURLFileResourceTypeCharacterSpecial;  // "NSURLFileResourceTypeCharacterSpecial"
extern const QString VLURLFileResourceTypeDirectory;         // "NSURLFileResourceTypeDirectory"
extern const QString VLURLFileResourceTypeBlockSpecial;      // "NSURLFileResourceTypeBlockSpecial"
extern const QString VLURLFileResourceTypeRegular;           // "NSURLFileResourceTypeRegular"
extern const QString VLURLFileResourceTypeSymbolicLink;      // "NSURLFileResourceTypeSymbolicLink"
extern const QString VLURLFileResourceTypeSocket;            // "NSURLFileResourceTypeSocket"
extern const QString VLURLFileResourceTypeUnknown;           // "NSURLFileResourceTypeUnknown"

class VLChecksumRecord : public ZRObject
{
public:
    // The code for a file-system attribute type string (platform::FileTypeRegular, ...).
    static std::uint32_t fileTypeFromFileManagerTypeString(const QString& type);
    // The code for a URL resource file type (VLURLFileResourceTypeRegular, ...).
    static std::uint32_t fileTypeFromURLTypeString(const QString& type);

    VLChecksumRecord() = default;
    // A record from the current row of a query whose columns are, in order,
    // filePath, modDate, fileSize, checksum, fileType. A non-null `filePath`
    // becomes the record's path; otherwise the row's key does.
    explicit VLChecksumRecord(const platform::SqliteResultSet& results, const QString& filePath = QString());

    const QString& filePath() const { return m_filePath; }
    void setFilePath(const QString& path) { m_filePath = path; }
    // None when the file system gave no date.
    std::optional<platform::Date> modDate() const { return m_modDate; }
    void setModDate(std::optional<platform::Date> date) { m_modDate = date; }
    // None for folders and every type but regular files and symbolic links.
    std::optional<std::int64_t> fileSize() const { return m_fileSize; }
    void setFileSize(std::optional<std::int64_t> size) { m_fileSize = size; }
    std::uint32_t fileType() const { return m_fileType; }
    void setFileType(std::uint32_t type) { m_fileType = type; }
    // The 16-byte MD5 digest; null when not computed.
    const QByteArray& checksum() const { return m_checksum; }
    void setChecksum(const QByteArray& checksum) { m_checksum = checksum; }

    // A new record with the same values.
    std::shared_ptr<VLChecksumRecord> copy() const;

    bool isDirectory() const { return m_fileType == VLChecksumFileTypeDirectory; }

    // Whether the date and size are exactly the recorded ones; two missing
    // values are equal, a missing and a present one are not.
    bool isUpToDateForFileModDate(std::optional<platform::Date> date, std::optional<std::int64_t> size) const;

    platform::ValueDictionary debugDictionary() const override;

private:
    QString m_filePath;
    std::optional<platform::Date> m_modDate;
    std::optional<std::int64_t> m_fileSize;
    std::uint32_t m_fileType = VLChecksumFileTypeUnknown;
    QByteArray m_checksum;
};
