// The snapshot's store files and load cycle: where stores go and when they
// are deleted, forced, pending and dropped load requests, adopting a
// reader's stack, load errors, and discarding content.

#include "Varnel/Archive/ArchiveTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using archivetest::ArchiveTestReader;
using archivetest::Gate;
using archivetest::LibraryDescription;

namespace vlarchivetests {

QString storePathOf(const VLArchive& archive)
{
    const auto store = archive.persistentStore();
    return store ? store->path() : QString();
}

platform::ErrorPtr readError(const char* text)
{
    return platform::Error::create(QStringLiteral("ArchiveTests"), 7,
                                   {{platform::LocalizedDescriptionKey, platform::Value(text)}});
}

} // namespace vlarchivetests

using ArchiveStoreFiles = archivetest::ArchiveTest;
using ArchiveLoading = archivetest::ArchiveTest;
using ArchiveFinishing = archivetest::ArchiveTest;
using ArchiveDiscarding = archivetest::ArchiveTest;

TEST_F(ArchiveStoreFiles, DisplayStoresAreNamedAfterTheLibraryAndPreviewStoresByUUID)
{
    const QString libraryData = VLLibrary::sqlStoreCacheDirectory();
    const QString previewCache = VLLibrary::previewSqlStoreCacheDirectory();
    EXPECT_TRUE(libraryData.endsWith(QStringLiteral("/cache/VarnelTests/Library Data"))) << libraryData.toStdString();
    EXPECT_TRUE(previewCache.endsWith(QStringLiteral("/cache/VarnelTests/Preview Cache"))) << previewCache.toStdString();

    // Two libraries of one name get two files; a name with a slash stays inside the folder.
    const auto first = loadedDisplayArchive(QStringLiteral("Family"), archivetest::sampleLibrary());
    const auto second = loadedDisplayArchive(QStringLiteral("Family"), archivetest::sampleLibrary());
    const auto slashed = loadedDisplayArchive(QStringLiteral("a/b"), archivetest::sampleLibrary());
    EXPECT_EQ(vlarchivetests::storePathOf(*first), libraryData + QStringLiteral("/Family.varndb"));
    EXPECT_EQ(vlarchivetests::storePathOf(*second), libraryData + QStringLiteral("/Family 2.varndb"));
    EXPECT_EQ(vlarchivetests::storePathOf(*slashed), libraryData + QStringLiteral("/a:b.varndb"));
    EXPECT_EQ(first->library()->sqlStoreURL(), QUrl::fromLocalFile(libraryData + QStringLiteral("/Family.varndb")));

    const auto transfer = loadedTransferArchive(archivetest::sampleLibrary());
    const QFileInfo transferFile(vlarchivetests::storePathOf(*transfer));
    EXPECT_EQ(transferFile.path(), previewCache);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.varndb$"))
                    .match(transferFile.fileName())
                    .hasMatch())
        << transferFile.fileName().toStdString();
}

TEST_F(ArchiveStoreFiles, OnlyPreviewStoresInsideThePreviewFolderGoWithTheirSnapshot)
{
    // A folder whose name only begins like the preview folder is not inside it.
    const QString lookalike = VLLibrary::previewSqlStoreCacheDirectory() + QStringLiteral("2");
    const QString outside = m_folder.filePath(QStringLiteral("Saved.varndb"));
    QDir().mkpath(lookalike);
    struct Row {
        const char* why;
        std::int32_t archiveType;
        QString storePath;  // empty: one the snapshot makes
        bool removed;
    };
    const Row rows[] = {
        {"a transfer snapshot's own preview store", VLArchiveTypeTransfer, QString(), true},
        {"an import scan's own preview store", VLArchiveTypeImportScan, QString(), true},
        {"a store in a folder named like the preview folder", VLArchiveTypeTransfer,
         lookalike + QStringLiteral("/x.varndb"), false},
        {"a saved snapshot outside the caches", VLArchiveTypeTransfer, outside, false},
    };
    for (const Row& row : rows) {
        LibraryDescription description = archivetest::sampleLibrary();
        description.storePath = row.storePath;
        QString path;
        {
            auto archive = std::make_shared<VLArchive>();
            archive->setArchiveType(row.archiveType);
            archive->loadWithOperation(ArchiveTestReader::make(description), nullptr, 0.0f, false, false, false);
            ASSERT_TRUE(archive->isLoaded()) << row.why;
            path = vlarchivetests::storePathOf(*archive);
            testsupport::writeFile(path + QStringLiteral("-journal"), "journal");
        }
        EXPECT_EQ(!QFileInfo::exists(path), row.removed) << row.why;
        EXPECT_EQ(!QFileInfo::exists(path + QStringLiteral("-journal")), row.removed) << row.why;
    }
    // A display snapshot keeps its store: the cached-store reader opens it at the next start.
    QString displayPath;
    {
        const auto archive = loadedDisplayArchive(QStringLiteral("Kept"), archivetest::sampleLibrary());
        displayPath = vlarchivetests::storePathOf(*archive);
        archive->library()->setDisplayArchive(nullptr);
    }
    EXPECT_TRUE(QFileInfo::exists(displayPath));
}

