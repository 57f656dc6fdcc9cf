#pragma once

// What the support request's tests share: a certificate for 127.0.0.1 made
// once with the openssl command, and an HTTPS server on 127.0.0.1 that records
// the requests it gets (the support form's receiver and the storage service
// in one). Nothing leaves the machine.

#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace supportservers {

// A certificate for 127.0.0.1 made once with the openssl command.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
};

inline const TestCertificate& testCertificate()
{
    static const TestCertificate made = [] {
        static testsupport::TemporaryFolder folder;
        const QString cert = folder.filePath(QStringLiteral("cert.pem"));
        const QString key = folder.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        openssl.waitForFinished(60'000);
        TestCertificate result;
        QFile certFile(cert);
        QFile keyFile(key);
        if (certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
            result.certificate = QSslCertificate(certFile.readAll());
            result.key = QSslKey(keyFile.readAll(), QSsl::Rsa);
        }
        return result;
    }();
    return made;
}

// An HTTPS server on 127.0.0.1 that records each complete request and
// answers `status`, or closes the connection once a request's headers have
// arrived, for the first `dropFirst` requests. Main thread.
class LocalHttpsServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        std::map<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };

    LocalHttpsServer()
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(testCertificate().certificate);
        configuration.setPrivateKey(testCertificate().key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        listening = m_server.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    bool listening = false;
    int status = 200;
    int dropFirst = 0;
    int dropped = 0;
    // Records requests but never answers them.
    bool silent = false;
    std::vector<Request> requests;
    // Checks a complete request before it is answered; a false answer gives 403.
    std::function<bool(const Request&)> accept;

private:
    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            if (dropped < dropFirst) {
                ++dropped;
                buffer->clear();
                socket->abort();
                return;
            }
            Request request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            const qsizetype length = request.headers["content-length"].toLongLong();
            if (buffer->size() - (end + 4) < length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            const int answer = accept && !accept(request) ? 403 : status;
            requests.push_back(request);
            if (silent)
                return;
            socket->write("HTTP/1.1 " + QByteArray::number(answer) + " Answer\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
    }

    QSslServer m_server;
};

} // namespace supportservers
