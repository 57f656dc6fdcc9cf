#pragma once

// The controller of one cell of the duplicate browser: the cell view
// (VLDuplicateGroupCellView) holding a scroll area whose document is the row
// of the group's photos (VLDuplicateGroupView), from the form
// "DuplicateGroup". Its represented object is the VLDuplicateGroup shown.
//
// The browser's controller makes these through the collection view's reuse
// pool and, each time one shows a group, sets the visible photo count, the
// caches, the group, the subtitle key, the colours, the border mask and the
// selected photo anew. The row is sized from the cell's width: photos of
// floor((cell width - 20) / visible photos) side by side, with a small
// horizontal scroller when the group has more photos than fit.
//
// Main thread.

#include "Platform/UI/ViewController.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>

#include <functional>
#include <memory>

class QScrollArea;
class VLDuplicateGroup;
class VLDuplicateGroupCellView;
class VLDuplicateGroupView;
class VLPhoto;

namespace platform {
class Color;
} // namespace platform

class VLDuplicateGroupViewController : public platform::ViewController
{
    PLATFORM_OBJECT(VLDuplicateGroupViewController, platform::ViewController)

public:
    static constexpr const char* FormName = "DuplicateGroup";

    // floor((cell width - 20) / photos); a count of 0 counts as 1.
    static double photoWidthForCellWidth(double cellWidth, unsigned numPhotos);
    // image width + 10.
    static double photoWidthForImageWidth(double imageWidth);

    VLDuplicateGroupViewController();
    ~VLDuplicateGroupViewController() override;

    // Stores the group, gives it to the row and sizes the row.
    void setRepresentedObject(const platform::Value& object) override;
    std::shared_ptr<VLDuplicateGroup> duplicateGroup() const;

    // Sizes the row for the cell's width and shows or hides the scroller.
    void updateViewSize();

    QColor backgroundColor() const { return m_backgroundColor; }
    // The cell takes the grey of the colour's white level, the row and its
    // scroll area the colour; text and border are white below a level of
    // 0.5, black from 0.5 on.
    void setBackgroundColor(const QColor& color);
    // The same for a preference colour.
    void setBackgroundColor(const platform::Color& color);

    unsigned numVisiblePhotosPerGroup() const { return m_numVisiblePhotosPerGroup; }
    void setNumVisiblePhotosPerGroup(unsigned count) { m_numVisiblePhotosPerGroup = count; }

    // The notice of the group shown, asked whenever the cell repaints.
    using NoticeProvider = std::function<QString(const VLDuplicateGroup&)>;
    void setNoticeProvider(NoticeProvider provider);

    VLPhoto* selectedPhoto() const { return m_selectedPhoto; }
    void setSelectedPhoto(VLPhoto* photo);

    // The views (loading them on first use).
    VLDuplicateGroupCellView* cellView();
    VLDuplicateGroupView* duplicateGroupView();
    void setDuplicateGroupView(VLDuplicateGroupView* view) { m_duplicateGroupView = view; }
    QScrollArea* duplicateGroupScrollView();
    void setDuplicateGroupScrollView(QScrollArea* view) { m_duplicateGroupScrollView = view; }

protected:
    void loadView() override;

private:
    QPointer<VLDuplicateGroupView> m_duplicateGroupView;
    QColor m_backgroundColor;
    unsigned m_numVisiblePhotosPerGroup = 0;
    QPointer<QScrollArea> m_duplicateGroupScrollView;
    VLPhoto* m_selectedPhoto = nullptr;
};
