// What is checked: sending a support request, against servers of the test's
// own on 127.0.0.1 (HTTPS with a certificate made by the openssl command and
// trusted through the transfer settings; nothing leaves the machine).
//   - the signer against the signing scheme's published example;
//   - the form body byte for byte, names escaped, the boundary kept out of
//     the parts, attachment names made friendly;
//   - the archive written by tar, and the object name;
//   - the whole submission: no bulk files (no archive, no "uploadFilename"),
//     an upload lost once (retried from byte 0) or three times (failure), a
//     server status outside 2xx (failure), http and missing URLs, missing
//     storage settings (nothing sent), attachments that vanish;
//   - no secret in any log line, error text or captured output.

#include "SharedParts/SupportRequest/ZRAmazonS3UploadOperation.h"
#include "SharedParts/SupportRequest/ZRCompressFilesOperation.h"
#include "SharedParts/SupportRequest/ZRHTTPPostOperation.h"
#include "SharedParts/SupportRequest/ZRS3RequestSigner.h"
#include "SharedParts/SupportRequest/ZRSupportConfiguration.h"
#include "SharedParts/SupportRequest/ZRSupportRequest.h"
#include "SharedParts/SupportRequest/ZRSupportSubmitOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLogManager.h"

#include "SharedParts/SupportRequest/ZRNetworkTransfer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"

#include "tests/fixtures/PreferencesWriter.h"

#include "support/TestSupport.h"

#include "tests/SharedParts/SupportRequest/LocalHttpsServer.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTimeZone>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>

