#include "SharedParts/SupportRequest/ZRAmazonS3UploadOperation.h"

#include "SharedParts/SupportRequest/ZRNetworkTransfer.h"
#include "SharedParts/SupportRequest/ZRS3RequestSigner.h"
#include "SharedParts/SupportRequest/ZRSupportLogging.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

Q_LOGGING_CATEGORY(lcSupportRequest, "varnel.support")

const platform::Class& ZRAmazonS3UploadOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRAmazonS3UploadOperation>(QStringLiteral("ZRAmazonS3UploadOperation"))
            .attribute<&ZRAmazonS3UploadOperation::bytesUploaded>(QStringLiteral("bytesUploaded"))
            .manualNotification(QStringLiteral("bytesUploaded")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRAmazonS3UploadOperation);

namespace zramazons3uploadoperation {

void requireArgument(const QString& value, const char* what)
{
    if (value.isNull())
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   QStringLiteral("Tried to init S3 upload with nil %1").arg(QString::fromLatin1(what)));
}

// SHA-256 of the file in hex, read in pieces.
QByteArray fileHash(const QString& path, platform::ErrorPtr* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::setError(error, POSIXError(ENOENT, QStringLiteral("Could not read %1 (%2)").arg(path, file.errorString())));
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        platform::setError(error, POSIXError(EIO, QStringLiteral("Could not read %1 (%2)").arg(path, file.errorString())));
        return QByteArray();
    }
    return hash.result().toHex();
}

} // namespace zramazons3uploadoperation

ZRAmazonS3UploadOperation::ZRAmazonS3UploadOperation(const QString& accessKey, const QString& secretKey,
                                                     const QString& uploadFilePath, const QString& bucketName,
                                                     const QString& objectName)
    : m_accessKey(accessKey)
    , m_secretKey(secretKey)
    , m_uploadFilePath(uploadFilePath)
    , m_bucketName(bucketName)
    , m_objectName(objectName)
{
    using zramazons3uploadoperation::requireArgument;
    requireArgument(accessKey, "access key");
    requireArgument(secretKey, "secret key");
    requireArgument(uploadFilePath, "upload file path");
    requireArgument(bucketName, "bucket name");
    requireArgument(objectName, "object name");
}

ZRAmazonS3UploadOperation::~ZRAmazonS3UploadOperation() = default;

QString ZRAmazonS3UploadOperation::uploadURLString() const
{
    std::lock_guard lock(m_mutex);
    return m_uploadURLString;
}

platform::ErrorPtr ZRAmazonS3UploadOperation::uploadError() const
{
    std::lock_guard lock(m_mutex);
    return m_uploadError;
}

void ZRAmazonS3UploadOperation::setBytesUploaded(std::int64_t bytes)
{
    willChangeValueForKey(QStringLiteral("bytesUploaded"));
    m_bytesUploaded = bytes;
    didChangeValueForKey(QStringLiteral("bytesUploaded"));
}

QUrl ZRAmazonS3UploadOperation::objectURL() const
{
    QUrl url = m_endpoint;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + m_bucketName + u'/' + m_objectName);
    return url;
}

void ZRAmazonS3UploadOperation::main()
{
    for (int attempt = 1; attempt <= MaximumAttempts; ++attempt) {
        m_attempts = attempt;
        performUpload();
        const platform::ErrorPtr error = uploadError();
        const bool lost = error && error->domain() == ZRURLErrorDomain && error->code() == ZRURLErrorNetworkConnectionLost;
        if (!lost || attempt == MaximumAttempts || isCancelled())
            break;
        qCWarning(lcSupportRequest, "Network connection lost, restarting upload");
    }
}

void ZRAmazonS3UploadOperation::performUpload()
{
    {
        std::lock_guard lock(m_mutex);
        m_uploadError.reset();
        m_uploadURLString.clear();
    }
    setBytesUploaded(0);
    platform::ErrorPtr error;
    QString stored;
    QFile file(m_uploadFilePath);
    const QUrl url = objectURL();
    if (m_endpoint.scheme() != QLatin1String("https") || m_endpoint.host().isEmpty()) {
        error = errorWithDescription(QStringLiteral("Support archives are stored only over https, not at %1")
                                         .arg(m_endpoint.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    } else if (!file.open(QIODevice::ReadOnly)) {
        error = POSIXError(ENOENT, QStringLiteral("Could not read %1 (%2)").arg(m_uploadFilePath, file.errorString()));
    } else {
        m_totalBytesToUpload = file.size();
        const QByteArray hash = zramazons3uploadoperation::fileHash(m_uploadFilePath, &error);
        if (!error) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            QByteArray host = url.host().toUtf8();
            if (url.port() > 0)
                host += ':' + QByteArray::number(url.port());
            const ZRS3RequestSigner::Headers headers{
                {"host", host},
                {"x-amz-content-sha256", hash},
                {"x-amz-date", ZRS3RequestSigner::amzDate(now)},
            };
            const ZRS3RequestSigner signer(m_accessKey, m_secretKey, m_region);
            QNetworkRequest request(url);
            for (const auto& [name, value] : headers) {
                if (name != "host")
                    request.setRawHeader(name, value);
            }
            request.setRawHeader("Authorization", signer.authorization("PUT", url, headers, hash, now));
            request.setHeader(QNetworkRequest::ContentLengthHeader, file.size());
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-bzip2"));
            request.setTransferTimeout(int(m_settings.stallTimeout.count()));
            if (m_settings.sslConfiguration)
                request.setSslConfiguration(*m_settings.sslConfiguration);
            QNetworkAccessManager manager;
            ZRNetworkTransferHooks hooks;
            hooks.isCancelled = [this] { return isCancelled(); };
            hooks.uploadProgress = [this](qint64 sent, qint64) { setBytesUploaded(sent); };
            const ZRNetworkTransferResult transfer = runNetworkTransfer(manager.put(request, &file), m_settings, hooks);
            error = transfer.error;
            if (!error)
                stored = url.toString(QUrl::FullyEncoded);
        }
    }
    std::lock_guard lock(m_mutex);
    m_uploadError = error;
    m_uploadURLString = stored;
}
