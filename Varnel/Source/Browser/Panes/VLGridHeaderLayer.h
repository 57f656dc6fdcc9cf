#pragma once

// The photo grid's own group header: the group's title at the left, its
// photo count in a dark rounded pill at the right, and a rounded selection
// frame shown exactly while all of the group's photos and nothing else are
// selected.
//
// Layout (within the header's bounds, y growing upwards as the layout was
// drawn up; layoutInBounds() answers it so, paintHeader() turns it over once):
// - count pill: 10 in from the right edge, 20 high, centred vertically, its
//   width 32 or the count text's width + 20 when that is wider;
// - selection frame: 2 in on every side, corner radius 5;
// - count text: as wide as the pill, 10 in from the right, 20 high, its
//   centre 2 below the header's;
// - title: 42 in from either side, 17 high, centred vertically.
// The title is bold 12 px, black on a light grid background and white
// otherwise; the count bold 12 px white.
//
// The header follows its grid's selection and background colour while it
// has a grid (not owned). Main thread only.

#include "Platform/UI/ImageBrowserItem.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <cstdint>
#include <memory>

class VLGridView;

class VLGridHeaderLayer : public platform::ImageBrowserHeaderPainter
{
public:
    struct Range {
        std::uint64_t location = 0;
        std::uint64_t length = 0;
    };
    struct Layout {
        QRectF photoCountBackground;
        QRectF selection;
        QRectF photoCount;
        QRectF title;
    };

    static constexpr double MinimumPillWidth = 32.0;

    // A header for the group of the grid.
    static std::shared_ptr<VLGridHeaderLayer> headerLayerWithGroup(const platform::ImageBrowserGroup& group,
                                                                   VLGridView* gridView);
    VLGridHeaderLayer();
    ~VLGridHeaderLayer() override;
    VLGridHeaderLayer(const VLGridHeaderLayer&) = delete;
    VLGridHeaderLayer& operator=(const VLGridHeaderLayer&) = delete;

    // All of the group's items, and nothing else, are selected.
    bool isSelected() const;
    // The selection frame follows isSelected().
    void refreshLayerAttributes();
    void refreshTitleLayer();
    void refreshPhotoCountLayer();

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    const Range& groupRange() const { return m_groupRange; }
    void setGroupRange(const Range& range);
    VLGridView* gridView() const { return m_gridView; }
    void setGridView(VLGridView* gridView);

    // What the sublayers show now.
    bool isSelectionLayerHidden() const { return m_selectionHidden; }
    const QString& titleString() const { return m_titleString; }
    const QColor& titleColor() const { return m_titleColor; }
    const QString& photoCountString() const { return m_photoCountString; }
    double photoCountWidth() const { return m_photoCountWidth; }

    Layout layoutInBounds(const QSizeF& bounds) const;
    void paintHeader(QPainter& painter, const QRectF& rect) override;

    static QFont headerFont();

private:
    void observeGridView();
    void stopObservingGridView();

    QString m_title;
    Range m_groupRange;
    QPointer<VLGridView> m_gridView;
    std::uint64_t m_selectionToken = 0;
    std::uint64_t m_backgroundToken = 0;

    bool m_selectionHidden = true;
    QString m_titleString;
    QColor m_titleColor = Qt::white;
    QString m_photoCountString;
    double m_photoCountWidth = MinimumPillWidth;
};