namespace zrsupportsubmissiontests {

using namespace std::chrono_literals;

const QString Secret = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYTESTSECRET");
const QString AccessKey = QStringLiteral("AKIAIOSFODNN7TESTKEY");

// ---- the signer

TEST(S3RequestSigner, MatchesThePublishedExampleOfTheSigningScheme)
{
    const ZRS3RequestSigner signer(QStringLiteral("AKIAIOSFODNN7EXAMPLE"),
                                   QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"), QStringLiteral("us-east-1"));
    const QDateTime time(QDate(2013, 5, 24), QTime(0, 0), Qt::UTC);
    const QByteArray emptyHash = ZRS3RequestSigner::payloadHash(QByteArray());
    EXPECT_EQ(emptyHash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const ZRS3RequestSigner::Headers headers{{"Host", "examplebucket.s3.amazonaws.com"},
                                             {"Range", "bytes=0-9"},
                                             {"x-amz-content-sha256", emptyHash},
                                             {"x-amz-date", "20130524T000000Z"}};
    const QUrl url(QStringLiteral("https://examplebucket.s3.amazonaws.com/test.txt"));
    EXPECT_EQ(QCryptographicHash::hash(ZRS3RequestSigner::canonicalRequest("GET", url, headers, emptyHash),
                                       QCryptographicHash::Sha256)
                  .toHex(),
              "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
    EXPECT_EQ(signer.authorization("GET", url, headers, emptyHash, time),
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
              "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
              "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

// ---- the form body

TEST(HTTPPostBody, TwoValuesAndTwoAttachmentsGiveExactlyThisBody)
{
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath(QStringLiteral("a.log")), "first\r\nlog");
    QDir().mkpath(folder.filePath(QStringLiteral("other")));
    testsupport::writeFile(folder.filePath(QStringLiteral("other/a.log")), QByteArray("\0bin", 4));
    ZRHTTPPostOperation post(QUrl(QStringLiteral("https://127.0.0.1/support")));
    post.addString(QStringLiteral("Ada"), QStringLiteral("name"));
    post.addString(QStringLiteral("Crash\n"), QStringLiteral("message"));
    post.addAttachmentAtPath(folder.filePath(QStringLiteral("a.log")), QStringLiteral("a.log"));
    post.addAttachmentAtPath(folder.filePath(QStringLiteral("other/a.log")), QStringLiteral("a.log"));
    post.addAttachmentAtPath(folder.filePath(QStringLiteral("missing.log")), QStringLiteral("missing.log"));
    EXPECT_EQ(post.keys(), (QStringList{QStringLiteral("name"), QStringLiteral("message"), QStringLiteral("attachment"),
                                        QStringLiteral("attachment-2")}))
        << "a missing file adds nothing; the second attachment takes the next free name";
    QByteArray boundary;
    platform::ErrorPtr error;
    const QByteArray body = post.gatherPostBodyDataWithError(&boundary, &error);
    ASSERT_FALSE(error);
    EXPECT_EQ(boundary, "0xKhTmLbOuNdArY");
    const QByteArray expected = QByteArrayLiteral("--0xKhTmLbOuNdArY\r\n"
                                                  "Content-Disposition: form-data; name=\"name\"\r\n"
                                                  "\r\n"
                                                  "Ada\r\n"
                                                  "--0xKhTmLbOuNdArY\r\n"
                                                  "Content-Disposition: form-data; name=\"message\"\r\n"
                                                  "\r\n"
                                                  "Crash\n\r\n"
                                                  "--0xKhTmLbOuNdArY\r\n"
                                                  "Content-Disposition: form-data; name=\"attachment\"; filename=\"a.log\"\r\n"
                                                  "Content-Type: application/octet-stream\r\n"
                                                  "Content-Transfer-Encoding: binary\r\n"
                                                  "\r\n"
                                                  "first\r\nlog\r\n"
                                                  "--0xKhTmLbOuNdArY\r\n"
                                                  "Content-Disposition: form-data; name=\"attachment-2\"; filename=\"a.log\"\r\n"
                                                  "Content-Type: application/octet-stream\r\n"
                                                  "Content-Transfer-Encoding: binary\r\n"
                                                  "\r\n")
                              + QByteArray("\0bin", 4) + QByteArrayLiteral("\r\n--0xKhTmLbOuNdArY--\r\n");
    EXPECT_EQ(body, expected);
}

TEST(HTTPPostBody, NamesAreEscapedAndTheBoundaryStaysOutOfTheParts)
{
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath(QStringLiteral("f")), "contains 0xKhTmLbOuNdArY inside");
    ZRHTTPPostOperation post(QUrl(QStringLiteral("https://127.0.0.1/")));
    post.addAttachmentAtPath(folder.filePath(QStringLiteral("f")), QStringLiteral("a\"b\r\nc.log"));
    QByteArray boundary;
    const QByteArray body = post.gatherPostBodyDataWithError(&boundary, nullptr);
    EXPECT_NE(boundary, "0xKhTmLbOuNdArY");
    EXPECT_TRUE(body.startsWith("--" + boundary + "\r\n"));
    EXPECT_TRUE(body.endsWith("\r\n--" + boundary + "--\r\n"));
    EXPECT_TRUE(body.contains("filename=\"a%22b%0D%0Ac.log\"\r\n"));
    EXPECT_EQ(body.count(boundary), 2) << "the boundary occurs only as delimiters";
}

TEST(HTTPPostBody, AttachmentNamesAreFriendly)
{
    const QString eighty = QString(76, u'x') + QStringLiteral(".log");
    const struct {
        QString name;
        QString expected;
        const char* why;
    } rows[] = {
        {eighty, QString(71, u'x') + QStringLiteral(".log"), "80 characters: the first 71 and the extension"},
        {QString(75, u'y'), QString(75, u'y'), "75 characters stay"},
        {QStringLiteral("Café Überblick.log"), QStringLiteral("Cafe Uberblick.log"), "accents taken off"},
        {QStringLiteral("写真.log"), QStringLiteral(".log"), "letters without an ASCII form go"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ZRHTTPPostOperation::attachmentFriendlyFilename(row.name), row.expected) << row.why;
}

TEST(HTTPPostBody, AFileThatVanishedBeforeReadingStopsThePost)
{
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath(QStringLiteral("gone.log")), "x");
    ZRHTTPPostOperation post(QUrl(QStringLiteral("https://127.0.0.1/")));
    post.addAttachmentAtPath(folder.filePath(QStringLiteral("gone.log")), QStringLiteral("gone.log"));
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("gone.log"))));
    platform::ErrorPtr error;
    EXPECT_TRUE(post.gatherPostBodyDataWithError(nullptr, &error).isNull());
    EXPECT_TRUE(error);
}

TEST(HTTPPostBody, AMissingURLRaises)
{
    testsupport::ExpectCaughtExceptions expected;
    EXPECT_THROW(ZRHTTPPostOperation{QUrl()}, platform::Exception);
}

// ---- archive and object name

TEST(CompressFiles, TarWritesTheFilesWithTheirFullPaths)
{
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath(QStringLiteral("one.txt")), "one");
    testsupport::writeFile(folder.filePath(QStringLiteral("two.txt")), "two");
    const QString archive = folder.filePath(QStringLiteral("deep/er/archive.tar.bz2"));
    ZRCompressFilesOperation compress({folder.filePath(QStringLiteral("one.txt")), folder.filePath(QStringLiteral("two.txt"))},
                                      archive);
    compress.start();
    ASSERT_FALSE(compress.compressError());
    QProcess list;
    list.start(QStringLiteral("/usr/bin/tar"), {QStringLiteral("-t"), QStringLiteral("-j"), QStringLiteral("-f"), archive});
    ASSERT_TRUE(list.waitForFinished());
    const QStringList members = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(members, (QStringList{folder.filePath(QStringLiteral("one.txt")).mid(1), folder.filePath(QStringLiteral("two.txt")).mid(1)}));

