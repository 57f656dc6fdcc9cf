#include "Varnel/Source/Application/VLSplashMovieView.h"

#include "Varnel/Source/Application/VLSplashMovie.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>

#include <cmath>

namespace vlsplashmovieview {

constexpr double DefaultFrameRate = 25.0;
// Rates beyond this are played at it: a welcome window needs no more.
constexpr double MaximumFrameRate = 60.0;

} // namespace vlsplashmovieview

VLSplashMovieView::VLSplashMovieView(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { showNextFrame(); });
}

VLSplashMovieView::~VLSplashMovieView() = default;

void VLSplashMovieView::setMovie(const std::shared_ptr<VLSplashMovie>& movie)
{
    if (movie == m_movie)
        return;
    m_timer->stop();
    m_movie = movie;
    m_frame = QImage();
    update();
}

void VLSplashMovieView::play()
{
    using namespace vlsplashmovieview;
    if (!m_movie || m_timer->isActive())
        return;
    const double stated = m_movie->frameRate();
    const double rate = stated > 0.0 ? std::min(stated, MaximumFrameRate) : DefaultFrameRate;
    m_timer->setInterval(std::max(1, int(std::lround(1000.0 / rate))));
    showNextFrame();
    if (m_movie && !m_movie->isStopped() && !m_frame.isNull())
        m_timer->start();
}

void VLSplashMovieView::stop()
{
    m_timer->stop();
}

bool VLSplashMovieView::isPlaying() const
{
    return m_timer->isActive();
}

void VLSplashMovieView::showNextFrame()
{
    if (!m_movie || m_movie->isStopped()) {
        m_timer->stop();
        return;
    }
    const VLSplashMovie::Frame frame = m_movie->nextFrame();
    if (frame.image.isNull()) {
        m_timer->stop();
        return;
    }
    m_frame = frame.image;
    update();
}

void VLSplashMovieView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_frame);
    }
}
