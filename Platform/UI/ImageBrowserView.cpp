#include "Platform/UI/ImageBrowserView.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/UI/ImageBrowserAccessible.h"
#include "Platform/UI/ImageBrowserDataSource.h"
#include "Platform/UI/ImageBrowserDelegate.h"
#include "Platform/UI/ImageBrowserImageCache.h"

#include <QtCore/QMetaObject>
#include <QtCore/QMimeData>
#include <QtGui/QAccessible>
#include <QtGui/QDrag>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Two decoders keep the pictures coming without taking the machine: the
// thumbnailer reads embedded thumbnails first, so most decodes are short.
constexpr int ImageBrowserDecodeThreads = 2;

QRectF imageBrowserFitted(const QSizeF& size, const QRectF& box)
{
    if (size.isEmpty())
        return box;
    const double scale = std::min(box.width() / size.width(), box.height() / size.height());
    const QSizeF fitted = size * scale;
    return QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                  fitted.height());
}

// IndexSet::contains() answers true for an index past the end of the range
// before it, so membership is counted instead.
bool imageBrowserIsSelected(const IndexSet& selection, std::size_t index)
{
    return index != IndexSet::NotFound && selection.countInRange(index, 1) == 1;
}

} // namespace

ImageBrowserView::ImageBrowserView(QWidget* parent)
    : QAbstractScrollArea(parent), m_imageCache(std::make_unique<ImageBrowserImageCache>())
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAcceptDrops(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(20);
    ImageBrowserAccessible::installFactory();

    QFont titleFont = font();
    m_titleAttributes = {titleFont, palette().color(QPalette::Text)};
    QFont subtitleFont = font();
    subtitleFont.setPointSizeF(std::max(1.0, subtitleFont.pointSizeF() - 2));
    m_subtitleAttributes = {subtitleFont, palette().color(QPalette::PlaceholderText)};
    m_highlightedTitleAttributes = {titleFont, palette().color(QPalette::HighlightedText)};

    m_loader = std::make_unique<ImageBrowserThumbnailLoader>(
        [this](const QString& key, const QImage& image, bool missing) {
            // Queued to the view: dropped with it when it goes first.
            QMetaObject::invokeMethod(
                this, [this, key, image, missing] { thumbnailArrived(key, image, missing); }, Qt::QueuedConnection);
        },
        ImageBrowserDecodeThreads);
}

ImageBrowserView::~ImageBrowserView()
{
    m_loader.reset();  // no delivery is posted after this
    forgetGroups();
}

void ImageBrowserView::forgetGroups()
{
    // Header painters may observe the view: they go while it is whole.
    m_sections.clear();
    std::vector<ImageBrowserGroup> groups;
    groups.swap(m_groups);
    groups.clear();
    m_collapsed.clear();
}

void ImageBrowserView::setDataSource(const std::shared_ptr<ImageBrowserDataSource>& dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void ImageBrowserView::reloadData()
{
    const auto source = dataSource();
    m_items.clear();
    m_itemCount = source ? source->numberOfItemsInImageBrowser(*this) : 0;
    const std::size_t groupCount = source ? source->numberOfGroupsInImageBrowser(*this) : 0;
    m_groups.clear();
    m_groups.reserve(groupCount);
    std::size_t end = 0;
    for (std::size_t i = 0; i < groupCount; ++i) {
        ImageBrowserGroup group = source->imageBrowserGroupAtIndex(*this, i);
        // Ranges are kept within the items and after the previous group, so
        // that every item is drawn once.
        const std::size_t location = std::min(group.location, m_itemCount);
        const std::size_t groupEnd = location + std::min(group.length, m_itemCount - location);
        group.location = std::max(location, end);
        group.length = groupEnd > group.location ? groupEnd - group.location : 0;
        end = group.location + group.length;
        m_groups.push_back(std::move(group));
    }
    m_collapsed.resize(groupCount, false);
    if (m_anchor != NotFound && m_anchor >= m_itemCount)
        m_anchor = NotFound;
    if (m_cursor != NotFound && m_cursor >= m_itemCount)
        m_cursor = NotFound;
    relayout();
    changeSelection(m_selection);
    viewport()->update();
}

// ---- look

void ImageBrowserView::setZoomValue(float zoomValue)
{
    const float clamped = std::isnan(zoomValue) ? 0.0f : std::clamp(zoomValue, 0.0f, 1.0f);
    if (clamped == m_zoomValue)
        return;
    m_zoomValue = clamped;
    relayout();
    viewport()->update();
}

// Geometric, so that each step of the slider grows the cells by the same
// factor: the middle gives about 160 points, several photos to a row in a
// window of ordinary size, where a linear scale gave 280 and one or two.
double ImageBrowserView::cellSize() const
{
    return std::round(MinimumCellSize * std::pow(MaximumCellSize / MinimumCellSize, double(m_zoomValue)));
}

void ImageBrowserView::setCellsStyleMask(unsigned mask)
{
    m_cellsStyleMask = mask;
    relayout();
    viewport()->update();
}

void ImageBrowserView::setCellsTitleAttributes(const TextAttributes& attributes)
{
    m_titleAttributes = attributes;
    relayout();
    viewport()->update();
}

void ImageBrowserView::setCellsSubtitleAttributes(const TextAttributes& attributes)
{
    m_subtitleAttributes = attributes;
    relayout();
    viewport()->update();
}

void ImageBrowserView::setCellsHighlightedTitleAttributes(const TextAttributes& attributes)
{
    m_highlightedTitleAttributes = attributes;
    viewport()->update();
}

void ImageBrowserView::setFailureImage(const QImage& image)
{
    m_failureImage = image;
    viewport()->update();
}

void ImageBrowserView::setMissingImage(const QImage& image)
{
    m_missingImage = image;
    viewport()->update();
}

// ---- items and groups

std::shared_ptr<const ImageBrowserItem> ImageBrowserView::itemAtIndex(std::size_t index)
{
    if (index >= m_itemCount)
        return nullptr;
    const auto found = m_items.find(index);
    if (found != m_items.end())
        return found->second;
    const auto source = dataSource();
    auto item = source ? source->imageBrowserItemAtIndex(*this, index) : nullptr;
    if (m_items.size() >= MaximumKeptItems)
        m_items.clear();
    m_items.emplace(index, item);
    return item;
}

bool ImageBrowserView::isGroupExpandedAtIndex(std::size_t index) const
{
    return index < m_collapsed.size() && !m_collapsed[index];
}

void ImageBrowserView::collapseGroupAtIndex(std::size_t index)
{
    if (index >= m_groups.size() || m_groups[index].style != ImageBrowserGroup::Style::Disclosure || m_collapsed[index])
        return;
    m_collapsed[index] = true;
    relayout();
    viewport()->update();
}

void ImageBrowserView::expandGroupAtIndex(std::size_t index)
{
    if (index >= m_groups.size() || !m_collapsed[index])
        return;
    m_collapsed[index] = false;
    relayout();
    viewport()->update();
}

void ImageBrowserView::collapseAllGroups()
{
    for (std::size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].style == ImageBrowserGroup::Style::Disclosure)
            m_collapsed[i] = true;
    relayout();
    viewport()->update();
}