    ZRCompressFilesOperation failing({folder.filePath(QStringLiteral("absent.txt"))}, archive);
    failing.start();
    ASSERT_TRUE(failing.compressError());
    EXPECT_TRUE(failing.compressError()->localizedDescription().startsWith(QStringLiteral("Creating compressed archive at ")));
}

TEST(SupportObjectName, DropsSpacesAndPunctuationAndAddsTheTime)
{
    const QDateTime time(QDate(2011, 5, 12), QTime(9, 30, 5), Qt::UTC);
    EXPECT_EQ(ZRSupportSubmitOperation::objectNameForCustomer(QStringLiteral("Photo Lab, Inc."), time),
              QStringLiteral("photolabinc-2011-05-12-093005.tar.bz2"));
}

// ---- the whole submission against local servers

using supportservers::LocalHttpsServer;
using supportservers::testCertificate;

class RecordingDelegate : public ZRSupportRequestDelegate
{
public:
    void requestDidSucceed(ZRSupportRequest&) override { done = true; }
    void requestDidFail(ZRSupportRequest&, const platform::ErrorPtr& failure) override
    {
        done = true;
        error = failure;
    }
    bool done = false;
    platform::ErrorPtr error;
};

// Everything the tests write as messages, to look for the secret.
QStringList& capturedMessages()
{
    static QStringList messages;
    return messages;
}

