// The reader chain with scripted members: fallback in load mode 0,
// accumulation on one store in load mode 2, cancellation, the settings it
// passes on (also through a chain inside a chain), and what it refuses.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Readers/ScriptedReader.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "tests/fixtures/ExampleLibraries.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <gtest/gtest.h>

using namespace readertest;

namespace {

using Outcome = ScriptedReader::Outcome;

// A member that fails in archiveWillLoad with `code` and `text`.
ScriptedReader::Script failing(std::int64_t code, const QString& text)
{
    ScriptedReader::Script script;
    script.outcomes[QStringLiteral("archiveWillLoad")] = Outcome::Fail;
    script.failureCode = code;
    script.failureText = text;
    return script;
}

class ReaderChainTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_built = buildLibrary(fixtures::sampleIPhoto8Library());
        m_library = makeLibrary(m_built.path, QStringLiteral("Sample"));
        m_archive = makeArchive(m_library);
        m_before = LibraryFingerprint::of(m_built.path);
    }

    void TearDown() override
    {
        const LibraryFingerprint after = LibraryFingerprint::of(m_built.path);
        EXPECT_TRUE(after == m_before) << after.differencesFrom(m_before).toStdString();
        ReaderTest::TearDown();
    }

    // A chain of members with these scripts, in `mode`.
    std::shared_ptr<VLMultiLoadOperation> chainOf(std::int32_t mode, const std::vector<ScriptedReader::Script>& scripts)
    {
        auto chain = std::make_shared<VLMultiLoadOperation>();
        chain->setLoadMode(mode);
        for (const auto& script : scripts)
            chain->addLoadOperation(ScriptedReader::make(script));
        return chain;
    }

    void run(const std::shared_ptr<VLArchiveLoadOperation>& chain)
    {
        chain->setArchive(m_archive);
        chain->setLogger(recordingLogger(m_log));
        chain->start();
    }

    static ScriptedReader& member(const VLMultiLoadOperation& chain, std::size_t index)
    {
        return static_cast<ScriptedReader&>(*chain.loadOperations().at(index));
    }

    fixtures::BuiltLibrary m_built;
    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<VLArchive> m_archive;
    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
    LibraryFingerprint m_before;
};

TEST_F(ReaderChainTest, FallbackTriesTheMembersInOrderUntilOneSucceeds)
{
    const ScriptedReader::Script ok;
    const struct {
        const char* name;
        std::vector<ScriptedReader::Script> members;
        std::vector<bool> ran;
        int resultsOf;          // member whose results the chain holds; -1 none
        std::int64_t errorCode; // 0: no error
        QString errorText;
        int fallbackLines;
    } cases[] = {
        {"an out-of-date cached store passes silently", {failing(1303, "old"), ok, ok}, {true, true, false}, 1, 0, {}, 0},
        {"every member fails",
         {failing(1302, "model"), failing(4242, "first failed"), failing(4243, "second failed")},
         {true, true, true}, -1, 1301,
         QStringLiteral("The library database could not be loaded:\n\nfirst failed;\nsecond failed"), 2},
        {"the last member succeeds", {failing(1304, "path"), failing(4242, "first failed"), ok},
         {true, true, true}, 2, 0, {}, 1},
        {"one failure is answered as it is", {failing(4242, "only failure"), failing(1303, "old")}, {true, true}, -1, 4242,
         QStringLiteral("only failure"), 1},
        {"only refusals", {failing(1302, "model"), failing(1303, "old")}, {true, true}, -1, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log->clear();
        auto chain = chainOf(0, c.members);
        run(chain);

        for (std::size_t i = 0; i < c.ran.size(); ++i)
            EXPECT_EQ(!member(*chain, i).calls().isEmpty(), c.ran[i]) << "member " << i;
        const platform::ErrorPtr error = chain->operationError();
        EXPECT_EQ(error ? error->code() : 0, c.errorCode);
        if (error) {
            EXPECT_EQ(error->domain(), VLErrorDomain);
            EXPECT_EQ(error->localizedDescription(), c.errorText);
        }
        EXPECT_EQ(m_log->linesContaining(QStringLiteral("falling back")).size(), c.fallbackLines);
        if (c.resultsOf >= 0) {
            const ScriptedReader& winner = member(*chain, static_cast<std::size_t>(c.resultsOf));
            EXPECT_TRUE(chain->didLoadNewData());
            EXPECT_EQ(chain->persistentStore(), winner.persistentStore());
            EXPECT_EQ(chain->persistentStoreCoordinator(), winner.persistentStoreCoordinator());
            EXPECT_EQ(chain->archiveModificationDate(), winner.archiveModificationDate());
        } else {
            EXPECT_FALSE(chain->didLoadNewData());
            EXPECT_FALSE(chain->persistentStore());
        }
    }
    // The line names the library, the member and its error.
    auto chain = chainOf(0, {failing(4242, "first failed"), ScriptedReader::Script()});
    m_log->clear();
    run(chain);
    const QStringList lines = m_log->linesContaining(QStringLiteral("falling back"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("Trying to load library “") + m_library->path()
                                         + QStringLiteral("” using ScriptedReader failed, falling back… (error = ")))
        << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("first failed")));
}