void ImageBrowserView::expandAllGroups()
{
    std::fill(m_collapsed.begin(), m_collapsed.end(), false);
    relayout();
    viewport()->update();
}

void ImageBrowserView::toggleGroup(std::size_t groupIndex, bool expand, bool)
{
    if (expand)
        expandGroupAtIndex(groupIndex);
    else
        collapseGroupAtIndex(groupIndex);
}

// ---- selection

void ImageBrowserView::setSelectionIndexes(const IndexSet& indexes, bool byExtendingSelection)
{
    IndexSet selection = byExtendingSelection ? m_selection : IndexSet();
    selection.add(indexes);
    if (!indexes.empty() && indexes.lastIndex() < m_itemCount)
        m_anchor = m_cursor = indexes.lastIndex();
    changeSelection(selection);
}

void ImageBrowserView::selectAll()
{
    changeSelection(IndexSet::withRange(0, m_itemCount));
}

std::uint64_t ImageBrowserView::addSelectionObserver(std::function<void()> observer)
{
    const std::uint64_t token = m_nextObserverToken++;
    m_selectionObservers.emplace(token, std::move(observer));
    return token;
}

void ImageBrowserView::removeSelectionObserver(std::uint64_t token)
{
    m_selectionObservers.erase(token);
}

void ImageBrowserView::changeSelection(const IndexSet& indexes)
{
    IndexSet selection = indexes;
    if (!selection.empty() && selection.lastIndex() >= m_itemCount)
        selection.removeRange(m_itemCount, selection.lastIndex() - m_itemCount + 1);
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    selectionChanged();
}

void ImageBrowserView::selectionChanged()
{
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
    }
    // Copied: an observer may remove itself or another.
    const auto observers = m_selectionObservers;
    for (const auto& [token, observer] : observers) {
        try {
            observer();
        } catch (const std::exception& e) {
            reportCaughtException(e, QStringLiteral("image browser selection observer"));
        }
    }
    if (const auto d = delegate())
        invokeCatchingExceptions([&] { d->imageBrowserSelectionDidChange(*this); }, QStringLiteral("image browser delegate"));
}

// ---- geometry

ImageBrowserView::CellMetrics ImageBrowserView::cellMetrics() const
{
    CellMetrics m{};
    m.side = cellSize();
    m.width = m.side + 2 * CellPadding;
    m.titleHeight = (m_cellsStyleMask & CellsStyleTitled)
                        ? std::ceil(QFontMetricsF(m_titleAttributes.font).height()) + 4 : 0.0;
    m.subtitleHeight = (m_cellsStyleMask & CellsStyleSubtitled)
                           ? std::ceil(QFontMetricsF(m_subtitleAttributes.font).height()) + 2 : 0.0;
    m.height = m.side + 2 * CellPadding + m.titleHeight + m.subtitleHeight;
    return m;
}

