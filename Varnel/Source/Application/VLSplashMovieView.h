#pragma once

// Plays a VLSplashMovie: play() shows its frames one after another at the
// movie's frame rate (25 a second when it states none), each drawn over the
// whole view (the window gives the view the movie's proportions); at the end
// of the movie, or after stop(), the last frame stays. Main thread only.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>

class QTimer;
class VLSplashMovie;

class VLSplashMovieView : public QWidget
{
public:
    explicit VLSplashMovieView(QWidget* parent = nullptr);
    ~VLSplashMovieView() override;

    std::shared_ptr<VLSplashMovie> movie() const { return m_movie; }
    // Stops playing the movie shown before.
    void setMovie(const std::shared_ptr<VLSplashMovie>& movie);

    void play();
    void stop();
    bool isPlaying() const;
    // The frame on screen; null before the first.
    QImage currentFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showNextFrame();

    std::shared_ptr<VLSplashMovie> m_movie;
    QTimer* m_timer;
    QImage m_frame;
};
