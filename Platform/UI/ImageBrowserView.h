#pragma once

// A scrolling grid of pictures with titles, in groups under headers that
// collapse and expand: the view behind the photo grid.
//
// Items and groups come from the data source (counts at reloadData(), items
// and groups only within those counts); clicks, the selection and drops go to
// the delegate. The cell's thumbnail side follows the zoom value, 0 to 1
// mapping 48 to 512 pixels; cells are the side plus 6 pixels of padding all
// round, plus a title and a subtitle line when the style asks for them, laid
// out left to right with at least 10 pixels between them and at the edges,
// the spare width shared out evenly.
//
// Pictures are decoded off the main thread (ImageBrowserThumbnailLoader),
// keyed by the item's uid and version, the visible ones first; decoded
// pictures stay in an LRU of the view's own. A picture that cannot be made
// shows the failure image.
//
// Keys: arrows move the focused item (and select it alone), Home and End go
// to the first and last shown item, Page Up and Page Down a page of rows in
// the same column; with Shift each of those selects the range from the
// anchor (the item last clicked or moved to without Shift) to where it
// arrives, leaving out the items of collapsed groups it passes. Return opens the focused item as a double-click does; typed
// letters select the first item from the focused one whose title starts with
// what was typed (letters typed within the platform's keyboard interval make
// one text). Assistive technologies see the grid as a list of its cells,
// each with its title, subtitle and selection (ImageBrowserAccessible).
//
// Geometry is in content coordinates: y grows downwards from the top of the
// first group; visibleRect() is the part on screen.
//
// The data source and the delegate are held weakly. Main thread only.

#include "Platform/Foundation/IndexSet.h"
#include "Platform/UI/ImageBrowserItem.h"
#include "Platform/UI/ImageBrowserThumbnailLoader.h"
#include "Platform/Desktop/Pasteboard.h"

#include <QtCore/QEvent>
#include <QtCore/QSet>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractScrollArea>

#include <cstddef>
#include <cstdint>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QDrag;
class QMimeData;

namespace platform {

class ImageBrowserDataSource;
class ImageBrowserDelegate;
class ImageBrowserImageCache;

class ImageBrowserView : public QAbstractScrollArea
{
public:
    enum CellStyle : unsigned {
        CellsStyleNone = 0,
        CellsStyleShadowed = 1,
        CellsStyleOutlined = 2,
        CellsStyleTitled = 4,
        CellsStyleSubtitled = 8,
    };
    enum class DropOperation { On, Before };

    struct TextAttributes {
        QFont font;
        QColor color;
    };
    // The parts of one cell, in content coordinates.
    struct CellFrames {
        QRectF frame;                // the whole cell
        QRectF imageContainerFrame;  // the square the picture is fitted into
        QRectF imageFrame;           // the picture itself (the container while there is none)
        QRectF titleFrame;           // null without a title line
        QRectF subtitleFrame;        // null without a subtitle line
    };

    static constexpr double MinimumCellSize = 48.0;
    static constexpr double MaximumCellSize = 512.0;
    static constexpr double CellPadding = 6.0;
    static constexpr double IntercellSpacing = 10.0;
    static constexpr double GroupHeaderHeight = 30.0;
    // The disclosure triangle's square at the left of a header.
    static constexpr double DisclosureSize = 16.0;
    static constexpr double DisclosureInset = 12.0;
    static constexpr std::size_t NotFound = IndexSet::NotFound;
    // Items asked for are kept up to this many: scrolling through a large
    // grid does not keep an item for every photo passed.
    static constexpr std::size_t MaximumKeptItems = 8192;
    // dropIndex() while nothing is dragged over the view.
    static constexpr std::ptrdiff_t NoDropIndex = PTRDIFF_MIN;

    explicit ImageBrowserView(QWidget* parent = nullptr);
    ~ImageBrowserView() override;

