#include "ZRAppKit/ColumnConfiguration.h"

#include "ZRAppKit/NSTableViewColumnConfigDelegate.h"
#include "ZRAppKit/ZRMenuAdditions.h"
#include "ZRFoundation/ZRSortDescriptorInfoDictionaryAdditions.h"
#include "ZRAppKit/ZRTableColumnInfoDictionaryAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewColumn.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

namespace zrcolumnconfiguration {

const QString TableColumnsKey = QStringLiteral("tableColumns");
const QString SortDescriptorsKey = QStringLiteral("sortDescriptors");
const QString IdentifierKey = QStringLiteral("identifier");
const QString PropertiesKey = QStringLiteral("properties");
const QString ChooserButtonName = QStringLiteral("columnChooser");

QStringList currentIdentifiers(const platform::TableView& table)
{
    QStringList identifiers;
    for (const auto& column : table.tableColumns())
        identifiers.push_back(column->identifier());
    return identifiers;
}

// The older column forms: "DefaultWidth" replaces the properties, "Identifier" names the column.
platform::Value upgradedColumn(const platform::Value& column)
{
    if (!column.isDictionary())
        return column;
    platform::ValueDictionary upgraded = column.dictionary();
    if (const auto width = upgraded.find(QStringLiteral("DefaultWidth")); width != upgraded.end())
        upgraded[PropertiesKey] = platform::Value(platform::ValueDictionary{{QStringLiteral("width"), width->second}});
    if (const auto identifier = upgraded.find(QStringLiteral("Identifier")); identifier != upgraded.end())
        upgraded[IdentifierKey] = identifier->second;
    return platform::Value(std::move(upgraded));
}

// Whether loadColumns() finds a column for the dictionary.
bool canLoadColumn(platform::TableView& table, const platform::Value& column)
{
    const platform::Value identifier = column.value(IdentifierKey);
    if (!column.isDictionary() || !identifier.isString())
        return false;
    return table.tableColumnWithIdentifier(identifier.string())
           || tableColumnInfoForIdentifier(table, identifier.string()).has_value();
}

QToolButton* cornerChooser(const platform::TableView& table)
{
    auto* button = qobject_cast<QToolButton*>(table.cornerView());
    return button && button->objectName() == ChooserButtonName ? button : nullptr;
}

QString chooserTitle(platform::TableView& table, const QString& identifier)
{
    const auto bundle = platform::Bundle::main();
    if (const auto info = tableColumnInfoForIdentifier(table, identifier)) {
        const platform::Value described(*info);
        const platform::Value menuTitle = described.value(QStringLiteral("menuTitle"));
        if (menuTitle.isString())
            return bundle ? bundle->localizedStringForKey(menuTitle.string(), menuTitle.string()) : menuTitle.string();
        const platform::Value title = described.value(PropertiesKey).value(QStringLiteral("title"));
        if (title.isString())
            return bundle ? bundle->localizedStringForKey(title.string(), title.string(),
                                                          QString::fromLatin1(ZRColumnsStringsTable))
                          : title.string();
    }
    if (const platform::TableViewColumn* column = table.tableColumnWithIdentifier(identifier))
        return column->zrMenuTitle().isEmpty() ? column->title() : column->zrMenuTitle();
    return identifier;
}

// The column that lies at the width's end: the last one shown.
platform::TableViewColumn* lastShownColumn(const platform::TableView& table)
{
    const auto& columns = table.tableColumns();
    for (auto it = columns.rbegin(); it != columns.rend(); ++it)
        if (!(*it)->isHidden())
            return it->get();
    return nullptr;
}

} // namespace zrcolumnconfiguration

bool useColumnHiding()
{
    return true;
}

NSTableViewColumnConfigDelegate* columnConfigurationDelegate(const platform::TableView& table)
{
    return dynamic_cast<NSTableViewColumnConfigDelegate*>(table.delegate());
}

