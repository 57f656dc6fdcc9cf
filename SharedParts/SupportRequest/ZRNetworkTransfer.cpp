#include "SharedParts/SupportRequest/ZRNetworkTransfer.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>

#include <memory>

const QString ZRURLErrorDomain = QStringLiteral("NSURLErrorDomain");

namespace zrnetworktransfer {

platform::ErrorPtr urlError(std::int64_t code, const QString& description)
{
    return platform::Error::create(ZRURLErrorDomain, code,
                                   {{platform::LocalizedDescriptionKey, platform::Value(description)}});
}

std::int64_t codeForReplyError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return ZRURLErrorNetworkConnectionLost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer timeout aborts this way
        return ZRURLErrorTimedOut;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
        return -1004;
    case QNetworkReply::SslHandshakeFailedError:
        return -1202;
    default:
        return -1;
    }
}

} // namespace zrnetworktransfer

ZRNetworkTransferResult runNetworkTransfer(QNetworkReply* reply, const ZRSupportTransferSettings& settings,
                                           const ZRNetworkTransferHooks& hooks)
{
    using namespace zrnetworktransfer;
    std::unique_ptr<QNetworkReply> owner(reply);
    const QString host = reply->url().host();
    QEventLoop loop;
    bool connected = false;
    bool connectTimedOut = false;
    bool cancelled = false;

    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] {
        if (!connected) {
            connectTimedOut = true;
            reply->abort();
        }
    });
    auto markConnected = [&] {
        connected = true;
        connectTimer.stop();
    };
    QObject::connect(reply, &QNetworkReply::encrypted, &loop, markConnected);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, markConnected);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, [&](qint64 sent, qint64 total) {
        if (sent > 0)
            markConnected();
        if (hooks.uploadProgress)
            hooks.uploadProgress(sent, total);
    });

    QTimer cancelTimer;
    QObject::connect(&cancelTimer, &QTimer::timeout, &loop, [&] {
        if (hooks.isCancelled && hooks.isCancelled()) {
            cancelled = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    connectTimer.start(settings.connectTimeout);
    cancelTimer.start(100);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    connectTimer.stop();
    cancelTimer.stop();

    ZRNetworkTransferResult result;
    result.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    if (cancelled) {
        result.error = platform::Error::create(ZRErrorDomain, 1002,
                                               {{platform::LocalizedDescriptionKey,
                                                 platform::Value(QStringLiteral("The support request was cancelled"))}});
    } else if (connectTimedOut) {
        result.error = urlError(ZRURLErrorTimedOut, QStringLiteral("Connecting to %1 timed out").arg(host));
    } else if (reply->error() != QNetworkReply::NoError && result.statusCode == 0) {
        result.error = urlError(codeForReplyError(reply->error()),
                                QStringLiteral("The connection to %1 failed (%2)").arg(host).arg(int(reply->error())));
    } else if (result.statusCode < 200 || result.statusCode > 299) {
        result.error = appError(-1, QStringLiteral("The server %1 answered with status %2").arg(host).arg(result.statusCode));
    }
    return result;
}
