#pragma once

// The cell of the library list's "isActive" column: the check mark of the
// active library (its on state), and a faint check mark while the mouse is
// over a library's cell, so that users see the column can be clicked.
//
// The hover image (the image "checkmark16" at half opacity on a clear 16 x 16
// square) is made once per process and shared. Rows that are not libraries
// make the cell transparent: it draws nothing and takes no clicks.
// Main thread.

#include "Platform/UI/Cell.h"

#include <QtCore/QRectF>
#include <QtGui/QImage>

#include <memory>

class QPainter;

class VLLibraryListActiveCell : public platform::Cell
{
    PLATFORM_OBJECT(VLLibraryListActiveCell, platform::Cell)

public:
    // Where the cell redraws itself (the table); updateCell() with the cell.
    class ControlView
    {
    public:
        virtual ~ControlView() = default;
        virtual void updateCell(const platform::Cell& cell) = 0;
    };

    static constexpr int ImageSize = 16;

    VLLibraryListActiveCell();
    ~VLLibraryListActiveCell() override;

    std::shared_ptr<VLLibraryListActiveCell> copy() const;

    // The image "checkmark16" of the bundle; null when it has none.
    static const QImage& checkmarkImage();
    // The same at half opacity, 16 x 16.
    static const QImage& hoverImage();

    // On: the active library's check mark.
    bool state() const { return m_state; }
    void setState(bool on) { m_state = on; }
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool transparent) { m_transparent = transparent; }
    // What the cell shows while off: the hover image, or none.
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }

    ControlView* controlView() const { return m_controlView; }
    void setControlView(ControlView* view) { m_controlView = view; }

    // The mouse came over the cell: the hover image, and a redraw.
    void mouseEntered();
    // The mouse left: no image, and a redraw.
    void mouseExited();

    // The check mark (on) or the image, centred; nothing while transparent.
    void drawWithFrame(QPainter& painter, const QRectF& frame) const;

private:
    bool m_state = false;
    bool m_transparent = false;
    QImage m_image;
    ControlView* m_controlView = nullptr;
};
