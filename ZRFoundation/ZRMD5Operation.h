#pragma once

// The MD5 digest of a stream or a file, with progress when the size is known.
// The result is the 16 digest bytes (QByteArray in the operation result).
//
// The stream is read in bufferSize() pieces into one reused buffer; between
// pieces the operation stops while paused and ends with the cancel error when
// cancelled. A read error ends it with an error and no digest.
//
//     const QByteArray digest = ZRMD5Operation::calculateMD5ForPath(path);  // null on failure

#include "ZRFoundation/ZROperation.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

class QIODevice;

class ZRMD5Operation : public ZROperation
{
public:
    static constexpr std::uint64_t DefaultBufferSize = 524288;

    // Runs on the calling thread; a null QByteArray on a read error.
    static QByteArray calculateMD5ForStream(const std::shared_ptr<QIODevice>& stream);
    // A null QByteArray when the file cannot be opened or read.
    static QByteArray calculateMD5ForPath(const QString& path);

    // The stream is open; totalDataSize -1 means unknown (no fraction shown).
    explicit ZRMD5Operation(std::shared_ptr<QIODevice> stream, std::int64_t totalDataSize = -1);

    std::uint64_t bufferSize() const { return m_bufferSize; }
    void setBufferSize(std::uint64_t size) { m_bufferSize = size; }
    std::int64_t totalDataSize() const { return m_totalDataSize; }
    void setTotalDataSize(std::int64_t size) { m_totalDataSize = size; }

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    std::shared_ptr<QIODevice> m_dataStream;
    std::int64_t m_totalDataSize;
    std::uint64_t m_bufferSize = DefaultBufferSize;
};
