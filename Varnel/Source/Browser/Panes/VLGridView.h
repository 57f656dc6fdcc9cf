#pragma once

// The photo grid's view: the image browser with the look of the photo
// application. Its background colour (handed in by the grid's controller from
// the photo application's preferences) colours the background, the cell
// titles and the group-header titles; a message can be shown over an empty
// grid; a disclosure click with Alt expands or collapses every group; the
// space bar goes to the delegate; dragged photos are only ever copied; cells
// show their item's badges over the thumbnail (VLGridCell).
//
// A background counts as light when its lightness is above 0.5; cell titles
// turn dark from 0.5 itself, so a background of exactly 0.5 gets dark cell
// titles under white header titles.
//
// Main thread only.

#include "Platform/UI/ImageBrowserView.h"

#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class VLGridCell;
class VLGridViewBackgroundLayer;

class VLGridView : public platform::ImageBrowserView
{
public:
    // Cell title sizes: those of regular and small controls.
    static constexpr int TitleFontSize = 13;
    static constexpr int SubtitleFontSize = 11;

    explicit VLGridView(QWidget* parent = nullptr);
    ~VLGridView() override;

    bool hasLightBackground() const;
    // Restyles the background, the cell titles and the scroll area for the
    // background colour.
    void updateBackgroundLayerColor();

    const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    const QString& message() const { return m_message; }
    // Null for none.
    void setMessage(const QString& message);
    bool disableOptionClicking() const { return m_disableOptionClicking; }
    void setDisableOptionClicking(bool disable) { m_disableOptionClicking = disable; }
    VLGridViewBackgroundLayer& gridViewBackgroundLayer() const { return *m_gridViewBackgroundLayer; }

    // Copy, whatever the destination.
    Qt::DropActions draggingSourceOperationMaskForLocal(bool local) const override;
    std::unique_ptr<VLGridCell> newCellForRepresentedItem(const platform::ImageBrowserItem& item,
                                                          const CellFrames& frames);

    // Called after every change of the background colour; the answer removes
    // the observer again.
    std::uint64_t addBackgroundColorObserver(std::function<void()> observer);
    void removeBackgroundColorObserver(std::uint64_t token);

protected:
    void paintBackground(QPainter& painter, const QRectF& rect) override;
    void drawDisclosureGroupHeader(QPainter& painter, std::size_t groupIndex, const QRectF& rect) override;
    void paintCellForeground(QPainter& painter, const platform::ImageBrowserItem& item,
                             const CellFrames& frames) override;
    void toggleGroup(std::size_t groupIndex, bool expand, bool animates) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isOptionClick() const;

    QColor m_backgroundColor;
    QString m_message;
    bool m_disableOptionClicking = false;
    std::unique_ptr<VLGridViewBackgroundLayer> m_gridViewBackgroundLayer;
    std::map<std::uint64_t, std::function<void()>> m_backgroundObservers;
    std::uint64_t m_nextObserverToken = 1;
};
