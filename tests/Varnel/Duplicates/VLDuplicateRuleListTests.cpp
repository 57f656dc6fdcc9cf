// Duplicate rule lists: the stored form written and read back, which rules
// announce the list when they change (however they came into it, and no
// longer once they left it or the list went away), and the list read from
// the settings with its fallbacks to the shipped default and to an empty list.

#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "support/TestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <functional>

using namespace duplicatetest;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace duplicaterulelisttest {

const QString Key = QStringLiteral("findDuplicatesRuleList");

// A stored criterion {"identifier", "operator"}.
Value criterion(const char* identifier, int operatorNumber = -1)
{
    ValueDictionary stored{{"identifier", Value(identifier)}};
    if (operatorNumber >= 0)
        stored["operator"] = Value(operatorNumber);
    return Value(stored);
}

// A stored rule as the rule list pane saves one.
Value storedRule(const char* name, bool enabled, bool chooseSingle, ValueArray criteria, const char* actionClass,
                 int scope)
{
    return Value(ValueDictionary{
        {"class", Value("VLDuplicateRule")},
        {"properties", Value(ValueDictionary{{"name", Value(name)},
                                             {"enabled", Value(enabled)},
                                             {"chooseSinglePhoto", Value(chooseSingle)},
                                             {"dontApplyWithZeroPhotos", Value(false)},
                                             {"dontApplyWithMultiplePhotos", Value(!chooseSingle)}})},
        {"duplicateCriteria", Value(std::move(criteria))},
        {"actionSpecs", Value(ValueArray{Value(ValueDictionary{
                            {"class", Value("VLActionSpec")},
                            {"properties", Value(ValueDictionary{{"actionScope", Value(scope)}})},
                            {"actionClass", Value(actionClass)}})})},
    });
}

Value storedList(const char* name, ValueArray rules)
{
    ValueDictionary properties;
    if (name)
        properties["name"] = Value(name);
    return Value(ValueDictionary{{"class", Value("VLDuplicateRuleList")},
                                 {"properties", Value(properties)},
                                 {"duplicateRules", Value(std::move(rules))}});
}

// Three rules of different settings, in an order that is not alphabetical.
Value threeRules()
{
    return storedList("Mine", {storedRule("Largest", true, true, {criterion("fileSize", 1), criterion("random")},
                                          "VLTrashAction", 1),
                               storedRule("Edited", false, false, {criterion("isEdited", 0)}, "VLFlagAction", 0),
                               storedRule("Any", true, true, {criterion("random")}, "VLHideAction", 2)});
}

// "<name>|<enabled><single><zero><multiple>|<criteria>|<specs>".
QString ruleSummary(const VLDuplicateRule& rule)
{
    QStringList criteria;
    for (const auto& c : rule.duplicateCriteria())
        criteria << c->identifier() + (c->operatorNumber().hasValue() ? ":" + c->operatorNumber().description() : "");
    QStringList specs;
    for (const auto& s : rule.actionSpecs())
        specs << (s->actionClass() ? s->actionClass()->name() : QStringLiteral("-")) + ":" +
                     QString::number(s->actionScope());
    return QStringLiteral("%1|%2%3%4%5|%6|%7")
        .arg(rule.name())
        .arg(int(rule.enabled()))
        .arg(int(rule.chooseSinglePhoto()))
        .arg(int(rule.dontApplyWithZeroPhotos()))
        .arg(int(rule.dontApplyWithMultiplePhotos()))
        .arg(criteria.join(','), specs.join(','));
}

// "<list name or (none)>: <rule>; <rule>".
QString listSummary(const VLDuplicateRuleList& list)
{
    QStringList rules;
    for (const auto& rule : list.duplicateRules())
        rules << ruleSummary(*rule);
    return (list.name().isNull() ? QStringLiteral("(none)") : list.name()) + QStringLiteral(": ") +
           rules.join(QStringLiteral("; "));
}

const QString ThreeRulesSummary = QStringLiteral("Mine: Largest|1100|fileSize:1,random|VLTrashAction:1; "
                                                 "Edited|0001|isEdited:0|VLFlagAction:0; "
                                                 "Any|1100|random|VLHideAction:2");

// The list the program ships: criteria ending with "random", one photo chosen.
const QString ShippedSummary = QStringLiteral(
    "Default Rules: Keep the best copy, move the others to the Trash|1100|isEdited:0,rating:1,fileSize:1,date:0,random|"
    "VLTrashAction:1; "
    "Flag the copies that are not kept|0100|isEdited:0,rating:1,fileSize:1,date:0,random|VLFlagAction:1");

// Counts the list notifications posted while it lives, by sender.
class ListNotifications
{
public:
    ListNotifications()
    {
        m_token = platform::NotificationCenter::defaultCenter()->addObserver(
            VLDuplicateRuleListDidChangeNotification, nullptr, nullptr,
            [this](const platform::Notification& notification) {
                ++count;
                senders.push_back(notification.object());
                EXPECT_TRUE(notification.userInfo().empty());
            });
    }
    int count = 0;
    std::vector<const platform::Object*> senders;

private:
    std::shared_ptr<platform::NotificationObserverToken> m_token;
};

std::shared_ptr<VLDuplicateRule> ruleNamed(const QString& name)
{
    auto rule = std::make_shared<VLDuplicateRule>();
    rule->setName(name);
    rule->setDuplicateCriteria({VLDuplicateCriterion::criterionWithSpecDictionary(criterion("random").dictionary())});
    rule->setActionSpecs({VLActionSpec::specWithClass(&VLFlagAction::staticClass(), 1)});
    rule->setChooseSinglePhoto(true);
    return rule;
}

class DuplicateRuleListTest : public DuplicateTest
{
protected:
    // Settings of their own, kept in memory: nothing stored, nothing registered.
    std::shared_ptr<platform::UserDefaults> freshDefaults()
    {
        return std::make_shared<platform::UserDefaults>(QStringLiteral("com.quillfen.VarnelTests.ruleLists"));
    }
    // The program's resources as they are in the source tree.
    static std::shared_ptr<platform::Bundle> sourceResources()
    {
        return platform::Bundle::bundleWithPath(testsupport::sourcePath(QStringLiteral("Varnel/Resources")));
    }
};

} // namespace duplicaterulelisttest

