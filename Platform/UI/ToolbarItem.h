#pragma once

// One item of a toolbar: a QAction (a button with an image and a label under
// it) or, for an item with a view of its own (a search field, a segmented
// control), a widget action that shows the view with the label under it.
//
// The item's action, tag and target are those of its UserInterfaceItem
// (UserInterfaceItem::of(item)), so that triggering sends the action through
// the responder chain and validation reaches the validators by name.
//
// The standard identifiers give the standard items: a separator line, a fixed
// space, a flexible space that takes up the room left, and the button that
// opens the customisation dialog. Those allow duplicates in a toolbar: the
// toolbar asks for a copy each time. Main thread.

#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <QtWidgets/QWidgetAction>

namespace platform {

class ToolbarItem : public QWidgetAction
{
public:
    static const QString SeparatorItemIdentifier;
    static const QString SpaceItemIdentifier;
    static const QString FlexibleSpaceItemIdentifier;
    static const QString CustomizeToolbarItemIdentifier;
    static bool isStandardIdentifier(const QString& identifier);

    explicit ToolbarItem(const QString& itemIdentifier, QObject* parent = nullptr);
    ~ToolbarItem() override;

    QString itemIdentifier() const { return m_itemIdentifier; }

    // The text under the item (the action's text).
    QString label() const;
    void setLabel(const QString& label);
    // The text in the customisation dialog; the label when none was set.
    QString paletteLabel() const;
    void setPaletteLabel(const QString& label);

    // A view shown instead of a button, with the label under it. Owned by
    // the item; its size is kept between the minimum and maximum sizes
    // (an invalid size sets no bound).
    QWidget* view() const { return m_view.data(); }
    void setView(QWidget* view);
    QSize minSize() const { return m_minSize; }
    void setMinSize(const QSize& size) { m_minSize = size; }
    QSize maxSize() const { return m_maxSize; }
    void setMaxSize(const QSize& size) { m_maxSize = size; }

    // Which items stay when the toolbar is too narrow: higher stays longer.
    int visibilityPriority() const { return m_visibilityPriority; }
    void setVisibilityPriority(int priority) { m_visibilityPriority = priority; }

    // True for the standard spacing items and the separator.
    bool allowsDuplicatesInToolbar() const;

    // A new item with the same identifier, texts, image, action, tag, target
    // and sizes; a view is not copied.
    ToolbarItem* copy(QObject* parent = nullptr) const;

protected:
    QWidget* createWidget(QWidget* parent) override;
    void deleteWidget(QWidget* widget) override;

private:
    QString m_itemIdentifier;
    QString m_paletteLabel;
    QPointer<QWidget> m_view;
    QSize m_minSize;
    QSize m_maxSize;
    int m_visibilityPriority = 0;
};

} // namespace platform
