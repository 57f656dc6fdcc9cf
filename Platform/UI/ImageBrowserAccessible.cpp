#include "Platform/UI/ImageBrowserAccessible.h"

#include "Platform/UI/ImageBrowserDelegate.h"
#include "Platform/UI/ImageBrowserView.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QPointer>
#include <QtWidgets/QScrollBar>

#include <mutex>

namespace platform {

namespace {

// One cell. It refers to the browser weakly and to its item by index: a
// reload may leave it past the count, where it answers as invalid.
class ImageBrowserCellAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ImageBrowserCellAccessible(ImageBrowserView* view, std::size_t index) : m_view(view), m_index(index) {}

    bool isValid() const override { return m_view && m_index < m_view->numberOfItems(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const auto item = m_view->itemAtIndex(m_index);
        if (!item)
            return {};
        switch (t) {
        case QAccessible::Name:
            return item->title;
        case QAccessible::Description:
            return item->subtitle;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRectF frame = m_view->itemFrameAtIndex(m_index);
        if (frame.isNull())
            return {};
        const QRectF onViewport = frame.translated(0, -m_view->visibleRect().top());
        const QPoint origin = m_view->viewport()->mapToGlobal(QPoint(0, 0));
        return onViewport.toAlignedRect().translated(origin);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.multiSelectable = true;
        state.extSelectable = true;
        const IndexSet& selection = m_view->selectionIndexes();
        state.selected = selection.countInRange(m_index, 1) == 1;
        state.focused = m_view->hasFocus() && m_view->focusedIndex() == m_index;
        const QRectF frame = m_view->itemFrameAtIndex(m_index);
        state.invisible = frame.isNull();
        state.offscreen = frame.isNull() || !frame.intersects(m_view->visibleRect());
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return {setFocusAction(), toggleAction(), pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        ImageBrowserView& view = *m_view;
        if (name == setFocusAction()) {
            view.setSelectionIndexes(IndexSet(m_index));
        } else if (name == toggleAction()) {
            IndexSet selection = view.selectionIndexes();
            if (selection.countInRange(m_index, 1) == 1)
                selection.remove(m_index);
            else
                selection.add(m_index);
            view.setSelectionIndexes(selection);
        } else if (name == pressAction()) {
            if (const auto d = view.delegate())
                invokeCatchingExceptions([&] { d->imageBrowserCellWasDoubleClickedAtIndex(view, m_index); },
                                         QStringLiteral("image browser delegate"));
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    std::size_t index() const { return m_index; }
    const ImageBrowserView* view() const { return m_view.data(); }

private:
    QPointer<ImageBrowserView> m_view;
    std::size_t m_index;
};

QAccessibleInterface* imageBrowserAccessibleFactory(const QString&, QObject* object)
{
    // The browser has no meta-object of its own: it is known by its type.
    if (auto* view = dynamic_cast<ImageBrowserView*>(object))
        return new ImageBrowserAccessible(view);
    return nullptr;
}

} // namespace

ImageBrowserAccessible::ImageBrowserAccessible(ImageBrowserView* view) : QAccessibleWidget(view, QAccessible::List) {}

ImageBrowserAccessible::~ImageBrowserAccessible()
{
    for (const auto& [index, id] : m_cells)
        QAccessible::deleteAccessibleInterface(id);
}

void ImageBrowserAccessible::installFactory()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(imageBrowserAccessibleFactory); });
}

ImageBrowserView* ImageBrowserAccessible::view() const
{
    return static_cast<ImageBrowserView*>(widget());
}

int ImageBrowserAccessible::childCount() const
{
    return int(std::min<std::size_t>(view()->numberOfItems(), std::size_t(INT_MAX)));
}

QAccessibleInterface* ImageBrowserAccessible::child(int index) const
{
    if (index < 0 || std::size_t(index) >= view()->numberOfItems())
        return nullptr;
    const auto found = m_cells.find(std::size_t(index));
    if (found != m_cells.end())
        return QAccessible::accessibleInterface(found->second);
    auto* cell = new ImageBrowserCellAccessible(view(), std::size_t(index));
    m_cells.emplace(std::size_t(index), QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int ImageBrowserAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* cell = dynamic_cast<const ImageBrowserCellAccessible*>(child);
    if (!cell || cell->view() != view() || !cell->isValid())
        return -1;
    return int(cell->index());
}

QAccessibleInterface* ImageBrowserAccessible::childAt(int x, int y) const
{
    ImageBrowserView* browser = view();
    const QPoint onViewport = browser->viewport()->mapFromGlobal(QPoint(x, y));
    const std::size_t index = browser->indexOfItemAtPoint(browser->contentPoint(onViewport));
    return index == ImageBrowserView::NotFound ? nullptr : child(int(index));
}

QAccessibleInterface* ImageBrowserAccessible::focusChild() const
{
    const std::size_t index = view()->focusedIndex();
    return view()->hasFocus() && index != ImageBrowserView::NotFound ? child(int(index)) : nullptr;
}

} // namespace platform
