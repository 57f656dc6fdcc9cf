#include "Platform/UI/Toolbar.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/ToolbarCustomizationDialog.h"
#include "Platform/UI/ToolbarDelegate.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace platform {

namespace {

const QString ToolbarConfigurationItemsKey = QStringLiteral("TB Item Identifiers");
constexpr int ToolbarValidationIntervalMs = 500;

} // namespace

Toolbar::Toolbar(const QString& identifier, QWidget* parent)
    : QToolBar(parent)
    , m_identifier(identifier)
{
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    m_validationTimer = new QTimer(this);
    m_validationTimer->setInterval(ToolbarValidationIntervalMs);
    QObject::connect(m_validationTimer, &QTimer::timeout, this, [this] { validateVisibleItems(); });
}

Toolbar::~Toolbar()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

QString Toolbar::configurationKey() const
{
    return QStringLiteral("NSToolbar Configuration %1").arg(m_identifier);
}

void Toolbar::setDelegate(ToolbarDelegate* delegate)
{
    m_delegate = delegate;
    // Without a delegate the placed items stay as they are.
    if (!delegate)
        return;
    m_selectableIdentifiers = delegate->toolbarSelectableItemIdentifiers(*this);
    QStringList identifiers = delegate->toolbarDefaultItemIdentifiers(*this);
    if (m_autosavesConfiguration) {
        const Value saved = UserDefaults::standardUserDefaults()->objectForKey(configurationKey());
        const Value list = saved.isDictionary() ? saved.value(ToolbarConfigurationItemsKey) : Value();
        if (list.isArray()) {
            identifiers.clear();
            for (const Value& entry : list.array())
                if (entry.isString())
                    identifiers.append(entry.toString());
        }
    }
    place(identifiers);
}

std::vector<ToolbarItem*> Toolbar::items() const
{
    std::vector<ToolbarItem*> result;
    for (const auto& item : m_items)
        if (item)
            result.push_back(item.data());
    return result;
}

QStringList Toolbar::itemIdentifiers() const
{
    QStringList identifiers;
    for (ToolbarItem* item : items())
        identifiers.append(item->itemIdentifier());
    return identifiers;
}

ToolbarItem* Toolbar::itemWithIdentifier(const QString& identifier) const
{
    for (ToolbarItem* item : items())
        if (item->itemIdentifier() == identifier)
            return item;
    return nullptr;
}

ToolbarItem* Toolbar::makeItem(const QString& identifier)
{
    if (!m_delegate)
        return nullptr;
    ToolbarItem* item = nullptr;
    invokeCatchingExceptions([&] { item = m_delegate->toolbar(*this, identifier, true); },
                             QStringLiteral("toolbar item %1").arg(identifier));
    if (!item)
        return nullptr;
    // An item the delegate keeps is placed once.
    if (!item->allowsDuplicatesInToolbar() && itemWithIdentifier(identifier) == item)
        return nullptr;
    if (!item->parent())
        item->setParent(this);
    if (m_selectableIdentifiers.contains(identifier)) {
        item->setCheckable(true);
        item->setChecked(identifier == m_selectedIdentifier);
        QObject::connect(item, &QAction::triggered, this, [this, identifier] { setSelectedItemIdentifier(identifier); });
    }
    if (identifier == ToolbarItem::CustomizeToolbarItemIdentifier)
        QObject::connect(item, &QAction::triggered, this, [this] { runCustomizationPalette(); });
    return item;
}

void Toolbar::place(const QStringList& identifiers)
{
    const auto old = items();
    clear();
    m_items.clear();
    // Items placed again are connected again.
    for (ToolbarItem* item : old)
        QObject::disconnect(item, nullptr, this, nullptr);
    // Copies made for this toolbar go with it; the delegate keeps its own.
    for (ToolbarItem* item : old)
        if (item->parent() == this)
            delete item;
    for (const QString& identifier : identifiers) {
        if (ToolbarItem* item = makeItem(identifier)) {
            addAction(item);
            m_items.emplace_back(item);
        }
    }
    validateVisibleItems();
}

void Toolbar::setItemIdentifiers(const QStringList& identifiers)
{
    place(identifiers);
    saveConfiguration();
}

