// The staged read every reader shares, run with a scripted reader over a
// fixture library: hook order, stage errors, exceptions, cancellation,
// whether to read at all, periodic flushing, store set-up and metadata,
// copying, and snapshots without a library.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Readers/ScriptedReader.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "tests/fixtures/ExampleLibraries.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using namespace readertest;

namespace {

using Outcome = ScriptedReader::Outcome;

class ReaderPipelineTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_built = buildLibrary(fixtures::sampleIPhoto8Library());
        m_library = makeLibrary(m_built.path, QStringLiteral("Sample"));
        m_before = LibraryFingerprint::of(m_built.path);
    }

    void TearDown() override
    {
        const LibraryFingerprint after = LibraryFingerprint::of(m_built.path);
        EXPECT_TRUE(after == m_before) << "the read wrote into the library:\n"
                                       << after.differencesFrom(m_before).toStdString();
        ReaderTest::TearDown();
    }

    // Runs the reader on `archive` (a transfer snapshot of the library when
    // none) on this thread, as a top-level task with a recorded log.
    std::shared_ptr<ScriptedReader> run(ScriptedReader::Script script, std::shared_ptr<VLArchive> archive = nullptr)
    {
        if (!archive)
            archive = makeArchive(m_library);
        m_archive = archive;
        auto reader = ScriptedReader::make(std::move(script));
        reader->setArchive(archive);
        reader->setLogger(recordingLogger(m_log));
        reader->start();
        return reader;
    }

    // The store file's metadata as saved.
    static platform::ValueDictionary savedMetadata(const ScriptedReader& reader)
    {
        const auto store = reader.persistentStore();
        if (!store)
            return {};
        return platform::PersistentStoreCoordinator::metadataForPersistentStoreAtPath(store->path())
            .value_or(platform::ValueDictionary());
    }

    // Photos in the store file, read through a new stack.
    static std::size_t savedPhotoCount(const ScriptedReader& reader)
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
        platform::ErrorPtr error;
        EXPECT_TRUE(coordinator->addPersistentStore(reader.persistentStore()->path(), &error));
        auto context = platform::ManagedObjectContext::create(coordinator);
        return context->countForFetchRequest(platform::FetchRequest(QStringLiteral("VLPhoto")), &error).value_or(0);
    }

    QStringList loadedLines() const { return m_log->linesContaining(QStringLiteral("Loaded ")); }

    fixtures::BuiltLibrary m_built;
    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<VLArchive> m_archive;
    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
    LibraryFingerprint m_before;
};

TEST_F(ReaderPipelineTest, FullReadCallsTheHooksInOrderAndSavesTheMetadataWithTheLastSave)
{
    ScriptedReader::Script script;
    script.keywordCount = 2;
    script.photoCount = 3;
    script.eventCount = 1;
    const auto reader = run(script);

    EXPECT_FALSE(reader->operationError());
    EXPECT_EQ(reader->calls(), fullReadCalls());
    EXPECT_TRUE(reader->didLoadNewData());
    EXPECT_FALSE(reader->isObservingContextSaves());
    ASSERT_TRUE(reader->versionNumber());

    const platform::ValueDictionary metadata = savedMetadata(*reader);
    EXPECT_EQ(metadata.count(QStringLiteral("versionNumber")) ? metadata.at(QStringLiteral("versionNumber")).toString()
                                                               : QString(),
              reader->versionNumber()->versionString());
    ASSERT_TRUE(metadata.count(QStringLiteral("archiveModificationDate")));
    ASSERT_TRUE(reader->archiveModificationDate());
    EXPECT_EQ(metadata.at(QStringLiteral("archiveModificationDate")).toDate(), *reader->archiveModificationDate());
    ASSERT_TRUE(metadata.count(QStringLiteral("libraryPath")));
    EXPECT_EQ(metadata.at(QStringLiteral("libraryPath")).toString(), m_library->path());
    EXPECT_EQ(savedPhotoCount(*reader), 3u);

    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Version number: ")),
              QStringList{QStringLiteral("Version number: ") + reader->versionNumber()->versionString()});
    EXPECT_EQ(loadedLines(), (QStringList{QStringLiteral("Loaded 2 keywords…"), QStringLiteral("Loaded 0 face names…"),
                                          QStringLiteral("Loaded 0 places…"), QStringLiteral("Loaded 1 events…"),
                                          QStringLiteral("Loaded 0 albums…")}));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Loading photos…")).size(), 1);
}

