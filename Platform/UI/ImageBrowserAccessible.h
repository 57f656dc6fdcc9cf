#pragma once

// What assistive technologies (screen readers, switch access) see of an
// image browser: a list (named by the browser's accessible name) whose children are its cells, in index order. A cell
// is named by its item's title and described by its subtitle; its state says
// whether it is selected, focused (the keyboard's item while the browser has
// focus) and on screen. A screen reader's "set focus" focuses the cell and selects it alone,
// "toggle" adds or removes it, "press" opens it as a double-click does.
//
// The interfaces are made by the factory that installFactory() adds once
// (the browser's constructor calls it); a cell's interface is made when
// first asked for and lives while the browser does (Qt's accessibility
// registry owns it). Main thread only.

#include <QtWidgets/QAccessibleWidget>

#include <cstddef>
#include <unordered_map>

namespace platform {

class ImageBrowserView;

class ImageBrowserAccessible final : public QAccessibleWidget
{
public:
    explicit ImageBrowserAccessible(ImageBrowserView* view);
    ~ImageBrowserAccessible() override;

    static void installFactory();

    ImageBrowserView* view() const;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    mutable std::unordered_map<std::size_t, QAccessible::Id> m_cells;
};

} // namespace platform
