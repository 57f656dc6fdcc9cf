#include "SharedParts/SupportRequest/ZRHTTPPostOperation.h"

#include "SharedParts/SupportRequest/ZRNetworkTransfer.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

const platform::Class& ZRHTTPPostOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ZRHTTPPostOperation>(QStringLiteral("ZRHTTPPostOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRHTTPPostOperation);

const QByteArray ZRHTTPPostOperation::DefaultBoundary = QByteArrayLiteral("0xKhTmLbOuNdArY");

namespace zrhttppostoperation {

// A name between double quotes: the quote and line breaks escaped as RFC 7578 asks.
QByteArray quotedName(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    bytes.replace('"', "%22");
    bytes.replace('\r', "%0D");
    bytes.replace('\n', "%0A");
    return '"' + bytes + '"';
}

QByteArray randomBoundary()
{
    QByteArray boundary("VarnelBoundary");
    for (int i = 0; i < 4; ++i)
        boundary += QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    return boundary;
}

} // namespace zrhttppostoperation

ZRHTTPPostOperation::ZRHTTPPostOperation(const QUrl& postURL)
    : m_postURL(postURL)
{
    if (postURL.isEmpty() || !postURL.isValid())
        platform::Exception::raise(platform::Exception::InvalidArgument, QStringLiteral("Tried to do HTTP post to nil URL"));
}

ZRHTTPPostOperation::~ZRHTTPPostOperation() = default;

void ZRHTTPPostOperation::addValue(const QByteArray& data, const QString& key)
{
    m_entries.push_back({key, data, QString(), QString(), false});
}

void ZRHTTPPostOperation::addString(const QString& string, const QString& key)
{
    addValue(string.toUtf8(), key);
}

QString ZRHTTPPostOperation::attachmentFriendlyFilename(const QString& name)
{
    // Letters with accents keep their base letter; what has no ASCII form goes.
    QString ascii;
    for (const QChar c : name.normalized(QString::NormalizationForm_KD)) {
        if (c.unicode() < 0x80)
            ascii += c;
    }
    if (ascii.size() < 76)
        return ascii;
    const qsizetype dot = ascii.lastIndexOf(u'.');
    if (dot <= 0)
        return ascii.left(75);
    const QString extension = ascii.mid(dot + 1);
    const qsizetype stemLength = std::max<qsizetype>(0, 74 - extension.size());
    return ascii.left(std::min(stemLength, dot)) + u'.' + extension;
}

void ZRHTTPPostOperation::addAttachmentAtPath(const QString& path, const QString& filename)
{
    if (!QFileInfo::exists(path))
        return;
    const QStringList taken = keys();
    QString key = QStringLiteral("attachment");
    for (int n = 2; taken.contains(key); ++n)
        key = QStringLiteral("attachment-%1").arg(n);
    m_entries.push_back({key, QByteArray(), attachmentFriendlyFilename(filename), path, true});
}

QStringList ZRHTTPPostOperation::keys() const
{
    QStringList result;
    for (const Entry& entry : m_entries)
        result << entry.key;
    return result;
}

QByteArray ZRHTTPPostOperation::gatherPostBodyDataWithError(QByteArray* boundaryOut, platform::ErrorPtr* error) const
{
    using zrhttppostoperation::quotedName;
    // Each part's header and content, without the delimiters yet.
    std::vector<QByteArray> parts;
    for (const Entry& entry : m_entries) {
        QByteArray part = "Content-Disposition: form-data; name=" + quotedName(entry.key);
        if (!entry.isFile) {
            part += "\r\n\r\n" + entry.data;
        } else {
            part += "; filename=" + quotedName(entry.filename)
                    + "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n";
            QFile file(entry.filePath);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                platform::setError(error, POSIXError(ENOENT, QStringLiteral("Could not read the attachment %1 (%2)")
                                                                 .arg(entry.filePath, file.errorString())));
                return QByteArray();
            }
            const QByteArray content = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                platform::setError(error, POSIXError(EIO, QStringLiteral("Could not read the attachment %1 (%2)")
                                                              .arg(entry.filePath, file.errorString())));
                return QByteArray();
            }
            part += content;
        }
        parts.push_back(std::move(part));
    }

    QByteArray boundary = DefaultBoundary;
    auto occurs = [&](const QByteArray& candidate) {
        return std::any_of(parts.begin(), parts.end(), [&](const QByteArray& part) { return part.contains(candidate); });
    };
    while (occurs(boundary))
        boundary = zrhttppostoperation::randomBoundary();

    QByteArray body;
    for (const QByteArray& part : parts)
        body += "--" + boundary + "\r\n" + part + "\r\n";
    body += "--" + boundary + "--\r\n";
    if (boundaryOut)
        *boundaryOut = boundary;
    return body;
}

platform::ErrorPtr ZRHTTPPostOperation::postError() const
{
    std::lock_guard lock(m_mutex);
    return m_postError;
}

QByteArray ZRHTTPPostOperation::resultData() const
{
    std::lock_guard lock(m_mutex);
    return m_resultData;
}

void ZRHTTPPostOperation::main()
{
    platform::ErrorPtr error;
    QByteArray result;
    if (m_postURL.scheme() != QLatin1String("https")) {
        error = errorWithDescription(QStringLiteral("The support request is sent only over https, not to %1")
                                         .arg(m_postURL.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    } else {
        QByteArray boundary;
        const QByteArray body = gatherPostBodyDataWithError(&boundary, &error);
        if (!error) {
            QNetworkAccessManager manager;
            QNetworkRequest request(m_postURL);
            request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + boundary);
            request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
            request.setTransferTimeout(int(m_settings.stallTimeout.count()));
            if (m_settings.sslConfiguration)
                request.setSslConfiguration(*m_settings.sslConfiguration);
            ZRNetworkTransferHooks hooks;
            hooks.isCancelled = [this] { return isCancelled(); };
            ZRNetworkTransferResult transfer = runNetworkTransfer(manager.post(request, body), m_settings, hooks);
            error = transfer.error;
            result = transfer.body;
        }
    }
    std::lock_guard lock(m_mutex);
    m_postError = error;
    m_resultData = result;
}
