#pragma once

// The info-dictionary form of table columns:
//
//     {"identifier": "date",
//      "properties": {"width": 120, "hidden": NO, "title": "Date"},
//      "sortDescriptor": {"key": "date", "ascending": YES, "selector": "compare:"}}
//
// Reading makes a column with the identifier and a header cell ("headerCell",
// a table header cell by default, truncating its text at the tail), sets
// each of "properties" by key-value coding (a property the column refuses,
// such as a width given as text, is skipped and the others still apply;
// "title" goes through zr_setTableColumnTitle), makes "dataCell" (a text
// field cell by default) the column's data cell, makes the "bindings" in
// ascending order of their names and takes "sortDescriptor" as its
// sort-descriptor prototype. A binding,
//
//     "bindings": {"value": {"keyPath": "arrangedObjects.name",
//                            "options": {"valueTransformerName": "ZRMath-multiply-100"}}}
//
// binds the column's key of that name to the key path of the object the
// table's column-configuration delegate supplies for the column and binding
// (ColumnConfiguration.h); without "keyPath" or without such an object it is
// left out. Its options are the binding options by their names
// ("valueTransformerName", "nullPlaceholder", "continuouslyUpdatesValue"); a
// transformer named there is built first when it is made from its name. Writing keeps only what a stored column set needs to match the
// column again with its description: identifier, width and hidden state.
// Main thread.

#include "Platform/Foundation/Value.h"

#include <memory>

namespace platform {
class TableView;
class TableViewColumn;
} // namespace platform

// The strings table that holds the columns' titles.
inline const char* const ZRColumnsStringsTable = "Columns";

// Sets the header title to the title's entry in the main bundle's strings
// table "Columns", or the title itself when the table has none.
void zr_setTableColumnTitle(platform::TableViewColumn& column, const QString& title);

// Sets each of `properties` (a dictionary) on the column by key-value coding,
// "title" through zr_setTableColumnTitle; a property the column refuses is
// skipped.
void zr_applyTableColumnProperties(platform::TableViewColumn& column, const platform::Value& properties);

// Null for a value that is not a dictionary.
std::shared_ptr<platform::TableViewColumn> zr_tableColumnFromInfoDictionary(const platform::Value& info);
// The same for a column of `table`, whose delegate supplies binding targets.
std::shared_ptr<platform::TableViewColumn> zr_tableColumnFromInfoDictionary(const platform::Value& info,
                                                                            platform::TableView* table);

// {"identifier", "properties": {"width", "hidden"}}; empty for a column
// without identifier.
platform::ValueDictionary infoDictionary(const platform::TableViewColumn& column);
