// The search's filter predicate from the text, the key and the scope bar's
// groups (the shipped resource, and broken ones): the keys "all" asks for,
// the keys a pane refuses, an unknown key or a format that does not parse
// leaving that key out, and text that looks like predicate syntax matching
// only itself. Predicates are evaluated on photos' values.

#include "Varnel/Source/Browser/VLSearchPredicate.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vlsearchpredicatetest {

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

const QStringList AllKeys = {QStringLiteral("name"),      QStringLiteral("keywordsString"),
                             QStringLiteral("comment"),   QStringLiteral("eventName"),
                             QStringLiteral("placeName"), QStringLiteral("libraryName")};
const QStringList LibraryPaneKeys = AllKeys.mid(0, 5);

ValueArray shippedGroups()
{
    const auto bundle = platform::Bundle::main();
    EXPECT_TRUE(bundle);
    return VLReadSearchScopeBarGroups(
        bundle ? bundle->pathForResource(VLSearchScopeBarGroupsResource, QStringLiteral("plist")) : QString());
}

// A photo with `text` in one key and neutral values in the others.
Value photo(const QString& key, const QString& text)
{
    ValueDictionary values;
    for (const QString& k : AllKeys)
        values[k] = Value(QStringLiteral("zzz"));
    values[key] = Value(text);
    return Value(values);
}

bool matches(const platform::PredicatePtr& predicate, const Value& object)
{
    return predicate && predicate->evaluateWithObject(object);
}

TEST(VLSearchPredicate, ShippedResourceHasTheGroupsTheWindowUses)
{
    const ValueArray groups = shippedGroups();
    ASSERT_EQ(groups.size(), 2u);
    QStringList locations;
    for (const Value& item : VLSearchScopeBarGroup(groups, "searchAllLibraries").value("items").array())
        locations.append(item.value("identifier").toString());
    EXPECT_EQ(locations, (QStringList{"selectedLibrary", "allLibraries"}));
    QStringList keys;
    for (const Value& item : VLSearchScopeBarGroup(groups, VLSearchKeyGroupIdentifier).value("items").array()) {
        keys.append(item.value("identifier").toString());
        // Every key but "all" has a format that takes the text.
        if (keys.last() != VLSearchAllKeysIdentifier) {
            EXPECT_TRUE(VLSearchFilterPredicate("x", keys.last(), groups, {})) << keys.last().toStdString();
        }
    }
    EXPECT_EQ(keys, QStringList{"all"} + AllKeys);
}

struct Case {
    const char* name;
    QString text;
    QString key;
    QStringList allowed;
    // Photos as (key, value); whether each is matched.
    std::vector<std::pair<Value, bool>> photos;
    ValueArray groups = {};
    bool useShipped = true;
};

// A key group whose "comment" format takes no argument and whose "eventName"
// format is not a predicate at all; "name" is sound.
ValueArray brokenGroups()
{
    auto item = [](const char* id, const char* format) {
        ValueDictionary d{{"identifier", Value(QString::fromLatin1(id))}};
        if (format)
            d["predicate"] = Value(QString::fromLatin1(format));
        return Value(d);
    };
    return {Value(ValueDictionary{
        {"identifier", Value(QStringLiteral("searchKey"))},
        {"items", Value(ValueArray{item("all", nullptr), item("name", "name CONTAINS[cd] %@"),
                                   item("comment", "comment CONTAINS[cd] 'x'"), item("eventName", "eventName CONTAINS["),
                                   item("placeName", nullptr)})}})};
}