TEST_F(ReaderPipelineTest, AStageErrorStopsTheLaterStagesButArchiveDidLoadRuns)
{
    const struct {
        const char* hook;
        QStringList loaded;  // the "Loaded …" lines written
    } cases[] = {
        {"archiveWillLoad", {}},
        {"loadKeywords", {QStringLiteral("Loaded 2 keywords…")}},
        {"loadNamedFaces", {QStringLiteral("Loaded 2 keywords…"), QStringLiteral("Loaded 0 face names…")}},
        {"loadPlaces",
         {QStringLiteral("Loaded 2 keywords…"), QStringLiteral("Loaded 0 face names…"), QStringLiteral("Loaded 0 places…")}},
        {"loadUserPlaces",
         {QStringLiteral("Loaded 2 keywords…"), QStringLiteral("Loaded 0 face names…"), QStringLiteral("Loaded 0 places…")}},
        {"loadPhotos",
         {QStringLiteral("Loaded 2 keywords…"), QStringLiteral("Loaded 0 face names…"), QStringLiteral("Loaded 0 places…")}},
        {"loadEvents",
         {QStringLiteral("Loaded 2 keywords…"), QStringLiteral("Loaded 0 face names…"), QStringLiteral("Loaded 0 places…"),
          QStringLiteral("Loaded 0 events…")}},
        {"loadAlbums",
         {QStringLiteral("Loaded 2 keywords…"), QStringLiteral("Loaded 0 face names…"), QStringLiteral("Loaded 0 places…"),
          QStringLiteral("Loaded 0 events…"), QStringLiteral("Loaded 0 albums…")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hook);
        m_log->clear();
        const QString hook = QString::fromLatin1(c.hook);
        ScriptedReader::Script script;
        script.keywordCount = 2;
        script.photoCount = 2;
        script.outcomes[hook] = Outcome::Fail;
        const auto reader = run(script);

        const platform::ErrorPtr error = reader->operationError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ScriptedReader::FailureCode);
        QStringList expected = fullReadCalls().mid(0, fullReadCalls().indexOf(hook) + 1);
        if (hook != QLatin1String("archiveWillLoad"))
            expected.push_back(QStringLiteral("archiveDidLoad"));
        EXPECT_EQ(reader->calls(), expected);
        EXPECT_EQ(loadedLines(), c.loaded);
        EXPECT_TRUE(reader->didLoadNewData());
        EXPECT_FALSE(reader->isObservingContextSaves());
        EXPECT_FALSE(savedMetadata(*reader).count(QStringLiteral("archiveModificationDate")));
    }
}

TEST_F(ReaderPipelineTest, AnExceptionInAStageBecomes1003AfterArchiveDidLoadAndEndsTheObservation)
{
    ScriptedReader::Script script;
    script.photoCount = 1;
    script.outcomes[QStringLiteral("loadPhotos")] = Outcome::Throw;
    const auto reader = run(script);

    const platform::ErrorPtr error = reader->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), ZRErrorDomain);
    EXPECT_EQ(error->code(), ZRCaughtExceptionErrorCode);
    const QStringList calls = reader->calls();
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls.mid(calls.size() - 3),
              (QStringList{QStringLiteral("loadPhotos"), QStringLiteral("archiveDidLoad"),
                           QStringLiteral("cleanupAfterCaughtException")}));
    EXPECT_FALSE(reader->isObservingContextSaves());
    EXPECT_FALSE(savedMetadata(*reader).count(QStringLiteral("archiveModificationDate")));
}

