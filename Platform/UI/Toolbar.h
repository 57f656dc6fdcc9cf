#pragma once

// A window's toolbar, built from items its delegate makes by identifier.
//
// Setting the delegate builds the items: the configuration saved in the user
// defaults under "NSToolbar Configuration <identifier>" when the toolbar
// autosaves and one was saved, else the delegate's default identifiers. An
// identifier the delegate makes no item for is left out. Items that allow
// duplicates are asked for each time they are placed; others are placed
// once.
//
// Selectable items (the delegate's selectable identifiers) are checkable,
// one checked at a time. The items with an action are validated
// (validateToolbarItem: through the responder chain, Application.h) when the
// toolbar is shown, when its window becomes active, every half second while
// it is shown, and whenever validateVisibleItems() is called.
//
// A window shows at most one toolbar: a QMainWindow's tool bar, or above the
// layout of any other window. Main thread.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QToolBar>

#include <vector>

class QTimer;

namespace platform {

class ToolbarDelegate;
class ToolbarItem;

class Toolbar : public QToolBar
{
public:
    explicit Toolbar(const QString& identifier, QWidget* parent = nullptr);
    ~Toolbar() override;

    QString identifier() const { return m_identifier; }

    // Not owned; the owner clears it before it goes (the placed items stay).
    ToolbarDelegate* delegate() const { return m_delegate; }
    void setDelegate(ToolbarDelegate* delegate);

    bool allowsUserCustomization() const { return m_allowsUserCustomization; }
    void setAllowsUserCustomization(bool allows) { m_allowsUserCustomization = allows; }
    bool autosavesConfiguration() const { return m_autosavesConfiguration; }
    void setAutosavesConfiguration(bool autosaves) { m_autosavesConfiguration = autosaves; }
    // The user-defaults key of the saved configuration.
    QString configurationKey() const;

    // The placed items in order, and their identifiers.
    std::vector<ToolbarItem*> items() const;
    QStringList itemIdentifiers() const;
    // The first placed item with that identifier; null when none.
    ToolbarItem* itemWithIdentifier(const QString& identifier) const;

    // Places the items for these identifiers (what the delegate makes of
    // them) and saves the configuration when the toolbar autosaves.
    void setItemIdentifiers(const QStringList& identifiers);
    void insertItemWithItemIdentifier(const QString& identifier, int index);
    void removeItemAtIndex(int index);

    QStringList selectableItemIdentifiers() const { return m_selectableIdentifiers; }
    QString selectedItemIdentifier() const { return m_selectedIdentifier; }
    void setSelectedItemIdentifier(const QString& identifier);

    void validateVisibleItems();

    // Opens the customisation dialog, as a sheet on the toolbar's window;
    // nothing while one is open.
    void runCustomizationPalette();

    // The toolbar `window` shows; null when none.
    static Toolbar* ofWindow(const QWidget* window);
    // Makes `toolbar` the one `window` shows (null: none); a toolbar shown
    // before is taken off the window but not deleted.
    static void setToolbarOfWindow(QWidget* window, Toolbar* toolbar);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(const QStringList& identifiers);
    ToolbarItem* makeItem(const QString& identifier);
    void saveConfiguration();
    void watchWindow();

    QString m_identifier;
    ToolbarDelegate* m_delegate = nullptr;
    bool m_allowsUserCustomization = false;
    bool m_autosavesConfiguration = false;
    std::vector<QPointer<ToolbarItem>> m_items;
    QStringList m_selectableIdentifiers;
    QString m_selectedIdentifier;
    QTimer* m_validationTimer = nullptr;
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWidget> m_customizationDialog;
};

} // namespace platform
