#pragma once

// A view tiled with a background image. The tiles are laid from the
// superview's origin, not the view's own, so the pattern stays where it is
// on screen when the view moves inside its superview and lines up with the
// tiles of other such views beside it. Without an image nothing is drawn.
// Main thread.

#include <QtGui/QBrush>
#include <QtWidgets/QWidget>

class QImage;

class ZRImageBackgroundView : public QWidget
{
public:
    explicit ZRImageBackgroundView(QWidget* parent = nullptr);
    ~ZRImageBackgroundView() override;

    // Makes the pattern of the image and repaints; a null image removes it.
    void setBackgroundImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_backgroundColor;
};
