#include "ZRAppKit/Update/ZRUpdateDownload.h"

#include "ZRAppKit/Update/ZRAppcastItem.h"
#include "ZRAppKit/Update/ZRUpdateError.h"
#include "ZRAppKit/Update/ZRUpdateLogging.h"
#include "ZRAppKit/Update/ZRUpdateSignature.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The file keeps the enclosure's own name when it is a plain one, so the
// package tools recognise it; anything else is named "update".
QString safeFileName(const QUrl& url)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+~-]{0,199}$"));
    const QString name = QFileInfo(url.path()).fileName();
    return plain.match(name).hasMatch() ? name : QStringLiteral("update");
}

} // namespace

class ZRUpdateDownload::Private
{
public:
    std::shared_ptr<const ZRAppcastItem> item;
    Settings settings;
    Completion completion;
    ProgressHandler progress;
    QString folder;
    std::unique_ptr<QFile> file;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::int64_t expected = -1;
    std::int64_t written = 0;
    bool started = false;
    bool completed = false;
    bool succeeded = false;

    ~Private()
    {
        if (reply) {
            QObject::disconnect(reply, nullptr, context.get(), nullptr);
            reply->abort();
            reply->deleteLater();
        }
        if (!succeeded)
            removeFolder();
    }

    void removeFolder()
    {
        file.reset();
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        folder.clear();
    }

    void finish(const QString& path, const platform::ErrorPtr& error)
    {
        if (completed)
            return;
        completed = true;
        if (reply) {
            QObject::disconnect(reply, nullptr, context.get(), nullptr);
            reply->abort();
            reply->deleteLater();
            reply = nullptr;
        }
        if (error) {
            qCWarning(lcZRUpdate).noquote() << "Update download from" << item->fileURL().toString() << "refused:"
                                            << error->localizedDescription();
            removeFolder();
        } else {
            succeeded = true;
        }
        if (completion) {
            const Completion handler = std::move(completion);
            handler(path, error);
        }
    }

    // Later, from the event loop, so a caller of start() never sees its completion run inside the call.
    void finishLater(platform::ErrorPtr error)
    {
        QTimer::singleShot(0, context.get(), [this, error] { finish(QString(), error); });
    }

    bool makeFolder(platform::ErrorPtr* error)
    {
        const QString parent = settings.parentFolder.isEmpty() ? QDir::tempPath() : settings.parentFolder;
        if (!QDir().mkpath(parent)) {
            platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::FileSystem,
                                                    QStringLiteral("The folder %1 cannot be made.").arg(parent)));
            return false;
        }
        QByteArray pattern = QFile::encodeName(QDir(parent).filePath(QStringLiteral("Update-XXXXXX")));
        if (!::mkdtemp(pattern.data())) {
            const int code = errno;
            platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::FileSystem,
                                                    QStringLiteral("A private download folder cannot be made in %1: %2")
                                                        .arg(parent, QString::fromLocal8Bit(std::strerror(code)))));
            return false;
        }
        folder = QFile::decodeName(pattern);
        file = std::make_unique<QFile>(QDir(folder).filePath(safeFileName(item->fileURL())));
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::FileSystem,
                                                    QStringLiteral("The download file cannot be made: %1").arg(file->errorString())));
            return false;
        }
        return true;
    }

    void readAvailable()
    {
        if (!reply || completed)
            return;
        const QByteArray chunk = reply->readAll();
        if (written + chunk.size() > expected) {
            finish(QString(), ZRUpdateError(ZRUpdateErrorCode::LengthMismatch,
                                            QStringLiteral("The download is larger than the %1 bytes announced.").arg(expected)));
            return;
        }
        if (file->write(chunk) != chunk.size()) {
            finish(QString(), ZRUpdateError(ZRUpdateErrorCode::FileSystem,
                                            QStringLiteral("The download cannot be written: %1").arg(file->errorString())));
            return;
        }
        written += chunk.size();
        if (progress)
            progress(written, expected);
    }

    void replyFinished()
    {
        if (!reply || completed)
            return;
        readAvailable();
        if (completed)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            finish(QString(), ZRUpdateError(ZRUpdateErrorCode::DownloadFailed,
                                            QStringLiteral("The update could not be downloaded: %1")
                                                .arg(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                                              : QStringLiteral("HTTP status %1").arg(status))));
            return;
        }
        if (!file->flush() || written != expected) {
            finish(QString(), ZRUpdateError(ZRUpdateErrorCode::LengthMismatch,
                                            QStringLiteral("The download has %1 bytes, not the %2 announced.")
                                                .arg(written)
                                                .arg(expected)));
            return;
        }
        const QString path = file->fileName();
        file->close();
        platform::ErrorPtr error;
        if (!ZRVerifyUpdateSignature(path, item->signature(), settings.publicKey, &error)) {
            finish(QString(), error);
            return;
        }
        finish(path, nullptr);
    }
};

ZRUpdateDownload::ZRUpdateDownload(std::shared_ptr<const ZRAppcastItem> item, Settings settings)
    : d(std::make_unique<Private>())
{
    d->item = std::move(item);
    d->settings = std::move(settings);
}

ZRUpdateDownload::~ZRUpdateDownload() = default;

void ZRUpdateDownload::setProgressHandler(ProgressHandler handler)
{
    d->progress = std::move(handler);
}

QString ZRUpdateDownload::folderPath() const
{
    return d->folder;
}

void ZRUpdateDownload::start(Completion completion)
{
    if (d->started)
        return;
    d->started = true;
    d->completion = std::move(completion);
    const QUrl url = d->item->fileURL();
    d->expected = d->item->length();
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        d->finishLater(ZRUpdateError(ZRUpdateErrorCode::InsecureURL,
                                     QStringLiteral("The update's address is not a secure (https) address.")));
        return;
    }
    if (d->expected <= 0) {
        d->finishLater(ZRUpdateError(ZRUpdateErrorCode::LengthMismatch, QStringLiteral("The update's size is not given.")));
        return;
    }
    if (d->item->signature().trimmed().isEmpty() || d->settings.publicKey.trimmed().isEmpty()) {
        d->finishLater(ZRUpdateError(ZRUpdateErrorCode::SignatureMissing,
                                     d->settings.publicKey.trimmed().isEmpty()
                                         ? QStringLiteral("The application has no key to check updates with.")
                                         : QStringLiteral("The update is not signed.")));
        return;
    }
    platform::ErrorPtr error;
    if (!d->makeFolder(&error)) {
        d->finishLater(error);
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(d->settings.transferTimeoutMilliseconds);
    if (d->settings.sslConfiguration)
        request.setSslConfiguration(*d->settings.sslConfiguration);
    d->reply = d->settings.manager->get(request);
    Private* p = d.get();
    QObject::connect(d->reply, &QNetworkReply::readyRead, d->context.get(), [p] { p->readAvailable(); });
    QObject::connect(d->reply, &QNetworkReply::finished, d->context.get(), [p] { p->replyFinished(); });
}

void ZRUpdateDownload::cancel()
{
    if (!d->started || d->completed)
        return;
    d->finish(QString(), ZRUpdateError(ZRUpdateErrorCode::DownloadFailed, QStringLiteral("The download was cancelled.")));
}