    std::shared_ptr<ImageBrowserDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<ImageBrowserDataSource>& dataSource);
    std::shared_ptr<ImageBrowserDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ImageBrowserDelegate>& delegate) { m_delegate = delegate; }

    // Asks the data source again for its counts and groups, forgets the items
    // (not the pictures: those are keyed by version) and drops selected
    // indexes past the new count. Collapsed groups stay collapsed by index.
    void reloadData();

    // ---- look

    float zoomValue() const { return m_zoomValue; }
    // Clamped to 0...1.
    void setZoomValue(float zoomValue);
    // The thumbnail side for the zoom value.
    double cellSize() const;
    unsigned cellsStyleMask() const { return m_cellsStyleMask; }
    void setCellsStyleMask(unsigned mask);
    const TextAttributes& cellsTitleAttributes() const { return m_titleAttributes; }
    void setCellsTitleAttributes(const TextAttributes& attributes);
    const TextAttributes& cellsSubtitleAttributes() const { return m_subtitleAttributes; }
    void setCellsSubtitleAttributes(const TextAttributes& attributes);
    const TextAttributes& cellsHighlightedTitleAttributes() const { return m_highlightedTitleAttributes; }
    void setCellsHighlightedTitleAttributes(const TextAttributes& attributes);
    // Shown for items whose picture cannot be made, at its own size in the
    // middle of the cell when it fits.
    const QImage& failureImage() const { return m_failureImage; }
    void setFailureImage(const QImage& image);
    // Shown the same way instead for items whose file does not exist; null:
    // the failure image.
    const QImage& missingImage() const { return m_missingImage; }
    void setMissingImage(const QImage& image);

    // ---- items and groups as loaded

    std::size_t numberOfItems() const { return m_itemCount; }
    std::size_t numberOfGroups() const { return m_groups.size(); }
    // The group with its range clamped to the items.
    const ImageBrowserGroup& groupAtIndex(std::size_t index) const { return m_groups.at(index); }
    // The item from the data source, kept until the next reload (or until
    // more than MaximumKeptItems are kept); null past the count.
    std::shared_ptr<const ImageBrowserItem> itemAtIndex(std::size_t index);

    bool isGroupExpandedAtIndex(std::size_t index) const;
    void collapseGroupAtIndex(std::size_t index);
    void expandGroupAtIndex(std::size_t index);
    void collapseAllGroups();
    void expandAllGroups();

    // ---- selection

    const IndexSet& selectionIndexes() const { return m_selection; }
    // Indexes past the item count are left out.
    void setSelectionIndexes(const IndexSet& indexes, bool byExtendingSelection = false);
    void selectAll();
    // The item the keyboard is on (moved by keys and clicks, the last index
    // selected by setSelectionIndexes()); NotFound before there is one.
    std::size_t focusedIndex() const { return m_cursor; }
    // Called after every change of the selection, in order of adding; the
    // answer removes the observer again.
    std::uint64_t addSelectionObserver(std::function<void()> observer);
    void removeSelectionObserver(std::uint64_t token);

    // ---- geometry and scrolling

    std::size_t numberOfColumns() const { return m_columns; }
    // Null for an index past the count or in a collapsed group.
    QRectF itemFrameAtIndex(std::size_t index) const;
    CellFrames cellFramesAtIndex(std::size_t index) const;
    // Null for a group that is not shown under a header.
    QRectF groupHeaderFrameAtIndex(std::size_t groupIndex) const;
    QRectF disclosureFrameAtGroupIndex(std::size_t groupIndex) const;
    // NotFound where there is no item.
    std::size_t indexOfItemAtPoint(const QPointF& point) const;
    std::size_t groupIndexOfHeaderAtPoint(const QPointF& point) const;
    QSizeF contentSize() const;
    QRectF visibleRect() const;
    // Scrolls so that the point is the top left of the visible part, as far
    // as the content allows.
    void scrollPoint(const QPointF& point);
    // Scrolls as little as needed to show the item (nothing for a hidden one).
    void scrollIndexToVisible(std::size_t index);
    // Content point of a viewport point and back.
    QPointF contentPoint(const QPointF& viewportPoint) const;

    // ---- dragging

    // -1: the whole view; NoDropIndex (as set on leaving): no drop target.
    void setDropIndex(std::ptrdiff_t index, DropOperation operation);
    std::ptrdiff_t dropIndex() const { return m_dropIndex; }
    DropOperation dropOperation() const { return m_dropOperation; }
    // What a drag out of the view allows.
    virtual Qt::DropActions draggingSourceOperationMaskForLocal(bool local) const;
    // The drag's data for the indexes as the data source writes it; null when
    // it writes nothing.
    std::unique_ptr<QMimeData> pasteboardForIndexes(const IndexSet& indexes);

    // ---- pictures

    // The picture held for the item, null while none has arrived.
    QImage thumbnailForIndex(std::size_t index);
    // Whether the item's picture came back null because its file does not
    // exist (false while none has arrived).
    bool isThumbnailMissingForIndex(std::size_t index);
    void setThumbnailDecoder(ImageBrowserThumbnailLoader::Decoder decoder);
    ImageBrowserImageCache& imageCache() const { return *m_imageCache; }
    ImageBrowserThumbnailLoader& thumbnailLoader() const { return *m_loader; }

    // The subtitle as a cell `width` wide draws it: whole when it fits, else
    // the item's short form when it has one, cut at the end when that does
    // not fit either.
    QString subtitleText(const ImageBrowserItem& item, double width) const;
    // Draws what is on screen into the painter (the viewport's own painting);
    // with a `dirty` rectangle (viewport coordinates) only the headers and
    // cells it touches, though every visible picture missing is still asked for.
    void paintVisibleContent(QPainter& painter, const QRectF& dirty = QRectF());