TEST_F(ReaderPipelineTest, CancellingDuringThePhotosKeepsTheSavedBatchesWithoutTheDate)
{
    ScriptedReader::Script script;
    script.photoCount = 30;
    script.photoFlushBatchSize = 10;
    script.cancelAfterPhoto = 23;
    auto archive = makeArchive(m_library);
    const auto reader = run(script, archive);

    const platform::ErrorPtr error = reader->operationError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(isUserCancelledError(error));
    EXPECT_EQ(reader->calls().last(), QStringLiteral("archiveDidLoad"));
    EXPECT_FALSE(reader->calls().contains(QStringLiteral("loadEvents")));
    EXPECT_EQ(savedPhotoCount(*reader), 20u) << "the two completed batches";
    EXPECT_FALSE(savedMetadata(*reader).count(QStringLiteral("archiveModificationDate")));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Loaded 20 photos…")).size(), 1);
}

TEST_F(ReaderPipelineTest, ACancelledReaderChangesNothingInItsSnapshot)
{
    ScriptedReader::Script script;
    script.photoCount = 3;
    script.cancelAfterPhoto = 2;
    auto archive = makeArchive(m_library);
    auto reader = ScriptedReader::make(script);
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, false);
    EXPECT_TRUE(reader->isCancelled());
    EXPECT_FALSE(archive->isLoaded());
    EXPECT_FALSE(archive->persistentStoreCoordinator());
    EXPECT_FALSE(archive->loadError());
}

TEST_F(ReaderPipelineTest, OnlyIfModifiedReadsWhenTheLibraryDataIsNewerOrADateIsMissing)
{
    // The library data's date is AlbumData.xml's for an iPhoto snapshot; an
    // Aperture record of the same folder has none (no tmSync.plist).
    const QString albumData = m_built.filePath(QStringLiteral("AlbumData.xml"));
    const QDateTime originalTime = QFileInfo(albumData).lastModified();
    const QDateTime fileTime = QDateTime::fromSecsSinceEpoch(1300000000, Qt::UTC);
    {
        QFile file(albumData);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(fileTime, QFileDevice::FileModificationTime));
    }
    const platform::Date libraryDate = platform::Date::fromQDateTime(fileTime);
    auto undated = makeLibrary(m_built.path, QStringLiteral("Undated"));
    undated->setLibraryType(VLLibraryTypeAperture);

    const platform::ErrorPtr earlierError = VLArchiveLoadOperation::readerError(1300, QStringLiteral("earlier"));
    enum class SnapshotDate { None, Earlier, Same, Later };
    const struct {
        bool onlyIfModified;
        bool libraryDateKnown;
        SnapshotDate snapshot;
        bool earlierLoadError;
        bool reads;
    } cases[] = {
        {false, true, SnapshotDate::Same, false, true},
        {false, false, SnapshotDate::None, true, true},
        {true, true, SnapshotDate::None, true, true},
        {true, true, SnapshotDate::Earlier, false, true},
        {true, true, SnapshotDate::Same, false, false},
        {true, true, SnapshotDate::Later, false, false},
        {true, false, SnapshotDate::Same, true, true},
        {true, false, SnapshotDate::None, false, true},
        {true, false, SnapshotDate::None, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "onlyIfModified " << c.onlyIfModified << " library date " << c.libraryDateKnown
                                        << " snapshot " << int(c.snapshot) << " error " << c.earlierLoadError);
        auto archive = makeArchive(c.libraryDateKnown ? m_library : undated);
        switch (c.snapshot) {
        case SnapshotDate::None:
            break;
        case SnapshotDate::Earlier:
            archive->setArchiveModificationDate(libraryDate.addingTimeInterval(-1));
            break;
        case SnapshotDate::Same:
            archive->setArchiveModificationDate(libraryDate);
            break;
        case SnapshotDate::Later:
            archive->setArchiveModificationDate(libraryDate.addingTimeInterval(60));
            break;
        }
        archive->setLoadError(c.earlierLoadError ? earlierError : nullptr);
        auto reader = ScriptedReader::make({});
        reader->setArchive(archive);
        reader->setLoadOnlyIfModified(c.onlyIfModified);
        EXPECT_EQ(reader->archiveModificationDate().has_value(), c.libraryDateKnown);
        EXPECT_EQ(reader->shouldLoad(), c.reads);
        reader->start();
        EXPECT_FALSE(reader->operationError());
        EXPECT_EQ(reader->didLoadNewData(), c.reads);
        EXPECT_EQ(reader->calls().isEmpty(), !c.reads);
    }
    QFile file(albumData);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(originalTime, QFileDevice::FileModificationTime));
}

