// Rule evaluation: the rules line, which rules run, clearing earlier actions,
// repeated and overlapping rules, cancellation between groups and the
// assertions on a missing list or analysis; and the shipped default rule
// list over many generated groups tied on every criterion, which must leave
// every group exactly one photo without a trash action.

#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"
#include "Varnel/Source/Duplicates/VLEvaluateDuplicateRulesOperation.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLHideAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "support/TestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

using namespace duplicatetest;
using platform::Value;
using platform::ValueDictionary;

namespace evaluaterulestest {

// Chooses every photo it is given, and cancels the running task the n-th
// time it is asked (1-based).
class CancellingCriterion : public VLDuplicateCriterion
{
    PLATFORM_OBJECT(CancellingCriterion, VLDuplicateCriterion)
public:
    VLPhotoSet choosePhotosFromSet(const VLPhotoSet& photos) const override
    {
        if (++asked == cancelAt && task)
            task->cancel();
        return photos;
    }
    static inline std::shared_ptr<VLEvaluateDuplicateRulesOperation> task;
    static inline int asked = 0;
    static inline int cancelAt = 0;
};

const platform::Class& CancellingCriterion::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<CancellingCriterion>(QStringLiteral("CancellingCriterion")).factory());
    return cls;
}

std::shared_ptr<VLDuplicateCriterion> authored(const char* identifier, int operatorNumber = -1)
{
    ValueDictionary stored{{"identifier", Value(identifier)}};
    if (operatorNumber >= 0)
        stored["operator"] = Value(operatorNumber);
    auto made = VLDuplicateCriterion::criterionWithSpecDictionary(stored);
    EXPECT_TRUE(made) << identifier;
    return made;
}

std::shared_ptr<VLDuplicateRule> rule(const char* name, VLDuplicateRule::CriterionList criteria,
                                      const platform::Class& actionClass, int scope, bool enabled = true)
{
    auto made = std::make_shared<VLDuplicateRule>();
    made->setName(QString::fromLatin1(name));
    made->setDuplicateCriteria(criteria);
    made->setChooseSinglePhoto(true);
    made->setActionSpecs({VLActionSpec::specWithClass(&actionClass, scope)});
    made->setEnabled(enabled);
    return made;
}

// Photos made in a snapshot of no library, with the values the criteria read.
class PhotoMaker
{
public:
    PhotoMaker()
    {
        m_archive = std::make_shared<VLArchive>();
        EXPECT_FALSE(m_archive->createNewCoreDataStack());
        m_archive->setIsLoaded(true);
    }
    ~PhotoMaker() { m_archive->deletePreviewSQLStoreFile(); }

    VLPhoto* make(std::int64_t id, std::optional<std::int64_t> size, std::optional<double> date = std::nullopt,
                  std::optional<std::int16_t> rating = std::nullopt, std::optional<bool> edited = std::nullopt)
    {
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(m_archive->managedObjectContext().get());
        photo->setIdValue(id);
        photo->setVisibleValue(true);
        photo->setFileSize(size);
        if (date)
            photo->setDate(platform::Date(*date));
        photo->setRating(rating);
        photo->setIsEdited(edited);
        return photo;
    }

private:
    std::shared_ptr<VLArchive> m_archive;
};

class EvaluateRulesTest : public DuplicateTest
{
protected:
    void SetUp() override
    {
        DuplicateTest::SetUp();
        (void)CancellingCriterion::staticClass();
        maker = std::make_unique<PhotoMaker>();
    }
    void TearDown() override
    {
        CancellingCriterion::task.reset();
        maker.reset();
        DuplicateTest::TearDown();
    }

    // Runs the task on this thread with a log of info lines.
    std::shared_ptr<VLEvaluateDuplicateRulesOperation> run(const std::shared_ptr<VLDuplicateAnalysis>& analysis,
                                                           const std::shared_ptr<VLDuplicateRuleList>& list,
                                                           bool removeExisting)
    {
        auto task = std::make_shared<VLEvaluateDuplicateRulesOperation>();
        task->setDuplicateAnalysis(analysis);
        task->setDuplicateRuleList(list);
        task->setRemoveExistingActions(removeExisting);
        task->setLogger(readertest::recordingLogger(lines, false));
        CancellingCriterion::task = task;
        task->start();
        pump();
        return task;
    }

    // "<id>:<action class>" of each action, group by group ("|" between groups).
    static QString actionsOf(const VLDuplicateAnalysis& analysis)
    {
        QStringList groups;
        for (const auto& group : analysis.duplicateGroups()) {
            QStringList actions;
            for (const auto& action : group->duplicateActions())
                actions << action->photo()->idString() + QLatin1Char(':') + action->className();
            groups << actions.join(QLatin1Char(' '));
        }
        return groups.join(QStringLiteral(" | "));
    }