void loadColumnConfiguration(platform::TableView& table)
{
    using namespace zrcolumnconfiguration;
    const QStringList remembered = currentIdentifiers(table);
    NSTableViewColumnConfigDelegate* delegate = columnConfigurationDelegate(table);

    platform::Value stored;
    std::optional<platform::ValueArray> columns;
    const std::optional<QString> name = delegate ? delegate->tableViewColumnConfigurationName(table) : std::nullopt;
    if (name && !name->isEmpty()) {
        stored = platform::UserDefaults::standardUserDefaults()->objectForKey(*name);
        if (stored.isArray())
            stored = platform::Value(platform::ValueDictionary{{TableColumnsKey, stored}});
        const platform::Value storedColumns = stored.isDictionary() ? stored.value(TableColumnsKey) : platform::Value();
        if (storedColumns.isArray()) {
            platform::ValueArray upgraded;
            upgraded.reserve(storedColumns.array().size());
            bool loadsAColumn = false;
            for (const platform::Value& column : storedColumns.array()) {
                upgraded.push_back(upgradedColumn(column));
                if (!loadsAColumn)
                    loadsAColumn = canLoadColumn(table, upgraded.back());
            }
            // A stored set none of whose columns this table knows would leave it without columns.
            if (loadsAColumn)
                columns = std::move(upgraded);
        }
    }
    if (!columns) {
        // The default set, from the descriptions; a column the table already has
        // stays without one, any other identifier without a description is left out.
        columns = platform::ValueArray();
        for (const QString& identifier : defaultColumnIdentifiers(table).value_or(remembered)) {
            if (const auto info = tableColumnInfoForIdentifier(table, identifier))
                columns->push_back(platform::Value(*info));
            else if (table.tableColumnWithIdentifier(identifier))
                columns->push_back(platform::Value(platform::ValueDictionary{{IdentifierKey, platform::Value(identifier)}}));
        }
    }
    loadColumns(table, *columns);
    loadSortDescriptors(table, stored.isDictionary() ? stored.value(SortDescriptorsKey) : platform::Value());
}

void loadColumnConfiguration(platform::TableView& table, const platform::Value& configuration)
{
    using namespace zrcolumnconfiguration;
    const platform::Value columns = configuration.value(TableColumnsKey);
    loadColumns(table, columns.isArray() ? columns.array() : platform::ValueArray());
    loadSortDescriptors(table, configuration.value(SortDescriptorsKey));
}

void loadColumns(platform::TableView& table, const platform::ValueArray& columns)
{
    using namespace zrcolumnconfiguration;
    const int available = table.contentWidth();
    double taken = 0;
    const std::vector<std::shared_ptr<platform::TableViewColumn>> remembered = table.tableColumns();
    platform::TableViewColumn* highlighted = table.highlightedTableColumn();
    const QString highlightedIdentifier = highlighted ? highlighted->identifier() : QString();
    const std::optional<Qt::SortOrder> indicator = table.indicatorForColumn(highlighted);
    platform::TableViewDelegate* delegate = table.delegate();

    const platform::TableViewColumn* keptOutline = table.outlineTableColumn();
    for (const auto& column : remembered)
        if (column.get() != keptOutline)
            table.removeTableColumn(column.get());

    for (std::size_t i = 0; i < columns.size(); ++i) {
        const platform::Value& entry = columns[i];
        const platform::Value identifierValue = entry.value(IdentifierKey);
        if (!entry.isDictionary() || !identifierValue.isString())
            continue;
        const QString identifier = identifierValue.string();
        if (table.tableColumnWithIdentifier(identifier))
            continue;
        std::shared_ptr<platform::TableViewColumn> column = createTableColumnWithIdentifier(table, identifier);
        if (!column) {
            const auto found = std::find_if(remembered.begin(), remembered.end(),
                                            [&identifier](const auto& held) { return held->identifier() == identifier; });
            if (found == remembered.end())
                continue;
            column = *found;
        }
        zr_applyTableColumnProperties(*column, entry.value(PropertiesKey));
        if (delegate)
            delegate->tableViewWillAddTableColumn(table, *column);
        table.addTableColumn(column);
        if (!column->isHidden())
            taken += column->width();
        // In an outline the set's first column takes the kept tree column's place.
        if (i == 0 && table.isOutline() && keptOutline && table.tableColumns().size() > 1
            && table.tableColumns().front().get() == keptOutline) {
            table.setOutlineTableColumn(column.get());
            table.removeTableColumn(keptOutline);
        }
        if (!highlightedIdentifier.isEmpty() && identifier == highlightedIdentifier) {
            table.setHighlightedTableColumn(column.get());
            table.setIndicator(column.get(), indicator);
        }
    }

    if (platform::TableViewColumn* last = lastShownColumn(table); last && available > taken)
        last->setWidth(last->width() + (available - taken));

    if (useColumnHiding()) {
        // Columns the set leaves out stay with the table, hidden, keeping their settings.
        for (const auto& column : remembered) {
            const auto& held = table.tableColumns();
            if (std::find(held.begin(), held.end(), column) != held.end()
                || table.tableColumnWithIdentifier(column->identifier()))
                continue;
            column->setHidden(true);
            table.addTableColumn(column);
        }
    }
    refreshColumnChooser(table);
}

