// Duplicate rules: applying criteria, options and specs to groups of
// fixture photos; stored rules (written and read back, and the stored forms
// of other versions or damaged settings); copies; the change notification;
// descriptions; and a property over generated groups tied on every
// criterion: a rule that trashes "the others" never trashes a whole group.

#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLAssignKeywordAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "tests/fixtures/PreferencesWriter.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

using namespace duplicatetest;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace duplicateruletest {

// Chooses the photos whose ids it lists, and records the size of each set it
// was given in a shared journal ("<name>:<size>").
class PickCriterion : public VLDuplicateCriterion
{
    PLATFORM_OBJECT(PickCriterion, VLDuplicateCriterion)
public:
    VLPhotoSet choosePhotosFromSet(const VLPhotoSet& photos) const override
    {
        journal().push_back(name() + QLatin1Char(':') + QString::number(photos.size()));
        VLPhotoSet chosen;
        for (VLPhoto* photo : photos) {
            if (std::find(ids.begin(), ids.end(), photo->idValue()) != ids.end())
                chosen.insert(photo);
        }
        return chosen;
    }
    static QStringList& journal()
    {
        static QStringList entries;
        return entries;
    }
    std::vector<std::int64_t> ids;
};

const platform::Class& PickCriterion::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<PickCriterion>(QStringLiteral("PickCriterion")).factory());
    return cls;
}

std::shared_ptr<VLDuplicateCriterion> pick(const QString& name, std::vector<std::int64_t> ids)
{
    auto criterion = std::make_shared<PickCriterion>();
    criterion->setName(name);
    criterion->ids = std::move(ids);
    return criterion;
}

// A criterion from the authored prototypes, as a rule stores it.
std::shared_ptr<VLDuplicateCriterion> authored(const QString& identifier, const Value& operatorNumber = Value(),
                                               const Value& userValue = Value())
{
    ValueDictionary stored{{"identifier", Value(identifier)}};
    if (operatorNumber.hasValue())
        stored["operator"] = operatorNumber;
    if (userValue.hasValue())
        stored["userValue"] = userValue;
    auto made = VLDuplicateCriterion::criterionWithSpecDictionary(stored);
    EXPECT_TRUE(made) << identifier.toStdString();
    return made;
}

std::shared_ptr<VLActionSpec> spec(const platform::Class& actionClass, int scope)
{
    return VLActionSpec::specWithClass(&actionClass, scope);
}

// Counts the rule notifications posted while it lives, and their objects.
class NotificationCounter
{
public:
    NotificationCounter()
    {
        m_token = platform::NotificationCenter::defaultCenter()->addObserver(
            VLDuplicateRuleDidChangeNotification, nullptr, nullptr, [this](const platform::Notification& notification) {
                ++count;
                objects.insert(notification.object());
            });
    }
    int count = 0;
    std::set<const platform::Object*> objects;

private:
    std::shared_ptr<platform::NotificationObserverToken> m_token;
};

class DuplicateRuleTest : public DuplicateTest
{
protected:
    void SetUp() override
    {
        DuplicateTest::SetUp();
        (void)PickCriterion::staticClass();
        PickCriterion::journal().clear();
        // Library criteria copied from their prototype ask the shared
        // catalogue: one of the test's own, over the test's user folders.
        userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.path());
        VLLibraryManager::resetSharedManagerForTesting();
        manager = VLLibraryManager::sharedManager();
        manager->setAutosave(false);
    }

    void TearDown() override
    {
        manager.reset();
        VLLibraryManager::resetSharedManagerForTesting();
        userFolders.reset();
        DuplicateTest::TearDown();
    }

    // A group of photos 1..count of a plain library.
    std::shared_ptr<VLDuplicateGroup> groupOf(int count)
    {
        if (!snapshot)
            snapshot = loadSnapshot(plainLibrary(QStringLiteral("Alpha"), 6));
        auto group = std::make_shared<VLDuplicateGroup>();
        std::vector<VLPhoto*> photos;
        for (int id = 1; id <= count; ++id)
            photos.push_back(photo(snapshot, id));
        group->setDuplicatePhotos(photos);
        return group;
    }

    // "<id>:<action name>" of each action, in order of assignment.
    static QStringList actionLabels(const VLDuplicateGroup& group)
    {
        QStringList labels;
        for (const auto& action : group.duplicateActions())
            labels << action->photo()->idString() + QLatin1Char(':') + action->localizedName();
        return labels;
    }

    std::shared_ptr<VLArchive> snapshot;
    std::unique_ptr<fixtures::ScopedUserFolders> userFolders;
    std::shared_ptr<VLLibraryManager> manager;
};

} // namespace duplicateruletest