TEST_F(ReaderChainTest, ACancellationStopsTheChainAtOnce)
{
    ScriptedReader::Script cancelling;
    cancelling.outcomes[QStringLiteral("loadKeywords")] = Outcome::Cancel;
    auto chain = chainOf(0, {failing(4242, "first failed"), cancelling, ScriptedReader::Script()});
    run(chain);

    EXPECT_TRUE(chain->isCancelled());
    EXPECT_TRUE(member(*chain, 2).calls().isEmpty()) << "no member after the cancelled one";
    const platform::ErrorPtr error = chain->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 4242) << "the failure recorded before the cancellation";
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("falling back")).size(), 1);
}

TEST_F(ReaderChainTest, AccumulationRunsEveryMemberOnOneStore)
{
    ScriptedReader::Script first;
    first.keywordCount = 2;
    first.versionNumber = QStringLiteral("9.4.3");
    ScriptedReader::Script second;
    second.photoCount = 3;
    second.versionNumber = QStringLiteral("9.1");
    auto chain = chainOf(2, {first, second});
    run(chain);

    ASSERT_FALSE(chain->operationError());
    EXPECT_EQ(member(*chain, 1).persistentStore(), member(*chain, 0).persistentStore());
    EXPECT_EQ(chain->persistentStore(), member(*chain, 0).persistentStore());
    EXPECT_TRUE(chain->didLoadNewData());
    ASSERT_TRUE(chain->versionNumber());
    EXPECT_EQ(chain->versionNumber()->versionString(), QStringLiteral("9.4.3")) << "the greatest seen";

    auto coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
    ASSERT_TRUE(coordinator->addPersistentStore(chain->persistentStore()->path()));
    auto context = platform::ManagedObjectContext::create(coordinator);
    EXPECT_EQ(context->countForFetchRequest(platform::FetchRequest(QStringLiteral("VLKeyword"))), 2u);
    EXPECT_EQ(context->countForFetchRequest(platform::FetchRequest(QStringLiteral("VLPhoto"))), 3u);
}

TEST_F(ReaderChainTest, InAccumulationAFailureIsLoggedAndTheNextMemberRunsOnANewStore)
{
    ScriptedReader::Script broken;
    broken.outcomes[QStringLiteral("loadPhotos")] = Outcome::Fail;
    auto chain = chainOf(2, {broken, ScriptedReader::Script()});
    run(chain);

    EXPECT_FALSE(chain->operationError());
    EXPECT_FALSE(member(*chain, 1).calls().isEmpty());
    EXPECT_NE(member(*chain, 1).persistentStore(), member(*chain, 0).persistentStore());
    EXPECT_EQ(chain->persistentStore(), member(*chain, 1).persistentStore());
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("An error occurred (4242): loadPhotos failed")).size(), 1);
}

