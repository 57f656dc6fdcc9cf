#include "Varnel/Source/Browser/VLSearchPredicate.h"

#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QLoggingCategory>

#include <vector>

const QString VLSearchScopeBarGroupsResource = QStringLiteral("SearchScopeBarGroups");
const QString VLSearchKeyGroupIdentifier = QStringLiteral("searchKey");
const QString VLSearchAllKeysIdentifier = QStringLiteral("all");

namespace {

Q_LOGGING_CATEGORY(lcVLSearch, "varnel.browser.search")

const QString IdentifierKey = QStringLiteral("identifier");
const QString ItemsKey = QStringLiteral("items");
const QString PredicateKey = QStringLiteral("predicate");

// The item's format with the text as its one argument; null (logged) when the
// format is missing or does not take exactly that argument.
platform::PredicatePtr keyPredicate(const platform::Value& item, const QString& searchString)
{
    const QString key = item.value(IdentifierKey).toString();
    const platform::Value format = item.value(PredicateKey);
    if (!format.isString()) {
        qCWarning(lcVLSearch) << "search key" << key << "has no predicate format; left out of the search";
        return nullptr;
    }
    platform::ErrorPtr error;
    platform::PredicatePtr predicate =
        platform::PredicateParser::parse(format.toString(), {platform::Value(searchString)}, &error);
    if (!predicate)
        qCWarning(lcVLSearch) << "search key" << key << "has a predicate format" << format.toString()
                              << "that does not take the search text:"
                              << (error ? error->description() : QString()) << "; left out of the search";
    return predicate;
}

platform::PredicatePtr matchesNothing()
{
    return platform::CompoundPredicate::orPredicate({});
}

} // namespace

platform::ValueArray VLReadSearchScopeBarGroups(const QString& path)
{
    platform::ErrorPtr error;
    const platform::Value plist = platform::readPropertyListFile(path, nullptr, &error);
    if (!plist.isArray()) {
        qCWarning(lcVLSearch) << "the scope bar's groups at" << path << "are not an array:"
                              << (error ? error->description() : plist.description());
        return {};
    }
    platform::ValueArray groups;
    for (const platform::Value& group : plist.array())
        if (group.isDictionary())
            groups.push_back(group);
    return groups;
}

platform::Value VLSearchScopeBarGroup(const platform::ValueArray& groups, const QString& identifier)
{
    for (const platform::Value& group : groups)
        if (group.isDictionary() && group.value(IdentifierKey).toString() == identifier)
            return group;
    return platform::Value();
}

platform::PredicatePtr VLSearchFilterPredicate(const QString& searchString, const QString& searchKey,
                                               const platform::ValueArray& groups, const QStringList& allowedKeys)
{
    if (searchString.isEmpty())
        return nullptr;
    const platform::Value items = VLSearchScopeBarGroup(groups, VLSearchKeyGroupIdentifier).value(ItemsKey);
    if (!items.isArray()) {
        qCWarning(lcVLSearch) << "the scope bar has no group of search keys";
        return matchesNothing();
    }
    if (searchKey == VLSearchAllKeysIdentifier) {
        std::vector<platform::PredicatePtr> predicates;
        for (const platform::Value& item : items.array()) {
            if (!item.isDictionary())
                continue;
            const QString key = item.value(IdentifierKey).toString();
            if (key == VLSearchAllKeysIdentifier || !allowedKeys.contains(key))
                continue;
            if (platform::PredicatePtr predicate = keyPredicate(item, searchString))
                predicates.push_back(std::move(predicate));
        }
        return platform::CompoundPredicate::orPredicate(std::move(predicates));
    }
    for (const platform::Value& item : items.array()) {
        if (item.isDictionary() && item.value(IdentifierKey).toString() == searchKey) {
            platform::PredicatePtr predicate = keyPredicate(item, searchString);
            return predicate ? predicate : matchesNothing();
        }
    }
    qCWarning(lcVLSearch) << "unknown search key" << searchKey;
    return matchesNothing();
}
