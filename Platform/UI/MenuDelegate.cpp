#include "Platform/UI/MenuDelegate.h"

#include <QtCore/QObject>
#include <QtWidgets/QMenu>

namespace platform {

namespace menudelegate {

// Lives as a child of the menu, so that the connection and the delegate go with it.
class Link : public QObject
{
public:
    Link(QMenu* menu, std::weak_ptr<MenuDelegate> delegate)
        : QObject(menu)
        , m_delegate(std::move(delegate))
    {
        setObjectName(name());
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            if (const std::shared_ptr<MenuDelegate> delegate = m_delegate.lock())
                delegate->menuNeedsUpdate(*menu);
        });
    }

    // Found by name: the class has no meta-object of its own to cast by.
    static QString name() { return QStringLiteral("platform.MenuDelegateLink"); }

    std::weak_ptr<MenuDelegate> m_delegate;
};

Link* linkOf(const QMenu* menu)
{
    QObject* found = menu ? menu->findChild<QObject*>(Link::name(), Qt::FindDirectChildrenOnly) : nullptr;
    return static_cast<Link*>(found);
}

} // namespace menudelegate

MenuDelegate::~MenuDelegate() = default;

void MenuDelegate::attach(QMenu* menu, const std::weak_ptr<MenuDelegate>& delegate)
{
    if (!menu)
        return;
    delete menudelegate::linkOf(menu);
    if (!delegate.expired())
        new menudelegate::Link(menu, delegate);
}

std::shared_ptr<MenuDelegate> MenuDelegate::of(const QMenu* menu)
{
    const menudelegate::Link* link = menudelegate::linkOf(menu);
    return link ? link->m_delegate.lock() : nullptr;
}

} // namespace platform
