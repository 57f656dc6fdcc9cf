#pragma once

// The introduction movie fetched from the maker's server and played from
// the cache folder:
//
//   1. only an https address with a host is fetched (anything else fails
//      at once); redirects may not lead to a less safe scheme, and a
//      transfer that stalls for the timeout ends;
//   2. the body goes to a temporary file beside the final one (QSaveFile),
//      which takes the final name only once the whole body has arrived with
//      status 200; a failed, stopped or destroyed download leaves nothing
//      under the final name and removes its temporary file; a body larger
//      than the limit is cut off as a failure;
//   3. its first frame is decoded on a worker (MovieFrameReader::Sequence);
//      once it is there the movie is Playable, else it fails with "cannot be
//      played".
//
// The final name is the address's file name when it is a plain one
// ("Intro.m4v"), else "Intro.m4v". A later download of the same name
// replaces the earlier file whole. Main thread, except step 3.

#include "Varnel/Source/Application/VLSplashMovie.h"

#include <QtCore/QString>
#include <QtNetwork/QSslConfiguration>

#include <cstdint>
#include <memory>
#include <optional>

class QNetworkAccessManager;

class VLSplashMovieDownload final : public VLSplashMovie, public std::enable_shared_from_this<VLSplashMovieDownload>
{
public:
    struct Settings
    {
        QNetworkAccessManager* manager = nullptr;  // not owned; one of the movie's own when null
        std::optional<QSslConfiguration> sslConfiguration;
        QString cacheFolder;                       // the application's caches folder when empty
        int transferTimeoutMilliseconds = 30000;
        std::int64_t maximumBytes = std::int64_t(1) << 30;
    };

    static std::shared_ptr<VLSplashMovieDownload> create(const QUrl& url);
    static std::shared_ptr<VLSplashMovieDownload> create(const QUrl& url, Settings settings);
    ~VLSplashMovieDownload() override;

    void start(Callbacks callbacks) override;
    long loadState() const override;
    QSizeF naturalSize() const override;
    double frameRate() const override;
    Frame nextFrame() override;
    void stop() override;
    bool isStopped() const override;

    // Where the movie is kept once downloaded.
    QString filePath() const;

    class Private;

private:
    VLSplashMovieDownload(const QUrl& url, Settings settings);
    std::unique_ptr<Private> d;
};
