#pragma once

// A button of a dark bar (the header bar above the main window's content): a
// title, a style (plain, or the back style whose left end points left), a
// colour scheme, and a target and action. The item makes its button view on
// first request and owns it; the view is sized to fit its title (sizeToFit()
// on the view, fittingSize() here). A click sends the action with the item
// as the sender, to the target when there is one, else along the responder
// chain of the button's window (Application::sendAction).
//
//     auto cancel = BarButtonItem::create(QStringLiteral("Cancel"), BarButtonStyle::Plain, nullptr,
//                                         QStringLiteral("cancelOperation:"));
//     cancel->setColorScheme(BarButtonColorScheme::Blue);
//     bar->layOut(cancel->buttonView());
//
// Held in a std::shared_ptr. Main thread only.

#include "Platform/Foundation/Object.h"

#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <memory>

namespace platform {

class BarButton;

enum class BarButtonStyle { Plain, Back };
// White is the quiet scheme, Blue the main action's; Gray and Red for the rest.
enum class BarButtonColorScheme { White, Blue, Gray, Red };

class BarButtonItem : public Object
{
    PLATFORM_OBJECT(BarButtonItem, Object)

public:
    BarButtonItem(const QString& title, BarButtonStyle style, Object* target, const QString& action);
    ~BarButtonItem() override;

    static std::shared_ptr<BarButtonItem> create(const QString& title, BarButtonStyle style, Object* target,
                                                 const QString& action);

    QString title() const { return m_title; }
    // Repaints; the view keeps its size until it is sized to fit again.
    void setTitle(const QString& title);
    BarButtonStyle style() const { return m_style; }
    void setStyle(BarButtonStyle style);
    BarButtonColorScheme colorScheme() const { return m_colorScheme; }
    void setColorScheme(BarButtonColorScheme scheme);

    // Not owned: a shared object is held weakly, anything else plainly (the
    // caller keeps it alive). Null: the responder chain.
    Object* target() const;
    void setTarget(Object* target);
    QString action() const { return m_action; }
    void setAction(const QString& action) { m_action = action; }

    // The button view, made on first request; deleted with the item.
    BarButton* buttonView();
    bool isButtonViewLoaded() const { return !m_buttonView.isNull(); }

    // The size that fits the title in the style (a stub item may answer a
    // fixed size).
    virtual QSize fittingSize() const;

    // What a click does: sends the action; false when nothing took it.
    bool sendAction();

private:
    void updateView();

    QString m_title;
    BarButtonStyle m_style;
    BarButtonColorScheme m_colorScheme = BarButtonColorScheme::White;
    std::weak_ptr<Object> m_sharedTarget;
    Object* m_plainTarget = nullptr;
    bool m_hasSharedTarget = false;
    QString m_action;
    QPointer<BarButton> m_buttonView;
};

} // namespace platform
