#pragma once

// The cell of the library list's "name" column: lays out and draws one list
// item (its representedObject, set by the list before each row is drawn) as
//
//     [icon] name                      [badge] [progress]
//            status line (large rows)
//
// Layout (calcIconRect), H the frame's height, the rest starting as the frame:
//   1. icon: with an icon, a square H wide cut off the left;
//   2. progress: with an operation, 16 cut off the right of the rest, a
//      16 x 16 square centred vertically (the row's status view goes there);
//   3. badge: with a badge, its size scaled down to H high when taller, cut
//      off the right of the rest and centred vertically when lower than H;
//   4. name and status: with a status message in large rows, the name is a
//      strip as high as one line at the top and the status the rest inset by
//      3; otherwise the name is one line centred vertically, no status.
//
// Drawing: the icon (in its selected look on a highlighted row) and the badge
// through the icon cell; the name in the item's nameColor, or on a
// highlighted row in the highlighted text colour when that colour is the
// usual one; bold only for the active library; the status line at 11
// pixels in the disabled text colour (highlighted text on a highlighted
// row). The cell paints no highlight of its own: the table's shows through.
//
// Clicks, editing and text selection keep to the name's rectangle
// (hitTestForEvent, editingFrameForCellFrame). Main thread.

#include "ZRAppKit/ZRTextFieldCell.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <memory>

class QLineEdit;
class QPalette;
class VLListItem;

namespace platform {
class ImageCell;
}

class VLListItemCell : public ZRTextFieldCell
{
    PLATFORM_OBJECT(VLListItemCell, ZRTextFieldCell)

public:
    enum class BackgroundStyle { Light, Dark };

    static constexpr double ProgressSize = 16.0;
    static constexpr double StatusInset = 3.0;
    // The status line's font size, the system's small control size.
    static constexpr int StatusPixelSize = 11;

    VLListItemCell();
    ~VLListItemCell() override;

    // The same item and setting, with an icon cell of its own.
    std::shared_ptr<VLListItemCell> copy() const;

    // The row's item (the cell's represented object); null for none.
    const std::shared_ptr<VLListItem>& listItem() const { return m_listItem; }
    void setListItem(std::shared_ptr<VLListItem> item);

    // Draws the icon and the badge.
    const std::shared_ptr<platform::ImageCell>& iconCell() const { return m_iconCell; }

    bool useSmallIcons() const { return m_useSmallIcons; }
    void setUseSmallIcons(bool useSmallIcons) { m_useSmallIcons = useSmallIcons; }

    // Dark on a highlighted row; the icon follows it.
    BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    void setBackgroundStyle(BackgroundStyle style) { m_backgroundStyle = style; }

    // The row layout above; any out-rectangle may be null.
    void calcIconRect(QRectF* iconRect, QRectF* nameRect, QRectF* statusRect, QRectF* badgeRect,
                      QRectF* progressRect, const QRectF& cellFrame) const;

    // Whether a click at `point` reaches the cell: inside the name only.
    bool hitTestForEvent(const QPointF& point, const QRectF& cellFrame) const;
    // Where the editor goes and text may be selected: the name's rectangle.
    QRectF editingFrameForCellFrame(const QRectF& cellFrame) const;
    // The editor in the cell's font, its text in the usual text colour even
    // on a highlighted row.
    QLineEdit& setUpFieldEditorAttributes(QLineEdit& editor) const;

    // The whole row: icon, badge, name and status.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& cellFrame, const QPalette& palette) const;

private:
    std::shared_ptr<VLListItem> m_listItem;
    std::shared_ptr<platform::ImageCell> m_iconCell;
    bool m_useSmallIcons = false;
    BackgroundStyle m_backgroundStyle = BackgroundStyle::Light;
};