TEST_F(ReaderPipelineTest, PhotosAreFlushedBeforeThePhotoThatWouldOverfillTheBatch)
{
    const struct {
        int photoCount;
        std::int32_t loadMode;
        bool flushes;
    } cases[] = {{1000, 0, false}, {1001, 0, true}, {1001, 1, false}};
    for (const auto& c : cases) {
        const int photoCount = c.photoCount;
        SCOPED_TRACE(testing::Message() << photoCount << " photos in load mode " << c.loadMode);
        m_log->clear();
        ScriptedReader::Script script;
        script.photoCount = photoCount;
        script.loadMode = c.loadMode;
        bool checkedAfterFlush = false;
        script.beforePhoto = [&checkedAfterFlush, flushes = c.flushes](ScriptedReader& reader, int photo) {
            if (photo != 1001 || !flushes)
                return;
            // The flush ran just before this photo.
            EXPECT_TRUE(reader.objectMapForEntityName(QStringLiteral("VLPhoto")).isEmpty());
            EXPECT_TRUE(reader.objectMapForEntityName(QStringLiteral("VLImageFile")).isEmpty());
            EXPECT_TRUE(reader.currentPhotoBatch().isEmpty());
            EXPECT_FALSE(reader.photoForID(1, false));
            EXPECT_TRUE(reader.madePhoto(1)->isFault());
            EXPECT_TRUE(reader.madePhoto(1000)->isFault());
            checkedAfterFlush = true;
        };
        const auto reader = run(script);
        ASSERT_FALSE(reader->operationError());
        EXPECT_EQ(checkedAfterFlush, c.flushes);
        EXPECT_EQ(m_log->linesContaining(QStringLiteral("Loaded 1000 photos…")).size(), c.flushes ? 1 : 0);
        EXPECT_EQ(reader->objectMapForEntityName(QStringLiteral("VLPhoto")).size(), c.flushes ? 1 : photoCount);
        EXPECT_EQ(reader->loadedPhotoCount(), static_cast<std::uint64_t>(photoCount));
        EXPECT_EQ(savedPhotoCount(*reader), static_cast<std::size_t>(photoCount));
    }
}