    std::unique_ptr<PhotoMaker> maker;
    std::shared_ptr<readertest::LineRecorder> lines = std::make_shared<readertest::LineRecorder>();
};

} // namespace evaluaterulestest

using namespace evaluaterulestest;

TEST_F(EvaluateRulesTest, RulesAssignActionsGroupByGroup)
{
    // Three groups: the largest photos are 2, 5, and 6 and 7 tie.
    std::map<std::int64_t, VLPhoto*> photos;
    const std::vector<std::pair<std::int64_t, std::int64_t>> sizes = {{1, 100}, {2, 300}, {3, 200}, {4, 100},
                                                                      {5, 500}, {6, 300}, {7, 300}};
    for (const auto& [id, size] : sizes)
        photos[id] = maker->make(id, size);
    const std::vector<std::vector<std::int64_t>> groupIDs = {{1, 2, 3}, {4, 5}, {6, 7}};

    const auto largestTrashOthers = [] {
        return rule("Largest", {authored("fileSize", 1), authored("random")}, VLTrashAction::staticClass(), 1);
    };
    const QString largestLine =
        "\"Largest: criteria (File size is largest, Any one photo), actions (Move to Trash the other photos)\"";
    const auto cancelling = [](int at) {
        CancellingCriterion::asked = 0;
        CancellingCriterion::cancelAt = at;
        auto criterion = std::make_shared<CancellingCriterion>();
        criterion->setName(QStringLiteral("Stop"));
        return rule("Stopping", {criterion, authored("fileSize", 1), authored("random")}, VLTrashAction::staticClass(),
                    1);
    };
    // Actions made by hand before the run: photo 2 hidden, photo 4 trashed,
    // photo 6 flagged.
    const std::vector<std::tuple<std::size_t, std::int64_t, const platform::Class*>> byHand = {
        {0, 2, &VLHideAction::staticClass()}, {1, 4, &VLTrashAction::staticClass()}, {2, 6, &VLFlagAction::staticClass()}};
    const QString byHandOnly = "2:VLHideAction | 4:VLTrashAction | 6:VLFlagAction";

    struct Row {
        const char* what;
        std::function<VLDuplicateRuleList::RuleList()> rules;
        bool removeExisting = false;
        bool withGroups = true;
        int runs = 1;
        QString actions;
        QString rulesLine;  // what follows "Evaluating duplicate rules "
        bool cancelled = false;
    };
    const std::vector<Row> rows = {
        {"no groups: the rules line, nothing else", [&] { return VLDuplicateRuleList::RuleList{largestTrashOthers()}; },
         false, false, 1, "", "(\n    " + largestLine + "\n)"},
        {"every rule disabled: nothing changes",
         [&] {
             auto r = largestTrashOthers();
             r->setEnabled(false);
             return VLDuplicateRuleList::RuleList{r};
         },
         false, true, 1, byHandOnly, "(\n)"},
        {"every rule disabled, earlier actions removed: none left",
         [&] {
             auto r = largestTrashOthers();
             r->setEnabled(false);
             return VLDuplicateRuleList::RuleList{r};
         },
         true, true, 1, " |  | ", "(\n)"},
        {"actions made by hand stay, and none is doubled",
         [&] { return VLDuplicateRuleList::RuleList{largestTrashOthers()}; }, false, true, 1,
         "2:VLHideAction 1:VLTrashAction 3:VLTrashAction | 4:VLTrashAction | 6:VLFlagAction 7:VLTrashAction",
         "(\n    " + largestLine + "\n)"},
        {"evaluated twice: the same as once", [&] { return VLDuplicateRuleList::RuleList{largestTrashOthers()}; },
         false, true, 2,
         "2:VLHideAction 1:VLTrashAction 3:VLTrashAction | 4:VLTrashAction | 6:VLFlagAction 7:VLTrashAction",
         "(\n    " + largestLine + "\n)"},
        {"earlier actions removed: an action made by hand that no rule makes is gone",
         [&] { return VLDuplicateRuleList::RuleList{largestTrashOthers()}; }, true, true, 1,
         "1:VLTrashAction 3:VLTrashAction | 4:VLTrashAction | 7:VLTrashAction", "(\n    " + largestLine + "\n)"},
        {"two rules trash the same photos: one trash action each, disabled rules left out of the line",
         [&] {
             auto off = rule("Off", {authored("random")}, VLFlagAction::staticClass(), 2, false);
             return VLDuplicateRuleList::RuleList{largestTrashOthers(), off, largestTrashOthers()};
         },
         true, true, 1, "1:VLTrashAction 3:VLTrashAction | 4:VLTrashAction | 7:VLTrashAction",
         "(\n    " + largestLine + ",\n    " + largestLine + "\n)"},
        {"cancelled in the second group: the first two evaluated, the third as it was",
         [&] { return VLDuplicateRuleList::RuleList{cancelling(2)}; }, true, true, 1,
         "1:VLTrashAction 3:VLTrashAction | 4:VLTrashAction | 6:VLFlagAction",
         "(\n    \"Stopping: criteria (Stop, File size is largest, Any one photo), actions (Move to Trash the other "
         "photos)\"\n)",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto analysis = std::make_shared<VLDuplicateAnalysis>();
        if (row.withGroups) {
            for (std::size_t g = 0; g < groupIDs.size(); ++g) {
                auto group = std::make_shared<VLDuplicateGroup>();
                std::vector<VLPhoto*> members;
                for (std::int64_t id : groupIDs[g])
                    members.push_back(photos[id]);
                group->setDuplicatePhotos(members);
                analysis->addDuplicateGroup(group);
            }
            for (const auto& [g, id, actionClass] : byHand) {
                auto action = std::dynamic_pointer_cast<VLDuplicateAction>(actionClass->createInstance());
                analysis->duplicateGroups()[g]->addDuplicateAction(action, photos[id]);
            }
        }
        auto list = std::make_shared<VLDuplicateRuleList>();
        list->setDuplicateRules(row.rules());
        lines->clear();
        for (int n = 0; n < row.runs; ++n) {
            const auto task = run(analysis, list, row.removeExisting);
            EXPECT_EQ(task->operationResult(), Value(analysis));
            const platform::ErrorPtr error = task->operationError();
            EXPECT_EQ(error && isUserCancelledError(error), row.cancelled)
                << (error ? error->localizedDescription().toStdString() : "no error");
            if (!row.cancelled) {
                EXPECT_FALSE(error);
            }
        }
        EXPECT_EQ(actionsOf(*analysis), row.actions);
        const QStringList ruleLines = lines->linesContaining(QStringLiteral("Evaluating duplicate rules"));
        ASSERT_EQ(ruleLines.size(), row.runs) << lines->lines().join('\n').toStdString();
        EXPECT_TRUE(ruleLines.front().endsWith(QStringLiteral("Evaluating duplicate rules ") + row.rulesLine))
            << ruleLines.front().toStdString();
    }

    // The program's strings table says the same.
    const auto resources = platform::Bundle::bundleWithPath(testsupport::sourcePath(QStringLiteral("Varnel/Resources")));
    EXPECT_EQ(resources->localizedStringForKey(
                  QStringLiteral("VLEvaluateDuplicateRulesOperation.log.evaluatingDuplicateRules"), QString()),
              QStringLiteral("Evaluating duplicate rules %@"));

    // A missing rule list or analysis is a programming error.
    for (const bool listMissing : {true, false}) {
        VLEvaluateDuplicateRulesOperation task;
        if (!listMissing)
            task.setDuplicateRuleList(std::make_shared<VLDuplicateRuleList>());
        else
            task.setDuplicateAnalysis(std::make_shared<VLDuplicateAnalysis>());
        try {
            platform::ErrorPtr error;
            (void)task.performOperationWithError(&error);
            ADD_FAILURE() << "no assertion";
        } catch (const platform::Exception& exception) {
            EXPECT_EQ(exception.reason(), listMissing ? "Tried to apply duplicate rules with nil rule list"
                                                      : "Tried to apply duplicate rules with nil duplicate analysis");
        }
    }
}

// The shipped rule list, read from the program's own Defaults.plist, over
// many generated groups whose photos tie on size, date, rating and edit
// state (or lack some of them): every group keeps exactly one photo without
// a trash action, also with every shipped rule switched on.
TEST_F(EvaluateRulesTest, TheShippedRulesKeepOnePhotoOfEveryGroup)
{
    const auto defaults = std::make_shared<platform::UserDefaults>(QStringLiteral("com.quillfen.VarnelTests.shipped"));
    const auto resources = platform::Bundle::bundleWithPath(testsupport::sourcePath(QStringLiteral("Varnel/Resources")));
    std::shared_ptr<VLDuplicateRuleList> shipped;
    {
        const WarningCollector expectedFallback("varnel.duplicates.rules");
        shipped = VLDuplicateRuleList::ruleListFromUserDefaults(*defaults, QStringLiteral("findDuplicatesRuleList"),
                                                                resources.get());
        ASSERT_EQ(expectedFallback.messages().size(), 1) << "only the line that nothing is stored";
    }
    ASSERT_GE(shipped->countOfDuplicateRules(), 1u);
    for (const auto& r : shipped->duplicateRules()) {
        SCOPED_TRACE(r->name().toStdString());
        EXPECT_TRUE(r->chooseSinglePhoto());
        ASSERT_FALSE(r->duplicateCriteria().empty());
        EXPECT_EQ(r->duplicateCriteria().back()->identifier(), "random");
    }

    // Photos whose values come from few choices, some missing, so that
    // groups tie on every criterion or on some.
    std::mt19937 random(20261216);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::vector<VLPhoto*> photos;
    for (std::int64_t id = 1; id <= 600; ++id) {
        const int size = pick(3), date = pick(3), rating = pick(4), edited = pick(3);
        photos.push_back(maker->make(
            id, size == 2 ? std::nullopt : std::optional<std::int64_t>(size ? 500 : 300),
            date == 2 ? std::nullopt : std::optional<double>(3.5e8 + date * 60.0),
            rating == 3 ? std::nullopt : std::optional<std::int16_t>(std::int16_t(rating * 2)),
            edited == 2 ? std::nullopt : std::optional<bool>(edited == 1)));
    }
    // Disjoint groups of 2 to 6 photos drawn over and over, and photos that
    // tie on everything grouped together.
    std::vector<std::vector<VLPhoto*>> groupPhotos;
    for (int round = 0; round < 8; ++round) {
        std::vector<VLPhoto*> drawn = photos;
        std::shuffle(drawn.begin(), drawn.end(), random);
        for (std::size_t next = 0; next + 2 <= drawn.size();) {
            const std::size_t size = std::min<std::size_t>(2 + std::size_t(pick(5)), drawn.size() - next);
            groupPhotos.emplace_back(drawn.begin() + std::ptrdiff_t(next), drawn.begin() + std::ptrdiff_t(next + size));
            next += size;
        }
    }
    std::map<QString, std::vector<VLPhoto*>> ties;
    for (VLPhoto* p : photos) {
        ties[QStringLiteral("%1/%2/%3/%4")
                 .arg(p->fileSize() ? *p->fileSize() : -1)
                 .arg(p->date() ? p->date()->timeIntervalSinceReferenceDate() : -1.0)
                 .arg(p->rating() ? int(*p->rating()) : -1)
                 .arg(p->isEdited() ? int(*p->isEdited()) : -1)]
            .push_back(p);
    }
    std::size_t tiedGroups = 0;
    for (const auto& [key, tied] : ties) {
        for (std::size_t next = 0; next + 2 <= tied.size(); next += 6) {
            groupPhotos.emplace_back(tied.begin() + std::ptrdiff_t(next),
                                     tied.begin() + std::ptrdiff_t(std::min(next + 6, tied.size())));
            ++tiedGroups;
        }
    }
    ASSERT_GT(tiedGroups, 20u);

    for (const bool everyRuleOn : {false, true}) {
        SCOPED_TRACE(everyRuleOn ? "every rule on" : "as shipped");
        if (everyRuleOn) {
            for (const auto& r : shipped->duplicateRules())
                r->setEnabled(true);
        }
        // One analysis per round of draws: an analysis maps each photo to one group.
        std::size_t checked = 0;
        for (std::size_t start = 0; start < groupPhotos.size();) {
            auto analysis = std::make_shared<VLDuplicateAnalysis>();
            std::set<VLPhoto*> used;
            std::size_t next = start;
            for (; next < groupPhotos.size(); ++next) {
                if (std::any_of(groupPhotos[next].begin(), groupPhotos[next].end(),
                                [&](VLPhoto* p) { return used.count(p) > 0; }))
                    break;
                used.insert(groupPhotos[next].begin(), groupPhotos[next].end());
                auto group = std::make_shared<VLDuplicateGroup>();
                group->setDuplicatePhotos(groupPhotos[next]);
                analysis->addDuplicateGroup(group);
            }
            start = next;
            const auto task = run(analysis, shipped, true);
            ASSERT_FALSE(task->operationError());
            for (const auto& group : analysis->duplicateGroups()) {
                std::size_t kept = 0;
                for (VLPhoto* p : group->duplicatePhotos())
                    kept += group->duplicateActionOfClass(VLTrashAction::staticClass(), p) ? 0 : 1;
                ++checked;
                if (kept != 1) {
                    ADD_FAILURE() << kept << " photos kept of " << labels(group->duplicatePhotos()).join(' ').toStdString();
                    return;
                }
            }
        }
        EXPECT_EQ(checked, groupPhotos.size());
    }
}