class SubmissionEndToEnd : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_FALSE(testCertificate().certificate.isNull()) << "openssl made no certificate";
        ASSERT_TRUE(support.listening && storage.listening);
        // Archives are made in a temporary folder of this test's own: the
        // check for leftovers must not see another test's archive under way.
        m_previousTemporaryFolder = qgetenv("TMPDIR");
        QDir().mkpath(folder.filePath(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(folder.filePath(QStringLiteral("tmp"))));
        m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            capturedMessages() << message;
        });
        ZRLogManager::defaultManager()->setLogFolderPath(platform::StandardPaths::logsFolder());
        storage.accept = [](const LocalHttpsServer::Request& request) { return signatureIsValid(request); };
        settings.connectTimeout = 10s;
        settings.stallTimeout = 10s;
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.setCaCertificates({testCertificate().certificate});
        settings.sslConfiguration = trust;
        prepare();
    }

    // A fresh request, support URL and storage settings; the servers' records cleared.
    void prepare()
    {
        platform::UserDefaults::standardUserDefaults()->setString(support.url(QStringLiteral("/support")).toString(),
                                                                  QStringLiteral("ZRSupportRequestURL"));
        writeConfiguration(storage.url().toString());
        support.requests.clear();
        storage.requests.clear();
        storage.dropFirst = storage.dropped = 0;
        delegate = RecordingDelegate();
        progress.clear();
        progressToken.reset();
        request = std::make_shared<ZRSupportRequest>();
        request->setCustomerName(QStringLiteral("Photo Lab, Inc."));
        request->setEmailAddress(QStringLiteral("lab@example.org"));
        request->setSubject(QStringLiteral("Crash"));
        request->setMessage(QStringLiteral("It crashed."));
        request->setDelegate(&delegate);
        request->setSubmitOperationFactory([this](const std::shared_ptr<ZRSupportRequest>& copy) {
            auto operation = std::make_shared<ZRSupportSubmitOperation>(copy);
            operation->setTransferSettings(settings);
            return operation;
        });
        progressToken = platform::observe(*request, QStringLiteral("submissionProgressMessage"), platform::ObservingOption::New,
                                          [this](platform::Object&, const platform::KeyValueChange& change) {
                                              if (!change.newValue.toString().isEmpty()
                                                  && (progress.isEmpty() || progress.last() != change.newValue.toString()))
                                                  progress << change.newValue.toString();
                                          });
    }

    // No secret in the error.
    void checkErrorHasNoSecret() const
    {
        if (delegate.error) {
            EXPECT_FALSE(delegate.error->localizedDescription().contains(Secret));
            EXPECT_FALSE(delegate.error->description().contains(Secret));
        }
    }

    void TearDown() override
    {
        progressToken.reset();
        qInstallMessageHandler(m_previousHandler);
        if (m_previousTemporaryFolder.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_previousTemporaryFolder);
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("ZRSupportRequestURL"));
        // No secret in any message, error text or log file.
        for (const QString& message : capturedMessages())
            EXPECT_FALSE(message.contains(Secret)) << message.toStdString();
        checkErrorHasNoSecret();
        QDirIterator logs(platform::StandardPaths::stateHome(), QDir::Files, QDirIterator::Subdirectories);
        while (logs.hasNext())
            EXPECT_FALSE(testsupport::readFile(logs.next()).contains(Secret.toUtf8()));
        capturedMessages().clear();
    }

    static bool signatureIsValid(const LocalHttpsServer::Request& request)
    {
        // The storage's own check: the signature over the headers it received.
        const QByteArray authorization = request.headers.count("authorization") ? request.headers.at("authorization") : QByteArray();
        const qsizetype signedAt = authorization.indexOf("SignedHeaders=");
        if (signedAt < 0)
            return false;
        const QList<QByteArray> names = authorization.mid(signedAt + 14, authorization.indexOf(',', signedAt) - signedAt - 14).split(';');
        ZRS3RequestSigner::Headers headers;
        for (const QByteArray& name : names)
            headers.append({name, request.headers.count(name) ? request.headers.at(name) : QByteArray()});
        const QByteArray hash = request.headers.count("x-amz-content-sha256") ? request.headers.at("x-amz-content-sha256") : QByteArray();
        if (hash != ZRS3RequestSigner::payloadHash(request.body))
            return false;
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(request.headers.at("x-amz-date")),
                                                     QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        QDateTime utc = time;
        utc.setTimeSpec(Qt::UTC);
        const ZRS3RequestSigner signer(AccessKey, Secret, QStringLiteral("us-east-1"));
        const QUrl url(QStringLiteral("https://127.0.0.1") + QString::fromLatin1(request.path));
        return signer.authorization(request.method, url, headers, hash, utc) == authorization;
    }

    void writeConfiguration(const QString& endpoint, bool withSecret = true)
    {
        platform::ValueDictionary values{{QStringLiteral("endpoint"), platform::Value(endpoint)},
                                         {QStringLiteral("accessKeyID"), platform::Value(AccessKey)}};
        if (withSecret)
            values[QStringLiteral("secretAccessKey")] = platform::Value(Secret);
        const QString path = ZRSupportRequest::supportConfigurationPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(platform::writePropertyListFile(platform::Value(values), path, platform::PropertyListFormat::Xml, nullptr));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void submitAndWait()
    {
        ASSERT_FALSE(request->submitRequest());
        ASSERT_TRUE(platform::runMainLoopUntil([this] { return delegate.done; }, 120s));
    }

    // The form's fields by name.
    static std::map<QByteArray, QByteArray> formFields(const LocalHttpsServer::Request& post)
    {
        std::map<QByteArray, QByteArray> fields;
        const QByteArray type = post.headers.count("content-type") ? post.headers.at("content-type") : QByteArray();
        const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9);
        qsizetype at = 0;
        while ((at = post.body.indexOf("name=\"", at)) >= 0) {
            const qsizetype nameEnd = post.body.indexOf('"', at + 6);
            const QByteArray name = post.body.mid(at + 6, nameEnd - at - 6);
            const qsizetype valueStart = post.body.indexOf("\r\n\r\n", nameEnd) + 4;
            const qsizetype valueEnd = post.body.indexOf("\r\n" + boundary, valueStart);
            fields[name] = post.body.mid(valueStart, valueEnd - valueStart);
            at = valueEnd;
        }
        return fields;
    }

    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};
    LocalHttpsServer support;
    LocalHttpsServer storage;
    ZRSupportTransferSettings settings;
    std::shared_ptr<ZRSupportRequest> request;
    RecordingDelegate delegate;
    QStringList progress;
    platform::ObservationToken progressToken;
    QtMessageHandler m_previousHandler = nullptr;
    QByteArray m_previousTemporaryFolder;
};

