#pragma once

// The welcome window: four things to do first (watch the introduction movie,
// find libraries, open the manual, start using Varnel) and an area that
// plays the introduction movie.
//
// View modes: 0 (the tasks, as the window opens) and 1 (the movie). The
// root view of the mode (splashRootView, movieRootView) takes the place of
// movieBackgroundView (white) in its superview; the tasks sit on
// tasksBackgroundView (grey 0.8). Showing the video switches once to mode 1
// and loads the movie there, once: showing it again changes nothing; nothing
// switches back. A mode other than 0 and 1 is an internal inconsistency.
//
// The movie comes from the maker's server, the base address being the main
// bundle's "VLSplashMovieBaseURL", path "/varn/Intro.m4v", or
// "/varn/Intro_varn3.m4v" when the previous major version is installed. It
// plays once it is playable (VLSplashMovie::Playable), in a view framed to
// the largest rectangle of the movie's proportions centred in
// movieRootView. A movie that cannot be loaded is presented as an error
// sheet on the window, which stays in mode 1 without a movie.
//
// Closing the window stops the movie (a download in progress ends and
// leaves nothing behind) and posts windowWillCloseNotification() with the
// controller as object. Held in a std::shared_ptr (create()). Main thread.

#include "Varnel/Source/Application/VLSplashMovie.h"
#include "Varnel/Source/Application/VLSplashWindowDelegate.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <memory>

class QObject;
class VLSplashMovieView;
class VLSplashWindowController;
class ZRImageBackgroundView;

namespace Ui {
class SplashScreen;
}

class VLSplashWindowController : public ZRWindowController
{
    PLATFORM_OBJECT(VLSplashWindowController, ZRWindowController)

public:
    static QString windowWillCloseNotification() { return QStringLiteral("NSWindowWillCloseNotification"); }
    // The main bundle's key of the movie server's base address.
    static QString movieBaseURLKey() { return QStringLiteral("VLSplashMovieBaseURL"); }

    // The controller of a window made from the form `formName` ("SplashScreen").
    static std::shared_ptr<VLSplashWindowController> create(const QString& formName = QStringLiteral("SplashScreen"));
    // Use create().
    explicit VLSplashWindowController(const QString& formName);
    ~VLSplashWindowController() override;

    // Replaces, for the process, what makes the movie; an empty factory
    // restores the download from the server. Answers the previous one.
    static VLSplashMovieFactory setMovieFactory(VLSplashMovieFactory factory);
    // The movie's address for the running system.
    QUrl movieURL() const;

    std::shared_ptr<VLSplashWindowDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VLSplashWindowDelegate>& delegate) { m_delegate = delegate; }

    std::int32_t viewMode() const { return m_viewMode; }
    void setViewMode(std::int32_t mode);
    void updateViewWithAnimation(bool animate);

    bool isVarn3Installed() const { return m_varn3Installed; }
    std::shared_ptr<VLSplashMovie> introMovie() const { return m_introMovie; }

    QWidget* splashRootView() const;
    QWidget* movieRootView() const;
    VLSplashMovieView* movieView() const;
    ZRImageBackgroundView* movieBackgroundView() const;
    ZRImageBackgroundView* tasksBackgroundView() const;

    // ---- actions
    void showVideo(const platform::Value& sender);
    void startUsingVarn(const platform::Value& sender);
    void findLibraries(const platform::Value& sender);
    void openManual(const platform::Value& sender);

    void windowWillClose();

protected:
    void loadWindow() override;
    void windowDidLoad() override;

private:
    class ViewWatcher;

    void loadMovieIfNecessary();
    void movieLoadStateDidChange();
    void movieNaturalSizeDidChange();
    void movieDidFail(const platform::ErrorPtr& error);
    void placeRootView();

    QString m_formName;
    std::unique_ptr<Ui::SplashScreen> m_ui;
    std::weak_ptr<VLSplashWindowDelegate> m_delegate;
    std::int32_t m_viewMode = 0;
    std::shared_ptr<VLSplashMovie> m_introMovie;
    bool m_varn3Installed = false;
    bool m_closed = false;
};
