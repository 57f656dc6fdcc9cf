#include "Platform/UI/SplitView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QChildEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>

#include <algorithm>
#include <cmath>

namespace platform {

SplitViewDelegate::~SplitViewDelegate() = default;

double SplitViewDelegate::splitViewConstrainMinCoordinateOfSubviewAt(SplitView&, double proposedMinimum, int)
{
    return proposedMinimum;
}

double SplitViewDelegate::splitViewConstrainMaxCoordinateOfSubviewAt(SplitView&, double proposedMaximum, int)
{
    return proposedMaximum;
}

bool SplitViewDelegate::respondsToSplitViewResizeSubviewsWithOldSize() const
{
    return false;
}

void SplitViewDelegate::splitViewResizeSubviewsWithOldSize(SplitView&, const QSize&)
{
}

QRect SplitViewDelegate::splitViewAdditionalEffectiveRectOfDividerAtIndex(SplitView&, int)
{
    return {};
}

void SplitViewDelegate::splitViewDidResizeSubviews(SplitView&)
{
}

// ---- the divider: drawn by the split view, dragged within its limits

class SplitView::Handle : public QSplitterHandle
{
public:
    Handle(Qt::Orientation orientation, SplitView& splitView)
        : QSplitterHandle(orientation, &splitView)
        , m_splitView(splitView)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_splitView.drawDividerInRect(painter, rect());
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_offset = along(event->position().toPoint());
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const QPoint inSplitView = m_splitView.mapFromGlobal(event->globalPosition().toPoint());
        const int divider = m_splitView.indexOf(this) - 1;
        moveSplitter(m_splitView.constrainedPositionOfDividerAtIndex(along(inSplitView) - m_offset, divider));
    }

    void mouseReleaseEvent(QMouseEvent*) override {}

private:
    int along(const QPoint& point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }

    SplitView& m_splitView;
    int m_offset = 0;
};

// ---- the split view

SplitView::SplitView(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this] { subviewsDidResize(); });
}

SplitView::~SplitView() = default;

QString SplitView::autosaveKey(const QString& name)
{
    return QStringLiteral("SplitView Positions ") + name;
}

QSplitterHandle* SplitView::createHandle()
{
    return new Handle(orientation(), *this);
}

int SplitView::positionOfDividerAtIndex(int index) const
{
    if (index < 0 || index >= dividerCount())
        return -1;
    // The end of the subview before it: a thin divider's handle reaches a
    // little over its neighbours, to be easier to grab.
    const QRect frame = widget(index)->geometry();
    return isVertical() ? frame.bottom() + 1 : frame.right() + 1;
}

int SplitView::constrainedPositionOfDividerAtIndex(int proposed, int index)
{
    const int extent = isVertical() ? height() : width();
    // Room between the neighbouring dividers (or the edges).
    const int low = index > 0 ? positionOfDividerAtIndex(index - 1) + dividerThickness() : 0;
    const int high = index + 1 < dividerCount() ? positionOfDividerAtIndex(index + 1) - dividerThickness()
                                                : extent - dividerThickness();
    double minimum = low;
    double maximum = high;
    if (m_delegate) {
        minimum = m_delegate->splitViewConstrainMinCoordinateOfSubviewAt(*this, minimum, index);
        maximum = m_delegate->splitViewConstrainMaxCoordinateOfSubviewAt(*this, maximum, index);
    }
    const int lo = static_cast<int>(std::lround(minimum));
    const int hi = std::max(lo, static_cast<int>(std::lround(maximum)));
    return std::clamp(proposed, lo, hi);
}

void SplitView::setPositionOfDividerAtIndex(int position, int index)
{
    if (index < 0 || index >= dividerCount())
        return;
    moveSplitter(constrainedPositionOfDividerAtIndex(position, index), index + 1);
    subviewsDidResize();
}

void SplitView::adjustSubviews()
{
    if (m_delegate && m_delegate->respondsToSplitViewResizeSubviewsWithOldSize()) {
        m_delegate->splitViewResizeSubviewsWithOldSize(*this, m_laidOut ? size() : QSize(0, 0));
        // The frames the delegate set become the dividers' positions.
        QList<int> lengths;
        for (int i = 0; i < count(); ++i)
            lengths << (isVertical() ? widget(i)->height() : widget(i)->width());
        setSizes(lengths);
    } else {
        refresh();
    }
    subviewsDidResize();
}