TEST_F(SubmissionEndToEnd, WithoutBulkFilesTheFormGoesAloneStraightToSendingTheRequest)
{
    request->addFile(folder.filePath(QStringLiteral("missing-1")));  // entries whose files are all missing
    request->addFile(folder.filePath(QStringLiteral("missing-2")));
    submitAndWait();
    EXPECT_FALSE(delegate.error) << delegate.error->localizedDescription().toStdString();
    EXPECT_TRUE(storage.requests.empty()) << "no archive, no upload";
    ASSERT_EQ(support.requests.size(), 1u);
    const auto fields = formFields(support.requests[0]);
    EXPECT_EQ(fields.at("name"), "Photo Lab, Inc.");
    EXPECT_EQ(fields.at("email"), "lab@example.org");
    EXPECT_EQ(fields.at("message"), "It crashed.\n");
    EXPECT_EQ(fields.count("uploadFilename"), 0u);
    EXPECT_TRUE(support.requests[0].body.endsWith("--0xKhTmLbOuNdArY--\r\n"));
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Gathering files…"), QStringLiteral("Sending request…")}));
}

TEST_F(SubmissionEndToEnd, BulkFilesAreArchivedUploadedAndNamedInTheForm)
{
    testsupport::writeFile(folder.filePath(QStringLiteral("data.bin")), QByteArray(200'000, 'd'));
    request->addFile(folder.filePath(QStringLiteral("data.bin")));
    storage.dropFirst = 1;  // lost once: the second attempt starts again from byte 0
    submitAndWait();
    EXPECT_FALSE(delegate.error) << delegate.error->localizedDescription().toStdString();
    EXPECT_EQ(storage.dropped, 1);
    ASSERT_EQ(storage.requests.size(), 1u);
    const auto& put = storage.requests[0];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_TRUE(put.path.startsWith("/support_data/photolabinc-")) << put.path.toStdString();
    EXPECT_TRUE(put.path.endsWith(".tar.bz2"));
    EXPECT_TRUE(signatureIsValid(put));
    EXPECT_TRUE(put.body.startsWith("BZh")) << "a bzip2 archive, sent whole";
    ASSERT_EQ(support.requests.size(), 1u);
    const auto fields = formFields(support.requests[0]);
    EXPECT_EQ(fields.at("uploadFilename"), put.path.mid(QByteArray("/support_data/").size()));
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Gathering files…"), QStringLiteral("Compressing files…"),
                                     QStringLiteral("Sending attachments…"), QStringLiteral("Sending request…")}));
    QDirIterator leftovers(platform::StandardPaths::temporaryFolder(), {QStringLiteral("com.quillfen.Varnel.support.*")},
                           QDir::Dirs);
    EXPECT_FALSE(leftovers.hasNext()) << "the private archive folder is removed";
}

