#pragma once

// A view filled with a gradient at an angle (degrees, counter-clockwise from
// the x axis with y upwards: 0, the default, runs from the left edge to the
// right, 90 from the bottom to the top). Without a gradient it draws
// nothing. Setting the gradient or the angle does not repaint the view:
// callers set both before it is shown, or call update(). Main thread.

#include <QtGui/QGradient>
#include <QtWidgets/QWidget>

class ZRGradientView : public QWidget
{
public:
    explicit ZRGradientView(QWidget* parent = nullptr);
    ~ZRGradientView() override;

    const QGradientStops& gradient() const { return m_gradient; }
    void setGradient(const QGradientStops& gradient) { m_gradient = gradient; }
    double angle() const { return m_angle; }
    void setAngle(double angle) { m_angle = angle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGradientStops m_gradient;
    double m_angle = 0;
};