using namespace duplicateruletest;

TEST_F(DuplicateRuleTest, CriteriaOptionsAndSpecsDecideTheActions)
{
    struct Options {
        bool chooseSingle = false, dontApplyZero = false, dontApplyMultiple = false;
    };
    struct Row {
        const char* what;
        std::vector<std::pair<QString, std::vector<std::int64_t>>> criteria;
        Options options;
        std::vector<std::shared_ptr<VLActionSpec>> specs;
        QStringList journal;  // which criterion ran on how many photos
        QStringList actions;
    };
    const auto trashChosen = spec(VLTrashAction::staticClass(), 0);
    const auto trashOthers = spec(VLTrashAction::staticClass(), 1);
    const auto flagAll = spec(VLFlagAction::staticClass(), 2);
    const std::vector<Row> rows = {
        {"single photo: an empty choice is ignored, one photo ends the criteria",
         {{"A", {1, 2, 3}}, {"B", {}}, {"C", {2}}, {"D", {2}}}, {.chooseSingle = true}, {trashChosen},
         {"A:4", "B:3", "C:3"}, {"2:Move to Trash"}},
        {"single photo: A leaves one, B and C do not run", {{"A", {3}}, {"B", {1}}, {"C", {}}}, {.chooseSingle = true},
         {trashChosen}, {"A:4"}, {"3:Move to Trash"}},
        {"single photo: criteria that leave several leave several", {{"A", {1, 2, 3}}, {"B", {2, 3}}},
         {.chooseSingle = true}, {trashChosen}, {"A:4", "B:3"}, {"2:Move to Trash", "3:Move to Trash"}},
        {"without single photo an empty choice ends the criteria, and nothing is assigned",
         {{"A", {}}, {"B", {1}}}, {}, {trashChosen, flagAll}, {"A:4"}, {}},
        {"without single photo each criterion narrows the last", {{"A", {1, 2, 3}}, {"B", {3, 4}}}, {}, {trashChosen},
         {"A:4", "B:3"}, {"3:Move to Trash"}},
        {"don't apply with multiple photos: two chosen, nothing", {{"A", {1, 2}}}, {.dontApplyMultiple = true},
         {trashChosen}, {"A:4"}, {}},
        {"don't apply with multiple photos: one chosen, assigned", {{"A", {4}}}, {.dontApplyMultiple = true},
         {trashChosen}, {"A:4"}, {"4:Move to Trash"}},
        {"don't apply with zero photos: none chosen, nothing", {{"A", {}}}, {.dontApplyZero = true}, {flagAll},
         {"A:4"}, {}},
        {"don't apply with zero photos: one chosen, assigned", {{"A", {1}}}, {.dontApplyZero = true}, {trashOthers},
         {"A:4"}, {"2:Move to Trash", "3:Move to Trash", "4:Move to Trash"}},
        {"scope 1 with two photos chosen spares both", {{"A", {1, 2}}}, {}, {trashOthers}, {"A:4"},
         {"3:Move to Trash", "4:Move to Trash"}},
        {"scope 1 with every photo chosen assigns nothing", {{"A", {1, 2, 3, 4}}}, {}, {trashOthers}, {"A:4"}, {}},
        {"no criteria choose every photo", {}, {}, {trashOthers, flagAll}, {},
         {"1:Flag", "2:Flag", "3:Flag", "4:Flag"}},
        {"scope 2 with two chosen: one action each", {{"A", {2, 4}}}, {}, {flagAll}, {"A:4"},
         {"1:Flag", "2:Flag", "3:Flag", "4:Flag"}},
        {"specs in order for each chosen photo", {{"A", {2}}}, {}, {flagAll, trashOthers}, {"A:4"},
         {"1:Flag", "2:Flag", "3:Flag", "4:Flag", "1:Move to Trash", "3:Move to Trash", "4:Move to Trash"}},
        {"no specs assign nothing", {{"A", {2}}}, {}, {}, {"A:4"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VLDuplicateRule rule;
        VLDuplicateRule::CriterionList criteria;
        for (const auto& [name, ids] : row.criteria)
            criteria.push_back(pick(name, ids));
        rule.setDuplicateCriteria(criteria);
        rule.setActionSpecs(row.specs);
        rule.setChooseSinglePhoto(row.options.chooseSingle);
        rule.setDontApplyWithZeroPhotos(row.options.dontApplyZero);
        rule.setDontApplyWithMultiplePhotos(row.options.dontApplyMultiple);
        const auto group = groupOf(4);
        PickCriterion::journal().clear();
        rule.applyToDuplicateGroup(*group);
        EXPECT_EQ(PickCriterion::journal(), row.journal);
        EXPECT_EQ(actionLabels(*group), row.actions);
        // Applying again doubles nothing.
        rule.applyToDuplicateGroup(*group);
        EXPECT_EQ(actionLabels(*group), row.actions);
    }
}

TEST_F(DuplicateRuleTest, EachCriterionsChoiceGoesToTheDebugLog)
{
    VLDuplicateRule rule;
    rule.setDuplicateCriteria({pick(QStringLiteral("Some"), {1, 2}), pick(QStringLiteral("None"), {})});
    const auto recorder = std::make_shared<readertest::LineRecorder>();
    const auto group = groupOf(3);
    rule.applyToDuplicateGroupLogger(*group, readertest::recordingLogger(recorder, true));
    const QStringList lines = recorder->linesContaining(QStringLiteral("Criterion "));
    ASSERT_EQ(lines.size(), 2) << recorder->lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Criterion Some chose 2 photos (")));
    EXPECT_TRUE(lines[0].contains(photo(snapshot, 1)->image()->path() + QStringLiteral(", ") +
                                  photo(snapshot, 2)->image()->path()));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Criterion None chose 0 photos ()")));

    // A logger that does not pass debug lines gets none.
    recorder->clear();
    rule.applyToDuplicateGroupLogger(*group, readertest::recordingLogger(recorder, false));
    EXPECT_TRUE(recorder->linesContaining(QStringLiteral("Criterion ")).isEmpty());
}

TEST_F(DuplicateRuleTest, RulesAreWrittenReadBackAndCopied)
{
    auto rule = std::make_shared<VLDuplicateRule>();
    rule->setName(QStringLiteral("Keep the largest of Beta"));
    rule->setDuplicateCriteria({authored(QStringLiteral("belongsToLibrary"), Value(0), Value("GUID-Beta")),
                                authored(QStringLiteral("fileSize"), Value(1)), authored(QStringLiteral("random"))});
    rule->setActionSpecs({spec(VLTrashAction::staticClass(), 1), spec(VLAssignKeywordAction::staticClass(), 2)});
    rule->setEnabled(false);
    rule->setChooseSinglePhoto(true);
    rule->setDontApplyWithMultiplePhotos(true);

    const auto summary = [](const VLDuplicateRule& r) {
        QStringList parts{r.name(), QString::number(r.enabled()), QString::number(r.dontApplyWithZeroPhotos()),
                          QString::number(r.dontApplyWithMultiplePhotos()), QString::number(r.chooseSinglePhoto())};
        for (const auto& criterion : r.duplicateCriteria())
            parts << criterion->className() + QLatin1Char('/') + Value(criterion->specDictionary()).description();
        for (const auto& s : r.actionSpecs())
            parts << s->actionClass()->name() + QLatin1Char('/') + QString::number(s->actionScope());
        return parts;
    };
    const ValueDictionary written = rule->infoDictionary();
    EXPECT_EQ(written.at("class"), Value("VLDuplicateRule"));
    EXPECT_EQ(written.at("properties"),
              Value(ValueDictionary{{"name", Value("Keep the largest of Beta")}, {"enabled", Value(false)},
                                    {"dontApplyWithMultiplePhotos", Value(true)}, {"dontApplyWithZeroPhotos", Value(false)},
                                    {"chooseSinglePhoto", Value(true)}}));
    EXPECT_EQ(written.at("duplicateCriteria"),
              Value(ValueArray{Value(ValueDictionary{{"identifier", Value("belongsToLibrary")}, {"operator", Value(0)},
                                                     {"userValue", Value("GUID-Beta")}}),
                               Value(ValueDictionary{{"identifier", Value("fileSize")}, {"operator", Value(1)}}),
                               Value(ValueDictionary{{"identifier", Value("random")}})}));

    // Read back as it is, and from a property-list file as user defaults keep it.
    const QString path = m_folder.filePath(QStringLiteral("rule.plist"));
    ASSERT_TRUE(platform::writePropertyListFile(Value(written), path, platform::PropertyListFormat::Binary, nullptr));
    for (const Value& stored : {Value(written), platform::readPropertyListFile(path, nullptr, nullptr)}) {
        const auto read = objectFromInfoDictionary<VLDuplicateRule>(stored);
        ASSERT_TRUE(read);
        EXPECT_EQ(summary(*read), summary(*rule));
        EXPECT_EQ(read->infoDictionary(), written);
    }

    // A copy shares no criterion or spec, and changing it leaves the original alone.
    const auto copy = rule->copyWithZone();
    EXPECT_EQ(summary(*copy), summary(*rule));
    for (std::size_t i = 0; i < rule->countOfDuplicateCriteria(); ++i)
        EXPECT_NE(copy->objectInDuplicateCriteriaAtIndex(i), rule->objectInDuplicateCriteriaAtIndex(i));
    for (std::size_t i = 0; i < rule->countOfActionSpecs(); ++i)
        EXPECT_NE(copy->objectInActionSpecsAtIndex(i), rule->objectInActionSpecsAtIndex(i));
    const QStringList before = summary(*rule);
    copy->objectInDuplicateCriteriaAtIndex(1)->setOperator(Value(0));
    copy->objectInDuplicateCriteriaAtIndex(0)->setUserValue(Value("GUID-Alpha"));
    copy->objectInActionSpecsAtIndex(0)->setActionScope(0);
    copy->setName(QStringLiteral("Changed"));
    copy->setChooseSinglePhoto(false);
    copy->removeObjectFromActionSpecsAtIndex(1);
    EXPECT_EQ(summary(*rule), before);
    EXPECT_NE(summary(*copy), before);
}

// Stored rules from other versions and damaged settings.
TEST_F(DuplicateRuleTest, StoredRulesReadAsFarAsTheyCanBeTrusted)
{
    const auto stored = [](const ValueDictionary& properties, const Value& criteria, const Value& specs) {
        ValueDictionary info{{"class", Value("VLDuplicateRule")}, {"properties", Value(properties)}};
        if (criteria.hasValue())
            info["duplicateCriteria"] = criteria;
        if (specs.hasValue())
            info["actionSpecs"] = specs;
        return Value(info);
    };
    const Value largest(ValueArray{Value(ValueDictionary{{"identifier", Value("fileSize")}, {"operator", Value(1)}})});
    const Value trashOthers(ValueArray{Value(ValueDictionary{{"class", Value("VLActionSpec")},
                                                             {"properties", Value(ValueDictionary{{"actionScope", Value(1)}})},
                                                             {"actionClass", Value("VLTrashAction")}})});
    struct Row {
        const char* what;
        Value info;
        bool made;
        QString summary;  // name|enabled|zero|multiple|single|criteria|specs
        QString warning;  // part of the one warning logged; empty for none
    };
    const std::vector<Row> rows = {
        {"everything missing: the defaults", stored({}, Value(), Value()), true, "|1|0|0|0|0|0", ""},
        {"unknown properties are passed over",
         stored({{"name", Value("Old")}, {"sortOrder", Value(3)}, {"enabled", Value(false)}}, largest, trashOthers),
         true, "Old|0|0|0|0|1|1", ""},
        {"booleans stored as text or numbers",
         stored({{"enabled", Value("NO")}, {"chooseSinglePhoto", Value(1)}, {"dontApplyWithZeroPhotos", Value("YES")}},
                largest, trashOthers),
         true, "|0|1|0|1|1|1", ""},
        {"a name that is no text is left out", stored({{"name", Value(ValueArray{Value("x")})}}, largest, trashOthers),
         true, "|1|0|0|0|1|1", ""},
        {"a spec that names no action is left out",
         stored({{"name", Value("R")}}, largest,
                Value(ValueArray{trashOthers.array().front(),
                                 Value(ValueDictionary{{"class", Value("VLActionSpec")}, {"actionClass", Value("VLGone")}})})),
         true, "R|1|0|0|0|1|1", "VLGone"},
        {"specs that are no list: none", stored({}, largest, Value("VLTrashAction")), true, "|1|0|0|0|1|0", ""},
        {"a criterion that names no prototype: no rule",
         stored({{"name", Value("R")}},
                Value(ValueArray{largest.array().front(), Value(ValueDictionary{{"identifier", Value("faceCount")}})}),
                trashOthers),
         false, "", "faceCount"},
        {"a criterion without identifier: no rule",
         stored({}, Value(ValueArray{Value(ValueDictionary{{"operator", Value(1)}})}), trashOthers), false, "", "null"},
        {"a criterion that is no dictionary: no rule", stored({}, Value(ValueArray{Value("fileSize")}), trashOthers),
         false, "", "fileSize"},
        {"criteria that are no list: no rule", stored({}, Value("fileSize"), trashOthers), false, "", "fileSize"},
        {"no dictionary at all", Value("VLDuplicateRule"), false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const WarningCollector warnings("varnel.duplicates.rules");
        const auto read = objectFromInfoDictionary<VLDuplicateRule>(row.info);
        ASSERT_EQ(read != nullptr, row.made);
        if (read) {
            const QString summary = QStringList{read->name(),
                                                QString::number(read->enabled()),
                                                QString::number(read->dontApplyWithZeroPhotos()),
                                                QString::number(read->dontApplyWithMultiplePhotos()),
                                                QString::number(read->chooseSinglePhoto()),
                                                QString::number(read->countOfDuplicateCriteria()),
                                                QString::number(read->countOfActionSpecs())}
                                        .join(QLatin1Char('|'));
            EXPECT_EQ(summary, row.summary);
        }
        if (row.warning.isEmpty()) {
            EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(warnings.messages().size(), 1);
            EXPECT_TRUE(warnings.messages().front().contains(row.warning)) << warnings.messages().front().toStdString();
        }
    }
}

TEST_F(DuplicateRuleTest, WhichChangesPostTheNotification)
{
    auto rule = std::make_shared<VLDuplicateRule>();
    rule->setDuplicateCriteria({authored(QStringLiteral("fileSize"), Value(0))});
    rule->setActionSpecs({spec(VLTrashAction::staticClass(), 1)});
    struct Row {
        const char* what;
        std::function<void()> change;
        int posted;
    };
    const std::vector<Row> rows = {
        {"setEnabled", [&] { rule->setEnabled(false); }, 1},
        {"setEnabled to the same value", [&] { rule->setEnabled(false); }, 1},
        {"setName", [&] { rule->setName(QStringLiteral("N")); }, 1},
        {"setDuplicateCriteria", [&] { rule->setDuplicateCriteria(rule->duplicateCriteria()); }, 1},
        {"insert a criterion", [&] { rule->insertObjectInDuplicateCriteriaAtIndex(authored(QStringLiteral("random")), 1); }, 1},
        {"remove a criterion", [&] { rule->removeObjectFromDuplicateCriteriaAtIndex(1); }, 1},
        {"insert a criterion through key-value coding",
         [&] { rule->mutableArrayValueForKey(QStringLiteral("duplicateCriteria")).insertObject(
                   Value(std::static_pointer_cast<platform::Object>(authored(QStringLiteral("random")))), 0); },
         1},
        {"setActionSpecs", [&] { rule->setActionSpecs({spec(VLFlagAction::staticClass(), 0)}); }, 1},
        {"insert a spec", [&] { rule->insertObjectInActionSpecsAtIndex(spec(VLTrashAction::staticClass(), 1), 0); }, 1},
        {"remove a spec", [&] { rule->removeObjectFromActionSpecsAtIndex(0); }, 1},
        {"chooseSinglePhoto", [&] { rule->setChooseSinglePhoto(true); }, 0},
        {"dontApplyWithZeroPhotos", [&] { rule->setDontApplyWithZeroPhotos(true); }, 0},
        {"dontApplyWithMultiplePhotos", [&] { rule->setDontApplyWithMultiplePhotos(true); }, 0},
        {"a criterion's operator", [&] { rule->objectInDuplicateCriteriaAtIndex(0)->setOperator(Value(1)); }, 0},
        {"a spec's scope", [&] { rule->objectInActionSpecsAtIndex(0)->setActionScope(2); }, 0},
        {"applying", [&] { rule->applyToDuplicateGroup(*groupOf(2)); }, 0},
        {"writing", [&] { (void)rule->infoDictionary(); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NotificationCounter counter;
        row.change();
        EXPECT_EQ(counter.count, row.posted);
        if (row.posted > 0) {
            EXPECT_EQ(counter.objects, (std::set<const platform::Object*>{rule.get()}));
        }
    }
    EXPECT_EQ(rule->countOfDuplicateCriteria(), 2u);

    // Every new rule posts while it is made, about itself.
    struct Made {
        const char* what;
        std::function<std::shared_ptr<VLDuplicateRule>()> make;
    };
    const Value written(rule->infoDictionary());
    for (const Made& made : {Made{"init", [] { return std::make_shared<VLDuplicateRule>(); }},
                             Made{"default settings", [] { return VLDuplicateRule::makeWithDefaultSettings(); }},
                             Made{"read", [&] { return objectFromInfoDictionary<VLDuplicateRule>(written); }},
                             Made{"copied", [&] { return rule->copyWithZone(); }}}) {
        SCOPED_TRACE(made.what);
        NotificationCounter counter;
        const auto newRule = made.make();
        ASSERT_TRUE(newRule);
        EXPECT_GE(counter.count, 1);
        EXPECT_EQ(counter.objects, (std::set<const platform::Object*>{newRule.get()}));
    }
}

TEST_F(DuplicateRuleTest, NewRulesAndDescriptions)
{
    const auto fresh = VLDuplicateRule::makeWithDefaultSettings();
    EXPECT_EQ(fresh->name(), "New Rule");
    EXPECT_TRUE(fresh->enabled());
    EXPECT_FALSE(fresh->chooseSinglePhoto() || fresh->dontApplyWithZeroPhotos() || fresh->dontApplyWithMultiplePhotos());
    ASSERT_EQ(fresh->countOfDuplicateCriteria(), 1u);
    const auto first = VLDuplicateCriterion::criterionPrototypes().front();
    EXPECT_NE(fresh->objectInDuplicateCriteriaAtIndex(0), first);
    EXPECT_TRUE(fresh->objectInDuplicateCriteriaAtIndex(0)->isEqual(*first));
    ASSERT_EQ(fresh->countOfActionSpecs(), 1u);
    EXPECT_EQ(fresh->objectInActionSpecsAtIndex(0)->actionClass(), &VLTrashAction::staticClass());
    EXPECT_EQ(fresh->objectInActionSpecsAtIndex(0)->actionScope(), 0);

    struct Row {
        std::function<void(VLDuplicateRule&)> setUp;
        QString description;
    };
    const std::vector<Row> rows = {
        {[](VLDuplicateRule& r) { r.setName(QStringLiteral("Empty")); }, "Empty: criteria (none), actions (none)"},
        {[](VLDuplicateRule& r) {
             r.setName(QStringLiteral("Keep largest"));
             r.setDuplicateCriteria({authored(QStringLiteral("fileSize"), Value(1)), authored(QStringLiteral("random"))});
             r.setActionSpecs({spec(VLTrashAction::staticClass(), 1), spec(VLFlagAction::staticClass(), 0)});
             r.setChooseSinglePhoto(true);
         },
         "Keep largest: criteria (File size is largest, Any one photo), actions (Move to Trash the other photos, "
         "Flag the chosen photo)"},
        {[](VLDuplicateRule& r) {
             r.setName(QStringLiteral("Both"));
             r.setDontApplyWithMultiplePhotos(true);
             r.setDontApplyWithZeroPhotos(true);
         },
         "Both: criteria (none), actions (none), don't apply with zero photos, don't apply with multiple photos"},
        {[](VLDuplicateRule& r) {
             r.setName(QStringLiteral("Many"));
             r.setDontApplyWithMultiplePhotos(true);
             r.setActionSpecs({spec(VLMarkPhotoDuplicateAction::staticClass(), 0)});
         },
         "Many: criteria (none), actions (Keep the chosen photo), don't apply with multiple photos"},
    };
    for (const Row& row : rows) {
        VLDuplicateRule rule;
        row.setUp(rule);
        EXPECT_EQ(rule.description(), row.description);
    }
}

// Byte-identical copies tie on every criterion. Over generated groups of 2 to
// 6 such photos, no rule made from the authored criteria and specs, with the
// trash action for the other photos, trashes every photo of a group.
TEST_F(DuplicateRuleTest, NoRuleTrashesAWholeGroup)
{
    // Two libraries of photos whose sizes, dates, ratings and edit states take
    // two values each, so that ties are everywhere.
    const auto library = [](const QString& name, int count, int offset) {
        fixtures::LibraryDescription description = plainLibrary(name, count);
        for (std::size_t i = 0; i < description.photos.size(); ++i) {
            const int k = static_cast<int>(i) + offset;
            fixtures::Photo& p = description.photos[i];
            p.files.front().recordedSize = (k % 3 == 0) ? 500 : 300;
            p.date = fixtures::utcDate(2012, 3, 4, 10, (k / 2) % 2);
            p.rating = (k % 4 < 2) ? 5 : 3;
            p.editState = (k % 5 == 0) ? 1 : 0;
        }
        return description;
    };
    const auto alpha = loadSnapshot(library(QStringLiteral("Alpha"), 8, 0));
    const auto beta = loadSnapshot(library(QStringLiteral("Beta"), 6, 8));
    const std::vector<VLPhoto*> photos = allPhotos({alpha, beta});
    ASSERT_EQ(photos.size(), 14u);

    // Every authored criterion with every operator and offered value.
    std::vector<std::shared_ptr<VLDuplicateCriterion>> single;
    for (const auto& prototype : VLDuplicateCriterion::criterionPrototypes()) {
        std::vector<Value> operators;
        for (std::size_t i = 0; i < prototype->operatorDicts().size(); ++i)
            operators.emplace_back(static_cast<std::int64_t>(i));
        if (operators.empty())
            operators.emplace_back();
        std::vector<Value> values;
        for (const Value& allowed : prototype->allowableValues())
            values.push_back(allowed.value(QStringLiteral("value")));
        if (prototype->identifier() == QLatin1String("belongsToLibrary"))
            values = {Value("GUID-Alpha"), Value("GUID-Beta")};
        if (values.empty())
            values.emplace_back();
        for (const Value& op : operators) {
            for (const Value& value : values)
                single.push_back(authored(prototype->identifier(), op, value));
        }
    }
    ASSERT_GE(single.size(), 20u);

    // The specs a user can pick for "the others", trash included.
    VLDuplicateRule::SpecList others;
    for (const auto& prototype : VLActionSpec::actionSpecPrototypes()) {
        if (prototype->actionScope() == 1)
            others.push_back(prototype->copyWithZone());
    }
    ASSERT_TRUE(std::any_of(others.begin(), others.end(),
                            [](const auto& s) { return s->actionClass() == &VLTrashAction::staticClass(); }));

    std::vector<std::shared_ptr<VLDuplicateRule>> rules;
    for (const auto& a : single) {
        for (const auto& b : single) {
            for (bool chooseSingle : {false, true}) {
                auto rule = std::make_shared<VLDuplicateRule>();
                rule->setDuplicateCriteria({a->copyWithZone(), b->copyWithZone()});
                rule->setActionSpecs(others);
                rule->setChooseSinglePhoto(chooseSingle);
                rules.push_back(rule);
            }
        }
        auto alone = std::make_shared<VLDuplicateRule>();
        alone->setDuplicateCriteria({a->copyWithZone()});
        alone->setActionSpecs(others);
        rules.push_back(alone);
    }
    auto everyPhoto = std::make_shared<VLDuplicateRule>();
    everyPhoto->setActionSpecs(others);
    rules.push_back(everyPhoto);

    // Groups: fixed-seed draws of 2 to 6 photos, and every photo's tie class
    // (same size, date, rating, edit state) as a group of its own.
    std::mt19937 random(20261215);
    std::vector<std::vector<VLPhoto*>> groups;
    for (int n = 0; n < 24; ++n) {
        std::vector<VLPhoto*> drawn = photos;
        std::shuffle(drawn.begin(), drawn.end(), random);
        drawn.resize(2 + n % 5);
        groups.push_back(drawn);
    }
    std::map<QString, std::vector<VLPhoto*>> ties;
    for (VLPhoto* p : photos) {
        ties[QStringLiteral("%1/%2/%3/%4")
                 .arg(p->fileSizeValue())
                 .arg(p->date() ? p->date()->timeIntervalSinceReferenceDate() : 0.0)
                 .arg(static_cast<int>(p->ratingValue()))
                 .arg(p->isEditedValue() ? 1 : 0)]
            .push_back(p);
    }
    for (auto& [key, tied] : ties) {
        if (tied.size() >= 2)
            groups.push_back(std::vector<VLPhoto*>(tied.begin(), tied.begin() + std::min<std::size_t>(tied.size(), 6)));
    }
    ASSERT_GT(groups.size(), 24u) << "some groups tie on every criterion";

    int rulesThatTrashed = 0;
    for (const auto& members : groups) {
        for (const auto& rule : rules) {
            auto group = std::make_shared<VLDuplicateGroup>();
            group->setDuplicatePhotos(members);
            rule->applyToDuplicateGroup(*group);
            std::size_t trashed = 0;
            for (VLPhoto* p : members)
                trashed += group->duplicateActionOfClass(VLTrashAction::staticClass(), p) ? 1 : 0;
            rulesThatTrashed += trashed > 0 ? 1 : 0;
            if (trashed == members.size()) {
                ADD_FAILURE() << "rule " << rule->description().toStdString() << " trashes the whole group "
                              << labels(members).join(QLatin1Char(' ')).toStdString();
                return;
            }
        }
    }
    EXPECT_GT(rulesThatTrashed, 0) << "the rules do trash the others";
}