// The flushes of a store the read made itself need not wait for the disk,
// keep their journal in memory and leave the secondary indexes out: the
// final save, which makes the file count as complete, builds the indexes,
// journals in a file and waits for the disk, which covers every page before
// it. A store the read was given is saved as always. A read that fails
// leaves a store without the indexes, which the next opening builds.
TEST_F(ReaderPipelineTest, OnlyTheFinalSaveOfANewStoreWaitsForTheDiskAndBuildsTheIndexes)
{
    const struct {
        const char* name;
        bool givenStore;
        bool failEvents;
        bool fillingDuringPhotos;
        QStringList levels;    // the sync levels the read's saves set, in order
        QStringList journals;  // the journal modes they set
        bool indexesDropped;   // the read's first save drops the secondary indexes
        bool indexesBuilt;     // its last save builds them again
    } cases[] = {
        {"new store", false, false, true, {"OFF", "FULL"}, {"MEMORY", "DELETE"}, true, true},
        {"new store, failed read", false, true, true, {"OFF"}, {"MEMORY"}, true, false},
        {"given store", true, false, false, {}, {}, false, false},
    };
    // Every index that a store of the model holds when made in one go.
    testsupport::TemporaryFolder folder;
    const QString reference = folder.filePath("reference.varndb");
    ASSERT_TRUE(platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel())
                    ->addPersistentStore(reference));
    const QStringList allIndexes = testsupport::sqliteIndexNames(reference);
    ASSERT_GT(allIndexes.size(), 10);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = makeArchive(m_library);
        std::shared_ptr<ScriptedReader> first;
        if (c.givenStore) {
            first = run({}, archive);
            ASSERT_FALSE(first->operationError());
        }
        ScriptedReader::Script script;
        script.photoCount = 25;
        script.photoFlushBatchSize = 10;
        if (c.failEvents)
            script.outcomes[QStringLiteral("loadEvents")] = Outcome::Fail;
        QStringList levels, journals;
        int dropped = 0, built = 0, builtInLastSave = 0;
        std::optional<bool> fillingDuringPhotos;
        std::optional<QStringList> indexesDuringPhotos;
        script.beforePhoto = [&](ScriptedReader& reader, int photo) {
            if (photo == 1) {
                // The store's connection opens with the first flush, and takes the trace then.
                reader.persistentStoreCoordinator()->setTraceCallback([&](const QString& sql, const platform::ValueArray&) {
                    if (sql.startsWith(QStringLiteral("PRAGMA synchronous = ")))
                        levels += sql.mid(int(qstrlen("PRAGMA synchronous = ")));
                    else if (sql.startsWith(QStringLiteral("PRAGMA journal_mode = ")))
                        journals += sql.mid(int(qstrlen("PRAGMA journal_mode = ")));
                    else if (sql.startsWith(QStringLiteral("DROP INDEX")))
                        ++dropped;
                    else if (sql.startsWith(QStringLiteral("CREATE INDEX")))
                        ++built;
                    else if (sql.startsWith(QStringLiteral("BEGIN")))
                        builtInLastSave = built;
                });
            }
            if (photo == 15) {
                fillingDuringPhotos = reader.persistentStore()->isBeingFilled();
                indexesDuringPhotos = testsupport::sqliteIndexNames(reader.persistentStore()->path());
                // No journal file beside a store being filled, even between saves.
                EXPECT_FALSE(QFileInfo::exists(reader.persistentStore()->path() + QStringLiteral("-journal")));
            }
        };
        auto reader = ScriptedReader::make(script);
        reader->setArchive(archive);
        if (first) {
            reader->setLoadMode(2);
            reader->setPersistentStoreCoordinator(first->persistentStoreCoordinator());
            reader->setPersistentStore(first->persistentStore());
        }
        reader->start();
        EXPECT_EQ(bool(reader->operationError()), c.failEvents);
        ASSERT_TRUE(fillingDuringPhotos);
        EXPECT_EQ(*fillingDuringPhotos, c.fillingDuringPhotos);
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(journals, c.journals);
        EXPECT_EQ(dropped, c.indexesDropped ? allIndexes.size() : 0);
        EXPECT_EQ(built, c.indexesBuilt ? allIndexes.size() : 0);
        EXPECT_EQ(builtInLastSave, 0) << "the indexes are built in the final save, not before";
        ASSERT_TRUE(indexesDuringPhotos);
        EXPECT_EQ(*indexesDuringPhotos, c.fillingDuringPhotos ? QStringList() : allIndexes);
        EXPECT_FALSE(reader->persistentStore()->isBeingFilled()) << "later saves journal in a file";
        EXPECT_TRUE(reader->persistentStore()->syncsEachSave()) << "later saves wait for the disk";
        const QString path = reader->persistentStore()->path();
        EXPECT_EQ(testsupport::sqliteIndexNames(path), c.failEvents ? QStringList() : allIndexes);
        EXPECT_EQ(savedPhotoCount(*reader), c.failEvents ? 20u : 25u);
        EXPECT_EQ(testsupport::sqliteIndexNames(path), allIndexes) << "opening the store builds what it lacks";
    }
}

TEST_F(ReaderPipelineTest, AFreshReadAfterAnEarlierOneMakesANewStore)
{
    auto archive = makeArchive(m_library);
    auto first = ScriptedReader::make({});
    archive->loadWithOperation(first, nullptr, 0.0f, false, false, false);
    ASSERT_TRUE(archive->isLoaded());
    const auto firstStore = archive->persistentStore();
    ASSERT_TRUE(firstStore);

    ScriptedReader::Script script;
    script.photoCount = 1;
    auto second = ScriptedReader::make(script);
    archive->loadWithOperation(second, nullptr, 0.0f, false, false, false);
    ASSERT_TRUE(archive->isLoaded());
    EXPECT_NE(second->persistentStoreCoordinator(), first->persistentStoreCoordinator());
    EXPECT_NE(second->persistentStore()->path(), firstStore->path());
    EXPECT_EQ(archive->persistentStore(), second->persistentStore());
}

