#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserView.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewDelegate.h"

#include "Varnel/Source/Catalogue/VLBadgeDrawing.h"

#include "ZRAppKit/ZRMenuAdditions.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

std::optional<bool> VLDuplicateBrowserViewDelegate::duplicateBrowserView(VLDuplicateBrowserView&, QMouseEvent&)
{
    return std::nullopt;
}

// Draws the message over the cells, which are the viewport's children; lets
// the mouse through.
class VLDuplicateBrowserView::MessageOverlay : public QWidget
{
public:
    explicit MessageOverlay(VLDuplicateBrowserView* view)
        : QWidget(view->viewport())
        , m_view(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        VLDrawBadgeString(m_view->message(), &painter, QRectF(rect()));
    }

private:
    VLDuplicateBrowserView* m_view;
};

VLDuplicateBrowserView::VLDuplicateBrowserView(QWidget* parent)
    : platform::CollectionView(parent)
    , m_overlay(new MessageOverlay(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
}

VLDuplicateBrowserView::~VLDuplicateBrowserView() = default;

std::shared_ptr<VLDuplicateBrowserViewDelegate> VLDuplicateBrowserView::duplicateBrowserDelegate() const
{
    return std::dynamic_pointer_cast<VLDuplicateBrowserViewDelegate>(delegate());
}

void VLDuplicateBrowserView::setMessage(const QString& message)
{
    m_message = message;
    m_overlay->setGeometry(viewport()->rect());
    m_overlay->setVisible(!message.isNull());
    m_overlay->raise();
    m_overlay->update();
    viewport()->update();
}

void VLDuplicateBrowserView::setBackgroundColor(const QColor& color)
{
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    setPalette(palette);
}

std::unique_ptr<QMenu> VLDuplicateBrowserView::menuForEvent(QMouseEvent*)
{
    if (!m_menu)
        return nullptr;
    // The items stay the view menu's: the copy only lists them.
    auto copy = std::make_unique<QMenu>();
    copy->addActions(m_menu->actions());
    removeInvalidItems(*copy, window());
    removeExtraSeparators(*copy);
    return copy;
}

void VLDuplicateBrowserView::rightMouseDown(QMouseEvent* event)
{
    if (const auto delegate = duplicateBrowserDelegate()) {
        const std::optional<bool> mayShow = delegate->duplicateBrowserView(*this, *event);
        if (mayShow && !*mayShow)
            return;
    }
    std::unique_ptr<QMenu> menu = menuForEvent(event);
    if (menu && !menu->isEmpty())
        popUpContextMenu(std::move(menu), event->globalPosition().toPoint());
}

void VLDuplicateBrowserView::popUpContextMenu(std::unique_ptr<QMenu> menu, const QPoint& globalPosition)
{
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    m_shownContextMenu = shown;
    shown->popup(globalPosition);
}

bool VLDuplicateBrowserView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            rightMouseDown(mouse);
            return true;
        }
    }
    return platform::CollectionView::viewportEvent(event);
}

void VLDuplicateBrowserView::resizeEvent(QResizeEvent* event)
{
    platform::CollectionView::resizeEvent(event);
    m_overlay->setGeometry(viewport()->rect());
    m_overlay->raise();
}

void VLDuplicateBrowserView::didLayOutCells()
{
    if (m_overlay && m_overlay->isVisible())
        m_overlay->raise();
}