void SplitView::resizeEvent(QResizeEvent* event)
{
    // Until the split view has been laid out visibly with room, every layout
    // is the first: its old size is zero.
    const QSize oldSize = m_laidOut && event->oldSize().isValid() ? event->oldSize() : QSize(0, 0);
    if (!m_delegate || !m_delegate->respondsToSplitViewResizeSubviewsWithOldSize()) {
        QSplitter::resizeEvent(event);
    } else {
        // The delegate sees the subviews as they were, not as the base would
        // have spread them.
        QFrame::resizeEvent(event);
        m_resizing = true;
        m_delegate->splitViewResizeSubviewsWithOldSize(*this, oldSize);
        QList<int> lengths;
        for (int i = 0; i < count(); ++i)
            lengths << (isVertical() ? widget(i)->height() : widget(i)->width());
        setSizes(lengths);
        m_resizing = false;
    }
    if (m_savedPositionsPending && !size().isEmpty())
        applySavedPositions();
    if (isVisible() && !size().isEmpty())
        m_laidOut = true;
    subviewsDidResize();
}

void SplitView::showEvent(QShowEvent* event)
{
    QSplitter::showEvent(event);
    // The layout done as the split view appears was its first.
    if (!size().isEmpty())
        m_laidOut = true;
}

void SplitView::setAutosaveName(const QString& name)
{
    m_autosaveName = name;
    m_savedPositionsPending = !name.isEmpty();
    // Before the first layout the dividers have nowhere to go yet.
    if (m_savedPositionsPending && isVisible() && !size().isEmpty())
        applySavedPositions();
}

bool SplitView::applySavedPositions()
{
    m_savedPositionsPending = false;
    const Value saved = UserDefaults::standardUserDefaults()->objectForKey(autosaveKey(m_autosaveName));
    if (!saved.isArray() || saved.array().size() != static_cast<std::size_t>(dividerCount()))
        return false;
    const int extent = isVertical() ? height() : width();
    std::vector<int> positions;
    for (const Value& position : saved.array()) {
        if (!position.isNumber() || position.kind() == Value::Kind::Boolean || !std::isfinite(position.toDouble())
            || position.toDouble() < 0 || position.toDouble() > extent)
            return false;
        positions.push_back(static_cast<int>(std::lround(position.toDouble())));
    }
    for (std::size_t i = 0; i < positions.size(); ++i)
        moveSplitter(constrainedPositionOfDividerAtIndex(positions[i], static_cast<int>(i)), static_cast<int>(i) + 1);
    return true;
}

void SplitView::savePositions() const
{
    if (m_autosaveName.isEmpty() || m_savedPositionsPending || size().isEmpty())
        return;
    ValueArray positions;
    for (int i = 0; i < dividerCount(); ++i)
        positions.emplace_back(positionOfDividerAtIndex(i));
    UserDefaults::standardUserDefaults()->setObject(Value(positions), autosaveKey(m_autosaveName));
}

void SplitView::subviewsDidResize()
{
    if (m_resizing)
        return;
    savePositions();
    if (m_delegate)
        m_delegate->splitViewDidResizeSubviews(*this);
}

void SplitView::drawDividerInRect(QPainter& painter, const QRect& rect) const
{
    painter.fillRect(rect, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    if (isVertical())
        painter.drawLine(rect.left(), rect.center().y(), rect.right(), rect.center().y());
    else
        painter.drawLine(rect.center().x(), rect.top(), rect.center().x(), rect.bottom());
}

void SplitView::childEvent(QChildEvent* event)
{
    QSplitter::childEvent(event);
    // Presses on the subviews may fall on a divider's extra grip.
    if (event->added() && event->child()->isWidgetType() && !qobject_cast<QSplitterHandle*>(event->child()))
        event->child()->installEventFilter(this);
}

bool SplitView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QSplitter::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mapFromGlobal(mouse->globalPosition().toPoint());
    const int along = isVertical() ? point.y() : point.x();
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && m_delegate) {
        for (int i = 0; i < dividerCount(); ++i) {
            const QRect grip = m_delegate->splitViewAdditionalEffectiveRectOfDividerAtIndex(*this, i);
            if (!grip.isEmpty() && grip.contains(point)) {
                m_gripDivider = i;
                m_gripOffset = along - positionOfDividerAtIndex(i);
                return true;
            }
        }
        return false;
    }
    if (m_gripDivider < 0)
        return false;
    if (type == QEvent::MouseMove)
        setPositionOfDividerAtIndex(along - m_gripOffset, m_gripDivider);
    else
        m_gripDivider = -1;
    return true;
}

} // namespace platform
