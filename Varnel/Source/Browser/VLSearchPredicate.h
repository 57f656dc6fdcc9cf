#pragma once

// The filter predicate of the main window's search, from the search text,
// the chosen search key and the scope bar's groups (the resource
// "SearchScopeBarGroups": an array of group dictionaries; the items of group
// "searchKey" carry each key's "predicate" format with one %@).
//
// The text is always bound as the format's %@ argument, never put into the
// format: quotes, operators or "%@" typed by the user stay text to search
// for. A format that does not parse with that one argument leaves its key out
// (logged) rather than the whole search. Any thread.

#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

extern const QString VLSearchScopeBarGroupsResource; // "SearchScopeBarGroups"
extern const QString VLSearchKeyGroupIdentifier;     // "searchKey"
extern const QString VLSearchAllKeysIdentifier;      // "all"

// The groups in the property list at `path`; none (logged) when the file is
// missing, unreadable or not an array. Entries that are not dictionaries are
// dropped.
platform::ValueArray VLReadSearchScopeBarGroups(const QString& path);

// The first group with that identifier; null when there is none.
platform::Value VLSearchScopeBarGroup(const platform::ValueArray& groups, const QString& identifier);

// The predicate for `searchString`: null for empty text. For the key "all",
// the "or" of every other key of group "searchKey" that `allowedKeys` holds,
// in the group's order (an empty "or", which matches nothing, when none is
// left). For another key, that key's predicate (allowedKeys not consulted);
// an empty "or" when the key is unknown or its format does not parse.
platform::PredicatePtr VLSearchFilterPredicate(const QString& searchString, const QString& searchKey,
                                               const platform::ValueArray& groups, const QStringList& allowedKeys);