void ImageBrowserView::relayout()
{
    const CellMetrics m = cellMetrics();
    const double width = viewport()->width();
    m_columns = std::size_t(std::max(1.0, std::floor((width - IntercellSpacing) / (m.width + IntercellSpacing))));
    m_spacingX = std::max(IntercellSpacing, (width - double(m_columns) * m.width) / double(m_columns + 1));
    const double rowPitch = m.height + IntercellSpacing;

    m_sections.clear();
    double y = 0.0;
    const auto addSection = [&](std::size_t group, std::size_t first, std::size_t count) {
        Section section{group, first, count, y, y, y, 0, true};
        if (group != NotFound) {
            section.itemsTop = y + GroupHeaderHeight;
            section.expanded = !m_collapsed[group];
        }
        section.rows = (count + m_columns - 1) / m_columns;
        section.bottom = section.itemsTop;
        if (section.expanded && count > 0)
            section.bottom += IntercellSpacing + double(section.rows) * rowPitch;
        y = section.bottom;
        m_sections.push_back(section);
    };
    std::size_t cursor = 0;
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        if (m_groups[g].location > cursor)
            addSection(NotFound, cursor, m_groups[g].location - cursor);
        addSection(g, m_groups[g].location, m_groups[g].length);
        cursor = m_groups[g].location + m_groups[g].length;
    }
    if (cursor < m_itemCount)
        addSection(NotFound, cursor, m_itemCount - cursor);
    m_contentHeight = y > 0 ? y + IntercellSpacing : 0.0;
    updateScrollBars();
}

void ImageBrowserView::updateScrollBars()
{
    const int pageHeight = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, pageHeight));
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - pageHeight));
}

const ImageBrowserView::Section* ImageBrowserView::sectionOfIndex(std::size_t index) const
{
    // The last non-empty section starting at or before the index.
    auto it = std::upper_bound(m_sections.begin(), m_sections.end(), index,
                               [](std::size_t i, const Section& s) { return i < s.first; });
    while (it != m_sections.begin()) {
        --it;
        if (index < it->first + it->count)
            return &*it;
        if (it->count > 0)
            break;
    }
    return nullptr;
}

std::size_t ImageBrowserView::sectionIndexAtY(double y) const
{
    const auto it = std::upper_bound(m_sections.begin(), m_sections.end(), y,
                                     [](double value, const Section& s) { return value < s.bottom; });
    return it == m_sections.end() ? NotFound : std::size_t(it - m_sections.begin());
}

QRectF ImageBrowserView::itemFrameAtIndex(std::size_t index) const
{
    const Section* section = sectionOfIndex(index);
    if (!section || !section->expanded)
        return {};
    const CellMetrics m = cellMetrics();
    const std::size_t k = index - section->first;
    const std::size_t row = k / m_columns;
    const std::size_t column = k % m_columns;
    const double x = m_spacingX + double(column) * (m.width + m_spacingX);
    const double y = section->itemsTop + IntercellSpacing + double(row) * (m.height + IntercellSpacing);
    return QRectF(x, y, m.width, m.height);
}

ImageBrowserView::CellFrames ImageBrowserView::cellFramesAtIndex(std::size_t index) const
{
    CellFrames frames;
    frames.frame = itemFrameAtIndex(index);
    if (frames.frame.isNull())
        return frames;
    const CellMetrics m = cellMetrics();
    frames.imageContainerFrame = QRectF(frames.frame.x() + CellPadding, frames.frame.y() + CellPadding, m.side, m.side);
    frames.imageFrame = frames.imageContainerFrame;
    const double textTop = frames.imageContainerFrame.bottom() + CellPadding;
    if (m.titleHeight > 0)
        frames.titleFrame = QRectF(frames.frame.x(), textTop, m.width, m.titleHeight);
    if (m.subtitleHeight > 0)
        frames.subtitleFrame = QRectF(frames.frame.x(), textTop + m.titleHeight, m.width, m.subtitleHeight);
    return frames;
}

QRectF ImageBrowserView::groupHeaderFrameAtIndex(std::size_t groupIndex) const
{
    for (const Section& section : m_sections)
        if (section.groupIndex == groupIndex)
            return QRectF(0, section.top, viewport()->width(), GroupHeaderHeight);
    return {};
}

QRectF ImageBrowserView::disclosureFrameAtGroupIndex(std::size_t groupIndex) const
{
    const QRectF header = groupHeaderFrameAtIndex(groupIndex);
    if (header.isNull() || m_groups[groupIndex].style != ImageBrowserGroup::Style::Disclosure)
        return {};
    return QRectF(header.x() + DisclosureInset, header.center().y() - DisclosureSize / 2, DisclosureSize,
                  DisclosureSize);
}

std::size_t ImageBrowserView::indexOfItemAtPoint(const QPointF& point) const
{
    const std::size_t s = sectionIndexAtY(point.y());
    if (s == NotFound || point.y() < 0)
        return NotFound;
    const Section& section = m_sections[s];
    if (!section.expanded || point.y() < section.itemsTop + IntercellSpacing)
        return NotFound;
    const CellMetrics m = cellMetrics();
    const auto row = std::size_t((point.y() - section.itemsTop - IntercellSpacing) / (m.height + IntercellSpacing));
    const double columnPosition = (point.x() - m_spacingX) / (m.width + m_spacingX);
    if (columnPosition < 0 || columnPosition >= double(m_columns))
        return NotFound;
    const std::size_t index = section.first + row * m_columns + std::size_t(columnPosition);
    if (index >= section.first + section.count || !itemFrameAtIndex(index).contains(point))
        return NotFound;
    return index;
}