TEST_F(ArchiveStoreFiles, CopiesAreEmptyTransferSnapshotsOfTheSameLibrary)
{
    const auto display = loadedDisplayArchive(QStringLiteral("Home"), archivetest::sampleLibrary());
    display->setLoaderPrototype(ArchiveTestReader::make(archivetest::sampleLibrary()));
    (void)display->createTemporaryObjectID();
    const auto copy = display->copyWithZone();
    EXPECT_EQ(copy->library(), display->library());
    EXPECT_EQ(copy->archiveType(), VLArchiveTypeTransfer);
    EXPECT_FALSE(copy->isLoaded());
    EXPECT_FALSE(copy->persistentStoreCoordinator());
    EXPECT_EQ(copy->createTemporaryObjectID(), -1) << "a copy counts its own temporary identifiers";
    ASSERT_TRUE(copy->loaderPrototype());
    EXPECT_NE(copy->loaderPrototype(), display->loaderPrototype()) << "the prototype is copied";
    EXPECT_TRUE(std::dynamic_pointer_cast<ArchiveTestReader>(copy->loaderPrototype()));

    const auto plain = std::make_shared<VLArchive>()->copyWithZone();
    EXPECT_FALSE(plain->loaderPrototype());
}

TEST_F(ArchiveLoading, ForcedRequestsCancelTheRunningLoadAndOnlyTheLastOneRuns)
{
    archivetest::LogCapture log;
    auto library = makeLibrary(QStringLiteral("Busy"));
    library->createDisplayArchive();
    const auto archive = library->displayArchive();
    auto gate = std::make_shared<Gate>();

    // A forced request while idle loads like any other.
    const auto running = ArchiveTestReader::make(archivetest::sampleLibrary(), gate);
    archive->loadWithOperation(running, nullptr, 0.0f, true, false, true);
    pumpUntil([&] { return archive->isLoading() && gate->entered(); });
    EXPECT_TRUE(archive->hasLoadOperationExecutingInThread(running->runningThread()));

    const auto dropped = ArchiveTestReader::make(archivetest::sampleLibrary());
    archive->loadWithOperation(dropped, nullptr, 0.0f, true, false, false);
    ASSERT_EQ(log.messages().size(), 1) << "a dropped request is logged";
    EXPECT_TRUE(log.messages().first().contains(QStringLiteral("dropped"))) << log.messages().first().toStdString();

    LibraryDescription replacedLibrary = archivetest::sampleLibrary();
    replacedLibrary.photoIDs = {1};
    LibraryDescription lastLibrary = archivetest::sampleLibrary();
    lastLibrary.photoIDs = {2, 3};
    const auto replaced = ArchiveTestReader::make(replacedLibrary);
    const auto last = ArchiveTestReader::make(lastLibrary);
    archive->loadWithOperation(replaced, nullptr, 0.0f, true, false, true);
    archive->loadWithOperation(last, nullptr, 0.0f, true, false, true);
    EXPECT_TRUE(running->isCancelled());

    gate->open();
    pumpUntil([&] { return archive->isLoaded() && !archive->isLoading(); });
    EXPECT_FALSE(dropped->hasRun()) << "a dropped request never runs";
    EXPECT_FALSE(replaced->hasRun()) << "a later forced request replaces a pending one";
    EXPECT_TRUE(last->hasRun());
    ASSERT_TRUE(archive->photos());
    EXPECT_EQ(archive->photos()->size(), 2u);
}

