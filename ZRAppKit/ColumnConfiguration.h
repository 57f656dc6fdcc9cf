#pragma once

// A user-configurable set of columns for any table (platform::TableView).
// The table's delegate, when it adopts NSTableViewColumnConfigDelegate, says
// which columns are allowed, may describe each column as a column info
// dictionary (ZRTableColumnInfoDictionaryAdditions.h), may name the user
// default that keeps the set and may veto single choices. People switch
// columns on and off in a chooser menu shown by a pull-down button at the top
// of the vertical scroll bar and by the header's context menu.
//
// A stored set, as columnConfiguration() gives it and the user default holds:
//
//     {"tableColumns": [{"identifier": "date", "properties": {"width": 120, "hidden": NO}}, ...],
//      "sortDescriptors": [{"key": "date", "ascending": YES, "selector": "compare:"}]}
//
// Loading by name also takes the older forms: a bare array of columns, and
// columns with "Identifier" and "DefaultWidth" (the width replacing the
// column's properties). A stored set that cannot be read, has no column
// array or none of whose columns the table knows gives the default set. Columns a set does not list stay with the
// table, hidden, after those it lists; a column listed twice shows once.
// Nothing is saved by itself: the owner loads after its table and delegate
// are set up and saves when it wants the set kept. Main thread.

#include "Platform/Foundation/Value.h"

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class NSTableViewColumnConfigDelegate;
class QAction;
class QMenu;

namespace platform {
class Object;
class TableView;
class TableViewColumn;
} // namespace platform

// Whether columns can be hidden (always).
bool useColumnHiding();
// The table's delegate when it adopts the interface; null otherwise.
NSTableViewColumnConfigDelegate* columnConfigurationDelegate(const platform::TableView& table);

// Restores the set stored under the delegate's name (upgrading older forms),
// or the default set.
void loadColumnConfiguration(platform::TableView& table);
// Restores a set in the stored form, as it is.
void loadColumnConfiguration(platform::TableView& table, const platform::Value& configuration);
// Rebuilds the table's columns from column dictionaries (see above).
void loadColumns(platform::TableView& table, const platform::ValueArray& columns);
// The table's sort descriptors become those described, in order; anything
// but an array clears them.
void loadSortDescriptors(platform::TableView& table, const platform::Value& descriptors);
// The current set in the stored form, hidden columns included.
platform::ValueDictionary columnConfiguration(const platform::TableView& table);
// Stores the current set under the delegate's name; nothing without a name.
void saveColumnConfiguration(platform::TableView& table);

// A new column from the delegate's description, bound through this table;
// null without a description.
std::shared_ptr<platform::TableViewColumn> createTableColumnWithIdentifier(platform::TableView& table,
                                                                           const QString& identifier);
// The delegate's answers, or the identifiers of the table's columns.
std::optional<QStringList> allowedColumnIdentifiers(platform::TableView& table);
std::optional<QStringList> defaultColumnIdentifiers(platform::TableView& table);
// The delegate's description for an allowed identifier; nothing otherwise.
std::optional<platform::ValueDictionary> tableColumnInfoForIdentifier(platform::TableView& table,
                                                                      const QString& identifier);
// The delegate's binding target for a column's binding; null for none.
platform::Object* bindingObjectForIdentifier(platform::TableView& table, const QString& identifier,
                                             const QString& binding);

// Empties the menu and fills it with one item per allowed column, sorted by
// title; each toggles its column and is checked while the column is shown.
// A menu is left as it is when the delegate allows nothing.
void initializeColumnChooserMenu(platform::TableView& table, QMenu& menu);
// The pull-down button at the top of the vertical scroll bar (the table's
// corner view), the header's context menu, or both (corner first).
void initializeCornerColumnChooser(platform::TableView& table);
void initializeHeaderColumnChooser(platform::TableView& table);
void initializeColumnChooser(platform::TableView& table);
// Updates check marks and enabling.
void refreshColumnChooserMenu(platform::TableView& table, QMenu& menu);
void refreshColumnChooser(platform::TableView& table);
// Takes the corner button and the header's menu away.
void removeColumnChooser(platform::TableView& table);
// A chooser item's action: shows or hides its column (a column shown from the
// header's menu goes where the header was clicked), making the column from
// its description when the table has none.
void toggleColumnVisible(platform::TableView& table, QAction* item);
// Where the header's context menu was last asked for, in header coordinates.
std::optional<QPoint> headerContextMenuEvent(const platform::TableView& table);
