#include "Varnel/Source/Browser/Panes/VLGridHeaderLayer.h"

#include "Varnel/Source/Browser/Panes/VLGridView.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

namespace {

// Turns a rectangle laid out with y upwards into the painter's y downwards.
QRectF vlGridHeaderFlipped(const QRectF& rect, double height)
{
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

} // namespace

std::shared_ptr<VLGridHeaderLayer> VLGridHeaderLayer::headerLayerWithGroup(const platform::ImageBrowserGroup& group,
                                                                          VLGridView* gridView)
{
    auto header = std::make_shared<VLGridHeaderLayer>();
    header->setTitle(group.title);
    header->setGroupRange({group.location, group.length});
    header->setGridView(gridView);
    return header;
}

VLGridHeaderLayer::VLGridHeaderLayer()
{
    refreshTitleLayer();
    refreshPhotoCountLayer();
}

VLGridHeaderLayer::~VLGridHeaderLayer()
{
    stopObservingGridView();
}

QFont VLGridHeaderLayer::headerFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

bool VLGridHeaderLayer::isSelected() const
{
    return m_gridView &&
           m_gridView->selectionIndexes() ==
               platform::IndexSet::withRange(std::size_t(m_groupRange.location), std::size_t(m_groupRange.length));
}

void VLGridHeaderLayer::refreshLayerAttributes()
{
    m_selectionHidden = !isSelected();
}

void VLGridHeaderLayer::refreshTitleLayer()
{
    m_titleString = m_title.isNull() ? QString(QLatin1String("")) : m_title;
    m_titleColor = m_gridView && m_gridView->hasLightBackground() ? QColor(Qt::black) : QColor(Qt::white);
}

void VLGridHeaderLayer::refreshPhotoCountLayer()
{
    m_photoCountString = QString::number(qlonglong(m_groupRange.length));
    const double textWidth = QFontMetricsF(headerFont()).horizontalAdvance(m_photoCountString);
    m_photoCountWidth = textWidth + 20 > MinimumPillWidth ? textWidth + 20 : MinimumPillWidth;
}

void VLGridHeaderLayer::setTitle(const QString& title)
{
    m_title = title;
    refreshTitleLayer();
}

void VLGridHeaderLayer::setGroupRange(const Range& range)
{
    m_groupRange = range;
    refreshPhotoCountLayer();
    refreshLayerAttributes();
}

void VLGridHeaderLayer::setGridView(VLGridView* gridView)
{
    stopObservingGridView();
    m_gridView = gridView;
    observeGridView();
    refreshTitleLayer();
    refreshLayerAttributes();
}

void VLGridHeaderLayer::observeGridView()
{
    if (!m_gridView)
        return;
    m_selectionToken = m_gridView->addSelectionObserver([this] { refreshLayerAttributes(); });
    m_backgroundToken = m_gridView->addBackgroundColorObserver([this] { refreshTitleLayer(); });
}

void VLGridHeaderLayer::stopObservingGridView()
{
    if (m_gridView) {
        m_gridView->removeSelectionObserver(m_selectionToken);
        m_gridView->removeBackgroundColorObserver(m_backgroundToken);
    }
    m_selectionToken = m_backgroundToken = 0;
}

VLGridHeaderLayer::Layout VLGridHeaderLayer::layoutInBounds(const QSizeF& bounds) const
{
    const double w = bounds.width();
    const double midY = bounds.height() / 2;
    Layout layout;
    layout.photoCountBackground = QRectF(w - 10 - m_photoCountWidth, midY - 10, m_photoCountWidth, 20);
    layout.selection = QRectF(2, 2, w - 4, bounds.height() - 4);
    layout.photoCount = QRectF(w - 10 - m_photoCountWidth, midY - 2 - 10, m_photoCountWidth, 20);
    layout.title = QRectF(42, midY - 8.5, std::max(0.0, w - 84), 17);
    return layout;
}

void VLGridHeaderLayer::paintHeader(QPainter& painter, const QRectF& rect)
{
    const Layout upwards = layoutInBounds(rect.size());
    const double h = rect.height();
    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.25));
    painter.drawRoundedRect(vlGridHeaderFlipped(upwards.photoCountBackground, h), 10, 10);

    if (!m_selectionHidden) {
        const QColor selection = QApplication::palette().color(QPalette::Highlight).toRgb();
        QColor fill = selection;
        fill.setAlphaF(0.5);
        painter.setBrush(fill);
        painter.setPen(QPen(selection, 1));
        painter.drawRoundedRect(vlGridHeaderFlipped(upwards.selection, h).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }

    const QFont font = headerFont();
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(vlGridHeaderFlipped(upwards.photoCount, h), Qt::AlignHCenter | Qt::AlignVCenter,
                     m_photoCountString);

    const QRectF title = vlGridHeaderFlipped(upwards.title, h);
    painter.setPen(m_titleColor);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_titleString, Qt::ElideRight, title.width()));
    painter.restore();
}