protected:
    // The background of the visible part (`rect`, in viewport coordinates):
    // base fills it with the palette's base colour.
    virtual void paintBackground(QPainter& painter, const QRectF& rect);
    // A group header without a painter of its own: the title at the left.
    virtual void drawDisclosureGroupHeader(QPainter& painter, std::size_t groupIndex, const QRectF& rect);
    // Over a cell's picture: nothing in the base.
    virtual void paintCellForeground(QPainter& painter, const ImageBrowserItem& item, const CellFrames& frames);
    // A click on a group's disclosure triangle: base collapses or expands it.
    virtual void toggleGroup(std::size_t groupIndex, bool expand, bool animates);
    // Runs the drag; tests replace it.
    virtual Qt::DropAction executeDrag(QDrag& drag, Qt::DropActions actions);

    // Lets go of the groups and their header painters; destructors of
    // subclasses whose painters observe them call it first.
    void forgetGroups();

    // Header titles drawn by drawDisclosureGroupHeader(): this colour while
    // set, else the palette's text colour.
    void setHeaderTitleColor(const std::optional<QColor>& color) { m_headerTitleColor = color; }
    // The mouse event being handled (type and modifiers), for overrides that
    // act on how they were reached.
    QEvent::Type currentMouseEventType() const { return m_currentEventType; }
    Qt::KeyboardModifiers currentMouseEventModifiers() const { return m_currentEventModifiers; }
    // True when the key goes on with a title being typed (a space in
    // "IMG 1"), so that it is not taken for a command.
    bool continuesTypedText(const QKeyEvent& event) const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // One run of items under one header (or none).
    struct Section {
        std::size_t groupIndex;  // NotFound: items outside every group, no header
        std::size_t first;
        std::size_t count;
        double top;
        double itemsTop;
        double bottom;
        std::size_t rows;
        bool expanded;
    };
    struct CellMetrics {
        double side, width, height, titleHeight, subtitleHeight;
    };

    CellMetrics cellMetrics() const;
    void relayout();
    void updateScrollBars();
    const Section* sectionOfIndex(std::size_t index) const;
    std::size_t sectionIndexAtY(double y) const;
    QString thumbnailKey(const ImageBrowserItem& item) const;
    int decodeSize() const;
    void paintCell(QPainter& painter, std::size_t index, std::vector<ImageBrowserThumbnailLoader::Request>& wanted);
    void paintHeader(QPainter& painter, std::size_t groupIndex, const QRectF& rect);
    void thumbnailArrived(const QString& key, const QImage& image, bool missing);
    void selectionChanged();
    void changeSelection(const IndexSet& indexes);
    // The next shown item from `index` by the key (arrows, Home, End, Page Up
    // and Page Down); NotFound when none.
    std::size_t neighbour(std::size_t index, int key) const;
    // Focuses the item and selects it alone, or with `extend` the range from
    // the anchor to it.
    void moveFocus(std::size_t target, bool extend);
    // The items from one index to another, both included, less those in
    // collapsed groups: what a Shift range selects.
    IndexSet shownRange(std::size_t from, std::size_t to) const;
    // Typing to select: true when the key was taken as typed text.
    bool typeToSelect(const QKeyEvent& event);
    void focusChangedForAccessibility();
    void startDrag();
    DragOperation askDestination(QDropEvent* event, bool entering);

    std::weak_ptr<ImageBrowserDataSource> m_dataSource;
    std::weak_ptr<ImageBrowserDelegate> m_delegate;

    std::size_t m_itemCount = 0;
    std::vector<ImageBrowserGroup> m_groups;
    std::vector<bool> m_collapsed;  // by group index
    std::vector<Section> m_sections;
    std::unordered_map<std::size_t, std::shared_ptr<const ImageBrowserItem>> m_items;
    std::size_t m_columns = 1;
    double m_spacingX = IntercellSpacing;
    double m_contentHeight = 0.0;

    float m_zoomValue = 0.5f;
    unsigned m_cellsStyleMask = CellsStyleTitled;
    TextAttributes m_titleAttributes;
    TextAttributes m_subtitleAttributes;
    TextAttributes m_highlightedTitleAttributes;
    std::optional<QColor> m_headerTitleColor;
    QImage m_failureImage;
    QImage m_missingImage;
    QSet<QString> m_missingKeys;  // thumbnail keys whose file does not exist

    IndexSet m_selection;
    std::size_t m_anchor = NotFound;  // where Shift ranges start
    std::size_t m_cursor = NotFound;  // where arrow moves start
    QString m_typedText;
    std::uint64_t m_lastTypedTimestamp = 0;
    std::map<std::uint64_t, std::function<void()>> m_selectionObservers;
    std::uint64_t m_nextObserverToken = 1;

    // Mouse tracking.
    QEvent::Type m_currentEventType = QEvent::None;
    Qt::KeyboardModifiers m_currentEventModifiers;
    QPoint m_pressPosition;
    std::size_t m_pressedIndex = NotFound;
    std::size_t m_pressedDisclosure = NotFound;
    bool m_selectOnlyPressedOnRelease = false;
    bool m_dragStarted = false;

    std::ptrdiff_t m_dropIndex = NoDropIndex;
    DragOperation m_lastDragOperation = DragOperation::None;
    DropOperation m_dropOperation = DropOperation::On;

    std::unique_ptr<ImageBrowserImageCache> m_imageCache;
    std::unique_ptr<ImageBrowserThumbnailLoader> m_loader;
};

} // namespace platform