TEST_F(SubmissionEndToEnd, FailuresStopBeforeTheFormIsSent)
{
    struct Row {
        std::function<void(SubmissionEndToEnd&)> arrange;
        std::int64_t code;
        const char* why;
    };
    const std::vector<Row> rows = {
        {[](SubmissionEndToEnd& t) { t.storage.dropFirst = 1000; }, ZRURLErrorNetworkConnectionLost,
         "a connection lost on every attempt"},
        {[](SubmissionEndToEnd& t) { t.writeConfiguration(t.storage.url().toString(), false); }, -1,
         "storage settings without a secret: nothing is sent"},
        {[](SubmissionEndToEnd& t) { t.writeConfiguration(QStringLiteral("http://127.0.0.1:1/")); }, -1,
         "a storage endpoint over http"},
        {[](SubmissionEndToEnd&) {
             platform::UserDefaults::standardUserDefaults()->setString(
                 QStringLiteral("http://127.0.0.1:1/support"), QStringLiteral("ZRSupportRequestURL"));
         },
         -1, "a support URL over http is refused before anything is sent"},
        {[](SubmissionEndToEnd&) {
             platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("ZRSupportRequestURL"));
         },
         4000, "no support URL"},
    };
    testsupport::writeFile(folder.filePath(QStringLiteral("data.bin")), "data");
    for (const Row& row : rows) {
        prepare();
        request->addFile(folder.filePath(QStringLiteral("data.bin")));
        row.arrange(*this);
        submitAndWait();
        ASSERT_TRUE(delegate.error) << row.why;
        EXPECT_EQ(delegate.error->code(), row.code) << row.why << ": " << delegate.error->localizedDescription().toStdString();
        EXPECT_TRUE(support.requests.empty()) << row.why;
        if (row.code == 4000) {
            EXPECT_EQ(delegate.error->localizedRecoverySuggestion(), QStringLiteral("Tried to do HTTP post to nil URL"));
        }
        checkErrorHasNoSecret();
    }
}

TEST_F(SubmissionEndToEnd, AServerErrorStatusIsAFailure)
{
    support.status = 500;
    submitAndWait();
    ASSERT_TRUE(delegate.error);
    EXPECT_TRUE(delegate.error->localizedDescription().contains(QStringLiteral("500")));
    EXPECT_EQ(support.requests.size(), 1u);
}

TEST_F(SubmissionEndToEnd, TransfersEndAfterTheirLimitsWithoutProgress)
{
    // A server that takes the request and never answers: the stall limit ends it.
    support.silent = true;
    settings.stallTimeout = 300ms;
    prepare();
    submitAndWait();
    ASSERT_TRUE(delegate.error);
    EXPECT_EQ(delegate.error->code(), ZRURLErrorTimedOut) << delegate.error->localizedDescription().toStdString();

    // A peer that accepts the connection and never speaks TLS: the connect limit ends it.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> held;
    QObject::connect(&mute, &QTcpServer::newConnection, [&] { held.push_back(mute.nextPendingConnection()); });
    settings.connectTimeout = 300ms;
    settings.stallTimeout = 60s;
    prepare();
    platform::UserDefaults::standardUserDefaults()->setString(
        QStringLiteral("https://127.0.0.1:%1/support").arg(mute.serverPort()), QStringLiteral("ZRSupportRequestURL"));
    submitAndWait();
    ASSERT_TRUE(delegate.error);
    EXPECT_EQ(delegate.error->code(), ZRURLErrorTimedOut) << delegate.error->localizedDescription().toStdString();
}

TEST_F(SubmissionEndToEnd, CancellingAbortsTheTransferUnderWayAndReportsNothing)
{
    support.silent = true;  // the post would wait for the full minute
    ASSERT_FALSE(request->submitRequest());
    const auto operation = request->submitOperation();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !support.requests.empty(); }, 60s));
    request->cancelSubmission();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return operation->isFinished(); }, 30s))
        << "the transfer was aborted, not left to its limit";
    ASSERT_TRUE(operation->submissionError());
    EXPECT_TRUE(isUserCancelledError(operation->submissionError()));
    bool drained = false;
    platform::MainQueue::async([&] { drained = true; });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return drained; }, 10s));
    EXPECT_FALSE(delegate.done) << "a cancelled submission is not reported";
}

} // namespace zrsupportsubmissiontests