TEST_F(ReaderChainTest, SettingsReachEveryMemberAlsoThroughAnInnerChain)
{
    auto member = ScriptedReader::make({});
    member->setLoadAllPlaceAttributes(false);
    member->setPhotoFlushBatchSize(5);
    auto inner = std::make_shared<VLMultiLoadOperation>();
    inner->setLoadMode(0);
    inner->addLoadOperation(member);
    auto outer = std::make_shared<VLMultiLoadOperation>();
    outer->addLoadOperation(inner);
    outer->setLoadMode(2);
    outer->setAssignOriginalLibraryPath(true);
    outer->setLoadAllDetectedFaceAttributes(false);
    outer->setLoadSmartAlbumFilters(true);
    outer->setLoadImageAdjustments(true);
    outer->setMakeTrashedPhotosVisible(true);
    outer->setLoadAllPlaceAttributes(true);
    outer->setObjectIDsToLoad({4, 5}, QStringLiteral("VLPhoto"));
    run(outer);

    ASSERT_FALSE(outer->operationError());
    ASSERT_FALSE(member->calls().isEmpty());
    EXPECT_EQ(inner->loadMode(), 2);
    EXPECT_EQ(member->loadMode(), 2);
    EXPECT_EQ(member->archive(), m_archive);
    EXPECT_TRUE(member->assignOriginalLibraryPath());
    EXPECT_FALSE(member->loadAllDetectedFaceAttributes());
    EXPECT_TRUE(member->loadSmartAlbumFilters());
    EXPECT_TRUE(member->loadImageAdjustments());
    EXPECT_TRUE(member->makeTrashedPhotosVisible());
    EXPECT_EQ(member->objectIDsToLoadForEntityName(QStringLiteral("VLPhoto")), (VLObjectIDSet{4, 5}));
    // Not passed on: each member keeps its own.
    EXPECT_FALSE(member->loadAllPlaceAttributes());
    EXPECT_EQ(member->photoFlushBatchSize(), 5u);
    EXPECT_EQ(outer->persistentStore(), member->persistentStore());
}

TEST_F(ReaderChainTest, IncrementalReloadingIsRefused)
{
    auto chain = chainOf(1, {ScriptedReader::Script()});
    run(chain);
    const platform::ErrorPtr error = chain->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZRCaughtExceptionErrorCode);
    EXPECT_TRUE(error->localizedDescription().contains(
        QStringLiteral("VLMultiLoadOperation does not support incremental reloading")));
    EXPECT_TRUE(member(*chain, 0).calls().isEmpty());
}

TEST_F(ReaderChainTest, TheFirstMemberDecidesWhetherToReadAndCopiesCopyTheMembers)
{
    auto empty = std::make_shared<VLMultiLoadOperation>();
    empty->setArchive(m_archive);
    EXPECT_FALSE(empty->shouldLoad());
    EXPECT_EQ(empty->loadMode(), 2) << "the mode a new chain starts in";

    // The snapshot is newer than the library's data: the first member declines.
    auto chain = chainOf(0, {ScriptedReader::Script(), ScriptedReader::Script()});
    m_archive->setArchiveModificationDate(platform::Date::distantFuture());
    chain->setArchive(m_archive);
    chain->setLoadOnlyIfModified(true);
    EXPECT_FALSE(chain->shouldLoad());
    EXPECT_EQ(member(*chain, 0).archive(), m_archive);
    EXPECT_TRUE(member(*chain, 0).loadOnlyIfModified());
    chain->setLoadOnlyIfModified(false);
    EXPECT_TRUE(chain->shouldLoad());

    chain->setArchiveModificationDate(platform::Date(1000.0));
    const auto copy = std::dynamic_pointer_cast<VLMultiLoadOperation>(chain->copyWithZone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->loadMode(), 0);
    EXPECT_EQ(copy->archiveModificationDate(), platform::Date(1000.0));
    ASSERT_EQ(copy->loadOperations().size(), 2u);
    EXPECT_NE(copy->loadOperations().front(), chain->loadOperations().front());
    EXPECT_TRUE(std::dynamic_pointer_cast<ScriptedReader>(copy->loadOperations().front()));
}

} // namespace