TEST_F(ArchiveLoading, ALoaderThatShouldNotLoadChangesNothing)
{
    // The only-if-modified rule, by the library data's date, the snapshot's and its last error.
    struct Row {
        const char* why;
        std::optional<double> libraryDate;
        std::optional<double> snapshotDate;
        bool earlierError;
        bool loads;
    };
    const Row rows[] = {
        {"library data newer", 200.0, 100.0, false, true},
        {"same date", 100.0, 100.0, false, false},
        {"snapshot newer", 100.0, 200.0, false, false},
        {"snapshot never loaded", 100.0, std::nullopt, false, true},
        {"library date unreadable", std::nullopt, 100.0, false, true},
        {"no dates at all", std::nullopt, std::nullopt, false, true},
        {"no dates after a failed load", std::nullopt, std::nullopt, true, false},
    };
    for (const Row& row : rows) {
        auto archive = std::make_shared<VLArchive>();
        if (row.snapshotDate)
            archive->setArchiveModificationDate(platform::Date(*row.snapshotDate));
        if (row.earlierError)
            archive->setLoadError(vlarchivetests::readError("earlier"));
        LibraryDescription description = archivetest::sampleLibrary();
        description.libraryDate = row.libraryDate ? std::optional(platform::Date(*row.libraryDate)) : std::nullopt;
        const auto reader = ArchiveTestReader::make(description);
        archive->loadWithOperation(reader, nullptr, 0.0f, false, true, false);
        EXPECT_EQ(reader->hasRun(), row.loads) << row.why;
        EXPECT_EQ(archive->isLoaded(), row.loads) << row.why;
        if (!row.loads) {
            EXPECT_FALSE(archive->isLoading()) << row.why;
            EXPECT_FALSE(archive->persistentStoreCoordinator()) << row.why << ": no stack was made";
            EXPECT_EQ(archive->archiveModificationDate().has_value(), row.snapshotDate.has_value()) << row.why;
            EXPECT_EQ(static_cast<bool>(archive->loadError()), row.earlierError) << row.why;
        }
    }
}

TEST_F(ArchiveLoading, AMainThreadRequestNeverWaitsForAWorkerFinishingALoad)
{
    auto library = makeLibrary(QStringLiteral("Shared"));
    library->createDisplayArchive();
    const auto archive = library->displayArchive();
    auto gate = std::make_shared<Gate>();
    const auto workerReader = ArchiveTestReader::make(archivetest::sampleLibrary(), gate);
    std::atomic<bool> workerDone{false};
    // A worker loads synchronously; the display snapshot is finished on the main thread.
    std::thread worker([&] {
        archive->loadWithOperation(workerReader, nullptr, 0.0f, false, false, false);
        workerDone.store(true);
    });
    while (!gate->entered())
        std::this_thread::yield();
    gate->open();
    while (!workerReader->isFinished())
        std::this_thread::yield();
    // The worker now waits for the main thread to finish its load. Requests
    // made here meanwhile return at once: an unforced one is dropped, a
    // forced one waits its turn.
    const auto dropped = ArchiveTestReader::make(archivetest::sampleLibrary());
    archive->loadWithOperation(dropped, nullptr, 0.0f, false, false, false);
    LibraryDescription later = archivetest::sampleLibrary();
    later.photoIDs = {99};
    const auto forced = ArchiveTestReader::make(later);
    archive->loadWithOperation(forced, nullptr, 0.0f, true, false, true);
    EXPECT_FALSE(dropped->hasRun());
    EXPECT_FALSE(forced->hasRun());

    pumpUntil([&] { return workerDone.load() && forced->hasRun() && !archive->isLoading(); });
    worker.join();
    EXPECT_FALSE(workerReader->isCancelled()) << "the worker's load had already ended when the forced request came";
    ASSERT_TRUE(archive->photos());
    EXPECT_EQ(archive->photos()->size(), 1u) << "the forced request ran after the worker's load";
}