TEST_F(ReaderPipelineTest, AReaderWhoseStoreIsGivenWorksOnIt)
{
    // As a chain gives its members the store of the members before.
    auto archive = makeArchive(m_library);
    auto first = run({}, archive);
    ASSERT_FALSE(first->operationError());

    auto second = ScriptedReader::make({});
    second->setArchive(archive);
    second->setLoadMode(2);
    second->setPersistentStoreCoordinator(first->persistentStoreCoordinator());
    second->setPersistentStore(first->persistentStore());
    second->start();
    EXPECT_FALSE(second->operationError());
    EXPECT_EQ(second->persistentStore(), first->persistentStore());
}

TEST_F(ReaderPipelineTest, AFailedReadIntoACompletedStoreLeavesItWithoutTheDate)
{
    // The earlier read's date must not vouch for the batches a later, failed
    // read saved into the same store.
    auto archive = makeArchive(m_library);
    auto first = run({}, archive);
    ASSERT_FALSE(first->operationError());
    ASSERT_TRUE(savedMetadata(*first).count(QStringLiteral("archiveModificationDate")));

    ScriptedReader::Script script;
    script.photoCount = 15;
    script.photoFlushBatchSize = 10;
    script.outcomes[QStringLiteral("loadEvents")] = Outcome::Fail;
    auto second = ScriptedReader::make(script);
    second->setArchive(archive);
    second->setLoadMode(2);
    second->setPersistentStoreCoordinator(first->persistentStoreCoordinator());
    second->setPersistentStore(first->persistentStore());
    second->start();
    ASSERT_TRUE(second->operationError());
    EXPECT_EQ(savedPhotoCount(*second), 10u) << "the first batch was flushed";
    EXPECT_FALSE(savedMetadata(*second).count(QStringLiteral("archiveModificationDate")));
}

TEST_F(ReaderPipelineTest, AnUpdateInPlaceKeepsItsLastSaveNotificationWithCountsAndIds)
{
    ScriptedReader::Script script;
    script.keywordCount = 2;
    script.photoCount = 3;
    script.loadMode = 1;
    const auto update = run(script);
    ASSERT_FALSE(update->operationError());
    const auto notification = update->contextDidSaveNotification();
    ASSERT_TRUE(notification);
    const platform::ValueDictionary counts = VLArchiveLoadOperation::createSaveNotificationDescription(*notification);
    ASSERT_TRUE(counts.count(QStringLiteral("VLKeyword")));
    const platform::Value keywords = counts.at(QStringLiteral("VLKeyword"));
    EXPECT_EQ(keywords.value(QStringLiteral("inserted")), platform::Value(std::int32_t(2)));
    EXPECT_EQ(keywords.value(QStringLiteral("inserted IDs")),
              platform::Value(platform::ValueArray{platform::Value(std::int64_t(1)), platform::Value(std::int64_t(2))}));
    ASSERT_TRUE(counts.count(QStringLiteral("VLPhoto")));
    EXPECT_EQ(counts.at(QStringLiteral("VLPhoto")).value(QStringLiteral("inserted")), platform::Value(std::int32_t(3)));

    script.loadMode = 0;
    EXPECT_FALSE(run(script)->contextDidSaveNotification()) << "kept in load mode 1 only";
}

TEST_F(ReaderPipelineTest, AMissingLibraryFolderIs1103AndNothingRuns)
{
    auto gone = makeLibrary(m_folder.filePath(QStringLiteral("Gone.photolibrary")), QStringLiteral("Gone"));
    const auto reader = run({}, makeArchive(gone));
    const platform::ErrorPtr error = reader->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), VLErrorDomain);
    EXPECT_EQ(error->code(), 1103);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The library “Gone” could not be found."));
    EXPECT_TRUE(reader->calls().isEmpty());
    EXPECT_FALSE(reader->didLoadNewData());
    EXPECT_FALSE(reader->persistentStoreCoordinator());
}