std::size_t ImageBrowserView::groupIndexOfHeaderAtPoint(const QPointF& point) const
{
    const std::size_t s = sectionIndexAtY(point.y());
    if (s == NotFound || point.y() < 0 || m_sections[s].groupIndex == NotFound || point.y() >= m_sections[s].itemsTop)
        return NotFound;
    return m_sections[s].groupIndex;
}

QSizeF ImageBrowserView::contentSize() const
{
    return QSizeF(viewport()->width(), m_contentHeight);
}

QRectF ImageBrowserView::visibleRect() const
{
    return QRectF(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
}

QPointF ImageBrowserView::contentPoint(const QPointF& viewportPoint) const
{
    return viewportPoint + QPointF(0, verticalScrollBar()->value());
}

void ImageBrowserView::scrollPoint(const QPointF& point)
{
    verticalScrollBar()->setValue(int(std::lround(point.y())));
}

void ImageBrowserView::scrollIndexToVisible(std::size_t index)
{
    const QRectF frame = itemFrameAtIndex(index);
    if (frame.isNull())
        return;
    const QRectF visible = visibleRect();
    if (frame.top() < visible.top())
        scrollPoint(QPointF(0, frame.top() - IntercellSpacing));
    else if (frame.bottom() > visible.bottom())
        scrollPoint(QPointF(0, frame.bottom() + IntercellSpacing - visible.height()));
}

// ---- pictures

int ImageBrowserView::decodeSize() const
{
    // The cell in device pixels, in three steps so that zooming does not
    // decode every picture again at each step: sharp on a 2x screen too.
    const double side = cellSize() * devicePixelRatioF();
    return side <= 256 ? 256 : side <= 512 ? 512 : 1024;
}

QString ImageBrowserView::thumbnailKey(const ImageBrowserItem& item) const
{
    return item.uid + QLatin1Char('#') + QString::number(item.version) + QLatin1Char('@') +
           QString::number(decodeSize());
}

QImage ImageBrowserView::thumbnailForIndex(std::size_t index)
{
    const auto item = itemAtIndex(index);
    return item ? m_imageCache->image(thumbnailKey(*item)) : QImage();
}

void ImageBrowserView::setThumbnailDecoder(ImageBrowserThumbnailLoader::Decoder decoder)
{
    m_loader->setDecoder(std::move(decoder));
}

bool ImageBrowserView::isThumbnailMissingForIndex(std::size_t index)
{
    const auto item = itemAtIndex(index);
    return item && m_missingKeys.contains(thumbnailKey(*item));
}

void ImageBrowserView::thumbnailArrived(const QString& key, const QImage& image, bool missing)
{
    m_loader->finished(key);
    m_imageCache->insert(key, image);
    if (missing && image.isNull())
        m_missingKeys.insert(key);
    else
        m_missingKeys.remove(key);
    // Only the cells showing it are drawn again: pictures arrive one by one,
    // and drawing the whole page for each took most of the main thread's
    // time while a page of camera photos came in.
    const QRectF visible = visibleRect();
    for (std::size_t s = sectionIndexAtY(visible.top()); s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        if (section.top >= visible.bottom())
            break;
        if (!section.expanded)
            continue;
        for (std::size_t index = section.first; index < section.first + section.count; ++index) {
            const QRectF frame = itemFrameAtIndex(index);
            if (frame.top() >= visible.bottom())
                break;
            if (frame.bottom() <= visible.top())
                continue;
            const auto kept = m_items.find(index);
            if (kept != m_items.end() && kept->second && thumbnailKey(*kept->second) == key)
                viewport()->update(frame.translated(0, -visible.top()).toAlignedRect());
        }
    }
}

// ---- painting

void ImageBrowserView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    paintVisibleContent(painter, QRectF(event->rect()));
}

void ImageBrowserView::paintVisibleContent(QPainter& painter, const QRectF& dirty)
{
    const QRectF visible = visibleRect();
    painter.save();
    paintBackground(painter, QRectF(QPointF(0, 0), visible.size()));
    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(0, -visible.top());
    std::vector<ImageBrowserThumbnailLoader::Request> wanted;
    const QRectF dirtyContent = dirty.isNull() ? QRectF() : dirty.translated(0, visible.top());
    const CellMetrics m = cellMetrics();
    const double rowPitch = m.height + IntercellSpacing;
    for (std::size_t s = sectionIndexAtY(visible.top()); s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        if (section.top >= visible.bottom())
            break;
        if (section.groupIndex != NotFound && section.top + GroupHeaderHeight > visible.top()
            && (dirtyContent.isNull() || dirtyContent.intersects(QRectF(0, section.top, visible.width(), GroupHeaderHeight))))
            paintHeader(painter, section.groupIndex, QRectF(0, section.top, visible.width(), GroupHeaderHeight));
        if (!section.expanded || section.count == 0)
            continue;
        const double rowsTop = section.itemsTop + IntercellSpacing;
        const auto firstRow = std::size_t(std::max(0.0, std::floor((visible.top() - rowsTop) / rowPitch)));
        for (std::size_t row = firstRow; row < section.rows; ++row) {
            if (rowsTop + double(row) * rowPitch >= visible.bottom())
                break;
            const std::size_t first = section.first + row * m_columns;
            const std::size_t end = std::min(section.first + section.count, first + m_columns);
            for (std::size_t index = first; index < end; ++index) {
                if (dirtyContent.isNull() || itemFrameAtIndex(index).intersects(dirtyContent)) {
                    paintCell(painter, index, wanted);
                    continue;
                }
                // Not drawn, still wanted: the queue is every visible picture missing.
                const auto item = itemAtIndex(index);
                if (item && !m_imageCache->contains(thumbnailKey(*item)))
                    wanted.push_back({thumbnailKey(*item), item->representationType, item->path, item->image,
                                      decodeSize(), item->rotation});
            }
        }
    }
    painter.restore();

    if (m_dropIndex == -1) {
        painter.save();
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(0, 0), visible.size()).adjusted(1.5, 1.5, -1.5, -1.5));
        painter.restore();
    }
    m_loader->setQueue(std::move(wanted));
}