TEST_F(ArchiveLoading, DefaultLoadsCopyThePrototypeAndDisplaySnapshotsReadLess)
{
    auto library = makeLibrary(QStringLiteral("Defaults"));
    library->createDisplayArchive();
    const auto archive = library->displayArchive();
    EXPECT_TRUE(archive->alwaysCreateContextOnMainThread());
    const auto prototype = ArchiveTestReader::make(archivetest::sampleLibrary());
    prototype->setLoadSmartAlbumFilters(true);
    archive->setLoaderPrototype(prototype);
    std::shared_ptr<VLArchiveLoadOperation> seen;
    archive->loadWithDefaultOperationInBackground(false, false,
                                                  [&](VLArchiveLoadOperation& loader) {
                                                      seen = std::static_pointer_cast<VLArchiveLoadOperation>(
                                                          loader.shared_from_this());
                                                  });
    ASSERT_TRUE(seen);
    EXPECT_NE(seen, prototype) << "every load runs a copy";
    EXPECT_FALSE(prototype->hasRun());
    EXPECT_FALSE(seen->loadAllPlaceAttributes());
    EXPECT_FALSE(seen->loadAllDetectedFaceAttributes());
    EXPECT_FALSE(seen->loadImageAdjustments());
    EXPECT_FALSE(seen->loadSmartAlbumFilters());
    EXPECT_TRUE(archive->isLoaded());

    // Without prototype: the built-in readers are there although nothing in
    // this program registered them, and the album-data reader, which claims
    // every library, reports the missing file.
    const auto orphan = std::make_shared<VLArchive>(makeLibrary(QStringLiteral("Orphan")));
    orphan->loadWithDefaultOperationInBackground(false, false, nullptr);
    ASSERT_TRUE(orphan->loadError());
    EXPECT_EQ(orphan->loadError()->domain(), VLErrorDomain);
    EXPECT_EQ(orphan->loadError()->code(), 1300);
}

TEST_F(ArchiveFinishing, ADisplayReloadMovesTheLibrarysStoreAndRemovesThePreviousFile)
{
    const auto archive = loadedDisplayArchive(QStringLiteral("Moving"), archivetest::sampleLibrary());
    const auto library = archive->library();
    const QString firstPath = vlarchivetests::storePathOf(*archive);
    EXPECT_EQ(library->sqlStoreURL(), QUrl::fromLocalFile(firstPath)) << "set by the first load";
    testsupport::writeFile(firstPath + QStringLiteral("-journal"), "journal");

    // While observers of isLoaded hear of the reload, objects of the old stack are still there.
    VLPhoto* oldPhoto = archive->photoWithID(10);
    ASSERT_TRUE(oldPhoto);
    std::weak_ptr<platform::ManagedObjectContext> oldContext = archive->managedObjectContext();
    std::int64_t seenInObserver = 0;
    archive->setIsLoaded(false);
    auto token = platform::observe(*archive, QStringLiteral("isLoaded"), platform::ObservingOption::New,
                                   [&](platform::Object&, const platform::KeyValueChange&) {
                                       seenInObserver = oldPhoto->idValue();
                                   });
    archive->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f, false, false, false);
    token.reset();
    EXPECT_EQ(seenInObserver, 10);
    EXPECT_FALSE(oldContext.expired()) << "released only at the end of the main-loop pass";
    const QString secondPath = vlarchivetests::storePathOf(*archive);
    EXPECT_NE(secondPath, firstPath);
    EXPECT_EQ(library->sqlStoreURL(), QUrl::fromLocalFile(secondPath));
    EXPECT_FALSE(QFileInfo::exists(firstPath)) << "the previous store goes";
    EXPECT_FALSE(QFileInfo::exists(firstPath + QStringLiteral("-journal")));
    pump();
    EXPECT_TRUE(oldContext.expired());

    // Reloading into the same file deletes nothing.
    LibraryDescription sameFile = archivetest::sampleLibrary();
    sameFile.photoIDs.clear();
    sameFile.storePath = secondPath;
    archive->loadWithOperation(ArchiveTestReader::make(sameFile), nullptr, 0.0f, false, false, false);
    EXPECT_EQ(vlarchivetests::storePathOf(*archive), secondPath);
    EXPECT_TRUE(QFileInfo::exists(secondPath));
    EXPECT_EQ(library->sqlStoreURL(), QUrl::fromLocalFile(secondPath));

    // A reader whose store could not be made leaves the library's store file and URL alone.
    LibraryDescription noStore = archivetest::sampleLibrary();
    noStore.storePath = m_folder.path();  // a folder: no store can be opened there
    archive->loadWithOperation(ArchiveTestReader::make(noStore), nullptr, 0.0f, false, false, false);
    EXPECT_TRUE(archive->loadError());
    EXPECT_TRUE(QFileInfo::exists(secondPath));
    EXPECT_EQ(library->sqlStoreURL(), QUrl::fromLocalFile(secondPath));
}

