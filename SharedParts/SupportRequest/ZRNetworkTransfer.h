#pragma once

// Runs one HTTP request of the support submission to its end on the calling
// thread, turning its own event loop (the submission's thread has no other):
// connecting is limited by the settings' connectTimeout, a transfer under way
// by stallTimeout without progress, and a cancellation asked for from
// another thread aborts it within 100 ms.
//
// Errors are in "NSURLErrorDomain" with the codes the submission knows:
// -1005 the connection was lost (the peer closed it, a temporary network
// failure), -1001 timed out, -1004 could not connect, -1202 the server's
// certificate is not trusted, -1 anything else; ZRErrorDomain 1002 for a
// cancellation. A response that arrives in full with a status outside 2xx is
// an error naming the status. Texts name the host, never a request header.

#include "SharedParts/SupportRequest/ZRSupportTransferSettings.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <functional>

class QNetworkReply;

extern const QString ZRURLErrorDomain;  // "NSURLErrorDomain"
inline constexpr std::int64_t ZRURLErrorNetworkConnectionLost = -1005;
inline constexpr std::int64_t ZRURLErrorTimedOut = -1001;

struct ZRNetworkTransferResult
{
    platform::ErrorPtr error;  // none for a 2xx response
    int statusCode = 0;        // 0 when no response arrived
    QByteArray body;
};

struct ZRNetworkTransferHooks
{
    std::function<bool()> isCancelled;
    std::function<void(qint64 bytesSent, qint64 bytesTotal)> uploadProgress;
};

// Takes the reply (made on this thread) and deletes it.
ZRNetworkTransferResult runNetworkTransfer(QNetworkReply* reply, const ZRSupportTransferSettings& settings,
                                           const ZRNetworkTransferHooks& hooks);