void loadSortDescriptors(platform::TableView& table, const platform::Value& descriptors)
{
    std::vector<platform::SortDescriptor> made;
    for (const platform::Value& info : descriptors.array()) {
        if (auto descriptor = sortDescriptorFromInfoDictionary(info); descriptor && !descriptor->key().isEmpty())
            made.push_back(std::move(*descriptor));
    }
    table.setSortDescriptors(std::move(made));
}

platform::ValueDictionary columnConfiguration(const platform::TableView& table)
{
    using namespace zrcolumnconfiguration;
    platform::ValueArray columns;
    for (const auto& column : table.tableColumns()) {
        platform::ValueDictionary info = infoDictionary(*column);
        if (!info.empty())
            columns.push_back(platform::Value(std::move(info)));
    }
    platform::ValueArray descriptors;
    for (const platform::SortDescriptor& descriptor : table.sortDescriptors())
        descriptors.push_back(platform::Value(infoDictionary(descriptor)));
    return {{TableColumnsKey, platform::Value(std::move(columns))},
            {SortDescriptorsKey, platform::Value(std::move(descriptors))}};
}

void saveColumnConfiguration(platform::TableView& table)
{
    NSTableViewColumnConfigDelegate* delegate = columnConfigurationDelegate(table);
    const std::optional<QString> name = delegate ? delegate->tableViewColumnConfigurationName(table) : std::nullopt;
    if (!name || name->isEmpty())
        return;
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(columnConfiguration(table)), *name);
}

std::shared_ptr<platform::TableViewColumn> createTableColumnWithIdentifier(platform::TableView& table,
                                                                           const QString& identifier)
{
    const auto info = tableColumnInfoForIdentifier(table, identifier);
    return info ? zr_tableColumnFromInfoDictionary(platform::Value(*info), &table) : nullptr;
}

std::optional<QStringList> allowedColumnIdentifiers(platform::TableView& table)
{
    if (NSTableViewColumnConfigDelegate* delegate = columnConfigurationDelegate(table))
        return delegate->tableViewAllowedColumnIdentifiers(table);
    return zrcolumnconfiguration::currentIdentifiers(table);
}

std::optional<QStringList> defaultColumnIdentifiers(platform::TableView& table)
{
    NSTableViewColumnConfigDelegate* delegate = columnConfigurationDelegate(table);
    if (std::optional<QStringList> identifiers = delegate ? delegate->tableViewDefaultColumnIdentifiers(table)
                                                          : std::nullopt)
        return identifiers;
    return zrcolumnconfiguration::currentIdentifiers(table);
}

std::optional<platform::ValueDictionary> tableColumnInfoForIdentifier(platform::TableView& table,
                                                                      const QString& identifier)
{
    NSTableViewColumnConfigDelegate* delegate = columnConfigurationDelegate(table);
    if (!delegate)
        return std::nullopt;
    const std::optional<QStringList> allowed = allowedColumnIdentifiers(table);
    if (!allowed || !allowed->contains(identifier))
        return std::nullopt;
    return delegate->tableViewColumnInfoForIdentifier(table, identifier);
}

platform::Object* bindingObjectForIdentifier(platform::TableView& table, const QString& identifier,
                                             const QString& binding)
{
    NSTableViewColumnConfigDelegate* delegate = columnConfigurationDelegate(table);
    return delegate ? delegate->tableViewBindingObjectForIdentifierValue(table, identifier, binding) : nullptr;
}

void initializeColumnChooserMenu(platform::TableView& table, QMenu& menu)
{
    const std::optional<QStringList> identifiers = allowedColumnIdentifiers(table);
    if (!identifiers)
        return;
    zr_removeAllItems(menu);
    std::vector<std::pair<QString, QString>> items;  // title, identifier
    for (const QString& identifier : *identifiers)
        items.emplace_back(zrcolumnconfiguration::chooserTitle(table, identifier), identifier);
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return QString::compare(a.first, b.first) < 0; });
    for (const auto& [title, identifier] : items) {
        auto* item = new QAction(title, &menu);
        item->setData(identifier);
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, &table, [&table, item] { toggleColumnVisible(table, item); });
        menu.addAction(item);
    }
    refreshColumnChooserMenu(table, menu);
}