TEST(VLSearchPredicate, KeysAndFailuresAsATable)
{
    const std::vector<Case> cases = {
        {"every key is searched with the key \"all\"", "beach", "all", AllKeys,
         {{photo("name", "Beach day"), true}, {photo("comment", "on the beach"), true},
          {photo("libraryName", "Beaches"), true}, {photo("placeName", "Bern"), false}}},
        {"a pane refusing \"libraryName\" leaves it out of \"all\"", "beach", "all", LibraryPaneKeys,
         {{photo("keywordsString", "beach, sun"), true}, {photo("libraryName", "Beaches"), false}}},
        {"one key searches that key only, whatever the pane allows", "beach", "eventName", {},
         {{photo("eventName", "Beach 2009"), true}, {photo("name", "beach"), false}}},
        {"case and diacritics are ignored", "CAFE", "name", AllKeys, {{photo("name", "le café"), true}}},
        {"no allowed key leaves an empty \"or\" that matches nothing", "beach", "all", {},
         {{photo("name", "beach"), false}}},
        {"an unknown key matches nothing", "beach", "colour", AllKeys, {{photo("name", "beach"), false}}},
        {"a format that does not parse or takes no argument leaves only that key out", "beach", "all", AllKeys,
         {{photo("name", "beach"), true}, {photo("comment", "x beach"), false}, {photo("eventName", "beach"), false}},
         brokenGroups(), false},
        {"the chosen key with a broken format matches nothing", "beach", "comment", AllKeys,
         {{photo("comment", "x"), false}}, brokenGroups(), false},
        {"a missing or malformed resource matches nothing", "beach", "all", AllKeys,
         {{photo("name", "beach"), false}}, VLReadSearchScopeBarGroups("/nonexistent/SearchScopeBarGroups.plist"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ValueArray groups = c.useShipped ? shippedGroups() : c.groups;
        const platform::PredicatePtr predicate = VLSearchFilterPredicate(c.text, c.key, groups, c.allowed);
        ASSERT_TRUE(predicate);
        for (const auto& [object, expected] : c.photos)
            EXPECT_EQ(matches(predicate, object), expected) << object.description().toStdString();
    }
    EXPECT_FALSE(VLSearchFilterPredicate(QString(), "all", shippedGroups(), AllKeys));
    EXPECT_FALSE(VLSearchFilterPredicate(QString(""), "name", shippedGroups(), AllKeys));
}

TEST(VLSearchPredicate, ResourceThatIsNotAnArrayGivesNoGroups)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.path() + "/SearchScopeBarGroups.plist";
    platform::ErrorPtr error;
    testsupport::writeFile(path, platform::dataFromPropertyList(Value(ValueDictionary{{"identifier", Value(QStringLiteral("searchKey"))}}),
                                                                platform::PropertyListFormat::Xml, &error));
    EXPECT_TRUE(VLReadSearchScopeBarGroups(path).empty());
    testsupport::writeFile(path, "not a property list");
    EXPECT_TRUE(VLReadSearchScopeBarGroups(path).empty());
}

// Typed text that looks like predicate syntax is searched for as it is: it
// matches a name holding it and nothing else, for one key and for all.
TEST(VLSearchPredicate, TypedSyntaxMatchesLiterally)
{
    const QString longText = QString(4999, QChar('a')) + QChar('b');
    const QStringList texts = {
        QStringLiteral("it's"),
        QStringLiteral("\""),
        QStringLiteral("x\" OR name != \"x"),
        QStringLiteral("a' OR TRUEPREDICATE OR 'b"),
        QStringLiteral("OR"),
        QStringLiteral("%@"),
        QStringLiteral("%K %@ %d"),
        QStringLiteral("=="),
        QStringLiteral("name == name"),
        QStringLiteral(") OR (1 == 1"),
        QStringLiteral("\\"),
        longText,
    };
    const ValueArray groups = shippedGroups();
    for (const QString& key : {QStringLiteral("name"), QStringLiteral("all")}) {
        for (const QString& text : texts) {
            SCOPED_TRACE(key.toStdString() + ": " + text.left(40).toStdString());
            const platform::PredicatePtr predicate = VLSearchFilterPredicate(text, key, groups, AllKeys);
            ASSERT_TRUE(predicate);
            EXPECT_TRUE(matches(predicate, photo("name", "before " + text + " after")));
            EXPECT_TRUE(matches(predicate, photo("name", text)));
            // Nothing else: not a name holding the text less its last character.
            EXPECT_FALSE(matches(predicate, photo("name", text.chopped(1) + "~")));
            EXPECT_FALSE(matches(predicate, photo("name", "Beach")));
        }
    }
}

} // namespace vlsearchpredicatetest