TEST_F(ReaderPipelineTest, ASnapshotWithoutLibraryLogsNoInformationAndDropsTheLibraryPath)
{
    // A store that an earlier read of a library left, now filled for an import scan.
    auto earlier = run({});
    ASSERT_FALSE(earlier->operationError());
    ASSERT_TRUE(savedMetadata(*earlier).count(QStringLiteral("libraryPath")));
    m_log->clear();

    auto scan = std::make_shared<VLArchive>();
    scan->setArchiveType(2);
    scan->setUseSQLiteStore(true);
    auto reader = ScriptedReader::make({});
    reader->setArchive(scan);
    reader->setLogger(recordingLogger(m_log, false));
    reader->setLoadMode(2);
    reader->setPersistentStoreCoordinator(earlier->persistentStoreCoordinator());
    reader->setPersistentStore(earlier->persistentStore());
    reader->start();

    EXPECT_FALSE(reader->operationError());
    EXPECT_EQ(reader->calls(), fullReadCalls());
    EXPECT_FALSE(reader->versionNumber());
    EXPECT_EQ(m_log->lines(), QStringList());
    const platform::ValueDictionary metadata = savedMetadata(*reader);
    EXPECT_FALSE(metadata.count(QStringLiteral("libraryPath")));
    EXPECT_FALSE(metadata.count(QStringLiteral("versionNumber")));
}

TEST_F(ReaderPipelineTest, ACopyCarriesTheListedSettingsAndNothingElse)
{
    auto archive = makeArchive(m_library);
    auto original = ScriptedReader::make({});
    const auto logger = recordingLogger(m_log);
    original->setArchive(archive);
    original->setLogger(logger);
    original->setLoadOnlyIfModified(true);
    original->setLoadMode(2);
    original->setAssignOriginalLibraryPath(true);
    original->setLoadAllDetectedFaceAttributes(false);
    original->setLoadAllPlaceAttributes(false);
    original->setLoadSmartAlbumFilters(true);
    original->setLoadUneditedPreviews(true);
    original->setLoadImageAdjustments(true);
    original->setMakeTrashedPhotosVisible(true);
    original->setEnablePeriodicFlushing(false);
    original->setPhotoFlushBatchSize(7);
    original->setObjectIDsToLoad({1, 2}, QStringLiteral("VLPhoto"));
    original->setObjectIDsToLoad({}, QStringLiteral("VLAlbum"));
    original->setDidLoadNewData(true);

    const auto copy = std::dynamic_pointer_cast<ScriptedReader>(original->copyWithZone());
    ASSERT_TRUE(copy);
    // Carried.
    EXPECT_EQ(copy->archive(), archive);
    EXPECT_EQ(copy->logger(), logger);
    EXPECT_TRUE(copy->loadOnlyIfModified());
    EXPECT_EQ(copy->loadMode(), 2);
    EXPECT_TRUE(copy->assignOriginalLibraryPath());
    EXPECT_FALSE(copy->loadAllDetectedFaceAttributes());
    EXPECT_FALSE(copy->loadAllPlaceAttributes());
    EXPECT_TRUE(copy->loadSmartAlbumFilters());
    EXPECT_EQ(copy->objectIDsToLoadByEntityName(), original->objectIDsToLoadByEntityName());
    // Back to the defaults.
    EXPECT_FALSE(copy->loadUneditedPreviews());
    EXPECT_FALSE(copy->loadImageAdjustments());
    EXPECT_FALSE(copy->makeTrashedPhotosVisible());
    EXPECT_TRUE(copy->enablePeriodicFlushing());
    EXPECT_EQ(copy->photoFlushBatchSize(), 1000u);
    EXPECT_FALSE(copy->didLoadNewData());
    // The restrictions are the copy's own.
    copy->addObjectIDsToLoad({3}, QStringLiteral("VLPhoto"));
    EXPECT_FALSE(original->shouldLoadObjectWithID(3, QStringLiteral("VLPhoto")));
}

} // namespace
