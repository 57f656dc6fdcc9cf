#pragma once

// The info-dictionary form of table columns:
//
//     {"identifier": "date",
//      "properties": {"width": 120, "hidden": NO, "title": "Date"},
//      "sortDescriptor": {"key": "date", "ascending": YES, "selector": "compare:"}}
//
// Reading makes a column with the identifier, sets each of "properties" by
// key-value coding (a property the column refuses, such as a width given as
// text, is skipped and the others still apply; "title" goes through
// zr_setTableColumnTitle) and takes "sortDescriptor" as its sort-descriptor
// prototype. Writing keeps only what a stored column set needs to match the
// column again with its description: identifier, width and hidden state.
// Main thread.

#include "Platform/Foundation/Value.h"

#include <memory>

namespace platform {
class TableViewColumn;
} // namespace platform

// The strings table that holds the columns' titles.
inline const char* const ZRColumnsStringsTable = "Columns";

// Sets the header title to the title's entry in the main bundle's strings
// table "Columns", or the title itself when the table has none.
void zr_setTableColumnTitle(platform::TableViewColumn& column, const QString& title);

// Null for a value that is not a dictionary.
std::shared_ptr<platform::TableViewColumn> zr_tableColumnFromInfoDictionary(const platform::Value& info);

// {"identifier", "properties": {"width", "hidden"}}; empty for a column
// without identifier.
platform::ValueDictionary infoDictionary(const platform::TableViewColumn& column);