void ImageBrowserView::paintBackground(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, palette().color(QPalette::Base));
}

void ImageBrowserView::paintHeader(QPainter& painter, std::size_t groupIndex, const QRectF& rect)
{
    const ImageBrowserGroup& group = m_groups[groupIndex];
    painter.save();
    if (group.headerPainter)
        group.headerPainter->paintHeader(painter, rect);
    else
        drawDisclosureGroupHeader(painter, groupIndex, rect);
    painter.restore();
    const QRectF disclosure = disclosureFrameAtGroupIndex(groupIndex);
    if (disclosure.isNull())
        return;
    // A triangle pointing right while collapsed, down while expanded.
    const QRectF t = disclosure.adjusted(4, 4, -4, -4);
    QPainterPath triangle;
    if (m_collapsed[groupIndex]) {
        triangle.moveTo(t.left() + 1, t.top());
        triangle.lineTo(t.right(), t.center().y());
        triangle.lineTo(t.left() + 1, t.bottom());
    } else {
        triangle.moveTo(t.left(), t.top() + 1);
        triangle.lineTo(t.right(), t.top() + 1);
        triangle.lineTo(t.center().x(), t.bottom());
    }
    triangle.closeSubpath();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(128, 128, 128));
    painter.drawPath(triangle);
    painter.restore();
}

void ImageBrowserView::drawDisclosureGroupHeader(QPainter& painter, std::size_t groupIndex, const QRectF& rect)
{
    QFont font = m_titleAttributes.font;
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(m_headerTitleColor.value_or(palette().color(QPalette::Text)));
    const double left = DisclosureInset + DisclosureSize + 8;
    const QRectF textRect = rect.adjusted(left, 0, -left, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_groups[groupIndex].title, Qt::ElideRight, textRect.width()));
}

void ImageBrowserView::paintCellForeground(QPainter&, const ImageBrowserItem&, const CellFrames&) {}

