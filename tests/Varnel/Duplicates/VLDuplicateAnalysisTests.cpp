// The duplicate analysis over photos of fixture libraries read by the
// registry's readers (and of a bare snapshot of no library): the photo map,
// the counted libraries, removals, action summaries and the log lines.

#include "Varnel/Duplicates/DuplicateTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Class.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <functional>

using namespace duplicatetest;

namespace duplicateanalysistest {

class DuplicateAnalysisTest : public DuplicateTest
{
protected:
    void SetUp() override
    {
        DuplicateTest::SetUp();
        alpha = loadSnapshot(plainLibrary(QStringLiteral("Alpha"), 4));
        beta = loadSnapshot(plainLibrary(QStringLiteral("Beta"), 3));
    }

    static std::shared_ptr<VLDuplicateGroup> group(const std::vector<VLPhoto*>& photos)
    {
        auto made = std::make_shared<VLDuplicateGroup>();
        made->setDuplicatePhotos(photos);
        return made;
    }
    VLPhoto* a(std::int64_t id) { return photo(alpha, id); }
    VLPhoto* b(std::int64_t id) { return photo(beta, id); }

    std::shared_ptr<VLArchive> alpha;
    std::shared_ptr<VLArchive> beta;
};

} // namespace duplicateanalysistest

using namespace duplicateanalysistest;

TEST_F(DuplicateAnalysisTest, TheAnalysisMapsPhotosAndCountsTheirLibrariesAsGroupsComeAndGo)
{
    const auto alphaLibrary = alpha->library();
    const auto betaLibrary = beta->library();
    const auto mixed = group({a(1), b(1), a(2), b(2), a(3)});
    const auto single = group({a(4), b(3)});
    const auto stranger = group({a(4), b(3)});

    struct Step {
        const char* what;
        std::function<void(VLDuplicateAnalysis&)> change;
        std::vector<std::pair<std::shared_ptr<VLLibrary>, std::size_t>> counts;
        std::vector<std::shared_ptr<VLDuplicateGroup>> groups;
    };
    const std::vector<Step> steps = {
        {"three photos of one library, two of another",
         [&](VLDuplicateAnalysis& analysis) { analysis.addDuplicateGroup(mixed); },
         {{alphaLibrary, 3}, {betaLibrary, 2}},
         {mixed}},
        {"another group counts on",
         [&](VLDuplicateAnalysis& analysis) { analysis.addDuplicateGroup(single); },
         {{alphaLibrary, 4}, {betaLibrary, 3}},
         {mixed, single}},
        {"removing a group that is not listed changes nothing",
         [&](VLDuplicateAnalysis& analysis) { analysis.removeDuplicateGroup(stranger); },
         {{alphaLibrary, 4}, {betaLibrary, 3}},
         {mixed, single}},
        {"removing by index unmaps and uncounts",
         [&](VLDuplicateAnalysis& analysis) { analysis.removeObjectFromDuplicateGroupsAtIndex(1); },
         {{alphaLibrary, 3}, {betaLibrary, 2}},
         {mixed}},
        {"removing the last group leaves the set empty",
         [&](VLDuplicateAnalysis& analysis) { analysis.removeDuplicateGroup(mixed); },
         {},
         {}},
    };
    VLDuplicateAnalysis analysis;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(analysis);
        std::vector<std::pair<std::shared_ptr<VLLibrary>, std::size_t>> counts;
        for (const auto& library : analysis.libraries())
            counts.emplace_back(library, analysis.countForLibrary(library));
        EXPECT_EQ(counts, step.counts);
        EXPECT_EQ(analysis.duplicateGroups(), step.groups);
        // Every photo of a listed group maps to it; no other photo maps.
        for (VLPhoto* photo : allPhotos({alpha, beta})) {
            std::shared_ptr<VLDuplicateGroup> expected;
            for (const auto& listed : step.groups) {
                if (listed->containsPhoto(photo))
                    expected = listed;
            }
            EXPECT_EQ(analysis.duplicateGroupForPhoto(photo), expected) << labels({photo}).join("").toStdString();
        }
    }
}

