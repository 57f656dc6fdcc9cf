#pragma once

// The row of one duplicate group's photos in the duplicate browser: one
// column per photo, side by side in group order, each with its picture, the
// name of its library, an optional subtitle (a photo key's display string),
// the badges of the duplicate actions assigned to it and, for the selected
// photo, a highlight. What is drawn is what the group holds at that moment.
//
// Geometry is stated with the origin at the bottom left, y growing upwards
// (a column's layout keeps the scroller's room at the bottom, the badge strip
// at the top); vlFlippedRect() turns such a rectangle into Qt's top-left
// coordinates and back.
//
// Pictures come from the browser's two thumbnail caches (the large one for
// image areas above 240 points) and never block drawing: the caches answer
// at once with the picture or their placeholder, and a picture made later
// only asks for the repaint of its column's image area, on the main thread;
// a view gone by then is left alone.
//
// Main thread.

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <cstddef>
#include <memory>
#include <vector>

class QPainter;
class VLDuplicateGroup;
class VLPhoto;
class VLThumbnailCache;

// The rectangle mirrored within a height: bottom-left to top-left
// coordinates and back.
QRectF vlFlippedRect(const QRectF& rect, double height);

class VLDuplicateGroupView : public QWidget
{
public:
    // Text attributes of the title and subtitle lines.
    struct TextAttributes {
        QFont font;
        QColor foregroundColor;
    };

    static constexpr double LargeImageThreshold = 240;  // image areas above it draw from the large cache
    static constexpr double BadgeSize = 16;
    static constexpr double BadgeAdvance = 18;

    explicit VLDuplicateGroupView(QWidget* parent = nullptr);
    ~VLDuplicateGroupView() override;

    // ---- geometry (bottom-left coordinates)

    // The view's bounds as the layout sees them.
    QRectF bounds() const;
    // The column of the photo at `index`: a bounds width divided by the
    // number of photos, the whole height.
    QRectF rectForPhotoAtIndex(std::size_t index) const;
    // The photo column under the point; platform::NotFound for a group
    // without photos or a view without width.
    std::size_t photoIndexAtPoint(const QPointF& point) const;
    // The layout of one column; each out-rectangle is filled when given.
    void calculateSelectionRect(QRectF* selectionRect, QRectF* badgesRect, QRectF* imageContainerRect,
                                QRectF* titleRect, QRectF* subtitleRect, const QRectF& photoRect) const;
    // Where `count` badges go in the badge strip `strip`, in order.
    static std::vector<QRectF> badgeRectsInRect(std::size_t count, const QRectF& strip);

    // ---- drawing (into any painter over the view's area)

    void drawRect(QPainter& painter, const QRectF& dirtyRect);
    void drawPhotosForDuplicateGroup(QPainter& painter, VLDuplicateGroup* group, const QRectF& rect);
    void drawPhoto(QPainter& painter, VLPhoto* photo, const QRectF& rect);
    void drawBadgesForPhoto(QPainter& painter, VLPhoto* photo, const QRectF& rect);

    // The background's white level is above 0.5: badges use their dark images.
    bool hasLightBackground() const;

    // ---- values

    const TextAttributes& photoTitleAttributes() const { return m_photoTitleAttributes; }
    const TextAttributes& photoSubtitleAttributes() const { return m_photoSubtitleAttributes; }
    const std::shared_ptr<VLDuplicateGroup>& duplicateGroup() const { return m_duplicateGroup; }
    void setDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& group);
    QString subtitleKey() const { return m_subtitleKey; }
    void setSubtitleKey(const QString& key);
    const std::shared_ptr<VLThumbnailCache>& thumbnailCache() const { return m_thumbnailCache; }
    void setThumbnailCache(const std::shared_ptr<VLThumbnailCache>& cache) { m_thumbnailCache = cache; }
    const std::shared_ptr<VLThumbnailCache>& largeThumbnailCache() const { return m_largeThumbnailCache; }
    void setLargeThumbnailCache(const std::shared_ptr<VLThumbnailCache>& cache) { m_largeThumbnailCache = cache; }
    VLPhoto* selectedPhoto() const { return m_selectedPhoto; }
    // Redraws; scrolls the photo's column into view when it is in the group.
    void setSelectedPhoto(VLPhoto* photo);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Scrolls the row's own scroll area to show the rectangle (Qt coordinates).
    void scrollRowToVisible(const QRectF& rect);
    // Asks, from any thread, for the repaint of a rectangle (Qt coordinates).
    static void requestRepaint(const QPointer<VLDuplicateGroupView>& view, const QRectF& rect);

    TextAttributes m_photoTitleAttributes;
    TextAttributes m_photoSubtitleAttributes;
    std::shared_ptr<VLDuplicateGroup> m_duplicateGroup;
    QString m_subtitleKey;
    std::shared_ptr<VLThumbnailCache> m_largeThumbnailCache;
    std::shared_ptr<VLThumbnailCache> m_thumbnailCache;
    VLPhoto* m_selectedPhoto = nullptr;
    QColor m_textColor = Qt::black;
    QColor m_backgroundColor = Qt::white;
};
