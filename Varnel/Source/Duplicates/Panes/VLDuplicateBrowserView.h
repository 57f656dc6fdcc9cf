#pragma once

// The grid of the duplicate browser: a collection view with one cell per
// duplicate group (VLDuplicateGroupViewController), a message drawn over it
// all (for an empty grid), and a context menu that shows only the items that
// apply. The delegate (the browser's controller) answers cell size and
// controllers and decides on each right click whether the menu shows.
//
// Main thread.

#include "Platform/UI/CollectionView.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QMenu>

#include <memory>

class QMouseEvent;
class VLDuplicateBrowserViewDelegate;

class VLDuplicateBrowserView : public platform::CollectionView
{
public:
    explicit VLDuplicateBrowserView(QWidget* parent = nullptr);
    ~VLDuplicateBrowserView() override;

    std::shared_ptr<VLDuplicateBrowserViewDelegate> duplicateBrowserDelegate() const;

    QString message() const { return m_message; }
    // A null message draws none.
    void setMessage(const QString& message);

    // The view's menu (not owned), from which context menus are copied.
    QMenu* menu() const { return m_menu.data(); }
    void setMenu(QMenu* menu) { m_menu = menu; }
    // A copy of the menu, validated, without the items left disabled and
    // without separators at either end or in a row; null without a menu.
    std::unique_ptr<QMenu> menuForEvent(QMouseEvent* event);
    // The context menu shown last, while it exists.
    QMenu* shownContextMenu() const { return m_shownContextMenu.data(); }

    // Right mouse down: shows the context menu unless the delegate says no.
    void rightMouseDown(QMouseEvent* event);

    void setBackgroundColor(const QColor& color);

protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Keeps the message above cells loaded since.
    void didLayOutCells() override;
    // Pops the menu up at the position (global); the menu deletes itself
    // once closed.
    virtual void popUpContextMenu(std::unique_ptr<QMenu> menu, const QPoint& globalPosition);

private:
    class MessageOverlay;

    QString m_message;
    QPointer<QMenu> m_menu;
    QPointer<QMenu> m_shownContextMenu;
    MessageOverlay* m_overlay = nullptr;
};
