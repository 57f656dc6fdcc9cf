#include "Varnel/Source/Application/VLSplashMovieDownload.h"

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Imaging/MovieFrameReader.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace vlsplashmoviedownload {

Q_LOGGING_CATEGORY(lcSplashMovie, "varnel.application.splash")

const QString DefaultFileName = QStringLiteral("Intro.m4v");

QString localized(const char* key, const QString& defaultValue)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLSplashMovieDownload.") + QLatin1String(key), defaultValue);
}

platform::ErrorPtr movieError(const QString& reason)
{
    return ZRError::errorWithDomain(
        VLErrorDomain, -1, localized("loadError", QStringLiteral("The introduction movie could not be loaded.")), reason,
        std::nullopt, nullptr, nullptr, false);
}

QString fileNameFor(const QUrl& url)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,99}$"));
    const QString name = QFileInfo(url.path()).fileName();
    return plain.match(name).hasMatch() ? name : DefaultFileName;
}

} // namespace vlsplashmoviedownload

class VLSplashMovieDownload::Private
{
public:
    QUrl url;
    Settings settings;
    std::unique_ptr<QNetworkAccessManager> ownManager;
    Callbacks callbacks;
    QString finalPath;
    std::unique_ptr<QSaveFile> file;
    QPointer<QNetworkReply> reply;
    // Receiver of the reply's signals: gone with the movie, so no signal
    // reaches a movie that has gone.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::int64_t written = 0;
    long loadState = Loading;
    QSizeF naturalSize;
    double frameRate = 0.0;
    std::shared_ptr<platform::MovieFrameReader::Sequence> sequence;
    std::optional<Frame> firstFrame;
    bool started = false;
    bool stopped = false;

    ~Private() { endTransfer(); }

    // Ends the transfer; a file not yet committed is removed with QSaveFile.
    void endTransfer()
    {
        if (reply) {
            QObject::disconnect(reply, nullptr, context.get(), nullptr);
            reply->abort();
            reply->deleteLater();
            reply = nullptr;
        }
        if (file) {
            file->cancelWriting();
            file.reset();
        }
    }

    void fail(const platform::ErrorPtr& error)
    {
        endTransfer();
        if (stopped || loadState == Failed)
            return;
        loadState = Failed;
        qCWarning(vlsplashmoviedownload::lcSplashMovie).noquote()
            << "The introduction movie" << url.toString() << "failed:" << error->localizedRecoverySuggestion();
        if (callbacks.didFail)
            callbacks.didFail(error);
    }

    void failLater(const platform::ErrorPtr& error)
    {
        QTimer::singleShot(0, context.get(), [this, error] { fail(error); });
    }

    void readAvailable()
    {
        if (!reply || !file)
            return;
        const QByteArray chunk = reply->readAll();
        if (written + chunk.size() > settings.maximumBytes) {
            fail(vlsplashmoviedownload::movieError(
                vlsplashmoviedownload::localized("tooLarge", QStringLiteral("The movie is larger than expected."))));
            return;
        }
        if (file->write(chunk) != chunk.size()) {
            fail(vlsplashmoviedownload::movieError(file->errorString()));
            return;
        }
        written += chunk.size();
    }
};

VLSplashMovieDownload::VLSplashMovieDownload(const QUrl& url, Settings settings)
    : d(std::make_unique<Private>())
{
    d->url = url;
    d->settings = std::move(settings);
    if (d->settings.cacheFolder.isEmpty())
        d->settings.cacheFolder = platform::StandardPaths::cachesFolder(platform::Bundle::main()->bundleIdentifier());
    if (!d->settings.cacheFolder.isEmpty())
        d->finalPath = QDir(d->settings.cacheFolder).filePath(vlsplashmoviedownload::fileNameFor(url));
}

std::shared_ptr<VLSplashMovieDownload> VLSplashMovieDownload::create(const QUrl& url)
{
    return create(url, Settings());
}

std::shared_ptr<VLSplashMovieDownload> VLSplashMovieDownload::create(const QUrl& url, Settings settings)
{
    return std::shared_ptr<VLSplashMovieDownload>(new VLSplashMovieDownload(url, std::move(settings)));
}

VLSplashMovieDownload::~VLSplashMovieDownload() = default;

QString VLSplashMovieDownload::filePath() const
{
    return d->finalPath;
}

long VLSplashMovieDownload::loadState() const
{
    return d->loadState;
}

QSizeF VLSplashMovieDownload::naturalSize() const
{
    return d->naturalSize;
}

