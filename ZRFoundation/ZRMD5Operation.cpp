#include "ZRFoundation/ZRMD5Operation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>

#include <vector>

QByteArray ZRMD5Operation::calculateMD5ForStream(const std::shared_ptr<QIODevice>& stream)
{
    auto operation = std::make_shared<ZRMD5Operation>(stream);
    operation->start();
    if (operation->operationError())
        return QByteArray();
    return operation->operationResult().toData();
}

QByteArray ZRMD5Operation::calculateMD5ForPath(const QString& path)
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray digest = calculateMD5ForStream(file);
    file->close();
    return digest;
}

ZRMD5Operation::ZRMD5Operation(std::shared_ptr<QIODevice> stream, std::int64_t totalDataSize)
    : m_dataStream(std::move(stream))
    , m_totalDataSize(totalDataSize)
{
    if (totalDataSize != -1)
        setKnowsPercentComplete(true);
}

platform::Value ZRMD5Operation::performOperationWithError(platform::ErrorPtr* error)
{
    PLATFORM_ASSERT(m_dataStream != nullptr);
    PLATFORM_ASSERT(m_bufferSize > 0);
    std::vector<char> buffer(m_bufferSize);
    QCryptographicHash digest(QCryptographicHash::Md5);
    platform::ErrorPtr readError;
    while (!m_dataStream->atEnd()) {
        if ((readError = checkForCancellation()))
            break;
        const qint64 count = m_dataStream->read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (count > 0) {
            digest.addData(QByteArrayView(buffer.data(), count));
            if (m_totalDataSize != -1)
                incrementPercentCompleteBy(static_cast<float>(count) / static_cast<float>(m_totalDataSize));
        } else if (count < 0) {
            QString description;
            if (auto* file = qobject_cast<QFileDevice*>(m_dataStream.get()); file && file->error() != QFileDevice::NoError)
                description = file->errorString();
            else
                description = ZRLocalizedStringWithDefaultValue(QStringLiteral("ZRMD5Operation.readError"),
                                                                QStringLiteral("Error %ld occurred trying to read file data"),
                                                                static_cast<long>(count));
            readError = POSIXError(static_cast<std::int32_t>(count), description);
            break;
        } else if (!m_dataStream->isSequential()) {
            break;  // nothing more to come from a file that says it is not at its end
        } else if (!m_dataStream->waitForReadyRead(-1)) {
            break;
        }
    }
    if (readError) {
        if (error)
            *error = readError;
        return platform::Value();
    }
    return platform::Value(digest.result());
}
