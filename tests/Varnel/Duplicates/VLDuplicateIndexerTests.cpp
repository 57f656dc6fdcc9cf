// The indexer base with a test indexer whose keys and refinement come from
// tables, over photos of two fixture libraries read by the registry's
// readers. Labels are "<library>:<id>"; in the tables A = Alpha:1,
// B = Alpha:2, X = Alpha:3, C = Beta:1, D = Beta:2, E = Beta:3.

#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace duplicatetest;

namespace duplicateindexertest {

const QString A = QStringLiteral("Alpha:1");
const QString B = QStringLiteral("Alpha:2");
const QString X = QStringLiteral("Alpha:3");
const QString C = QStringLiteral("Beta:1");
const QString D = QStringLiteral("Beta:2");
const QString E = QStringLiteral("Beta:3");

using KeyTable = std::map<QString, std::vector<int>>;

bool isCancellation(const platform::ErrorPtr& error)
{
    return error && error->domain() == ZRErrorDomain && error->code() == 1002;
}

class DuplicateIndexerTest : public DuplicateTest
{
protected:
    void SetUp() override
    {
        DuplicateTest::SetUp();
        alpha = loadSnapshot(plainLibrary(QStringLiteral("Alpha"), 3));
        beta = loadSnapshot(plainLibrary(QStringLiteral("Beta"), 3));
    }

    std::vector<VLPhoto*> candidates(bool reversed = false) const
    {
        std::vector<VLPhoto*> photos = allPhotos({alpha, beta});
        if (reversed)
            std::reverse(photos.begin(), photos.end());
        return photos;
    }

    // An analysis over every photo of both snapshots.
    std::shared_ptr<VLDuplicateAnalysis> newAnalysis(bool reversed = false) const
    {
        auto analysis = std::make_shared<VLDuplicateAnalysis>();
        analysis->setPhotosToSearch(candidates(reversed));
        return analysis;
    }

    std::shared_ptr<VLArchive> alpha;
    std::shared_ptr<VLArchive> beta;
};

} // namespace duplicateindexertest

using namespace duplicateindexertest;