TEST_F(ArchiveFinishing, ATransferReloadIntoANewStoreRemovesItsPreviousPreviewFile)
{
    const auto archive = loadedTransferArchive(archivetest::sampleLibrary());
    const QString firstPath = vlarchivetests::storePathOf(*archive);
    archive->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f, false, false, false);
    const QString secondPath = vlarchivetests::storePathOf(*archive);
    EXPECT_NE(secondPath, firstPath);
    EXPECT_FALSE(QFileInfo::exists(firstPath));
    EXPECT_TRUE(QFileInfo::exists(secondPath));
}

TEST_F(ArchiveFinishing, LoadErrorsCancellationsAndReadsWithoutNewData)
{
    const auto archive = loadedTransferArchive(archivetest::sampleLibrary());
    const auto firstStore = archive->persistentStore();

    // A read that failed after filling the store: loaded, with its error.
    LibraryDescription failing = archivetest::sampleLibrary();
    failing.photoIDs = {77};
    failing.error = vlarchivetests::readError("stage failed");
    archive->loadWithOperation(ArchiveTestReader::make(failing), nullptr, 0.0f, false, false, false);
    EXPECT_TRUE(archive->isLoaded());
    ASSERT_TRUE(archive->loadError());
    EXPECT_EQ(archive->loadError()->localizedDescription(), QStringLiteral("stage failed"));
    EXPECT_TRUE(archive->photoWithID(77));
    const auto secondStore = archive->persistentStore();

    // A clean load clears the error.
    archive->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f, false, false, false);
    EXPECT_FALSE(archive->loadError());
    const auto thirdStore = archive->persistentStore();

    // A read without new data keeps the stack, records its error and clears isLoaded and the date.
    LibraryDescription nothing;
    nothing.readsNothing = true;
    nothing.error = vlarchivetests::readError("library missing");
    archive->loadWithOperation(ArchiveTestReader::make(nothing), nullptr, 0.0f, false, false, false);
    EXPECT_FALSE(archive->isLoaded());
    EXPECT_TRUE(archive->isContentDiscarded());
    EXPECT_FALSE(archive->archiveModificationDate());
    ASSERT_TRUE(archive->loadError());
    EXPECT_EQ(archive->loadError()->localizedDescription(), QStringLiteral("library missing"));
    EXPECT_EQ(archive->persistentStore(), thirdStore);
    EXPECT_FALSE(archive->photos()) << "lookups answer nothing while not loaded";

    // A cancelled reader changes nothing but the current operation.
    const auto cancelled = ArchiveTestReader::make(archivetest::sampleLibrary());
    cancelled->cancel();
    archive->loadWithOperation(cancelled, nullptr, 0.0f, false, false, false);
    EXPECT_FALSE(archive->isLoaded());
    EXPECT_EQ(archive->persistentStore(), thirdStore);
    EXPECT_FALSE(archive->isLoading());
    EXPECT_NE(firstStore, secondStore);
}

