#include "SharedParts/SupportRequest/ZRS3RequestSigner.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <map>

namespace zrs3requestsigner {

QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray hmac(const QByteArray& key, const QByteArray& message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// RFC 3986 unreserved characters stay; everything else is %XX in upper case.
// Slashes stay in paths.
QByteArray uriEncode(const QByteArray& bytes, bool keepSlash)
{
    QByteArray out;
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_'
            || u == '.' || u == '~' || (keepSlash && u == '/')) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0F];
        }
    }
    return out;
}

QByteArray trimmedValue(const QByteArray& value)
{
    return value.simplified();
}

} // namespace zrs3requestsigner

ZRS3RequestSigner::ZRS3RequestSigner(QString accessKeyID, QString secretAccessKey, QString region, QString service)
    : m_accessKeyID(std::move(accessKeyID))
    , m_secretAccessKey(std::move(secretAccessKey))
    , m_region(std::move(region))
    , m_service(std::move(service))
{
}

QByteArray ZRS3RequestSigner::payloadHash(const QByteArray& payload)
{
    return zrs3requestsigner::sha256Hex(payload);
}

QByteArray ZRS3RequestSigner::amzDate(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QByteArray ZRS3RequestSigner::signedHeaderNames(const Headers& headers)
{
    QList<QByteArray> names;
    for (const auto& header : headers)
        names << header.first.toLower();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names.join(';');
}

QByteArray ZRS3RequestSigner::canonicalRequest(const QByteArray& method, const QUrl& url, const Headers& headers,
                                               const QByteArray& payloadHash)
{
    using namespace zrs3requestsigner;
    QByteArray path = url.path(QUrl::FullyDecoded).toUtf8();
    if (path.isEmpty())
        path = "/";

    std::multimap<QByteArray, QByteArray> query;
    const QString queryText = url.query(QUrl::FullyEncoded);
    for (const QString& pair : queryText.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString key = QUrl::fromPercentEncoding(pair.left(equals < 0 ? pair.size() : equals).toUtf8());
        const QString value = equals < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
        query.emplace(uriEncode(key.toUtf8(), false), uriEncode(value.toUtf8(), false));
    }
    QList<QByteArray> queryParts;
    for (const auto& [key, value] : query)
        queryParts << key + '=' + value;

    // Values of headers named twice are joined with commas, in order given.
    std::map<QByteArray, QByteArray> canonicalHeaders;
    for (const auto& [name, value] : headers) {
        QByteArray& joined = canonicalHeaders[name.toLower()];
        if (!joined.isEmpty())
            joined += ',';
        joined += trimmedValue(value);
    }
    QByteArray headerBlock;
    for (const auto& [name, value] : canonicalHeaders)
        headerBlock += name + ':' + value + '\n';

    return method + '\n' + uriEncode(path, true) + '\n' + queryParts.join('&') + '\n' + headerBlock + '\n'
           + signedHeaderNames(headers) + '\n' + payloadHash;
}

QByteArray ZRS3RequestSigner::scope(const QDateTime& time) const
{
    return amzDate(time).left(8) + '/' + m_region.toUtf8() + '/' + m_service.toUtf8() + "/aws4_request";
}

QByteArray ZRS3RequestSigner::stringToSign(const QDateTime& time, const QByteArray& canonicalRequest) const
{
    return "AWS4-HMAC-SHA256\n" + amzDate(time) + '\n' + scope(time) + '\n'
           + zrs3requestsigner::sha256Hex(canonicalRequest);
}

QByteArray ZRS3RequestSigner::signature(const QDateTime& time, const QByteArray& stringToSign) const
{
    using zrs3requestsigner::hmac;
    const QByteArray dateKey = hmac("AWS4" + m_secretAccessKey.toUtf8(), amzDate(time).left(8));
    const QByteArray regionKey = hmac(dateKey, m_region.toUtf8());
    const QByteArray serviceKey = hmac(regionKey, m_service.toUtf8());
    const QByteArray signingKey = hmac(serviceKey, "aws4_request");
    return hmac(signingKey, stringToSign).toHex();
}

QByteArray ZRS3RequestSigner::authorization(const QByteArray& method, const QUrl& url, const Headers& headers,
                                            const QByteArray& payloadHash, const QDateTime& time) const
{
    const QByteArray request = canonicalRequest(method, url, headers, payloadHash);
    return "AWS4-HMAC-SHA256 Credential=" + m_accessKeyID.toUtf8() + '/' + scope(time)
           + ", SignedHeaders=" + signedHeaderNames(headers) + ", Signature=" + signature(time, stringToSign(time, request));
}
