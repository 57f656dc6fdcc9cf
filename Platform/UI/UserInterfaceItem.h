#pragma once

// What a menu item or toolbar button sends, and what its validators see.
//
// A QAction becomes an item by UserInterfaceItem::of(action): the item
// carries the action's name ("newLibrary:"), a tag, a represented object
// and an optional target. Triggering the QAction sends the action through the
// application (Application::sendItemAction): to the target when there is one,
// else to the first responder of the key window's chain that answers it, and
// only when validation lets the item through at that moment (a stale enabled
// state or a shortcut never reaches a responder that would refuse).
//
// The item lives as long as its QAction (it is kept by a child object of
// it). Validators receive it, as the sender, as a plain reference: they may
// retitle, check or disable it. Main thread.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

class QAction;
class QObject;

namespace platform {

class UserInterfaceItem : public Object
{
    PLATFORM_OBJECT(UserInterfaceItem, Object)

public:
    // The item of `action`, made on first use.
    static UserInterfaceItem& of(QAction* action);
    // The item of `action` when it has one; null otherwise.
    static UserInterfaceItem* find(const QAction* action);
    // A new QAction titled `title` that sends `selector`.
    static QAction* makeAction(const QString& title, const QString& selector, QObject* parent);

    explicit UserInterfaceItem(QAction* action);
    ~UserInterfaceItem() override;

    // Null once the QAction is gone.
    QAction* qAction() const;

    // The selector sent; empty for an item without action (always disabled).
    QString action() const { return m_action; }
    void setAction(const QString& selector) { m_action = selector; }
    std::int64_t tag() const { return m_tag; }
    void setTag(std::int64_t tag) { m_tag = tag; }
    Value representedObject() const { return m_representedObject; }
    void setRepresentedObject(const Value& object) { m_representedObject = object; }

    // The object the action goes to instead of the responder chain. Not
    // owned: a shared object is held weakly, a widget through a guarded
    // pointer, anything else plainly (the caller keeps it alive).
    Object* target() const;
    void setTarget(Object* target);

    // The QAction's text, enabled state and check mark, for validators.
    QString title() const;
    void setTitle(const QString& title);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool state() const;
    void setState(bool on);

private:
    QPointer<QAction> m_qAction;
    QString m_action;
    std::int64_t m_tag = 0;
    Value m_representedObject;
    enum class TargetKind { None, Shared, Widget, Plain };
    TargetKind m_targetKind = TargetKind::None;
    std::weak_ptr<Object> m_sharedTarget;
    QPointer<QObject> m_widgetTarget;
    Object* m_plainTarget = nullptr;
};

} // namespace platform
