#pragma once

// Stores a file in an S3-compatible bucket: a PUT of the file, streamed from
// disk, to "<endpoint>/<bucket>/<object name>", signed with signature version
// 4 (ZRS3RequestSigner). Up to three attempts: an attempt whose connection
// was lost (NSURLErrorDomain -1005) is followed by another from byte 0, with
// the message "Network connection lost, restarting upload" in the
// application log; any other outcome ends it. Run with start(); then
// uploadError() and uploadURLString() (the stored object's address on
// success). bytesUploaded() is observable and counts the current attempt.
//
// The secret key is used for signing only: it never appears in a log line,
// an error text or an exception.

#include "SharedParts/SupportRequest/ZRSupportTransferSettings.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Operation.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <atomic>
#include <cstdint>
#include <mutex>

class ZRAmazonS3UploadOperation : public platform::Operation
{
    PLATFORM_OBJECT(ZRAmazonS3UploadOperation, platform::Operation)

public:
    // A null argument raises an exception naming it ("Tried to init S3
    // upload with nil access key", ... "nil secret key", "nil upload file
    // path", "nil bucket name", "nil object name").
    ZRAmazonS3UploadOperation(const QString& accessKey, const QString& secretKey, const QString& uploadFilePath,
                              const QString& bucketName, const QString& objectName);
    ~ZRAmazonS3UploadOperation() override;

    static constexpr int MaximumAttempts = 3;

    // The service's https address and region.
    void setEndpoint(const QUrl& endpoint) { m_endpoint = endpoint; }
    void setRegion(const QString& region) { m_region = region; }
    void setTransferSettings(const ZRSupportTransferSettings& settings) { m_settings = settings; }

    const QString& uploadFilePath() const { return m_uploadFilePath; }
    const QString& bucketName() const { return m_bucketName; }
    const QString& objectName() const { return m_objectName; }
    std::int64_t bytesUploaded() const { return m_bytesUploaded.load(); }
    std::int64_t totalBytesToUpload() const { return m_totalBytesToUpload.load(); }
    int attempts() const { return m_attempts.load(); }
    QString uploadURLString() const;
    platform::ErrorPtr uploadError() const;

    void main() override;

private:
    // One attempt; fills uploadError or uploadURLString.
    void performUpload();
    void setBytesUploaded(std::int64_t bytes);
    QUrl objectURL() const;

    QString m_accessKey;
    QString m_secretKey;
    QString m_uploadFilePath;
    QString m_bucketName;
    QString m_objectName;
    QUrl m_endpoint;
    QString m_region = QStringLiteral("us-east-1");
    ZRSupportTransferSettings m_settings;
    std::atomic<std::int64_t> m_bytesUploaded{0};
    std::atomic<std::int64_t> m_totalBytesToUpload{0};
    std::atomic<int> m_attempts{0};
    mutable std::mutex m_mutex;
    QString m_uploadURLString;
    platform::ErrorPtr m_uploadError;
};