double VLSplashMovieDownload::frameRate() const
{
    return d->frameRate;
}

bool VLSplashMovieDownload::isStopped() const
{
    return d->stopped;
}

void VLSplashMovieDownload::stop()
{
    d->stopped = true;
    d->endTransfer();
}

VLSplashMovie::Frame VLSplashMovieDownload::nextFrame()
{
    if (d->stopped || d->loadState != Playable)
        return {};
    if (d->firstFrame)
        return *std::exchange(d->firstFrame, std::nullopt);
    const platform::MovieFrameReader::Frame frame = d->sequence->nextFrame();
    return Frame{frame.image, std::max(frame.time, 0.0)};
}

void VLSplashMovieDownload::start(Callbacks callbacks)
{
    using namespace vlsplashmoviedownload;
    if (d->started || d->stopped)
        return;
    d->started = true;
    d->callbacks = std::move(callbacks);
    if (!d->url.isValid() || d->url.scheme() != QLatin1String("https") || d->url.host().isEmpty()) {
        d->failLater(movieError(localized("insecureURL", QStringLiteral("The movie's address is not a secure (https) address."))));
        return;
    }
    platform::ErrorPtr folderError;
    if (d->finalPath.isEmpty() || !platform::StandardPaths::ensureFolder(d->settings.cacheFolder, &folderError)) {
        d->failLater(movieError(folderError ? folderError->localizedDescription()
                                            : localized("noCache", QStringLiteral("There is no cache folder."))));
        return;
    }
    d->file = std::make_unique<QSaveFile>(d->finalPath);
    if (!d->file->open(QIODevice::WriteOnly)) {
        const QString reason = d->file->errorString();
        d->file.reset();
        d->failLater(movieError(reason));
        return;
    }

    QNetworkAccessManager* manager = d->settings.manager;
    if (!manager) {
        d->ownManager = std::make_unique<QNetworkAccessManager>();
        manager = d->ownManager.get();
    }
    QNetworkRequest request(d->url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(d->settings.transferTimeoutMilliseconds);
    if (d->settings.sslConfiguration)
        request.setSslConfiguration(*d->settings.sslConfiguration);
    d->reply = manager->get(request);
    Private* p = d.get();
    const std::weak_ptr<VLSplashMovieDownload> weakSelf = weak_from_this();
    QObject::connect(d->reply, &QNetworkReply::readyRead, d->context.get(), [p] { p->readAvailable(); });
    QObject::connect(d->reply, &QNetworkReply::finished, d->context.get(), [p, weakSelf] {
        if (!p->reply || !p->file)
            return;
        p->readAvailable();
        if (!p->reply || !p->file)
            return;
        const int status = p->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (p->reply->error() != QNetworkReply::NoError || status != 200) {
            p->fail(movieError(p->reply->error() != QNetworkReply::NoError
                                   ? p->reply->errorString()
                                   : localized("httpStatus", QStringLiteral("The server answered with status %1.")).arg(status)));
            return;
        }
        p->reply->deleteLater();
        p->reply = nullptr;
        const bool committed = p->file->commit();
        const QString reason = p->file->errorString();
        p->file.reset();
        if (!committed) {
            p->fail(movieError(reason));
            return;
        }
        // Opening and the first frame may take a moment: off the main thread.
        const QString path = p->finalPath;
        platform::DispatchQueue::global()->async([weakSelf, path] {
            auto sequence = std::make_shared<platform::MovieFrameReader::Sequence>(path);
            const platform::MovieFrameReader::Frame first =
                sequence->isOpen() ? sequence->nextFrame() : platform::MovieFrameReader::Frame{};
            platform::MainQueue::async([weakSelf, sequence, first] {
                const auto self = weakSelf.lock();
                if (!self || self->d->stopped)
                    return;
                Private& movie = *self->d;
                if (first.image.isNull()) {
                    movie.fail(movieError(localized("notPlayable", QStringLiteral("The movie cannot be played."))));
                    return;
                }
                movie.sequence = sequence;
                movie.firstFrame = Frame{first.image, std::max(first.time, 0.0)};
                movie.naturalSize = QSizeF(sequence->naturalSize());
                movie.frameRate = sequence->frameRate();
                if (movie.callbacks.naturalSizeDidChange)
                    movie.callbacks.naturalSizeDidChange();
                if (self->d->stopped)
                    return;
                movie.loadState = Playable;
                if (movie.callbacks.loadStateDidChange)
                    movie.callbacks.loadStateDidChange();
            });
        });
    });
}
