#pragma once

// What the update framework's tests share:
//
// - TestKeys: a throwaway Ed25519 signing key and a TLS certificate for
//   127.0.0.1, made once per process with the openssl command;
// - FeedServer: an HTTPS server on 127.0.0.1 (QSslServer) that serves fixed
//   answers by path and records each request's path and query;
// - UpdateTestBundle: a main bundle of the test's own whose Info.plist names
//   the server's feed, the test key and a web site, with the framework's
//   strings table;
// - UpdateLogCapture: the framework's log lines while it lives;
// - feed(): an RSS document from item descriptions.
//
// Nothing leaves the loopback interface. Main thread.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>

#include <functional>
#include <memory>
#include <vector>

class QSslServer;
class QTemporaryDir;

namespace updatetest {

class TestKeys
{
public:
    static const TestKeys& shared();

    QString publicKeyBase64;  // the raw 32-byte Ed25519 key
    QSslCertificate certificate;
    QSslKey certificateKey;
    // The Ed25519 signature of the bytes, base64.
    QString sign(const QByteArray& data) const;
    // A TLS configuration that trusts only the test certificate.
    QSslConfiguration clientConfiguration() const;

private:
    TestKeys();
    std::shared_ptr<QTemporaryDir> m_folder;
    QString m_signingKeyPath;
};

struct Answer
{
    int status = 200;
    QByteArray body;
};

class FeedServer
{
public:
    FeedServer();
    ~FeedServer();

    quint16 port() const;
    QUrl url(const QString& path) const;
    void setAnswer(const QString& path, const Answer& answer);
    // Runs when a request has been read, before it is answered.
    void setRequestHook(std::function<void(const QString& path)> hook) { m_hook = std::move(hook); }
    // Path and query ("/feed.xml?uuid=1") of each request so far.
    QStringList requests() const { return m_requests; }
    void close();

private:
    std::unique_ptr<QSslServer> m_server;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
    std::function<void(const QString&)> m_hook;
};

class UpdateTestBundle
{
public:
    // Version "400" shown as "4.0" unless given.
    explicit UpdateTestBundle(const QUrl& feedURL, const QString& version = QStringLiteral("400"),
                              const QString& displayVersion = QStringLiteral("4.0"),
                              const QString& publicKey = TestKeys::shared().publicKeyBase64);
    ~UpdateTestBundle();
    QString path() const { return m_path; }

private:
    std::shared_ptr<QTemporaryDir> m_folder;
    QString m_path;
};

inline const QString WebsiteURL = QStringLiteral("https://www.example.com/varnel/");

class UpdateLogCapture
{
public:
    UpdateLogCapture();
    ~UpdateLogCapture();
    QStringList lines() const;
};

// One <item>: its enclosure's attributes as written, in order.
struct FeedItem
{
    QString title;
    std::vector<std::pair<QString, QString>> attributes;
};
QByteArray feed(const std::vector<FeedItem>& items);

} // namespace updatetest
