#pragma once

// A small spinning wheel for work of unknown length: twelve spokes, the
// brightest one stepping round while it animates. It starts still, showing
// the wheel at its first step, so that a picture of it is the same on every
// run. Main thread.

#include <QtCore/QBasicTimer>
#include <QtWidgets/QWidget>

class ZRSpinningProgressIndicator : public QWidget
{
public:
    explicit ZRSpinningProgressIndicator(QWidget* parent = nullptr);
    ~ZRSpinningProgressIndicator() override;

    bool isAnimating() const { return m_timer.isActive(); }
    void startAnimation();
    void stopAnimation();
    // The spoke drawn brightest (0 to 11).
    int step() const { return m_step; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer m_timer;
    int m_step = 0;
};
