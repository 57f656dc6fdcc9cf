#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupView.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupScroller.h"

#include "Varnel/Source/Browser/VLColorAdditions.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ZRBezierPathAdditions.h"
#include "ZRFoundation/ZRFunctions.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Range.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// The label and small system font sizes.
constexpr int TitleFontSize = 10;
constexpr int SubtitleFontSize = 11;

QFont systemFontOfSize(int size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(size);
    return font;
}

// One line, centred, cut in the middle when it does not fit.
void drawLine(QPainter& painter, const QString& text, const VLDuplicateGroupView::TextAttributes& attributes,
              const QRectF& rect)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    painter.setFont(attributes.font);
    painter.setPen(attributes.foregroundColor);
    const QString shown = QFontMetricsF(attributes.font).elidedText(text, Qt::ElideMiddle, rect.width());
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
}

} // namespace

QRectF vlFlippedRect(const QRectF& rect, double height)
{
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

VLDuplicateGroupView::VLDuplicateGroupView(QWidget* parent)
    : QWidget(parent)
    , m_photoTitleAttributes{systemFontOfSize(TitleFontSize), Qt::black}
    , m_photoSubtitleAttributes{systemFontOfSize(SubtitleFontSize), Qt::black}
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VLDuplicateGroupView::~VLDuplicateGroupView() = default;

// ---- geometry

QRectF VLDuplicateGroupView::bounds() const
{
    return QRectF(0, 0, width(), height());
}

QRectF VLDuplicateGroupView::rectForPhotoAtIndex(std::size_t index) const
{
    const QRectF b = bounds();
    const std::size_t count = m_duplicateGroup ? m_duplicateGroup->orderedPhotos().size() : 0;
    if (count == 0)
        return QRectF(b.x(), b.y(), 0, b.height());
    const double w = b.width() / double(count);
    return QRectF(b.x() + w * double(index), b.y(), w, b.height());
}

std::size_t VLDuplicateGroupView::photoIndexAtPoint(const QPointF& point) const
{
    const QRectF b = bounds();
    const std::size_t count = m_duplicateGroup ? m_duplicateGroup->orderedPhotos().size() : 0;
    if (count == 0 || b.width() <= 0)
        return platform::NotFound;
    // The same origin as rectForPhotoAtIndex(), so that both agree.
    const double index = std::floor((point.x() - b.x()) / b.width() * double(count));
    return index < 0 ? platform::NotFound : std::size_t(index);
}

void VLDuplicateGroupView::calculateSelectionRect(QRectF* selectionRect, QRectF* badgesRect,
                                                  QRectF* imageContainerRect, QRectF* titleRect,
                                                  QRectF* subtitleRect, const QRectF& photoRect) const
{
    // Room for the small scroller at the bottom.
    const double s = VLDuplicateGroupScroller::smallScrollerWidth();
    QRectF r(photoRect.x(), photoRect.y() + s, photoRect.width(), photoRect.height() - s);
    r.adjust(5, 5, -5, -5);
    // The subtitle: 12 points, 5 above the bottom of a 17-point strip.
    const QRectF subtitle(r.x(), r.y() + 5, r.width(), 12);
    r.adjust(0, 17, 0, 0);
    const QRectF title(r.x(), r.y(), r.width(), 17);
    r.adjust(0, 17, 0, 0);
    const QRectF badges(r.x(), r.y() + r.height() - 24, r.width(), 24);
    r.setHeight(r.height() - 24);
    // A square of the image area's smaller side; nothing when the cell is too small.
    const QRectF selection = r.width() > 0 && r.height() > 0 ? ZRRectByFittingSizeInRect(1, 1, r)
                                                             : QRectF(r.center(), QSizeF(0, 0));
    if (selectionRect)
        *selectionRect = selection;
    if (badgesRect)
        *badgesRect = badges;
    if (imageContainerRect)
        *imageContainerRect = selection.adjusted(4, 4, -4, -4);
    if (titleRect)
        *titleRect = title;
    if (subtitleRect)
        *subtitleRect = subtitle;
}

std::vector<QRectF> VLDuplicateGroupView::badgeRectsInRect(std::size_t count, const QRectF& strip)
{
    std::vector<QRectF> rects;
    double x = strip.x() + (strip.width() - BadgeAdvance * double(count)) / 2;
    for (std::size_t i = 0; i < count; ++i, x += BadgeAdvance)
        rects.emplace_back(x, strip.y() + 4, BadgeSize, BadgeSize);
    return rects;
}

// ---- drawing

void VLDuplicateGroupView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawRect(painter, event->rect());
}

void VLDuplicateGroupView::drawRect(QPainter& painter, const QRectF& dirtyRect)
{
    painter.fillRect(dirtyRect, m_backgroundColor);
    drawPhotosForDuplicateGroup(painter, m_duplicateGroup.get(), bounds());
}

void VLDuplicateGroupView::drawPhotosForDuplicateGroup(QPainter& painter, VLDuplicateGroup* group, const QRectF&)
{
    if (!group)
        return;
    const std::vector<VLPhoto*>& photos = group->orderedPhotos();
    for (std::size_t index = 0; index < photos.size(); ++index)
        drawPhoto(painter, photos[index], rectForPhotoAtIndex(index));
}