using namespace duplicaterulelisttest;

// Every row makes a list, then changes each rule of `poked` (its name), and
// counts the list notifications each change brought. For every row the list
// also writes and reads back to the same summary, and duplicateRules() is a
// copy.
TEST_F(DuplicateRuleListTest, StoredFormObservationAndFallbacks)
{
    struct Made {
        std::shared_ptr<VLDuplicateRuleList> list;
        std::vector<std::shared_ptr<VLDuplicateRule>> poked;
    };
    struct Row {
        const char* what;
        std::function<Made()> make;
        QString summary;
        std::vector<int> posts;  // list notifications per poked rule
        QStringList warnings;    // a part of each warning, in order
        bool dropListFirst = false;
    };
    const auto a = ruleNamed("A");
    const auto b = ruleNamed("B");
    const auto c = ruleNamed("C");
    const auto read = [](const Value& stored) { return objectFromInfoDictionary<VLDuplicateRuleList>(stored); };
    const auto readAndPokeAll = [&](const Value& stored) {
        Made made{read(stored), {}};
        if (made.list)
            made.poked = made.list->duplicateRules();
        return made;
    };
    const auto fromSettings = [this](const Value& stored, std::shared_ptr<platform::Bundle> bundle,
                                     const Value& registered = Value()) {
        auto defaults = freshDefaults();
        if (registered.hasValue())
            defaults->registerDefaults({{Key, registered}});
        if (stored.hasValue()) {
            EXPECT_TRUE(defaults->setObject(stored, Key));
        }
        auto list = VLDuplicateRuleList::ruleListFromUserDefaults(*defaults, Key, bundle.get());
        return Made{list, list->duplicateRules()};
    };
    const auto noDefaults = platform::Bundle::bundleWithPath(m_folder.path());
    const std::vector<Row> rows = {
        // ---- the stored form
        {"an empty list without name", [] { return Made{std::make_shared<VLDuplicateRuleList>(), {}}; }, "(none): ",
         {}, {}},
        {"three rules read back in order with their settings", [&] { return readAndPokeAll(threeRules()); },
         ThreeRulesSummary, {1, 1, 1}, {}},
        {"a rule that names an unknown criterion is left out, the others read",
         [&] {
             return readAndPokeAll(storedList(
                 "Old", {storedRule("Gone", true, true, {criterion("faceCount")}, "VLTrashAction", 1),
                         Value("not a rule"),
                         storedRule("Any", true, true, {criterion("random")}, "VLHideAction", 2)}));
         },
         "Old: Any|1100|random|VLHideAction:2", {1}, {"faceCount", "rule 1 (Gone)", "rule 2 ((null))"}},
        {"no rules array: an empty list", [&] { return readAndPokeAll(Value(ValueDictionary{{"class", Value("VLDuplicateRuleList")}})); },
         "(none): ", {}, {}},

        // ---- which rules announce the list
        {"a rule inserted through the indexed accessors",
         [&] {
             auto list = std::make_shared<VLDuplicateRuleList>();
             list->insertObjectInDuplicateRulesAtIndex(a, 0);
             list->insertObjectInDuplicateRulesAtIndex(b, 0);
             return Made{list, {a, b}};
         },
         "(none): B|1100|random|VLFlagAction:1; A|1100|random|VLFlagAction:1", {1, 1}, {}},
        {"a rule inserted through key-value coding",
         [&] {
             auto list = std::make_shared<VLDuplicateRuleList>();
             list->mutableArrayValueForKey(QStringLiteral("duplicateRules"))
                 .insertObject(Value(std::static_pointer_cast<platform::Object>(a)), 0);
             return Made{list, {a}};
         },
         "(none): A|1100|random|VLFlagAction:1", {1}, {}},
        {"rules set as a whole (mend: observed too)",
         [&] {
             auto list = std::make_shared<VLDuplicateRuleList>();
             list->setDuplicateRules({a, b});
             return Made{list, {a, b}};
         },
         "(none): A|1100|random|VLFlagAction:1; B|1100|random|VLFlagAction:1", {1, 1}, {}},
        {"a removed rule no longer announces the list",
         [&] {
             auto list = std::make_shared<VLDuplicateRuleList>();
             list->insertObjectInDuplicateRulesAtIndex(a, 0);
             list->insertObjectInDuplicateRulesAtIndex(b, 1);
             list->removeObjectFromDuplicateRulesAtIndex(0);
             return Made{list, {a, b}};
         },
         "(none): B|1100|random|VLFlagAction:1", {0, 1}, {}},
        {"rules replaced as a whole: the old ones go quiet, one kept announces once",
         [&] {
             auto list = std::make_shared<VLDuplicateRuleList>();
             list->setDuplicateRules({a, b});
             list->setDuplicateRules({b, c});
             return Made{list, {a, b, c}};
         },
         "(none): B|1100|random|VLFlagAction:1; C|1100|random|VLFlagAction:1", {0, 1, 1}, {}},
        {"a rule held twice announces once, and still after one of them is removed",
         [&] {
             auto list = std::make_shared<VLDuplicateRuleList>();
             list->setDuplicateRules({a, a});
             list->removeObjectFromDuplicateRulesAtIndex(1);
             return Made{list, {a}};
         },
         "(none): A|1100|random|VLFlagAction:1", {1}, {}},
        {"a list that went away announces nothing",
         [&] {
             auto list = std::make_shared<VLDuplicateRuleList>();
             list->setDuplicateRules({a});
             list->insertObjectInDuplicateRulesAtIndex(b, 1);
             return Made{list, {a, b}};
         },
         "", {0, 0}, {}, true},

        // ---- the list in the settings (mend: no list never means no rules)
        {"the stored list", [&] { return fromSettings(threeRules(), sourceResources()); }, ThreeRulesSummary,
         {1, 1, 1}, {}},
        {"nothing stored: the registered default, quietly",
         [&] { return fromSettings(Value(), noDefaults, threeRules()); }, ThreeRulesSummary, {1, 1, 1}, {}},
        {"nothing stored or registered: the shipped default",
         [&] { return fromSettings(Value(), sourceResources()); }, ShippedSummary, {1, 1},
         {"No duplicate rule list in the setting findDuplicatesRuleList"}},
        {"a garbled setting: the shipped default", [&] { return fromSettings(Value("(garbled"), sourceResources()); },
         ShippedSummary, {1, 1}, {"setting findDuplicatesRuleList cannot be read"}},
        {"rules that are no list: the shipped default",
         [&] {
             return fromSettings(Value(ValueDictionary{{"class", Value("VLDuplicateRuleList")},
                                                       {"duplicateRules", Value("Largest")}}),
                                 sourceResources());
         },
         ShippedSummary, {1, 1}, {"unreadable rules", "cannot be read"}},
        {"a garbled setting and no default: an empty list",
         [&] { return fromSettings(Value(ValueArray{Value(1)}), noDefaults); }, "(none): ", {},
         {"cannot be read", "Defaults.plist is missing or cannot be read; using an empty rule list"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Made made;
        QStringList warnings;
        {
            const WarningCollector collector("varnel.duplicates.rules");
            made = row.make();
            warnings = collector.messages();
        }
        ASSERT_TRUE(made.list);
        ASSERT_EQ(warnings.size(), row.warnings.size()) << warnings.join('\n').toStdString();
        for (qsizetype i = 0; i < warnings.size(); ++i)
            EXPECT_TRUE(warnings[i].contains(row.warnings[i])) << warnings[i].toStdString();

        const VLDuplicateRuleList* sender = made.list.get();
        if (row.dropListFirst) {
            made.list.reset();
        } else {
            EXPECT_EQ(listSummary(*made.list), row.summary);
            const auto written = read(Value(made.list->infoDictionary()));
            ASSERT_TRUE(written);
            EXPECT_EQ(listSummary(*written), row.summary) << "written and read back";
            auto copy = made.list->duplicateRules();
            copy.clear();
            EXPECT_EQ(made.list->duplicateRules().size(), made.list->countOfDuplicateRules());
        }
        ASSERT_EQ(made.poked.size(), row.posts.size());
        for (std::size_t i = 0; i < made.poked.size(); ++i) {
            SCOPED_TRACE(made.poked[i]->name().toStdString());
            ListNotifications notifications;
            made.poked[i]->setName(made.poked[i]->name());
            EXPECT_EQ(notifications.count, row.posts[i]);
            for (const platform::Object* s : notifications.senders)
                EXPECT_EQ(s, sender);
        }
    }
}

// The stored form of an empty list, and the one key beside "properties".
TEST_F(DuplicateRuleListTest, TheStoredFormHoldsTheRulesBesideTheProperties)
{
    VLDuplicateRuleList empty;
    EXPECT_EQ(Value(empty.infoDictionary()),
              Value(ValueDictionary{{"class", Value("VLDuplicateRuleList")},
                                    {"properties", Value(ValueDictionary{})},
                                    {"duplicateRules", Value(ValueArray{})}}));
    auto named = std::make_shared<VLDuplicateRuleList>();
    named->setName(QStringLiteral("Mine"));
    named->setDuplicateRules({ruleNamed("A")});
    const ValueDictionary stored = named->infoDictionary();
    EXPECT_EQ(stored.at("properties"), Value(ValueDictionary{{"name", Value("Mine")}}));
    ASSERT_TRUE(stored.at("duplicateRules").isArray());
    ASSERT_EQ(stored.at("duplicateRules").array().size(), 1u);
    EXPECT_EQ(stored.at("duplicateRules").array().front(), Value(named->duplicateRules().front()->infoDictionary()));
    EXPECT_TRUE(stored.at("duplicateRules").array().front().value("properties").value("name") == Value("A"));
}