void Toolbar::insertItemWithItemIdentifier(const QString& identifier, int index)
{
    QStringList identifiers = itemIdentifiers();
    identifiers.insert(std::clamp<qsizetype>(index, 0, identifiers.size()), identifier);
    setItemIdentifiers(identifiers);
}

void Toolbar::removeItemAtIndex(int index)
{
    QStringList identifiers = itemIdentifiers();
    if (index < 0 || index >= identifiers.size())
        return;
    identifiers.removeAt(index);
    setItemIdentifiers(identifiers);
}

void Toolbar::saveConfiguration()
{
    if (!m_autosavesConfiguration)
        return;
    ValueArray list;
    for (const QString& identifier : itemIdentifiers())
        list.push_back(Value(identifier));
    UserDefaults::standardUserDefaults()->setObject(
        Value(ValueDictionary{{ToolbarConfigurationItemsKey, Value(std::move(list))}}), configurationKey());
}

void Toolbar::setSelectedItemIdentifier(const QString& identifier)
{
    m_selectedIdentifier = identifier;
    for (ToolbarItem* item : items())
        if (m_selectableIdentifiers.contains(item->itemIdentifier()))
            item->setChecked(item->itemIdentifier() == identifier);
}

void Toolbar::validateVisibleItems()
{
    QWidget* host = window();
    for (ToolbarItem* item : items()) {
        UserInterfaceItem* userItem = UserInterfaceItem::find(item);
        if (!userItem || userItem->action().isEmpty())
            continue;
        userItem->setEnabled(
            Application::shared().validateItem(*userItem, QStringLiteral("validateToolbarItem:"), host));
    }
}

void Toolbar::runCustomizationPalette()
{
    if (!m_delegate || m_customizationDialog)
        return;
    auto* dialog = new ToolbarCustomizationDialog(this);
    m_customizationDialog = dialog;
    QWidget* host = window() != this ? window() : nullptr;
    Application::shared().beginSheet(dialog, host && host->isVisible() ? host : nullptr,
                                     [dialog](int) { dialog->deleteLater(); });
}

void Toolbar::showEvent(QShowEvent* event)
{
    QToolBar::showEvent(event);
    watchWindow();
    validateVisibleItems();
    m_validationTimer->start();
}

void Toolbar::hideEvent(QHideEvent* event)
{
    m_validationTimer->stop();
    QToolBar::hideEvent(event);
}

void Toolbar::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_allowsUserCustomization) {
        QToolBar::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addAction(QStringLiteral("Customize Toolbar\u2026"), this, [this] { runCustomizationPalette(); });
    menu.exec(event->globalPos());
}

bool Toolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate)
        validateVisibleItems();
    return QToolBar::eventFilter(watched, event);
}

void Toolbar::watchWindow()
{
    QWidget* host = window();
    if (host == m_watchedWindow || host == this)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = host;
    host->installEventFilter(this);
}

Toolbar* Toolbar::ofWindow(const QWidget* window)
{
    if (!window)
        return nullptr;
    for (QObject* child : window->children())
        if (auto* toolbar = dynamic_cast<Toolbar*>(child))
            return toolbar;
    return nullptr;
}

void Toolbar::setToolbarOfWindow(QWidget* window, Toolbar* toolbar)
{
    if (!window)
        return;
    Toolbar* old = ofWindow(window);
    if (old == toolbar)
        return;
    auto* mainWindow = qobject_cast<QMainWindow*>(window);
    if (old) {
        if (mainWindow)
            mainWindow->removeToolBar(old);
        else if (QLayout* layout = window->layout(); layout && layout->menuBar() == old)
            layout->setMenuBar(nullptr);
        old->hide();
        old->setParent(nullptr);
    }
    if (!toolbar)
        return;
    if (toolbar->parentWidget()) {
        // Off the window that showed it before.
        if (Toolbar::ofWindow(toolbar->parentWidget()) == toolbar)
            setToolbarOfWindow(toolbar->parentWidget(), nullptr);
    }
    if (mainWindow) {
        mainWindow->addToolBar(Qt::TopToolBarArea, toolbar);
    } else {
        QLayout* layout = window->layout();
        if (!layout)
            layout = new QVBoxLayout(window);
        layout->setMenuBar(toolbar);
    }
    toolbar->show();
}

} // namespace platform
