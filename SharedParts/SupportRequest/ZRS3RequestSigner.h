#pragma once

// Signs requests to S3-compatible storage with signature version 4
// (AWS4-HMAC-SHA256), header form: the canonical request (method, URI-encoded
// path, sorted query, lower-case sorted headers, signed header names, payload
// hash), the string to sign (algorithm, time, scope, hash of the canonical
// request), the key derived from the secret through date, region, service
// and "aws4_request", and the Authorization header built from them.
//
// The secret and everything derived from it (signing key, signature,
// Authorization header) are for the request alone: callers never log them
// or put them into error texts. Any thread; no state.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>

class ZRS3RequestSigner
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    ZRS3RequestSigner(QString accessKeyID, QString secretAccessKey, QString region, QString service = QStringLiteral("s3"));

    // SHA-256 of the payload in lower-case hex; the empty payload's for none.
    static QByteArray payloadHash(const QByteArray& payload);
    // "20130524T000000Z" for the UTC instant.
    static QByteArray amzDate(const QDateTime& time);

    // The canonical request of the method, URL, headers (name and value;
    // "host" must be among them) and payload hash.
    static QByteArray canonicalRequest(const QByteArray& method, const QUrl& url, const Headers& headers,
                                       const QByteArray& payloadHash);
    QByteArray stringToSign(const QDateTime& time, const QByteArray& canonicalRequest) const;
    // The signature in lower-case hex.
    QByteArray signature(const QDateTime& time, const QByteArray& stringToSign) const;
    // The Authorization header's value.
    QByteArray authorization(const QByteArray& method, const QUrl& url, const Headers& headers,
                             const QByteArray& payloadHash, const QDateTime& time) const;

private:
    QByteArray scope(const QDateTime& time) const;
    static QByteArray signedHeaderNames(const Headers& headers);

    QString m_accessKeyID;
    QString m_secretAccessKey;
    QString m_region;
    QString m_service;
};
