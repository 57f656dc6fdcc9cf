#include "UpdateTestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>

#include <gtest/gtest.h>

namespace updatetest {

namespace {

QByteArray runOpenSSL(const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    const bool done = process.waitForFinished(30000);
    EXPECT_TRUE(done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << "openssl " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
        << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

QString xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

const TestKeys& TestKeys::shared()
{
    static const TestKeys keys;
    return keys;
}

TestKeys::TestKeys()
    : m_folder(std::make_shared<QTemporaryDir>())
{
    const QString folder = m_folder->path();
    m_signingKeyPath = QDir(folder).filePath(QStringLiteral("signing.pem"));
    runOpenSSL({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"), QStringLiteral("-out"),
                m_signingKeyPath},
               folder);
    // The DER form of an Ed25519 public key ends with the 32 raw bytes.
    const QByteArray der = runOpenSSL({QStringLiteral("pkey"), QStringLiteral("-in"), m_signingKeyPath,
                                       QStringLiteral("-pubout"), QStringLiteral("-outform"), QStringLiteral("DER")},
                                      folder);
    publicKeyBase64 = QString::fromLatin1(der.right(32).toBase64());

    runOpenSSL({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.crt"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")},
               folder);
    certificate = QSslCertificate(testsupport::readFile(QDir(folder).filePath(QStringLiteral("server.crt"))), QSsl::Pem);
    certificateKey = QSslKey(testsupport::readFile(QDir(folder).filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    EXPECT_FALSE(certificate.isNull());
    EXPECT_FALSE(certificateKey.isNull());
}

QString TestKeys::sign(const QByteArray& data) const
{
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("message"));
    testsupport::writeFile(input, data);
    const QByteArray signature = runOpenSSL({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"),
                                             m_signingKeyPath, QStringLiteral("-rawin"), QStringLiteral("-in"), input},
                                            folder.path());
    EXPECT_EQ(signature.size(), 64);
    return QString::fromLatin1(signature.toBase64());
}

QSslConfiguration TestKeys::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificate});
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

FeedServer::FeedServer()
    : m_server(std::make_unique<QSslServer>())
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(TestKeys::shared().certificate);
    configuration.setPrivateKey(TestKeys::shared().certificateKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(configuration);
    EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost, 0)) << m_server->errorString().toStdString();
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || buffer->isEmpty())
                    return;
                const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
                m_requests << target;
                const QString path = QUrl(target).path();
                if (m_hook)
                    m_hook(path);
                const Answer answer = m_answers.value(path, Answer{404, QByteArrayLiteral("not here")});
                QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status)
                    + (answer.status == 200 ? " OK" : " Error") + "\r\nContent-Length: " + QByteArray::number(answer.body.size())
                    + "\r\nConnection: close\r\n\r\n" + answer.body;
                socket->write(response);
                socket->disconnectFromHost();
            });
        }
    });
}

FeedServer::~FeedServer() = default;

quint16 FeedServer::port() const
{
    return m_server->serverPort();
}

QUrl FeedServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path));
}

void FeedServer::setAnswer(const QString& path, const Answer& answer)
{
    m_answers.insert(path, answer);
}

void FeedServer::close()
{
    m_server->close();
}

UpdateTestBundle::UpdateTestBundle(const QUrl& feedURL, const QString& version, const QString& displayVersion,
                                   const QString& publicKey)
    : m_folder(std::make_shared<QTemporaryDir>())
{
    m_path = QDir(m_folder->path()).filePath(QStringLiteral("Varnel.app"));
    const QString resources = m_path + QStringLiteral("/Contents/Resources");
    QDir().mkpath(resources);
    auto entry = [](const char* key, const QString& value) {
        return QStringLiteral("<key>%1</key><string>%2</string>").arg(QLatin1String(key), value.toHtmlEscaped());
    };
    QString info = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>");
    info += entry("CFBundleIdentifier", QStringLiteral("com.quillfen.Varnel"));
    info += entry("CFBundleName", QStringLiteral("Varnel"));
    info += entry("CFBundleVersion", version);
    info += entry("CFBundleShortVersionString", displayVersion);
    info += entry("ZRUpdateFeedURL", feedURL.toString());
    if (!publicKey.isNull())
        info += entry("ZRUpdatePublicKey", publicKey);
    info += entry("ZRWebsiteURL", WebsiteURL);
    info += QStringLiteral("</dict></plist>\n");
    testsupport::writeFile(m_path + QStringLiteral("/Contents/Info.plist"), info.toUtf8());
    EXPECT_TRUE(QFile::copy(testsupport::sourcePath(QStringLiteral("Varnel/Resources/ZRUpdater.strings")),
                            resources + QStringLiteral("/ZRUpdater.strings")));
    platform::Bundle::setMainBundlePath(m_path);
}

UpdateTestBundle::~UpdateTestBundle()
{
    platform::Bundle::setMainBundlePath(QString());
}

namespace {

QMutex logMutex;
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("varnel.zrappkit.update")) {
        const QMutexLocker lock(&logMutex);
        capturedLines << message;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

UpdateLogCapture::UpdateLogCapture()
{
    const QMutexLocker lock(&logMutex);
    capturedLines.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
}

UpdateLogCapture::~UpdateLogCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList UpdateLogCapture::lines() const
{
    const QMutexLocker lock(&logMutex);
    return capturedLines;
}

QByteArray feed(const std::vector<FeedItem>& items)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                  "<rss version=\"2.0\" xmlns:varn=\"https://www.example.com/xml-namespaces/varn\">\n"
                                  "<channel>\n<title>Varnel releases</title>\n");
    for (const FeedItem& item : items) {
        text += QStringLiteral("<item>\n<title>%1</title>\n<link>https://www.example.com/varnel/notes.html</link>\n<enclosure")
                    .arg(xmlEscaped(item.title));
        for (const auto& [name, value] : item.attributes)
            text += QStringLiteral(" %1=\"%2\"").arg(name, xmlEscaped(value));
        text += QStringLiteral(" type=\"application/octet-stream\"/>\n</item>\n");
    }
    text += QStringLiteral("</channel>\n</rss>\n");
    return text.toUtf8();
}

} // namespace updatetest