void ImageBrowserView::paintCell(QPainter& painter, std::size_t index,
                                 std::vector<ImageBrowserThumbnailLoader::Request>& wanted)
{
    const auto item = itemAtIndex(index);
    if (!item)
        return;
    CellFrames frames = cellFramesAtIndex(index);
    const bool selected = imageBrowserIsSelected(m_selection, index);
    const QString key = thumbnailKey(*item);
    QImage picture;
    bool failed = false;
    if (m_imageCache->contains(key)) {
        picture = m_imageCache->image(key);
        failed = picture.isNull();
        if (failed)
            picture = m_missingKeys.contains(key) && !m_missingImage.isNull() ? m_missingImage : m_failureImage;
    } else {
        wanted.push_back({key, item->representationType, item->path, item->image, decodeSize(), item->rotation});
    }
    if (!picture.isNull()) {
        const QSizeF own = QSizeF(picture.size()) / picture.devicePixelRatio();
        // The failure picture is a small sign: at its own size in the middle,
        // not stretched to the cell.
        const bool ownSize = failed && own.width() <= frames.imageContainerFrame.width()
                             && own.height() <= frames.imageContainerFrame.height();
        frames.imageFrame = ownSize ? QRectF(frames.imageContainerFrame.center() - QPointF(own.width(), own.height()) / 2, own)
                                    : imageBrowserFitted(picture.size(), frames.imageContainerFrame);
    }

    const QColor highlight = palette().color(QPalette::Highlight);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlight);
        painter.drawRoundedRect(frames.imageFrame.adjusted(-4, -4, 4, 4), 4, 4);
    }
    if (!picture.isNull()) {
        painter.drawImage(frames.imageFrame, picture);
    } else {
        // Waiting for the picture: a faint frame where it will be (solid:
        // dashed antialiased outlines cost several times as much to draw).
        QColor outline = m_titleAttributes.color;
        outline.setAlphaF(0.25);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frames.imageContainerFrame.adjusted(8.5, 8.5, -8.5, -8.5), 6, 6);
    }
    paintCellForeground(painter, *item, frames);

    if (!frames.titleFrame.isNull() && !item->title.isEmpty()) {
        const TextAttributes& attributes = selected ? m_highlightedTitleAttributes : m_titleAttributes;
        const QFontMetricsF metrics(attributes.font);
        const QString text = metrics.elidedText(item->title, Qt::ElideMiddle, frames.titleFrame.width() - 8);
        if (selected) {
            const double w = metrics.horizontalAdvance(text) + 12;
            const QRectF capsule(frames.titleFrame.center().x() - w / 2, frames.titleFrame.top() + 1, w,
                                 frames.titleFrame.height() - 2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(highlight);
            painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        }
        painter.setFont(attributes.font);
        painter.setPen(attributes.color);
        painter.drawText(frames.titleFrame, Qt::AlignHCenter | Qt::AlignVCenter, text);
    }
    if (!frames.subtitleFrame.isNull() && !item->subtitle.isEmpty()) {
        painter.setFont(m_subtitleAttributes.font);
        painter.setPen(m_subtitleAttributes.color);
        painter.drawText(frames.subtitleFrame, Qt::AlignHCenter | Qt::AlignTop,
                         subtitleText(*item, frames.subtitleFrame.width()));
    }
    if (m_dropIndex >= 0 && std::size_t(m_dropIndex) == index) {
        painter.setPen(QPen(highlight, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frames.frame, 6, 6);
    }
}

QString ImageBrowserView::subtitleText(const ImageBrowserItem& item, double width) const
{
    // Cut at the end, never in the middle: a date cut in the middle reads
    // as another date ("Jul 1, 2… 9:00 AM").
    const QFontMetricsF metrics(m_subtitleAttributes.font);
    const double room = width - 8;
    if (metrics.horizontalAdvance(item.subtitle) <= room || item.shortSubtitle.isEmpty())
        return metrics.elidedText(item.subtitle, Qt::ElideRight, room);
    return metrics.elidedText(item.shortSubtitle, Qt::ElideRight, room);
}

// ---- events

void ImageBrowserView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ImageBrowserView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void ImageBrowserView::mousePressEvent(QMouseEvent* event)
{
    m_currentEventType = event->type();
    m_currentEventModifiers = event->modifiers();
    setFocus(Qt::MouseFocusReason);
    const QPointF point = contentPoint(event->position());
    const std::size_t index = indexOfItemAtPoint(point);
    m_pressedIndex = NotFound;
    m_pressedDisclosure = NotFound;
    m_selectOnlyPressedOnRelease = false;
    m_dragStarted = false;
    if (event->button() == Qt::RightButton) {
        if (index != NotFound)
            if (const auto d = delegate())
                invokeCatchingExceptions([&] { d->imageBrowserCellWasRightClickedAtIndexWithEvent(*this, index, *event); },
                                         QStringLiteral("image browser delegate"));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const std::size_t group = groupIndexOfHeaderAtPoint(point);
    if (group != NotFound) {
        if (disclosureFrameAtGroupIndex(group).contains(point))
            m_pressedDisclosure = group;
        return;
    }
    if (index == NotFound) {
        if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            changeSelection({});
        return;
    }
    m_pressedIndex = index;
    m_pressPosition = event->position().toPoint();
    if (event->modifiers() & Qt::ControlModifier) {
        IndexSet selection = m_selection;
        if (imageBrowserIsSelected(selection, index))
            selection.remove(index);
        else
            selection.add(index);
        m_anchor = m_cursor = index;
        changeSelection(selection);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        if (m_anchor == NotFound)
            m_anchor = index;
        m_cursor = index;
        changeSelection(shownRange(m_anchor, index));
    } else {
        m_anchor = m_cursor = index;
        if (imageBrowserIsSelected(m_selection, index))
            m_selectOnlyPressedOnRelease = true;  // unless it starts a drag of the whole selection
        else
            changeSelection(IndexSet(index));
    }
}

void ImageBrowserView::mouseMoveEvent(QMouseEvent* event)
{
    m_currentEventType = event->type();
    m_currentEventModifiers = event->modifiers();
    if (!(event->buttons() & Qt::LeftButton) || m_pressedIndex == NotFound || m_dragStarted ||
        !imageBrowserIsSelected(m_selection, m_pressedIndex))
        return;
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragStarted = true;
    startDrag();
}

void ImageBrowserView::mouseReleaseEvent(QMouseEvent* event)
{
    m_currentEventType = event->type();
    m_currentEventModifiers = event->modifiers();
    const QPointF point = contentPoint(event->position());
    if (event->button() == Qt::LeftButton) {
        if (m_pressedDisclosure != NotFound && disclosureFrameAtGroupIndex(m_pressedDisclosure).contains(point))
            toggleGroup(m_pressedDisclosure, m_collapsed[m_pressedDisclosure], true);
        if (m_selectOnlyPressedOnRelease && !m_dragStarted)
            changeSelection(IndexSet(m_pressedIndex));
    }
    m_pressedDisclosure = NotFound;
    m_pressedIndex = NotFound;
    m_selectOnlyPressedOnRelease = false;
    m_currentEventType = QEvent::None;
}

void ImageBrowserView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_currentEventType = event->type();
    m_currentEventModifiers = event->modifiers();
    if (event->button() != Qt::LeftButton)
        return;
    const std::size_t index = indexOfItemAtPoint(contentPoint(event->position()));
    if (index != NotFound)
        if (const auto d = delegate())
            invokeCatchingExceptions([&] { d->imageBrowserCellWasDoubleClickedAtIndex(*this, index); },
                                     QStringLiteral("image browser delegate"));
}

std::size_t ImageBrowserView::neighbour(std::size_t index, int key) const
{
    // Sections whose items are on screen, in order.
    std::vector<const Section*> shown;
    for (const Section& section : m_sections)
        if (section.expanded && section.count > 0)
            shown.push_back(&section);
    if (shown.empty())
        return NotFound;
    if (key == Qt::Key_Home)
        return shown.front()->first;
    if (key == Qt::Key_End)
        return shown.back()->first + shown.back()->count - 1;
    if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
        // As many rows as the page shows, in the same column; at the last
        // (first) row, the last (first) item.
        const int step = key == Qt::Key_PageDown ? Qt::Key_Down : Qt::Key_Up;
        const double rowPitch = cellMetrics().height + IntercellSpacing;
        const auto rows = std::size_t(std::max(1.0, std::floor(double(viewport()->height()) / rowPitch)));
        if (index == NotFound)
            return shown.front()->first;
        std::size_t target = neighbour(index, step);
        if (target == NotFound)
            return neighbour(index, key == Qt::Key_PageDown ? Qt::Key_End : Qt::Key_Home);
        for (std::size_t moved = 1; moved < rows; ++moved) {
            const std::size_t next = neighbour(target, step);
            if (next == NotFound)
                break;
            target = next;
        }
        return target;
    }
    const Section* current = index == NotFound ? nullptr : sectionOfIndex(index);
    const auto at = std::find(shown.begin(), shown.end(), current);
    if (at == shown.end())
        return shown.front()->first;  // nothing chosen yet, or it is hidden now
    const Section& s = **at;
    const std::size_t k = index - s.first;
    const std::size_t row = k / m_columns;
    const std::size_t column = k % m_columns;
    const Section* previous = at == shown.begin() ? nullptr : *(at - 1);
    const Section* next = at + 1 == shown.end() ? nullptr : *(at + 1);
    switch (key) {
    case Qt::Key_Right:
        if (index + 1 < s.first + s.count)
            return index + 1;
        return next ? next->first : NotFound;
    case Qt::Key_Left:
        if (index > s.first)
            return index - 1;
        return previous ? previous->first + previous->count - 1 : NotFound;
    case Qt::Key_Down:
        if (row + 1 < s.rows)
            return std::min(s.first + (row + 1) * m_columns + column, s.first + s.count - 1);
        return next ? next->first + std::min(column, std::min(m_columns, next->count) - 1) : NotFound;
    case Qt::Key_Up:
        if (row > 0)
            return s.first + (row - 1) * m_columns + column;
        if (!previous)
            return NotFound;
        return std::min(previous->first + (previous->rows - 1) * m_columns + column,
                        previous->first + previous->count - 1);
    default:
        return NotFound;
    }
}

