#pragma once

// The welcome window's introduction movie, as the window sees it: it loads
// in the background, says how far it has come (loadState()) and how large
// its pictures are (naturalSize()), and then gives its frames in order.
//
// Order of calls: start() once, with the callbacks; they run later on the
// main thread, never inside start(), and never after stop() or after the
// movie is gone. The load state goes from Loading to Playable (the callbacks
// naturalSizeDidChange, then loadStateDidChange) or to Failed (didFail with
// the error). nextFrame() only once Playable; an empty frame ends the movie.
// stop() ends loading and playing for good.
//
// VLSplashMovieDownload is the real one; tests give the window a movie of
// their own through the window controller's movie factory. Main thread only.

#include "Platform/Foundation/Error.h"

#include <QtCore/QSizeF>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>
#include <memory>

class VLSplashMovie
{
public:
    // The load states the window tells apart (the platform's numbers).
    enum LoadState : long { Failed = -1, Loading = 1000, Playable = 10000 };

    struct Callbacks
    {
        std::function<void()> loadStateDidChange;
        std::function<void()> naturalSizeDidChange;
        std::function<void(const platform::ErrorPtr& error)> didFail;
    };

    struct Frame
    {
        QImage image;       // null: the movie has ended
        double time = 0.0;  // seconds from the start
    };

    virtual ~VLSplashMovie();

    virtual void start(Callbacks callbacks) = 0;
    virtual long loadState() const = 0;
    // Empty until known.
    virtual QSizeF naturalSize() const = 0;
    // Frames per second; 0 when the movie states none.
    virtual double frameRate() const = 0;
    virtual Frame nextFrame() = 0;
    virtual void stop() = 0;
    virtual bool isStopped() const = 0;
};

// Makes the movie for an address; null when it cannot be made at all.
using VLSplashMovieFactory =
    std::function<std::shared_ptr<VLSplashMovie>(const QUrl& url, platform::ErrorPtr* error)>;