TEST_F(DuplicateIndexerTest, KeysOfAnyRunJoinTheirPhotosIntoOneGroupTransitively)
{
    struct Case {
        const char* what;
        std::vector<KeyTable> earlierRuns;  // indexers run before, base refinement
        KeyTable keys;                      // the last run's keys
        std::map<QString, int> refinement;  // empty: the base keeps each key
        bool reversed;                      // candidates in reverse order
        QStringList groups;
        QStringList refinedKeys;            // of the last run
    };
    const std::vector<Case> cases = {
        {"every key holds one photo: no group", {}, {{A, {1}}, {B, {2}}, {C, {3}}}, {}, false, {}, {}},
        {"two photos of one key, no earlier group: refined into one group", {}, {{A, {1}}, {C, {1}}}, {}, false,
         {A + " " + C}, {"key 1"}},
        {"{A, B} then {B, C}", {}, {{A, {1}}, {B, {1, 2}}, {C, {2}}}, {}, false, {A + " " + B + " " + C},
         {"key 1", "key 2"}},
        // The earlier group's photos lead; A, added later, follows B of its library.
        {"{B, C} then {A, B}", {}, {{A, {1}}, {B, {1, 2}}, {C, {2}}}, {}, true, {B + " " + A + " " + C},
         {"key 2", "key 1"}},
        {"earlier groups {A, B} and {C, D} joined by a later key {B, C}",
         {{{A, {1}}, {B, {1}}, {C, {2}}, {D, {2}}}}, {{B, {3}}, {C, {3}}}, {}, false,
         {A + " " + B + " " + C + " " + D}, {"key 3"}},
        {"a group found again unchanged is not refined and moves to the end",
         {{{A, {1}}, {B, {1}}, {X, {1}}, {C, {2}}, {D, {2}}}}, {{A, {5}}, {B, {5}}}, {}, false,
         {C + " " + D, A + " " + B + " " + X}, {}},
        {"photos of two groups are refined although both have groups",
         {{{A, {1}}, {X, {1}}, {B, {2}}, {C, {2}}}}, {{A, {7}}, {B, {7}}}, {}, false,
         {A + " " + X + " " + B + " " + C}, {"key 7"}},
        {"a refinement that splits a key drops its single photos", {}, {{A, {1}}, {B, {1}}, {C, {1}}},
         {{A, 10}, {B, 20}, {C, 10}}, false, {A + " " + C}, {"key 1"}},
        // The second set finds B in the group the first set formed.
        {"two refined sets of one key, each joining a photo to one earlier group",
         {{{A, {1}}, {B, {1}}}}, {{A, {6}}, {B, {6}}, {C, {6}}, {D, {6}}}, {{A, 10}, {C, 10}, {B, 20}, {D, 20}}, false,
         {A + " " + B + " " + C + " " + D}, {"key 6"}},
        {"a refinement that keeps no two photos together adds no group",
         {{{D, {1}}, {E, {1}}}}, {{A, {4}}, {D, {4}}}, {{A, 1}, {D, 2}}, false, {D + " " + E}, {"key 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto analysis = newAnalysis(c.reversed);
        for (const KeyTable& earlier : c.earlierRuns)
            ASSERT_FALSE(run(std::make_shared<TableIndexer>(keysByLabel(earlier)), analysis));
        const auto indexer = std::make_shared<TableIndexer>(
            keysByLabel(c.keys), c.refinement.empty() ? TableIndexer::Refinement() : refineByLabel(c.refinement));
        EXPECT_FALSE(run(indexer, analysis));
        EXPECT_EQ(groupLabels(*analysis), c.groups);
        QStringList refined;
        for (const platform::Value& key : indexer->refinedKeys)
            refined << key.string();
        EXPECT_EQ(refined, c.refinedKeys);
        // The map names each listed group's photos, and only those.
        std::size_t listed = 0;
        for (const auto& group : analysis->duplicateGroups()) {
            listed += group->orderedPhotos().size();
            for (VLPhoto* photo : group->orderedPhotos())
                EXPECT_EQ(analysis->duplicateGroupForPhoto(photo), group);
        }
        std::size_t mapped = 0;
        for (VLPhoto* photo : candidates())
            mapped += analysis->duplicateGroupForPhoto(photo) ? 1 : 0;
        EXPECT_EQ(mapped, listed);
    }
}

TEST_F(DuplicateIndexerTest, AGroupFormedAgainKeepsItsPhotosOrderAndName)
{
    const auto analysis = newAnalysis();
    ASSERT_FALSE(run(std::make_shared<TableIndexer>(keysByLabel({{X, {1}}, {A, {1}}, {C, {1}}})), analysis));
    const auto before = analysis->duplicateGroups();
    ASSERT_EQ(before.size(), 1u);
    ASSERT_FALSE(run(std::make_shared<TableIndexer>(keysByLabel({{C, {2}}, {A, {2}}})), analysis));
    const auto after = analysis->duplicateGroups();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after.front(), before.front()) << "replaced, not kept";
    EXPECT_EQ(after.front()->orderedPhotos(), before.front()->orderedPhotos());
    EXPECT_EQ(after.front()->name(), before.front()->name());
}

TEST_F(DuplicateIndexerTest, HiddenAndFilelessPhotosAdvanceTheProgressWithoutBeingIndexed)
{
    fixtures::LibraryDescription description = plainLibrary(QStringLiteral("Gamma"), 5);
    description.photos[1].showInLibrary = false;  // 2: not shown in the library
    // 3: its original is gone, a current version is there.
    description.photos[2].files.front().present = false;
    fixtures::ImageFile current = fixtures::ImageFile::current(QStringLiteral("Modified/2012/Roll/IMG_0003.jpg"));
    current.content.seed = 33;
    description.photos[2].files.push_back(current);
    for (auto& file : description.photos[3].files)  // 4: no file at all
        file.present = false;
    const auto gamma = loadSnapshot(description);

    auto analysis = std::make_shared<VLDuplicateAnalysis>();
    analysis->setPhotosToSearch(allPhotos({gamma}));
    const auto indexer = std::make_shared<TableIndexer>(
        keysByLabel({{"Gamma:1", {1}}, {"Gamma:2", {1}}, {"Gamma:3", {1, 2}}, {"Gamma:4", {2}}, {"Gamma:5", {2}}}));
    indexer->setRecordsProgress(true);
    ASSERT_FALSE(run(indexer, analysis));

    EXPECT_EQ(labels(indexer->indexedPhotos), (QStringList{"Gamma:1", "Gamma:3", "Gamma:5"}));
    EXPECT_EQ(indexer->totalPhotosToIndex(), 5u);
    EXPECT_EQ(groupLabels(*analysis), (QStringList{"Gamma:1 Gamma:3 Gamma:5"}));
    // Half for the photos, one fifth of it each; half for the keys, one half of it each.
    const std::vector<float> afterPhotos = {0.1f, 0.3f, 0.5f};
    ASSERT_EQ(indexer->progressAfterPhoto.size(), afterPhotos.size());
    for (std::size_t i = 0; i < afterPhotos.size(); ++i)
        EXPECT_NEAR(indexer->progressAfterPhoto[i], afterPhotos[i], 1e-4) << "after indexed photo " << i;
    ASSERT_EQ(indexer->progressAtRefinement.size(), 2u);
    EXPECT_NEAR(indexer->progressAtRefinement[0], 0.5f, 1e-4);
    EXPECT_NEAR(indexer->progressAtRefinement[1], 0.75f, 1e-4);
}

TEST_F(DuplicateIndexerTest, ACancelWhileIndexingLeavesNoGroupOfThisIndexer)
{
    const auto analysis = newAnalysis();
    ASSERT_FALSE(run(std::make_shared<TableIndexer>(keysByLabel({{C, {1}}, {D, {1}}})), analysis));
    const auto indexer = std::make_shared<TableIndexer>(keysByLabel({{A, {1}}, {B, {1}}, {X, {1}}}));
    indexer->cancelAtIndexedPhoto(2);
    EXPECT_TRUE(isCancellation(run(indexer, analysis)));
    EXPECT_EQ(indexer->indexedPhotos.size(), 2u) << "the check after the photo stops the loop";
    EXPECT_TRUE(indexer->refinedKeys.empty()) << "no grouping";
    EXPECT_EQ(groupLabels(*analysis), (QStringList{C + " " + D})) << "the earlier indexer's group stays";
}

TEST_F(DuplicateIndexerTest, ACancelWhileGroupingStopsBetweenKeysWithWholeKeysRecorded)
{
    const auto analysis = newAnalysis();
    const auto indexer = std::make_shared<TableIndexer>(
        keysByLabel({{A, {1}}, {B, {1}}, {X, {2}}, {C, {2}}, {D, {3}}, {E, {3}}}));
    indexer->cancelAtRefinedKey(2);
    EXPECT_TRUE(isCancellation(run(indexer, analysis)));
    EXPECT_EQ(indexer->refinedKeys.size(), 2u);
    EXPECT_EQ(groupLabels(*analysis), (QStringList{A + " " + B, X + " " + C}));
}

TEST_F(DuplicateIndexerTest, APauseBlocksAtTheCheckAfterTheNextIndexedPhoto)
{
    const auto analysis = newAnalysis();
    const auto indexer = std::make_shared<TableIndexer>(keysByLabel({{A, {1}}, {C, {1}}}));
    indexer->setDuplicateAnalysis(analysis);
    indexer->pause();
    // The snapshots' contexts pass to the worker and back once it is done.
    const std::vector<std::shared_ptr<platform::ManagedObjectContext>> contexts = {alpha->managedObjectContext(),
                                                                                beta->managedObjectContext()};
    for (const auto& context : contexts)
        context->releaseFromThread();
    std::thread worker([indexer, contexts] {
        indexer->start();
        for (const auto& context : contexts)
            context->releaseFromThread();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (indexer->indexedCount.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(indexer->indexedCount.load(), 1u) << "blocked after the first photo";
    EXPECT_FALSE(indexer->isFinished());
    indexer->unpause();
    worker.join();
    pump();
    EXPECT_FALSE(indexer->operationError()) << indexer->operationError()->localizedDescription().toStdString();
    EXPECT_EQ(indexer->indexedCount.load(), 6u);
    EXPECT_EQ(groupLabels(*analysis), (QStringList{A + " " + C}));
}

TEST_F(DuplicateIndexerTest, TwoRunsOverTheSameSnapshotsGiveTheSameGroupsInTheSameOrder)
{
    const auto search = [&] {
        const auto analysis = newAnalysis();
        run(std::make_shared<TableIndexer>(keysByLabel({{E, {1}}, {A, {1}}, {X, {2}}, {D, {2}}})), analysis);
        run(std::make_shared<TableIndexer>(keysByLabel({{C, {3}}, {B, {3}}, {D, {4}}, {A, {4}}, {X, {5}}})),
            analysis);
        QStringList result;
        for (const auto& group : analysis->duplicateGroups())
            result << group->name() + ": " + labels(group->orderedPhotos()).join(' ');
        return result;
    };
    const QStringList first = search();
    EXPECT_EQ(first, (QStringList{"P1: " + A + " " + X + " " + E + " " + D, "P2: " + B + " " + C}));
    EXPECT_EQ(search(), first);
}

TEST_F(DuplicateIndexerTest, TheIndexIsLoggedAsJsonWithLibrariesOfOneNameToldApart)
{
    // Two libraries catalogued under one name, told apart by their GUIDs.
    const auto first = makeLibrary(alpha->library()->path(), QStringLiteral("Same"));
    const auto second = makeLibrary(beta->library()->path(), QStringLiteral("Same"));
    second->setGUID(QStringLiteral("GUID-Same-other"));
    const auto one = loadSnapshot(first);
    const auto two = loadSnapshot(second);

    auto analysis = std::make_shared<VLDuplicateAnalysis>();
    analysis->setPhotosToSearch(allPhotos({one, two}));
    const auto recorder = std::make_shared<readertest::LineRecorder>();
    const auto indexer = std::make_shared<TableIndexer>([](VLPhoto* photo) {
        std::vector<platform::Value> keys{platform::Value(QStringLiteral("photo %1").arg(photo->idValue()))};
        if (photo->idValue() == 3)
            keys.emplace_back(platform::ValueDictionary{{QStringLiteral("size"), platform::Value(std::int64_t{42})}});
        return keys;
    });
    indexer->setLogger(readertest::recordingLogger(recorder));
    ASSERT_FALSE(run(indexer, analysis));

    const QJsonObject expected{
        {"photo 1", QJsonArray{"Same:1", "Same-2:1"}},
        {"photo 2", QJsonArray{"Same:2", "Same-2:2"}},
        {"photo 3", QJsonArray{"Same:3", "Same-2:3"}},
        {"{\"size\":42}", QJsonArray{"Same:3", "Same-2:3"}},
    };
    EXPECT_EQ(QJsonDocument::fromJson(indexer->indexDebugDescription().toUtf8()).object(), expected)
        << indexer->indexDebugDescription().toStdString();
    const QStringList lines = recorder->linesContaining(QStringLiteral(" index: {"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(indexer->className() + QStringLiteral(" index: ")));

    // Without debug lines the index is not described at all.
    const auto quiet = std::make_shared<readertest::LineRecorder>();
    const auto silent = std::make_shared<TableIndexer>(keysByLabel({}));
    silent->setLogger(readertest::recordingLogger(quiet, false));
    ASSERT_FALSE(run(silent, std::make_shared<VLDuplicateAnalysis>()));
    EXPECT_TRUE(quiet->linesContaining(QStringLiteral(" index: ")).isEmpty());
}