void VLDuplicateGroupView::drawPhoto(QPainter& painter, VLPhoto* photo, const QRectF& rect)
{
    if (!photo)
        return;
    QRectF selection, badges, container, title, subtitle;
    calculateSelectionRect(&selection, &badges, &container, &title, &subtitle, rect);
    const double h = height();

    drawLine(painter, photo->libraryName(), m_photoTitleAttributes, vlFlippedRect(title, h));
    if (!m_subtitleKey.isEmpty()) {
        const platform::Value value = photo->displayStringForKey(m_subtitleKey);
        if (!value.isNone() && !value.isNull())
            drawLine(painter, value.isString() ? value.string() : value.description(), m_photoSubtitleAttributes,
                     vlFlippedRect(subtitle, h));
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (photo == m_selectedPhoto) {
        painter.setBrush(QApplication::palette().color(QPalette::Active, QPalette::Highlight));
        ZRFillRoundedRect(painter, 4, 4, vlFlippedRect(selection, h));
    }

    const std::shared_ptr<VLThumbnailCache>& cache =
        container.height() > LargeImageThreshold ? m_largeThumbnailCache : m_thumbnailCache;
    QImage image;
    bool wasCached = false;
    if (cache) {
        wasCached = cache->isImageCachedForPhoto(photo);
        // The image area with the shadow's reach: the rectangle to repaint.
        const QRectF dirty = vlFlippedRect(container.adjusted(-4, -5, 4, 5), h);
        const QPointer<VLDuplicateGroupView> guard(this);
        image = cache->imageForPhoto(photo, true, [guard, dirty](const QImage&) { requestRepaint(guard, dirty); });
    }
    const QRectF containerRect = vlFlippedRect(container, h);
    if (!image.isNull() && containerRect.width() > 0 && containerRect.height() > 0) {
        const QRectF imageRect = ZRRectByFittingSizeInRect(image.width(), image.height(), containerRect);
        if (wasCached) {
            // A shadow 1 point below, blurred over 4, and the outline.
            const QRectF outline = imageRect.adjusted(1, 1, -1, -1);
            painter.setBrush(Qt::NoBrush);
            for (int k = 0; k < 4; ++k) {
                painter.setPen(QPen(QColor(0, 0, 0, 70 / (k + 1)), 1));
                painter.drawRect(outline.translated(0, 1).adjusted(-k - 1, -k - 1, k + 1, k + 1));
            }
            QColor outlineColor = m_textColor;
            outlineColor.setAlphaF(0.5f);
            painter.setPen(QPen(outlineColor, 1));
            painter.drawRect(outline);
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(imageRect, image);
    }
    painter.restore();

    drawBadgesForPhoto(painter, photo, badges);
}

void VLDuplicateGroupView::drawBadgesForPhoto(QPainter& painter, VLPhoto* photo, const QRectF& rect)
{
    if (!m_duplicateGroup)
        return;
    const VLDuplicateGroup::ActionList actions = m_duplicateGroup->duplicateActionsForPhoto(photo);
    if (actions.empty())
        return;
    const bool light = hasLightBackground();
    const std::vector<QRectF> rects = badgeRectsInRect(actions.size(), rect);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const QImage badge = light ? actions[i]->darkImage() : actions[i]->lightImage();
        if (!badge.isNull())
            painter.drawImage(vlFlippedRect(rects[i], height()), badge);
    }
    painter.restore();
}

bool VLDuplicateGroupView::hasLightBackground() const
{
    return vlWhiteLevel(m_backgroundColor) > 0.5;
}

void VLDuplicateGroupView::requestRepaint(const QPointer<VLDuplicateGroupView>& view, const QRectF& rect)
{
    platform::MainQueue::asyncWhileRunning([view, rect] {
        if (VLDuplicateGroupView* live = view.data())
            live->update(rect.toAlignedRect());
    });
}

// ---- values

void VLDuplicateGroupView::setDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& group)
{
    m_duplicateGroup = group;
    update();
}

void VLDuplicateGroupView::setSubtitleKey(const QString& key)
{
    m_subtitleKey = key;
    update();
}

void VLDuplicateGroupView::setTextColor(const QColor& color)
{
    m_textColor = color;
    m_photoTitleAttributes.foregroundColor = color;
    m_photoSubtitleAttributes.foregroundColor = color;
    update();
}

void VLDuplicateGroupView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void VLDuplicateGroupView::setSelectedPhoto(VLPhoto* photo)
{
    m_selectedPhoto = photo;
    update();
    if (!m_duplicateGroup || !photo)
        return;
    const std::vector<VLPhoto*>& photos = m_duplicateGroup->orderedPhotos();
    const auto found = std::find(photos.begin(), photos.end(), photo);
    if (found != photos.end())
        scrollRowToVisible(vlFlippedRect(rectForPhotoAtIndex(std::size_t(found - photos.begin())), height()));
}

void VLDuplicateGroupView::scrollRowToVisible(const QRectF& rect)
{
    auto* area = qobject_cast<QScrollArea*>(VLDuplicateGroupScroller::enclosingScrollArea(this));
    if (!area)
        return;
    QScrollBar* bar = area->horizontalScrollBar();
    const double left = bar->value(), right = left + area->viewport()->width();
    if (rect.left() < left || rect.width() > right - left)
        bar->setValue(int(std::floor(rect.left())));
    else if (rect.right() > right)
        bar->setValue(int(std::ceil(rect.right() - (right - left))));
}

void VLDuplicateGroupView::wheelEvent(QWheelEvent* event)
{
    // Up and down scroll the browser; sideways the row.
    const bool vertical = event->angleDelta().y() != 0 || event->pixelDelta().y() != 0;
    QAbstractScrollArea* target = vertical ? VLDuplicateGroupScroller::outerScrollArea(this)
                                           : VLDuplicateGroupScroller::enclosingScrollArea(this);
    VLDuplicateGroupScroller::sendWheelEvent(target, event);
}