TEST_F(ArchiveDiscarding, DiscardDropsUnusedContentLaterAndOnlyWhenStillUnused)
{
    const auto archive = loadedDisplayArchive(QStringLiteral("Discard"), archivetest::sampleLibrary());
    EXPECT_FALSE(archive->isContentDiscarded());

    // Ending an access that was never begun leaves the counter at 0.
    archive->endContentAccess();
    // While content is accessed, nothing happens.
    {
        platform::ContentAccess access(*archive);
        ASSERT_TRUE(access);
        archive->discardContentIfPossible();
        pump();
        EXPECT_TRUE(archive->isLoaded());
    }
    // An access begun after the discard was asked for, before it runs, keeps the content.
    archive->discardContentIfPossible();
    {
        platform::ContentAccess late(*archive);
        pump();
        EXPECT_TRUE(archive->isLoaded()) << "the later discard checks again";
    }
    // A load that begins after the discard was asked for keeps the content too.
    auto gate = std::make_shared<Gate>();
    archive->discardContentIfPossible();
    archive->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary(), gate), nullptr, 0.0f, true,
                               false, false);
    pump();
    EXPECT_TRUE(archive->isLoaded()) << "the later discard sees the load";
    gate->open();
    pumpUntil([&] { return !archive->isLoading(); });
    EXPECT_TRUE(archive->isLoaded());
    const QString loadedPath = vlarchivetests::storePathOf(*archive);
    // Nobody using it: dropped once the main loop gets to it.
    archive->discardContentIfPossible();
    EXPECT_TRUE(archive->isLoaded());
    pump();
    EXPECT_FALSE(archive->isLoaded());
    EXPECT_TRUE(archive->isContentDiscarded());
    EXPECT_FALSE(archive->archiveModificationDate());
    EXPECT_FALSE(archive->photoWithID(10));
    ASSERT_TRUE(archive->persistentStore()) << "a new, empty stack";
    EXPECT_NE(vlarchivetests::storePathOf(*archive), loadedPath);
    EXPECT_TRUE(QFileInfo::exists(loadedPath)) << "the library's store stays for the next start";

    // A discard of an archive that is not loaded does nothing; a reload loads like a new one.
    archive->discardContentIfPossible();
    archive->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f, false, false, false);
    EXPECT_TRUE(archive->isLoaded());
    EXPECT_TRUE(archive->photoWithID(10));
}

TEST_F(ArchiveDiscarding, AStackReplacedWhileContentIsAccessedStaysUntilTheAccessEnds)
{
    const auto archive = loadedTransferArchive(archivetest::sampleLibrary());
    VLPhoto* kept = archive->photoWithID(11);
    ASSERT_TRUE(kept);
    std::weak_ptr<platform::ManagedObjectContext> oldContext = archive->managedObjectContext();
    auto access = std::make_unique<platform::ContentAccess>(*archive);
    archive->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f, false, false, false);
    pump();
    EXPECT_FALSE(oldContext.expired()) << "held content keeps the replaced stack";
    EXPECT_EQ(kept->idValue(), 11);
    access.reset();
    pump();
    EXPECT_TRUE(oldContext.expired());
}

// A shown snapshot's hold: never discarded while held, yet each stack a
// load replaces is released after the pass; a content access begun as well
// still keeps the replaced stack until it ends.
TEST_F(ArchiveDiscarding, DiscardProtectionKeepsTheContentButNotReplacedStacks)
{
    const auto archive = loadedTransferArchive(archivetest::sampleLibrary());
    platform::ContentAccess shown(archive->discardProtection());
    ASSERT_TRUE(shown);
    for (int reload = 0; reload < 3; ++reload) {
        std::weak_ptr<platform::ManagedObjectContext> old = archive->managedObjectContext();
        archive->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f, false, false,
                                   false);
        pump();
        EXPECT_TRUE(old.expired()) << reload;
        archive->discardContentIfPossible();
        archive->discardProtection().discardContentIfPossible();
        pump();
        EXPECT_TRUE(archive->isLoaded()) << reload;
        EXPECT_FALSE(archive->discardProtection().isContentDiscarded());
    }
    std::weak_ptr<platform::ManagedObjectContext> used = archive->managedObjectContext();
    {
        platform::ContentAccess access(*archive);
        archive->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f, false, false,
                                   false);
        pump();
        EXPECT_FALSE(used.expired()) << "a content access still keeps the stack it may use";
    }
    pump();
    EXPECT_TRUE(used.expired());
    // Ended once (and once more, which changes nothing): the snapshot may go.
    shown.reset();
    archive->discardProtection().endContentAccess();
    archive->discardContentIfPossible();
    pump();
    EXPECT_TRUE(archive->isContentDiscarded());
}

TEST_F(ArchiveFinishing, ATransferSnapshotFinishedOnTheMainThreadServesItsTaskThread)
{
    auto archive = std::make_shared<VLArchive>();
    archive->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f, true, false,
                               false);
    pumpUntil([&] { return archive->isLoaded(); });
    // Background loads are finished on the main thread; the task's thread then uses the snapshot.
    bool found = false;
    std::thread task([&] { found = archive->photoWithID(10) != nullptr; });
    task.join();
    EXPECT_TRUE(found);
}
