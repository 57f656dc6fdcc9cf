#pragma once

// What a table's delegate answers to give the table a configurable set of
// columns (ColumnConfiguration.h). The table's ordinary delegate adopts it;
// only the allowed identifiers must be answered. An optional answer left as
// std::nullopt counts as a method the delegate does not implement, and the
// table falls back as noted. Main thread.
//
// tableViewWillRemoveTableColumn and tableViewDidRemoveTableColumn (from the
// table's delegate) are never called: the column set hides columns instead
// of removing them.

#include "Platform/UI/TableViewDelegate.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace platform {
class Object;
} // namespace platform

class NSTableViewColumnConfigDelegate : public platform::TableViewDelegate
{
public:
    // The identifiers the chooser offers, in order. Nothing leaves a chooser
    // menu as it is.
    virtual std::optional<QStringList> tableViewAllowedColumnIdentifiers(platform::TableView& table) = 0;

    // The description of a column (a column info dictionary, with an optional
    // top-level "menuTitle" for the chooser). Default: none.
    virtual std::optional<platform::ValueDictionary> tableViewColumnInfoForIdentifier(platform::TableView& table,
                                                                                      const QString& identifier);
    // Whether the chooser's item for the column is enabled. Default: yes.
    virtual bool tableViewShouldEnableChoiceForColumnIdentifier(platform::TableView& table, const QString& identifier);
    // The user-defaults key of the stored set; an empty string for no name.
    // Default (nothing): the set is neither loaded nor saved by name.
    virtual std::optional<QString> tableViewColumnConfigurationName(platform::TableView& table);
    // The identifiers of the default set, in order. Default (nothing): those
    // of the table's columns.
    virtual std::optional<QStringList> tableViewDefaultColumnIdentifiers(platform::TableView& table);
    // The object a column's binding binds to; not owned. Default: none, so no
    // bindings are made.
    virtual platform::Object* tableViewBindingObjectForIdentifierValue(platform::TableView& table,
                                                                       const QString& identifier,
                                                                       const QString& binding);
};