void ImageBrowserView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        event->accept();
        m_typedText.clear();
        const std::size_t target = neighbour(m_cursor, key);
        if (target != NotFound)
            moveFocus(target, event->modifiers() & Qt::ShiftModifier);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        event->accept();
        m_typedText.clear();
        const std::size_t index = imageBrowserIsSelected(m_selection, m_cursor) ? m_cursor : m_selection.firstIndex();
        if (index == NotFound || index >= m_itemCount)
            return;
        if (const auto d = delegate())
            invokeCatchingExceptions([&] { d->imageBrowserCellWasDoubleClickedAtIndex(*this, index); },
                                     QStringLiteral("image browser delegate"));
        return;
    }
    default:
        break;
    }
    if (!(event->modifiers() & commandModifiers) && typeToSelect(*event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ImageBrowserView::moveFocus(std::size_t target, bool extend)
{
    m_cursor = target;
    if (extend && m_anchor != NotFound) {
        changeSelection(shownRange(m_anchor, target));
    } else {
        m_anchor = target;
        changeSelection(IndexSet(target));
    }
    scrollIndexToVisible(target);
    focusChangedForAccessibility();
}

IndexSet ImageBrowserView::shownRange(std::size_t from, std::size_t to) const
{
    const std::size_t low = std::min(from, to);
    const std::size_t high = std::max(from, to);
    IndexSet range = IndexSet::withRange(low, high - low + 1);
    // Photos of a collapsed group in between are not seen, so not chosen.
    for (const Section& section : m_sections)
        if (!section.expanded && section.count > 0 && section.first <= high && section.first + section.count > low)
            range.removeRange(section.first, section.count);
    return range;
}

bool ImageBrowserView::continuesTypedText(const QKeyEvent& event) const
{
    return !m_typedText.isEmpty()
           && event.timestamp() - m_lastTypedTimestamp <= std::uint64_t(QApplication::keyboardInputInterval());
}

bool ImageBrowserView::typeToSelect(const QKeyEvent& event)
{
    const QString text = event.text();
    if (text.isEmpty() || !text.front().isPrint())
        return false;
    // A pause longer than the platform's interval starts a new text; the
    // events' own times are compared, so that a slow machine does not split
    // what was typed quickly.
    const std::uint64_t timestamp = event.timestamp();
    const bool continues = continuesTypedText(event);
    if (!continues && text.front().isSpace())
        return false;  // a space alone is no title's start (and opens the preview)
    m_typedText = continues ? m_typedText + text : text;
    m_lastTypedTimestamp = timestamp;
    if (m_itemCount == 0)
        return true;
    const auto source = dataSource();
    if (!source)
        return true;
    // From the focused item on, wrapping around: a new text starts after it,
    // so that the same letter again goes on to the next title.
    const std::size_t origin = m_cursor == NotFound ? 0 : m_cursor;
    const std::size_t first = continues || m_cursor == NotFound ? origin : origin + 1;
    for (std::size_t k = 0; k < m_itemCount; ++k) {
        const std::size_t index = (first + k) % m_itemCount;
        if (itemFrameAtIndex(index).isNull())
            continue;  // in a collapsed group
        QString title;
        invokeCatchingExceptions([&] { title = source->imageBrowserTitleAtIndex(*this, index); },
                                 QStringLiteral("image browser data source"));
        if (title.startsWith(m_typedText, Qt::CaseInsensitive)) {
            moveFocus(index, false);
            break;
        }
    }
    return true;
}

void ImageBrowserView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    focusChangedForAccessibility();
}

void ImageBrowserView::focusChangedForAccessibility()
{
    if (!QAccessible::isActive() || !hasFocus() || m_cursor == NotFound)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(int(m_cursor));
    QAccessible::updateAccessibility(&event);
}

// ---- dragging out

Qt::DropActions ImageBrowserView::draggingSourceOperationMaskForLocal(bool) const
{
    return Qt::CopyAction;
}

std::unique_ptr<QMimeData> ImageBrowserView::pasteboardForIndexes(const IndexSet& indexes)
{
    const auto source = dataSource();
    if (!source || indexes.empty())
        return nullptr;
    auto pasteboard = std::make_unique<QMimeData>();
    if (source->imageBrowserWriteItemsAtIndexesToPasteboard(*this, indexes, *pasteboard) == 0)
        return nullptr;
    return pasteboard;
}

void ImageBrowserView::startDrag()
{
    auto pasteboard = pasteboardForIndexes(m_selection);
    if (!pasteboard)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(pasteboard.release());
    const QImage picture = thumbnailForIndex(m_pressedIndex);
    if (!picture.isNull()) {
        const QPixmap pixmap =
            QPixmap::fromImage(picture.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        drag->setPixmap(pixmap);
        drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    }
    executeDrag(*drag, draggingSourceOperationMaskForLocal(false));
    drag->deleteLater();
}

Qt::DropAction ImageBrowserView::executeDrag(QDrag& drag, Qt::DropActions actions)
{
    return drag.exec(actions, Qt::CopyAction);
}

// ---- dropping in

void ImageBrowserView::setDropIndex(std::ptrdiff_t index, DropOperation operation)
{
    m_dropIndex = index;
    m_dropOperation = operation;
    viewport()->update();
}

DragOperation ImageBrowserView::askDestination(QDropEvent* event, bool entering)
{
    const auto d = delegate();
    if (!d || !event->mimeData())
        return DragOperation::None;
    const DraggingInfo info(*event->mimeData());
    DragOperation operation = DragOperation::None;
    invokeCatchingExceptions([&] { operation = entering ? d->draggingEntered(*this, info) : d->draggingUpdated(*this, info); },
                             QStringLiteral("image browser dragging destination"));
    return operation;
}

void ImageBrowserView::dragEnterEvent(QDragEnterEvent* event)
{
    m_lastDragOperation = askDestination(event, true);
    if (m_lastDragOperation == DragOperation::None) {
        event->ignore();
        return;
    }
    event->setDropAction(m_lastDragOperation == DragOperation::Link ? Qt::LinkAction : Qt::CopyAction);
    event->accept();
}

void ImageBrowserView::dragMoveEvent(QDragMoveEvent* event)
{
    m_lastDragOperation = askDestination(event, false);
    if (m_lastDragOperation == DragOperation::None) {
        event->ignore();
        return;
    }
    event->setDropAction(m_lastDragOperation == DragOperation::Link ? Qt::LinkAction : Qt::CopyAction);
    event->accept();
}

void ImageBrowserView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    setDropIndex(NoDropIndex, DropOperation::On);
}

void ImageBrowserView::dropEvent(QDropEvent* event)
{
    const auto d = delegate();
    bool accepted = false;
    if (d && event->mimeData() && m_lastDragOperation != DragOperation::None) {
        const DraggingInfo info(*event->mimeData());
        invokeCatchingExceptions([&] { accepted = d->prepareForDragOperation(*this, info) && d->performDragOperation(*this, info); },
                                 QStringLiteral("image browser dragging destination"));
    }
    if (accepted) {
        event->setDropAction(m_lastDragOperation == DragOperation::Link ? Qt::LinkAction : Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    m_lastDragOperation = DragOperation::None;
    setDropIndex(NoDropIndex, DropOperation::On);
}

} // namespace platform
