#pragma once

// The view of a BarButtonItem: a rounded bezel in the item's colour scheme
// with the title centred, the back style's left end drawn as a point. The
// item owns it; the view refers back to it plainly until the item goes (the
// view is then hidden and deleted later: an action may release the item
// while the view is still handling the click). Main thread only.

#include <QtWidgets/QAbstractButton>

namespace platform {

class BarButtonItem;

class BarButton : public QAbstractButton
{
public:
    explicit BarButton(BarButtonItem& item);
    ~BarButton() override;

    // Null once the item has gone.
    BarButtonItem* item() const { return m_item; }

    // Resizes the view to the item's fitting size.
    void sizeToFit();

    QSize sizeHint() const override;

    // Geometry of the drawing, for the item's fitting size: the bezel's
    // height, the padding at either side of the title and the depth of the
    // back style's point.
    static constexpr int Height = 24;
    static constexpr int TitlePadding = 12;
    static constexpr int BackPointDepth = 9;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class BarButtonItem;
    BarButtonItem* m_item;
};

} // namespace platform
