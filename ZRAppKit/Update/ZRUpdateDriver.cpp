#include "ZRAppKit/Update/ZRUpdateDriver.h"

#include "ZRAppKit/Update/ZRAppcast.h"
#include "ZRAppKit/Update/ZRAppcastUpdater.h"
#include "ZRAppKit/Update/ZRUpdateError.h"
#include "ZRAppKit/Update/ZRUpdateLogging.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

ZRUpdateDriver::ZRUpdateDriver(ZRAppcastUpdater& updater)
    : m_updater(updater)
    , m_context(std::make_unique<QObject>())
{
}

ZRUpdateDriver::~ZRUpdateDriver()
{
    if (m_reply) {
        QObject::disconnect(m_reply, nullptr, m_context.get(), nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void ZRUpdateDriver::checkForUpdatesAtURL(const QUrl& url, const std::shared_ptr<platform::Bundle>& host)
{
    m_host = host;
    const QUrl requestURL = m_updater.feedRequestURL(url);
    if (!requestURL.isValid() || requestURL.scheme() != QLatin1String("https") || requestURL.host().isEmpty()) {
        failLater(ZRUpdateError(ZRUpdateErrorCode::InsecureURL,
                                QStringLiteral("The update feed's address \"%1\" is not a secure (https) address.")
                                    .arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo))));
        return;
    }
    QNetworkRequest request(requestURL);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_updater.transferTimeout());
    if (const auto ssl = m_updater.sslConfiguration())
        request.setSslConfiguration(*ssl);
    m_reply = m_updater.networkAccessManager()->get(request);
    QNetworkReply* reply = m_reply;
    // A feed above the limit is cut off as soon as it is known to be one.
    auto checkSize = [this, reply] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > ZRAppcast::MaximumSize || reply->bytesAvailable() > ZRAppcast::MaximumSize) {
            QObject::disconnect(reply, nullptr, m_context.get(), nullptr);
            reply->abort();
            reply->deleteLater();
            m_reply = nullptr;
            failLater(ZRUpdateError(ZRUpdateErrorCode::FeedTooLarge,
                                    QStringLiteral("The update feed is larger than %1 bytes.").arg(ZRAppcast::MaximumSize)));
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, m_context.get(), checkSize);
    QObject::connect(reply, &QNetworkReply::readyRead, m_context.get(), checkSize);
    QObject::connect(reply, &QNetworkReply::finished, m_context.get(), [this] { replyFinished(); });
}

void ZRUpdateDriver::replyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        failLater(ZRUpdateError(ZRUpdateErrorCode::FeedLoadFailed,
                                QStringLiteral("The update feed could not be loaded: %1")
                                    .arg(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                                  : QStringLiteral("HTTP status %1").arg(status))));
        return;
    }
    const QByteArray data = reply->read(ZRAppcast::MaximumSize + 1);
    platform::ErrorPtr error;
    std::shared_ptr<ZRAppcast> appcast = ZRAppcast::appcastWithData(data, &error);
    if (!appcast) {
        failLater(error);
        return;
    }
    QTimer::singleShot(0, m_context.get(), [this, appcast] { appcastDidFinishLoading(appcast); });
}

void ZRUpdateDriver::failLater(const platform::ErrorPtr& error)
{
    QTimer::singleShot(0, m_context.get(), [this, error] { appcastDidFailToLoad(error); });
}

void ZRUpdateDriver::appcastDidFinishLoading(const std::shared_ptr<ZRAppcast>& appcast)
{
    if (appcast->items().empty())
        qCWarning(lcZRUpdate) << "The update feed lists no release";
    m_updateItem = m_updater.bestValidUpdateInAppcast(*appcast);
    if (m_updateItem)
        didFindValidUpdate();
    else
        didNotFindUpdate();
}

void ZRUpdateDriver::appcastDidFailToLoad(const platform::ErrorPtr& error)
{
    m_loadError = error;
    qCWarning(lcZRUpdate).noquote() << "Update check found nothing:" << (error ? error->localizedDescription() : QString());
    abortUpdate();
}

void ZRUpdateDriver::didFindValidUpdate()
{
    abortUpdate();
}

void ZRUpdateDriver::didNotFindUpdate()
{
    abortUpdate();
}

void ZRUpdateDriver::abortUpdate()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_reply) {
        QObject::disconnect(m_reply, nullptr, m_context.get(), nullptr);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_finishedHandler) {
        const auto handler = std::move(m_finishedHandler);
        handler();
    }
}