void initializeCornerColumnChooser(platform::TableView& table)
{
    using namespace zrcolumnconfiguration;
    QAbstractItemView* view = table.view();
    // The old corner view's place, or the header's height beside the scroll bar.
    QSize size = table.cornerView() ? table.cornerView()->size() : QSize();
    if (size.isEmpty())
        size = QSize(view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view),
                     std::max(table.headerView()->sizeHint().height(), 16));
    auto* button = new QToolButton;
    button->setObjectName(ChooserButtonName);
    button->setFixedSize(size);
    button->setText(QString());
    button->setArrowType(Qt::DownArrow);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(false);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto* menu = new QMenu(button);
    initializeColumnChooserMenu(table, *menu);
    // The pull-down's own title item, never shown.
    auto* titleItem = new QAction(QString(), menu);
    titleItem->setVisible(false);
    menu->insertAction(menu->actions().isEmpty() ? nullptr : menu->actions().front(), titleItem);
    button->setMenu(menu);
    table.setCornerView(button);
    // The corner sits on the vertical scroll bar, so the bar is always there;
    // a last column that filled the table still ends at its edge.
    const int widthBefore = table.contentWidth();
    double shown = 0;
    for (const auto& column : table.tableColumns())
        shown += column->isHidden() ? 0 : column->width();
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int narrowedBy = widthBefore - table.contentWidth();
    if (platform::TableViewColumn* last = lastShownColumn(table);
        last && narrowedBy > 0 && std::lround(shown) == widthBefore)
        last->setWidth(last->width() - narrowedBy);
    QWidget::setTabOrder(view, button);
}

void initializeHeaderColumnChooser(platform::TableView& table)
{
    QMenu* menu = table.headerMenu();
    if (!menu) {
        menu = new QMenu(table.headerView());
        menu->setTitle(QString());
        table.setHeaderMenu(menu);
    }
    initializeColumnChooserMenu(table, *menu);
}

void initializeColumnChooser(platform::TableView& table)
{
    initializeCornerColumnChooser(table);
    initializeHeaderColumnChooser(table);
}

void refreshColumnChooserMenu(platform::TableView& table, QMenu& menu)
{
    NSTableViewColumnConfigDelegate* delegate = columnConfigurationDelegate(table);
    for (QAction* item : menu.actions()) {
        const QString identifier = item->data().toString();
        const platform::TableViewColumn* column =
            item->data().isValid() ? table.tableColumnWithIdentifier(identifier) : nullptr;
        item->setChecked(column && !column->isHidden());
        item->setEnabled(delegate ? delegate->tableViewShouldEnableChoiceForColumnIdentifier(table, identifier) : true);
    }
}

void refreshColumnChooser(platform::TableView& table)
{
    if (QToolButton* button = zrcolumnconfiguration::cornerChooser(table); button && button->menu())
        refreshColumnChooserMenu(table, *button->menu());
    if (QMenu* menu = table.headerMenu())
        refreshColumnChooserMenu(table, *menu);
}

void removeColumnChooser(platform::TableView& table)
{
    table.setCornerView(nullptr);
    QMenu* menu = table.headerMenu();
    table.setHeaderMenu(nullptr);
    // A menu the header chooser made goes with it; an owner's menu stays the owner's.
    if (menu && menu->parent() == table.headerView())
        menu->deleteLater();
}

void toggleColumnVisible(platform::TableView& table, QAction* item)
{
    if (!item)
        return;
    const QString identifier = item->data().toString();
    std::optional<int> position;
    QMenu* headerMenu = table.headerMenu();
    if (headerMenu && headerMenu->actions().contains(item)) {
        if (const std::optional<QPoint> clicked = headerContextMenuEvent(table)) {
            const int column = table.columnAtHeaderPosition(*clicked);
            if (column >= 0)
                position = column;
        }
    }
    if (platform::TableViewColumn* column = table.tableColumnWithIdentifier(identifier)) {
        if (column->isHidden() && position)
            table.moveColumn(table.columnWithIdentifier(identifier), *position);
        column->setHidden(!column->isHidden());
    } else {
        std::shared_ptr<platform::TableViewColumn> made = createTableColumnWithIdentifier(table, identifier);
        if (!made) {
            // Nothing to show: the item's check mark goes back to what the table has.
            refreshColumnChooser(table);
            if (QMenu* menu = qobject_cast<QMenu*>(item->parent()))
                refreshColumnChooserMenu(table, *menu);
            return;
        }
        platform::TableViewDelegate* delegate = table.delegate();
        if (delegate)
            delegate->tableViewWillAddTableColumn(table, *made);
        table.addTableColumn(made);
        if (position) {
            table.moveColumn(static_cast<int>(table.tableColumns().size()) - 1, *position);
            table.scrollColumnToVisible(*position);
        }
        if (delegate)
            delegate->tableViewDidAddTableColumn(table, *made);
    }
    table.reloadData();
    refreshColumnChooser(table);
}

std::optional<QPoint> headerContextMenuEvent(const platform::TableView& table)
{
    return table.headerContextMenuPosition();
}
