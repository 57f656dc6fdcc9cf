#pragma once

// A view that erases its bounds to transparency and draws its image scaled
// to fill them (the picture of the zoom animation, ZRViewAdditions.h).
// Setting the image does not repaint the view. Main thread.

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

class ZRTransparentImageView : public QWidget
{
public:
    explicit ZRTransparentImageView(QWidget* parent = nullptr);
    ~ZRTransparentImageView() override;

    const QIcon& image() const { return m_image; }
    void setImage(const QIcon& image) { m_image = image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_image;
};
