#include "Platform/UI/UserInterfaceItem.h"

#include "Platform/UI/Application.h"

#include "Platform/Foundation/Class.h"

#include <QtGui/QAction>

namespace platform {

namespace {

const char* const UserInterfaceItemHolderName = "platform.UserInterfaceItem";

// Keeps an item alive as long as its QAction: a child of it.
class UserInterfaceItemHolder : public QObject
{
public:
    UserInterfaceItemHolder(QAction* action, std::shared_ptr<UserInterfaceItem> item)
        : QObject(action)
        , m_item(std::move(item))
    {
        setObjectName(QString::fromLatin1(UserInterfaceItemHolderName));
    }
    UserInterfaceItem* item() const { return m_item.get(); }

private:
    std::shared_ptr<UserInterfaceItem> m_item;
};

UserInterfaceItemHolder* holderOfAction(const QAction* action)
{
    if (!action)
        return nullptr;
    for (QObject* child : action->children())
        if (child->objectName() == QLatin1String(UserInterfaceItemHolderName))
            if (auto* holder = dynamic_cast<UserInterfaceItemHolder*>(child))
                return holder;
    return nullptr;
}

} // namespace

const Class& UserInterfaceItem::staticClass()
{
    static const Class cls(ClassBuilder<UserInterfaceItem>(QStringLiteral("UserInterfaceItem"))
                               .attribute<&UserInterfaceItem::action, &UserInterfaceItem::setAction>(QStringLiteral("action"))
                               .attribute<&UserInterfaceItem::tag, &UserInterfaceItem::setTag>(QStringLiteral("tag"))
                               .attribute<&UserInterfaceItem::title, &UserInterfaceItem::setTitle>(QStringLiteral("title"))
                               .attribute<&UserInterfaceItem::representedObject,
                                          &UserInterfaceItem::setRepresentedObject>(QStringLiteral("representedObject")));
    return cls;
}
PLATFORM_REGISTER_CLASS(UserInterfaceItem);

UserInterfaceItem& UserInterfaceItem::of(QAction* action)
{
    PLATFORM_ASSERT(action != nullptr);
    if (UserInterfaceItemHolder* holder = holderOfAction(action))
        return *holder->item();
    auto item = std::make_shared<UserInterfaceItem>(action);
    auto* holder = new UserInterfaceItemHolder(action, item);
    UserInterfaceItem* plain = item.get();
    QObject::connect(action, &QAction::triggered, holder, [plain] { Application::shared().sendItemAction(*plain); });
    return *plain;
}

UserInterfaceItem* UserInterfaceItem::find(const QAction* action)
{
    UserInterfaceItemHolder* holder = holderOfAction(action);
    return holder ? holder->item() : nullptr;
}

QAction* UserInterfaceItem::makeAction(const QString& title, const QString& selector, QObject* parent)
{
    auto* action = new QAction(title, parent);
    of(action).setAction(selector);
    return action;
}

UserInterfaceItem::UserInterfaceItem(QAction* action)
    : m_qAction(action)
{
}

UserInterfaceItem::~UserInterfaceItem() = default;

QAction* UserInterfaceItem::qAction() const
{
    return m_qAction.data();
}

Object* UserInterfaceItem::target() const
{
    switch (m_targetKind) {
    case TargetKind::None:
        return nullptr;
    case TargetKind::Shared:
        return m_sharedTarget.lock().get();
    case TargetKind::Widget:
        return m_widgetTarget ? m_plainTarget : nullptr;
    case TargetKind::Plain:
        return m_plainTarget;
    }
    return nullptr;
}

void UserInterfaceItem::setTarget(Object* target)
{
    m_sharedTarget.reset();
    m_widgetTarget.clear();
    m_plainTarget = target;
    if (!target) {
        m_targetKind = TargetKind::None;
    } else if (auto shared = target->weak_from_this().lock()) {
        m_sharedTarget = shared;
        m_targetKind = TargetKind::Shared;
    } else if (auto* object = dynamic_cast<QObject*>(target)) {
        m_widgetTarget = object;
        m_targetKind = TargetKind::Widget;
    } else {
        m_targetKind = TargetKind::Plain;
    }
}

QString UserInterfaceItem::title() const
{
    return m_qAction ? m_qAction->text() : QString();
}

void UserInterfaceItem::setTitle(const QString& title)
{
    if (m_qAction)
        m_qAction->setText(title);
}

bool UserInterfaceItem::isEnabled() const
{
    return m_qAction && m_qAction->isEnabled();
}

void UserInterfaceItem::setEnabled(bool enabled)
{
    if (m_qAction)
        m_qAction->setEnabled(enabled);
}

bool UserInterfaceItem::state() const
{
    return m_qAction && m_qAction->isChecked();
}

void UserInterfaceItem::setState(bool on)
{
    if (!m_qAction)
        return;
    if (on && !m_qAction->isCheckable())
        m_qAction->setCheckable(true);
    m_qAction->setChecked(on);
}

} // namespace platform