TEST_F(DuplicateAnalysisTest, AGroupListedTwiceLosesOneListingPerRemoval)
{
    const auto twice = group({a(1), b(1)});
    const auto once = group({a(2), b(2)});
    using Groups = std::vector<std::shared_ptr<VLDuplicateGroup>>;
    using Change = std::function<void(VLDuplicateAnalysis&)>;
    const Change removeTwice = [&](VLDuplicateAnalysis& analysis) { analysis.removeDuplicateGroup(twice); };
    const Change removeLast = [&](VLDuplicateAnalysis& analysis) {
        analysis.removeObjectFromDuplicateGroupsAtIndex(analysis.numberOfDuplicateGroups() - 1);
    };
    struct Case {
        const char* what;
        std::vector<std::pair<Change, Groups>> steps;  // each change with the list it leaves
    };
    const std::vector<Case> cases = {
        {"by the group: its first listing goes first, then the other, then nothing",
         {{removeTwice, {once, twice}}, {removeTwice, {once}}, {removeTwice, {once}}}},
        {"its later listing removed by index: the group is still found by its earlier one",
         {{removeLast, {twice, once}}, {removeTwice, {once}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VLDuplicateAnalysis analysis;
        for (const auto& listed : {twice, once, twice})
            analysis.addDuplicateGroup(listed);
        ASSERT_EQ(analysis.duplicateGroups(), (Groups{twice, once, twice}));
        for (const auto& [change, left] : c.steps) {
            change(analysis);
            EXPECT_EQ(analysis.duplicateGroups(), left);
            EXPECT_EQ(analysis.numberOfDuplicateGroups(), left.size());
        }
        EXPECT_EQ(analysis.duplicateGroupForPhoto(a(2)), once);
    }
}

// The indexers replace a group found again by a copy of its photos: the
// analysis must end as a removal followed by an addition leaves it.
TEST_F(DuplicateAnalysisTest, ReplacingAGroupByACopyOfItsPhotosEndsAsRemovingItAndAddingTheCopy)
{
    using Groups = std::vector<std::shared_ptr<VLDuplicateGroup>>;
    const auto first = group({a(1), b(1)});
    const auto middle = group({a(2), b(2), a(3)});
    const auto last = group({a(4), b(3)});
    // Shares a(3) with `middle` and was mapped after it.
    const auto overlapping = group({a(3), b(3)});
    struct Case {
        const char* what;
        Groups listed;
        std::shared_ptr<VLDuplicateGroup> replaced;
    };
    const std::vector<Case> cases = {
        {"a group in the middle of the list", {first, middle, last}, middle},
        {"the first of two listings", {middle, first, middle}, middle},
        {"a group that is not listed", {first, last}, middle},
        {"a group one of whose photos a later group holds", {middle, overlapping}, middle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VLDuplicateAnalysis expected;
        VLDuplicateAnalysis replaced;
        for (const auto& listed : c.listed) {
            expected.addDuplicateGroup(listed);
            replaced.addDuplicateGroup(listed);
        }
        const auto copy = c.replaced->copyOfPhotos();
        EXPECT_NE(copy, c.replaced);
        EXPECT_EQ(copy->orderedPhotos(), c.replaced->orderedPhotos());
        EXPECT_EQ(copy->name(), c.replaced->name());
        expected.removeDuplicateGroup(c.replaced);
        expected.addDuplicateGroup(copy);
        replaced.replaceDuplicateGroup(c.replaced, copy);

        EXPECT_EQ(replaced.duplicateGroups(), expected.duplicateGroups());
        EXPECT_EQ(replaced.libraries(), expected.libraries());
        for (const auto& library : expected.libraries())
            EXPECT_EQ(replaced.countForLibrary(library), expected.countForLibrary(library));
        for (VLPhoto* photo : allPhotos({alpha, beta})) {
            EXPECT_EQ(replaced.duplicateGroupForPhoto(photo), expected.duplicateGroupForPhoto(photo))
                << labels({photo}).join("").toStdString();
            EXPECT_EQ(replaced.duplicateGroupOfPhoto(photo), expected.duplicateGroupForPhoto(photo).get());
        }
    }
}

TEST_F(DuplicateAnalysisTest, PhotoKeysDifferBetweenTwoSnapshotsOfOneLibraryAndStayWhileTheSnapshotLives)
{
    const auto again = loadSnapshot(alpha->library());
    VLPhoto* first = a(1);
    VLPhoto* second = photo(again, 1);
    ASSERT_NE(first, second);
    const auto key = VLDuplicateAnalysis::identifierForPhoto(first);
    EXPECT_FALSE(key.isNull());
    EXPECT_NE(key, VLDuplicateAnalysis::identifierForPhoto(second)) << "each snapshot has its own store";

    VLDuplicateAnalysis analysis;
    analysis.addDuplicateGroup(group({first, b(1)}));
    EXPECT_TRUE(analysis.duplicateGroupForPhoto(first));
    EXPECT_FALSE(analysis.duplicateGroupForPhoto(second)) << "the same photo of the other snapshot is in no group";

    // Turned into a fault and read again: still the same key.
    alpha->managedObjectContext()->refreshObject(first, false);
    EXPECT_EQ(VLDuplicateAnalysis::identifierForPhoto(first), key);
    EXPECT_TRUE(analysis.duplicateGroupForPhoto(first));
}

TEST_F(DuplicateAnalysisTest, GroupsLyingWhollyInOneOriginalLibraryAreDropped)
{
    const QString home = QStringLiteral("/Volumes/Home/iPhoto Library.photolibrary");
    const QString other = QStringLiteral("/Volumes/Other/iPhoto Library.photolibrary");
    for (VLPhoto* photo : allPhotos({alpha, beta}))
        photo->setOriginalLibraryPath(home);
    b(3)->setOriginalLibraryPath(other);
    a(4)->setOriginalLibraryPath(QString());

    struct Case {
        const char* what;
        QString path;
        std::vector<std::size_t> remaining;  // indexes into the groups below
    };
    const std::vector<Case> cases = {
        {"two adjacent groups of the library go, one with a photo from elsewhere stays", home, {2, 3}},
        {"a nil path removes nothing", QString(), {0, 1, 2, 3}},
        {"a path no photo has removes nothing", QStringLiteral("/elsewhere"), {0, 1, 2, 3}},
        {"the other library's path: no group lies wholly there", other, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::shared_ptr<VLDuplicateGroup>> groups = {
            group({a(1), b(1)}), group({a(2), b(2)}), group({a(3), b(3)}), group({a(4), b(1)})};
        VLDuplicateAnalysis analysis;
        analysis.setDuplicateGroups(groups);
        analysis.removeDuplicateGroupsContainingOnlyPhotosWithOriginalLibraryPath(c.path);
        std::vector<std::shared_ptr<VLDuplicateGroup>> expected;
        for (std::size_t index : c.remaining)
            expected.push_back(groups[index]);
        EXPECT_EQ(analysis.duplicateGroups(), expected);
        std::size_t mapped = 0;
        for (VLPhoto* photo : allPhotos({alpha, beta}))
            mapped += analysis.duplicateGroupForPhoto(photo) ? 1 : 0;
        std::size_t listed = 0;
        for (const auto& kept : expected)
            listed += kept->orderedPhotos().size();
        // b1 is in two groups; the map holds it once.
        EXPECT_EQ(mapped, listed - (c.remaining.size() == 4 ? 1 : 0));
    }
}

TEST_F(DuplicateAnalysisTest, ActionsAreCountedByClassAndSummedPerLibraryWhenTheLibraryIsKnown)
{
    VarnTestSnapshot bare;
    VLPhoto* loose = bare.insertPhoto(7);
    ASSERT_TRUE(bare.save());

    const auto first = group({a(1), b(1), loose});
    const auto second = group({a(2), b(2)});
    first->addDuplicateAction(std::make_shared<TestTrashAction>(), b(1));
    first->addDuplicateAction(std::make_shared<TestFlagAction>(), b(1));
    first->addDuplicateAction(std::make_shared<TestTrashAction>(), loose);
    second->addDuplicateAction(std::make_shared<TestFirmTrashAction>(), a(2));
    second->addDuplicateAction(std::make_shared<TestTrashAction>(), b(2));

    VLDuplicateAnalysis analysis;
    analysis.addDuplicateGroup(first);
    analysis.addDuplicateGroup(second);

    // The photo of no library is mapped but not counted.
    EXPECT_EQ(analysis.duplicateGroupForPhoto(loose), first);
    EXPECT_EQ(analysis.libraries(), (std::vector<std::shared_ptr<VLLibrary>>{alpha->library(), beta->library()}));
    EXPECT_EQ(analysis.countForLibrary(alpha->library()), 2u);

    struct Case {
        const char* what;
        const platform::Class* actionClass;
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"no class: every action", nullptr, 5},
        {"the base class: every action", &VLDuplicateAction::staticClass(), 5},
        {"a class with its subclasses", &TestTrashAction::staticClass(), 4},
        {"a subclass alone", &TestFirmTrashAction::staticClass(), 1},
        {"another class", &TestFlagAction::staticClass(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(analysis.numDuplicateActionsOfClass(c.actionClass), c.count);
    }

    const platform::ValueDictionary expected = {
        {alpha->library()->GUID(), platform::Value(platform::ValueDictionary{
                                        {QStringLiteral("TestFirmTrashAction"), platform::Value(std::int64_t{1})}})},
        {beta->library()->GUID(), platform::Value(platform::ValueDictionary{
                                       {QStringLiteral("TestTrashAction"), platform::Value(std::int64_t{2})},
                                       {QStringLiteral("TestFlagAction"), platform::Value(std::int64_t{1})}})},
    };
    EXPECT_EQ(platform::Value(analysis.perLibraryActionInfo()), platform::Value(expected))
        << platform::Value(analysis.perLibraryActionInfo()).description().toStdString();
    EXPECT_EQ(analysis.photosWithNoAction(), (std::vector<VLPhoto*>{a(1)}));
}

TEST_F(DuplicateAnalysisTest, SettingNoGroupsLeavesAFreshAnalysisButKeepsCandidatesLoggerAndFlag)
{
    VLDuplicateAnalysis analysis;
    const auto recorder = std::make_shared<readertest::LineRecorder>();
    const auto logger = readertest::recordingLogger(recorder);
    analysis.setPhotosToSearch(std::vector<VLPhoto*>{a(1), b(1)});
    analysis.setLogger(logger);
    analysis.setHasManualChanges(true);
    analysis.addDuplicateGroup(group({a(1), b(1)}));

    analysis.setDuplicateGroups({});
    EXPECT_TRUE(analysis.duplicateGroups().empty());
    EXPECT_TRUE(analysis.libraries().empty());
    EXPECT_FALSE(analysis.duplicateGroupForPhoto(a(1)));
    EXPECT_EQ(analysis.photosToSearch().photos(), (std::vector<VLPhoto*>{a(1), b(1)}));
    EXPECT_EQ(analysis.logger(), logger);
    EXPECT_TRUE(analysis.hasManualChanges());
    // Empty like a new one.
    EXPECT_TRUE(analysis.photosWithNoAction().empty());
    EXPECT_EQ(analysis.numDuplicateActionsOfClass(nullptr), 0u);
    EXPECT_TRUE(analysis.perLibraryActionInfo().empty());
}

TEST_F(DuplicateAnalysisTest, TheLogSaysWhatWasFoundInExactlyTheseWords)
{
    const auto recorder = std::make_shared<readertest::LineRecorder>();
    const auto logger = readertest::recordingLogger(recorder);
    VLDuplicateAnalysis analysis;
    analysis.logAnalysisInfoToLogger(logger);
    ASSERT_EQ(recorder->lines().size(), 1);
    EXPECT_TRUE(recorder->lines().front().endsWith(QStringLiteral("No duplicates found")))
        << recorder->lines().front().toStdString();

    recorder->clear();
    const auto first = group({b(1), a(1)});
    first->addDuplicateAction(std::make_shared<TestTrashAction>(), b(1));
    const auto second = group({a(2), a(3)});
    analysis.addDuplicateGroup(first);
    analysis.addDuplicateGroup(second);
    analysis.logAnalysisInfoToLogger(logger);
    ASSERT_EQ(recorder->lines().size(), 1);
    const QString expected = QStringLiteral("Found duplicates (\n") + first->descriptionWithLocale(nullptr, 0)
                             + QStringLiteral(",\n") + second->descriptionWithLocale(nullptr, 0) + QLatin1Char(')');
    EXPECT_TRUE(recorder->lines().front().endsWith(expected)) << recorder->lines().front().toStdString();
    EXPECT_TRUE(expected.contains(QStringLiteral(" (Trash)\"")));
}
