// The transfer task item: what the three kinds of drop make of it, the
// version checks that keep it from starting, its stages and cancellation,
// the duplicate step and the duplicate panes' calls, the destination check,
// the backup, the commit's completion and its message. Fixture libraries are
// read by the registry's readers and the preview is built by the real
// transfer operation; only the commit and the backup (which drive iPhoto and
// copy whole libraries) are scripted here (the end-to-end tests run them for
// real).

#include "Varnel/Transfer/PhotoTransferListItemTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLMultiOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLFolderLoadOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRLogger.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace transferitemtest {

using phototransfertest::PhotoTransferTest;

class TransferItemTest : public TransferItemFixture
{
protected:
    // Runs the main loop until the item is in that stage and its operation
    // has reported back; false after Patience.
    static bool waitForStage(const std::shared_ptr<VLPhotoTransferListItem>& item, std::int32_t stage)
    {
        return platform::runMainLoopUntil([&] { return item->currentStage() == stage; }, Patience);
    }

    // A transfer snapshot of each library read as the drop's display snapshot is.
    std::shared_ptr<VLArchive> display(const std::shared_ptr<VLLibrary>& library) { return loaded(library); }

    // A copy of photos between two seeded libraries, with the options given.
    std::shared_ptr<VLPhotoTransferListItem> photoCopy(const std::vector<int>& sourceSeeds,
                                                       const std::vector<int>& destinationSeeds, bool eliminate,
                                                       bool preview)
    {
        away = catalogue(seeded(QStringLiteral("Away"), sourceSeeds));
        home = catalogue(seeded(QStringLiteral("Home"), destinationSeeds));
        const auto source = display(away);
        std::vector<VLPhoto*> photos = source->photos().value_or(std::vector<VLPhoto*>{});
        auto item = track(VLPhotoTransferListItem::photoTransferListItemToCopyPhotos(photos, home));
        // The seeded libraries number their photos alike, so their GUIDs
        // agree: compared by the current images' checksums alone.
        item->setAnalyzeOriginals(false);
        item->setEliminateDuplicates(eliminate);
        item->setShowPreview(preview);
        m_keep.push_back(source);
        return item;
    }

    // A scripted item over whole snapshots of two seeded libraries.
    std::shared_ptr<ScriptedItem> scripted(bool preview)
    {
        away = catalogue(seeded(QStringLiteral("Away"), {1, 2}));
        home = catalogue(seeded(QStringLiteral("Home"), {3}));
        auto item = track(ScriptedItem::make());
        item->setSourceArchives({unloaded(away)});
        item->setSourceLibraries({away});
        item->setDestinationArchive(unloaded(home));
        item->setTransferType(VLPhotoTransferListItem::CopyPhotos);
        item->setLocalizedActionNoun(QStringLiteral("photo copy"));
        item->setLocalizedActionVerb(QStringLiteral("copy photos"));
        item->setLocalizedActionGerund(QStringLiteral("copying photos"));
        item->setName(QStringLiteral("Copy Photos to Home"));
        item->setEliminateDuplicates(false);
        item->setShowPreview(preview);
        (void)item->createLogFileWithName(QStringLiteral("Scripted copy"));
        return item;
    }

    std::shared_ptr<VLLibrary> away, home;

private:
    std::vector<std::shared_ptr<VLArchive>> m_keep;
};

// ---- what a drop makes

// Albums and events of one library: the kind, its texts and its log's name
// follow what was dropped; a folder brings its descendants into the set.
TEST_F(TransferItemTest, AlbumAndEventDropsMakeTheItemOfTheirKind)
{
    home = catalogue(seeded(QStringLiteral("Home"), {9}));
    const auto version8 = catalogue(fixtures::sampleIPhoto8Library());
    auto version9Description = fixtures::sampleVersion9Library();
    version9Description.name = QStringLiteral("Nine");
    const auto version9 = catalogue(version9Description);
    const auto eight = display(version8);
    const auto nine = display(version9);
    ASSERT_TRUE(eight->eventWithID(1) && eight->albumWithID(100) && nine->albumWithID(100));

    struct Row
    {
        const char* why;
        std::function<std::vector<VLManagedObject*>()> dropped;
        std::int32_t type;
        QString name, verb, noun, gerund, longDescription, logName;
        bool specialAlbums, libraryAlbum, trash;
    };
    const QString copyAlbums = QStringLiteral("Copy Albums to Home");
    const Row rows[] = {
        {"events only", [&] { return std::vector<VLManagedObject*>{eight->eventWithID(1), eight->eventWithID(2)}; },
         VLPhotoTransferListItem::CopyEvents, QStringLiteral("Copy Events to Home"), QStringLiteral("copy events"),
         QStringLiteral("event copy"), QStringLiteral("copying events"),
         QStringLiteral("copying events to the library “Home”"), QStringLiteral("Copy 2 events to library 'Home'"),
         false, false, false},
        {"an album among the events",
         [&] { return std::vector<VLManagedObject*>{eight->eventWithID(1), eight->albumWithID(100)}; },
         VLPhotoTransferListItem::CopyAlbums, copyAlbums, QStringLiteral("copy albums"), QStringLiteral("album copy"),
         QStringLiteral("copying albums"), QStringLiteral("copying albums to the library “Home”"),
         QStringLiteral("Copy 1 albums and 1 events to library 'Home'"), true, false, false},
        {"a folder brings the album inside it",
         [&] { return std::vector<VLManagedObject*>{nine->albumWithID(100)}; }, VLPhotoTransferListItem::CopyAlbums,
         copyAlbums, QStringLiteral("copy albums"), QStringLiteral("album copy"), QStringLiteral("copying albums"),
         QStringLiteral("copying albums to the library “Home”"), QStringLiteral("Copy 2 albums to library 'Home'"),
         true, false, false},
        {"the folder and its album dropped together count once",
         [&] { return std::vector<VLManagedObject*>{nine->albumWithID(100), nine->albumWithID(101)}; },
         VLPhotoTransferListItem::CopyAlbums, copyAlbums, QStringLiteral("copy albums"), QStringLiteral("album copy"),
         QStringLiteral("copying albums"), QStringLiteral("copying albums to the library “Home”"),
         QStringLiteral("Copy 2 albums to library 'Home'"), true, false, false},
        {"the library album", [&] { return std::vector<VLManagedObject*>{eight->libraryAlbum()}; },
         VLPhotoTransferListItem::CopyAlbums, copyAlbums, QStringLiteral("copy albums"), QStringLiteral("album copy"),
         QStringLiteral("copying albums"), QStringLiteral("copying albums to the library “Home”"),
         QStringLiteral("Copy 1 albums to library 'Home'"), true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::vector<VLManagedObject*> dropped = row.dropped();
        ASSERT_TRUE(std::all_of(dropped.begin(), dropped.end(), [](auto* object) { return object != nullptr; }));
        const auto item = track(VLPhotoTransferListItem::photoTransferListItemToCopyAlbums(dropped, home));
        EXPECT_EQ(item->transferType(), row.type);
        EXPECT_EQ(item->name(), row.name);
        EXPECT_EQ(item->localizedActionVerb(), row.verb);
        EXPECT_EQ(item->localizedActionNoun(), row.noun);
        EXPECT_EQ(item->localizedActionGerund(), row.gerund);
        EXPECT_EQ(item->localizedLongActionDescription(), row.longDescription);
        EXPECT_TRUE(QFileInfo(item->logFilePath()).fileName().endsWith(row.logName + QStringLiteral(".log")))
            << item->logFilePath().toStdString();
        EXPECT_EQ(item->copySpecialAlbums(), row.specialAlbums);
        EXPECT_EQ(item->copyLibraryAlbum(), row.libraryAlbum);
        EXPECT_EQ(item->copyPhotosInTrash(), row.trash);
        ASSERT_EQ(item->sourceArchives().size(), 1u);
        EXPECT_NE(item->sourceArchives().front(), dropped.front()->archive()) << "a copy, read anew";
        EXPECT_FALSE(item->sourceArchives().front()->isLoaded());
        EXPECT_EQ(item->sourceArchives().front()->library(), dropped.front()->archive()->library());
        ASSERT_EQ(item->sourceLibraries().size(), 1u);
        EXPECT_TRUE(item->sourceLibraries().front()->isBeingUsedByListItem(item));
        ASSERT_TRUE(item->destinationArchive());
        EXPECT_EQ(item->destinationArchive()->library(), home);
        EXPECT_EQ(item->displayArchive(), item->destinationArchive());
        EXPECT_EQ(item->currentStage(), Stage::SettingsStage);
        EXPECT_EQ(item->listItemState(), 0);
        EXPECT_TRUE(item->duplicateRule());
    }
}

// Photos of several snapshots: each library's copy reads only its photos;
// photos of the destination stay out of the transfer but count in the
// log's name.
TEST_F(TransferItemTest, PhotoDropsLeaveOutTheDestinationsPhotosButCountThem)
{
    home = catalogue(seeded(QStringLiteral("Home"), {1, 2}));
    away = catalogue(seeded(QStringLiteral("Away"), {3, 4, 5}));
    const auto other = catalogue(seeded(QStringLiteral("Other"), {6}));
    const auto homeSnapshot = display(home), awaySnapshot = display(away), otherSnapshot = display(other);
    struct Row
    {
        const char* why;
        std::vector<VLPhoto*> photos;
        std::vector<std::shared_ptr<VLLibrary>> sources;
        QString logName;
    };
    const Row rows[] = {
        {"another library's photos", {awaySnapshot->photoWithID(1), awaySnapshot->photoWithID(3)}, {away},
         QStringLiteral("Copy 2 photos to library 'Home'")},
        {"some of the destination's own",
         {homeSnapshot->photoWithID(1), awaySnapshot->photoWithID(2), homeSnapshot->photoWithID(2)}, {away},
         QStringLiteral("Copy 3 photos to library 'Home'")},
        {"only the destination's own", {homeSnapshot->photoWithID(1), homeSnapshot->photoWithID(2)}, {},
         QStringLiteral("Copy 2 photos to library 'Home'")},
        {"two libraries, in the order met",
         {otherSnapshot->photoWithID(1), awaySnapshot->photoWithID(1), otherSnapshot->photoWithID(1)}, {other, away},
         QStringLiteral("Copy 3 photos to library 'Home'")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto item = track(VLPhotoTransferListItem::photoTransferListItemToCopyPhotos(row.photos, home));
        EXPECT_EQ(item->transferType(), VLPhotoTransferListItem::CopyPhotos);
        EXPECT_EQ(item->name(), QStringLiteral("Copy Photos to Home"));
        EXPECT_TRUE(item->copyPhotosInTrash());
        EXPECT_EQ(item->sourceLibraries(), row.sources);
        ASSERT_EQ(item->sourceArchives().size(), row.sources.size());
        for (std::size_t index = 0; index < row.sources.size(); ++index)
            EXPECT_EQ(item->sourceArchives()[index]->library(), row.sources[index]);
        EXPECT_TRUE(QFileInfo(item->logFilePath()).fileName().endsWith(row.logName + QStringLiteral(".log")));
    }
}

// Files and folders: an import scan read by the folder reader, no source
// library, no faces or places to copy.
TEST_F(TransferItemTest, AnImportReadsAScanOfTheDroppedFilesIntoTheDestination)
{
    setPreserve(QStringLiteral("preservePhotoFaces"), true);
    setPreserve(QStringLiteral("preservePhotoPlaces"), true);
    home = catalogue(seeded(QStringLiteral("Home"), {1}));
    const fixtures::BuiltLibrary drop = buildLibrary(fixtures::dropFolder());
    const QList<QUrl> urls{QUrl::fromLocalFile(drop.path + QStringLiteral("/Day 1")),
                           QUrl::fromLocalFile(drop.path + QStringLiteral("/IMG_0001.jpg"))};
    const auto item = track(VLPhotoTransferListItem::photoTransferListItemToImportURLs(urls, home));
    EXPECT_EQ(item->transferType(), VLPhotoTransferListItem::ImportFiles);
    EXPECT_EQ(item->name(), QStringLiteral("Import Photos to Home"));
    EXPECT_EQ(item->localizedActionVerb(), QStringLiteral("import"));
    EXPECT_TRUE(item->sourceLibraries().empty());
    ASSERT_EQ(item->sourceArchives().size(), 1u);
    EXPECT_EQ(item->sourceArchives().front()->archiveType(), VLArchiveTypeImportScan);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLFolderLoadOperation>(item->sourceArchives().front()->loaderPrototype()));
    EXPECT_FALSE(item->copyFaces());
    EXPECT_FALSE(item->copyPlaces());
    EXPECT_TRUE(QFileInfo(item->logFilePath())
                    .fileName()
                    .endsWith(QStringLiteral("Import 2 files and folders to library 'Home'.log")));
    EXPECT_TRUE(logOf(*item).contains(QStringLiteral("Starting photo import into ") + home->path()));

    // The preview holds the three pictures the two roots reach.
    item->setEliminateDuplicates(false);
    item->setShowPreview(true);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << testing::PrintToString(shown->codes());
    EXPECT_EQ(item->transferStats()->countForKey(VLTransferStatsPhotosTransferred), 3u);
    EXPECT_EQ(item->operation(), nullptr);
    ASSERT_EQ(notices->notices().size(), 1u);
    EXPECT_EQ(notices->notices().front().title, QStringLiteral("Preview complete"));
    EXPECT_EQ(notices->notices().front().text, QStringLiteral("The preview for “Import Photos to Home” is complete"));
    EXPECT_EQ(notices->notices().front().name, QStringLiteral("Generating Preview Complete"));
}

// ---- nothing starts

// The version checks and the missing transfer class: beginTransfer() answers
// the error and the item is as it was.
TEST_F(TransferItemTest, VersionErrorsKeepTheTaskFromStarting)
{
    struct Row
    {
        const char* why;
        QString installed;
        fixtures::LibraryDescription destination;
        bool withholdTransfer;
        std::int64_t code;
        QString description;
        QStringList options;
    };
    const auto version9 = phototransfertest::seededVersion9Library(QStringLiteral("Home"), {1});
    const auto version8 = seeded(QStringLiteral("Home"), {1});
    const Row rows[] = {
        {"an iPhoto older than every transfer", QStringLiteral("8.0"), version8, false, 1000,
         QStringLiteral("Unsupported iPhoto version"), {}},
        {"a destination the installed iPhoto would upgrade", QStringLiteral("9.4.3"), version8, false, 1000,
         QStringLiteral("Library needs upgrade"), {QStringLiteral("Upgrade library"), QStringLiteral("Cancel")}},
        {"a destination newer than the installed iPhoto", QStringLiteral("8.1.2"), version9, false, 1000,
         QStringLiteral("Library too new"), {}},
        {"an iPhoto without a transfer class", QStringLiteral("9.4.3"), version9, true, 1003,
         QStringLiteral("The photo copy could not be started because it cannot be performed with the installed "
                        "version of iPhoto (9.4.3)"),
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        installIPhoto(row.installed);
        home = catalogue(row.destination);
        auto item = track(ScriptedItem::make());
        item->withholdTransfer = row.withholdTransfer;
        item->setDestinationArchive(unloaded(home));
        item->setLocalizedActionNoun(QStringLiteral("photo copy"));
        item->setLocalizedActionVerb(QStringLiteral("copy photos"));
        item->setEliminateDuplicates(false);
        const ErrorPtr error = item->beginTransfer();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), QStringLiteral("com.quillfen.Varnel"));
        EXPECT_EQ(error->code(), row.code);
        EXPECT_EQ(error->localizedDescription(), row.description);
        EXPECT_EQ(error->localizedRecoveryOptions(), row.options);
        EXPECT_EQ(item->operation(), nullptr);
        EXPECT_EQ(item->currentStage(), Stage::SettingsStage);
        EXPECT_FALSE(item->destinationArchive()->isLoaded());
        // As the drop handler ends it.
        item->setCurrentStage(Stage::FinishedStage);
        EXPECT_EQ(item->listItemState(), 2);
    }
}

// ---- stages and cancellation

// A cancel in every stage ends the item in stage 8: at once where no task
// runs, through the task's completion where one does.
TEST_F(TransferItemTest, ACancelInEveryStageEndsTheItem)
{
    struct Row
    {
        std::int32_t stage;
        // Brings the item into the stage; its task (if any) still running.
        std::function<void(const std::shared_ptr<ScriptedItem>&, const std::shared_ptr<Gate>&)> enter;
    };
    const auto settle = [](const std::shared_ptr<ScriptedItem>& item, std::int32_t stage) {
        item->setCurrentStage(stage);
    };
    const Row rows[] = {
        {Stage::SettingsStage, [&](auto item, auto) { settle(item, Stage::SettingsStage); }},
        {Stage::FindingDuplicatesStage,
         [&](auto item, auto) {
             item->setEliminateDuplicates(true);
             ASSERT_EQ(item->beginTransfer(), nullptr);
         }},
        {Stage::ChoosingDuplicatesStage, [&](auto item, auto) { settle(item, Stage::ChoosingDuplicatesStage); }},
        {Stage::TransferringStage, [&](auto item, auto) { ASSERT_EQ(item->beginTransfer(), nullptr); }},
        {Stage::PreviewStage, [&](auto item, auto) { settle(item, Stage::PreviewStage); }},
        {Stage::LogStage, [&](auto item, auto) { settle(item, Stage::LogStage); }},
        {Stage::BackupStage,
         [&](auto item, auto gate) {
             item->backup.gate = gate;
             item->setBackupLibraryPath(m_folder.filePath(QStringLiteral("backup.photolibrary")));
             ASSERT_EQ(item->startLibraryBackup(), nullptr);
         }},
        {Stage::CommitStage,
         [&](auto item, auto gate) {
             item->commit.gate = gate;
             ASSERT_EQ(item->startCommitChanges(), nullptr);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stage);
        const auto item = scripted(true);
        const auto gate = std::make_shared<Gate>();
        row.enter(item, gate);
        ASSERT_EQ(item->currentStage(), row.stage);
        EXPECT_TRUE(item->canCancel());
        item->cancelWithUserConfirmation(false);
        gate->open();
        EXPECT_TRUE(waitForStage(item, Stage::FinishedStage));
        EXPECT_EQ(item->listItemState(), 2);
        EXPECT_FALSE(item->canCancel());
        EXPECT_TRUE(shown->shown.empty()) << "a cancelled task shows nothing";
        EXPECT_TRUE(notices->notices().empty());
        EXPECT_EQ(item->commitsMade, row.stage == Stage::CommitStage ? 1 : 0);
    }
}

// The same stage again changes nothing; stage 8 finishes the row once.
TEST_F(TransferItemTest, SettingTheCurrentStageAgainChangesNothing)
{
    const auto item = scripted(true);
    int changes = 0;
    const auto token = platform::observe(*item, QStringLiteral("currentStage"), {},
                                         [&](platform::Object&, const platform::KeyValueChange&) { ++changes; });
    item->setCurrentStage(Stage::PreviewStage);
    item->setCurrentStage(Stage::PreviewStage);
    EXPECT_EQ(changes, 1);
    item->setCurrentStage(Stage::FinishedStage);
    item->setCurrentStage(Stage::FinishedStage);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(item->listItemState(), 2);
}

// A transfer that failed or copied nothing: its message stays up with the
// item in stage 3; once dismissed, the finished task goes and the item ends.
TEST_F(TransferItemTest, AFailedOrEmptyTransferEndsOnceItsMessageIsDismissed)
{
    struct Row
    {
        const char* why;
        bool ownPhotos;       // the destination's own photos dropped: nothing to copy
        bool sourceRemoved;   // the source library's folder gone: the read fails
        std::int64_t shownCode;
    };
    const Row rows[] = {
        {"photos dropped onto their own library", true, false, 0},
        {"a source that cannot be read", false, true, 1301},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        shown->shown.clear();
        away = catalogue(seeded(QStringLiteral("Away"), {1, 2}));
        home = catalogue(seeded(QStringLiteral("Home"), {3}));
        const auto snapshot = display(row.ownPhotos ? home : away);
        const auto item = track(VLPhotoTransferListItem::photoTransferListItemToCopyPhotos(
            snapshot->photos().value_or(std::vector<VLPhoto*>{}), home));
        item->setEliminateDuplicates(false);
        item->setShowPreview(true);
        if (row.sourceRemoved) {
            ASSERT_TRUE(QDir(away->path()).removeRecursively());
        }
        ASSERT_EQ(item->beginTransfer(), nullptr);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return shown->hasOpenQuestion(); }, Patience));
        ASSERT_EQ(shown->shown.size(), 1u);
        if (row.shownCode == 0) {
            EXPECT_EQ(shown->shown.front()->code(), 0);
            EXPECT_EQ(shown->shown.front()->localizedDescription(), QStringLiteral("Photo Copy complete"));
        } else {
            EXPECT_NE(shown->shown.front()->code(), 0) << describe(shown->shown.front());
        }
        EXPECT_EQ(item->currentStage(), Stage::TransferringStage) << "no preview of nothing";
        EXPECT_TRUE(item->operation()) << "the progress pane keeps the finished task";
        EXPECT_EQ(item->commitChangesOperation(), nullptr);
        EXPECT_TRUE(notices->notices().empty());
        shown->answer(row.shownCode == 0 ? QStringLiteral("OK") : QString());
        EXPECT_EQ(item->currentStage(), Stage::FinishedStage);
        EXPECT_EQ(item->operation(), nullptr);
        EXPECT_EQ(item->listItemState(), 2);
    }
}

// The duplicate step holds the container of both halves; its analysis
// counts the source photos that stay behind and the preview follows.
TEST_F(TransferItemTest, TheDuplicateStepHoldsBothHalvesAndCountsTheSkippedPhotos)
{
    // Away's second photo shows Home's picture.
    const auto item = photoCopy({1, 7}, {7}, true, true);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    EXPECT_EQ(item->currentStage(), Stage::FindingDuplicatesStage);
    const auto container = std::dynamic_pointer_cast<VLMultiOperation>(item->operation());
    ASSERT_TRUE(container) << "the container, so that a cancel reaches either half";
    EXPECT_EQ(container->localizedTitle(), QStringLiteral("Finding Duplicates"));
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << testing::PrintToString(shown->codes());
    const auto analysis = item->duplicateAnalysis();
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->duplicateGroups().size(), 1u);
    EXPECT_EQ(item->transferStats()->countForKey(VLTransferStatsDuplicatesSkipped), 1u);
    EXPECT_EQ(item->transferStats()->countForKey(VLTransferStatsPhotosTransferred), 1u);
    const QString log = logOf(*item);
    EXPECT_TRUE(log.contains(QStringLiteral("Starting duplicate analysis of libraries (%1, %2), settings (")
                                 .arg(away->path(), home->path())))
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("is a duplicate and will be skipped")), 1) << log.toStdString();
}

// A duplicate step that failed, or whose transfer could not start: the
// error, and once it is dismissed the item cancels itself and ends.
TEST_F(TransferItemTest, ADuplicateStepThatCannotGoOnEndsOnceItsErrorIsDismissed)
{
    struct Row
    {
        const char* why;
        bool sourceRemoved;     // the duplicate step cannot read the source
        bool withholdTransfer;  // no transfer for the installed iPhoto: 1003
    };
    const Row rows[] = {
        {"the step failed", true, false},
        {"the transfer could not start", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        shown->shown.clear();
        const auto item = scripted(true);
        item->withholdTransfer = row.withholdTransfer;
        item->setEliminateDuplicates(true);
        if (row.sourceRemoved) {
            ASSERT_TRUE(QDir(away->path()).removeRecursively());
        }
        ASSERT_EQ(item->beginTransfer(), nullptr);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return shown->hasOpenQuestion(); }, Patience));
        ASSERT_EQ(shown->shown.size(), 1u);
        if (row.withholdTransfer) {
            EXPECT_EQ(shown->shown.front()->code(), 1003) << describe(shown->shown.front());
        }
        EXPECT_EQ(item->currentStage(), Stage::FindingDuplicatesStage);
        EXPECT_EQ(item->operation(), nullptr);
        shown->answer(QString());
        EXPECT_EQ(item->currentStage(), Stage::FinishedStage);
        EXPECT_EQ(item->listItemState(), 2);
    }
}

// The duplicate chooser's "done": manual changes rebuild the preview from a
// new snapshot and new statistics; without them the preview stays.
TEST_F(TransferItemTest, ApplyingDuplicateChoicesRebuildsThePreviewOnlyAfterManualChanges)
{
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual changes" : "no manual changes");
        const auto item = photoCopy({1, 7}, {7}, true, true);
        ASSERT_EQ(item->beginTransfer(), nullptr);
        ASSERT_TRUE(waitForStage(item, Stage::PreviewStage));
        item->showDuplicateAnalysis();
        EXPECT_EQ(item->currentStage(), Stage::ChoosingDuplicatesStage);
        const auto snapshot = item->destinationArchive();
        const auto stats = item->transferStats();
        item->duplicateAnalysis()->setHasManualChanges(manual);
        EXPECT_EQ(item->applyDuplicateChoices(), nullptr);
        if (!manual) {
            EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
            EXPECT_EQ(item->destinationArchive(), snapshot);
            EXPECT_EQ(item->transferStats(), stats);
            continue;
        }
        EXPECT_EQ(item->currentStage(), Stage::TransferringStage);
        EXPECT_NE(item->destinationArchive(), snapshot);
        EXPECT_NE(item->transferStats(), stats);
        EXPECT_EQ(item->displayArchive(), item->destinationArchive());
        ASSERT_TRUE(waitForStage(item, Stage::PreviewStage));
        EXPECT_EQ(item->transferStats()->countForKey(VLTransferStatsPhotosTransferred), 1u);
        EXPECT_EQ(item->transferStats()->countForKey(VLTransferStatsDuplicatesSkipped), 1u) << "counted anew";
    }
}

// Without groups the chooser is not shown: error 1500, stage unchanged.
TEST_F(TransferItemTest, ShowingAnAnalysisWithoutGroupsSaysSo)
{
    const auto item = photoCopy({1}, {2}, true, true);
    shown->choose = [](const ErrorPtr&) { return QString(); };
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage));
    item->showDuplicateAnalysis();
    EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
    ASSERT_EQ(shown->codes(), std::vector<std::int64_t>{1500});
    EXPECT_EQ(shown->shown.front()->localizedDescription(), QStringLiteral("No duplicates found"));
}

// The rule the duplicate panes show puts the destination's photo first; a
// destination still to be made changes nothing.
TEST_F(TransferItemTest, TheCustomizedRuleFirstPicksTheDestinationsPhoto)
{
    home = catalogue(seeded(QStringLiteral("Home"), {1}));
    const auto item = track(VLPhotoTransferListItem::create());
    const auto rule = VLPhotoTransferListItem::duplicateRuleToMarkPhotoFromLibrary(*home);
    item->setDuplicateRule(rule);
    const auto criteriaOf = [](const VLDuplicateRule& of) {
        QStringList list;
        for (const auto& criterion : of.duplicateCriteria())
            list << criterion->identifier() + QLatin1Char('=') + criterion->userValue().toString();
        return list;
    };
    EXPECT_EQ(criteriaOf(*rule), (QStringList{QStringLiteral("belongsToLibrary=GUID-Home"), QStringLiteral("random=")}));
    EXPECT_TRUE(rule->chooseSinglePhoto());

    item->setDestinationArchive(std::make_shared<VLArchive>());
    EXPECT_EQ(item->customizedDuplicateRuleSet(), rule) << "no library yet";

    const auto other = catalogue(seeded(QStringLiteral("Other"), {1}));
    item->setDestinationArchive(unloaded(other));
    const auto customized = item->customizedDuplicateRuleSet();
    ASSERT_NE(customized, rule);
    EXPECT_EQ(criteriaOf(*customized), (QStringList{QStringLiteral("belongsToLibrary=GUID-Other"),
                                                    QStringLiteral("belongsToLibrary=GUID-Home"),
                                                    QStringLiteral("random=")}));
    EXPECT_EQ(criteriaOf(*rule).size(), 2) << "the item's rule unchanged";
}

// ---- commit, backup, completion

// The destination check compares AlbumData.xml's date with the one recorded
// when the snapshot was read: equal or older is no change.
TEST_F(TransferItemTest, TheDestinationCheckComparesAlbumDataWithTheRecordedDate)
{
    struct Row
    {
        const char* why;
        bool library;      // false: a destination still to be created
        qint64 shiftMs;    // AlbumData.xml's date after the read, relative
        bool changed;
    };
    const Row rows[] = {
        {"a destination still to be created", false, 5000, false},
        {"the date as read", true, 0, false},
        {"a later date", true, 2000, true},
        {"an earlier date", true, -2000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        home = catalogue(seeded(QStringLiteral("Home"), {1}));
        const auto item = track(VLPhotoTransferListItem::create());
        item->setLocalizedActionNoun(QStringLiteral("photo copy"));
        item->setLocalizedActionGerund(QStringLiteral("copying photos"));
        item->setDestinationArchive(row.library ? loaded(home) : std::make_shared<VLArchive>());
        if (row.library) {
            ASSERT_TRUE(item->destinationArchive()->archiveModificationDate());
        }
        QFile albumData(home->albumXMLPath());
        ASSERT_TRUE(albumData.open(QIODevice::ReadWrite));
        const QDateTime read = albumData.fileTime(QFileDevice::FileModificationTime);
        ASSERT_TRUE(albumData.setFileTime(read.addMSecs(row.shiftMs), QFileDevice::FileModificationTime));
        albumData.close();
        const ErrorPtr error = item->checkIfDestinationArchiveChanged();
        if (!row.changed) {
            EXPECT_EQ(error, nullptr) << describe(error);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 1613);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Destination library changed"));
        EXPECT_EQ(error->localizedRecoverySuggestion(),
                  QStringLiteral("The destination library has changed since the preview for this photo copy was "
                                 "generated. Varnel must regenerate the preview before copying photos can proceed."));
        EXPECT_EQ(error->localizedRecoveryOptions(),
                  (QStringList{QStringLiteral("Regenerate Preview"), QStringLiteral("Cancel")}));
    }
}

// A changed destination keeps the commit from starting, in the preview.
TEST_F(TransferItemTest, ACommitOfAChangedDestinationStartsNothing)
{
    const auto item = scripted(true);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage));
    QFile albumData(home->albumXMLPath());
    ASSERT_TRUE(albumData.open(QIODevice::ReadWrite));
    ASSERT_TRUE(albumData.setFileTime(albumData.fileTime(QFileDevice::FileModificationTime).addSecs(3),
                                      QFileDevice::FileModificationTime));
    albumData.close();
    shown->choose = [](const ErrorPtr&) { return QStringLiteral("Cancel"); };
    item->commitChanges();
    EXPECT_EQ(shown->codes(), std::vector<std::int64_t>{1613});
    EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
    EXPECT_EQ(item->commitsMade, 0);
    EXPECT_EQ(item->operation(), nullptr);
}

// A failed backup asks whether to go on: "Cancel" returns to the preview or
// to the settings, the capitalised verb commits; a cancelled backup ends
// the task without committing.
TEST_F(TransferItemTest, TheBackupsOutcomeDecidesWhatFollows)
{
    const ErrorPtr diskFull = errorWithDescription(QStringLiteral("The disk is full"));
    struct Row
    {
        const char* why;
        ErrorPtr backupError;
        bool cancelBackup;
        bool preview;
        QString choice;  // the option chosen on error 1614
        bool destinationChanged;
        std::int32_t stage;
        int commits;
        std::vector<std::int64_t> shownCodes;
    };
    const Row rows[] = {
        {"a backup that succeeded", nullptr, false, true, {}, false, Stage::FinishedStage, 1, {0}},
        {"\"Cancel\" after a failed backup with the preview", diskFull, false, true, QStringLiteral("Cancel"), false,
         Stage::PreviewStage, 0, {1614}},
        {"\"Cancel\" after a failed backup without the preview", diskFull, false, false, QStringLiteral("Cancel"), false,
         Stage::SettingsStage, 0, {1614}},
        {"going on after a failed backup", diskFull, false, true, QStringLiteral("Copy photos"), false,
         Stage::FinishedStage, 1, {1614, 0}},
        // The refusal of going on is shown, not dropped.
        {"going on after a failed backup into a changed destination", diskFull, false, true,
         QStringLiteral("Copy photos"), true, Stage::BackupStage, 0, {1614, 1613}},
        {"a cancelled backup", nullptr, true, true, {}, false, Stage::FinishedStage, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        shown->shown.clear();
        const auto item = scripted(row.preview);
        item->backup.error = row.backupError;
        const auto gate = std::make_shared<Gate>();
        item->backup.gate = gate;
        item->setBackupLibraryPath(m_folder.filePath(QStringLiteral("Backup.photolibrary")));
        shown->choose = [&](const ErrorPtr& error) {
            return error->code() == 1614 ? row.choice : error->code() == 1613 ? QStringLiteral("Cancel") : QStringLiteral("OK");
        };
        if (row.destinationChanged)
            item->destinationArchive()->setArchiveModificationDate(platform::Date(0));
        item->setCurrentStage(Stage::PreviewStage);
        EXPECT_EQ(item->startLibraryBackup(), nullptr);
        EXPECT_EQ(item->currentStage(), Stage::BackupStage);
        EXPECT_EQ(item->operation()->localizedTitle(), QStringLiteral("Backing up library “Home”"));
        if (row.cancelBackup)
            item->cancelWithUserConfirmation(false);
        gate->open();
        // No task running and the stage reached: the backup and any commit have ended.
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return !item->operation() && item->currentStage() == row.stage; }, Patience))
            << item->currentStage();
        EXPECT_EQ(item->commitsMade, row.commits);
        EXPECT_EQ(shown->codes(), row.shownCodes);
        if (row.backupError) {
            ASSERT_FALSE(shown->shown.empty());
            const ErrorPtr asked = shown->shown.front();
            EXPECT_EQ(asked->code(), 1614);
            EXPECT_EQ(asked->localizedRecoverySuggestion(),
                      QStringLiteral("The backup could not be completed (The disk is full). Would you like to continue "
                                     "with the photo copy anyway?"));
            EXPECT_EQ(asked->localizedRecoveryOptions(), (QStringList{QStringLiteral("Copy photos"), QStringLiteral("Cancel")}));
        }
    }
}

// The end of the commit: stage 8 and the destination as the result in every
// case; the notice and the completion text only after a commit that
// succeeded (counting the whole task's imports); a failed commit shows its
// error alone; a cancelled one shows nothing.
TEST_F(TransferItemTest, TheCommitsEndAnnouncesOnlyASuccess)
{
    struct Row
    {
        const char* why;
        ErrorPtr error;
        bool cancel;
        std::size_t notices;
        std::int64_t shownCode;  // -1: nothing shown
    };
    const Row rows[] = {
        {"a commit that succeeded", nullptr, false, 1, 0},
        {"a commit that failed", errorWithDescription(QStringLiteral("iPhoto went away")), false, 0, -1},
        {"a cancelled commit", nullptr, true, 0, -2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        shown->shown.clear();
        const auto before = notices->notices().size();
        const auto item = scripted(true);
        item->commit.error = row.error;
        item->commit.imported = 2;
        item->commit.gate = std::make_shared<Gate>();
        item->transferStats()->addCountForKey(1, VLTransferStatsPhotosImported);
        shown->choose = [](const ErrorPtr&) { return QStringLiteral("OK"); };
        item->setCurrentStage(Stage::PreviewStage);
        item->commitChanges();
        EXPECT_EQ(item->currentStage(), Stage::CommitStage);
        EXPECT_EQ(item->operation(), item->commitChangesOperation());
        EXPECT_EQ(item->operation()->localizedTitle(), QStringLiteral("Copy photos — Applying Changes"));
        if (row.cancel)
            item->cancelWithUserConfirmation(false);
        item->commit.gate->open();
        ASSERT_TRUE(waitForStage(item, Stage::FinishedStage));
        EXPECT_EQ(item->resultItem(), home);
        EXPECT_EQ(item->operation(), nullptr);
        EXPECT_EQ(item->commitChangesOperation(), nullptr);
        EXPECT_EQ(item->transferStats()->countForKey(VLTransferStatsPhotosImported), row.cancel ? 1u : 3u);
        const auto posted = notices->notices();
        ASSERT_EQ(posted.size() - before, row.notices);
        if (row.notices) {
            EXPECT_EQ(posted.back().title, QStringLiteral("Photo copy complete"));
            EXPECT_EQ(posted.back().text, QStringLiteral("3 photos have been copied to the library “Home”"));
            EXPECT_EQ(posted.back().name, QStringLiteral("Copying Photos Complete"));
        }
        if (row.shownCode == -2) {
            EXPECT_TRUE(shown->shown.empty());
        } else if (row.shownCode == -1) {
            ASSERT_EQ(shown->shown.size(), 1u);
            EXPECT_EQ(shown->shown.front()->localizedDescription(), QStringLiteral("iPhoto went away"));
            EXPECT_EQ(shown->shown.front()->localizedRecoveryOptions().front(), QStringLiteral("OK"));
        } else {
            ASSERT_EQ(shown->shown.size(), 1u);
            EXPECT_EQ(shown->shown.front()->code(), 0);
            EXPECT_EQ(shown->shown.front()->localizedDescription(), QStringLiteral("Photo Copy complete"));
            EXPECT_EQ(shown->shown.front()->localizedRecoverySuggestion(),
                      QStringLiteral("3 photos were imported into iPhoto."));
        }
    }
}

// The completion text: its lines in the fixed key order whatever the order
// of counting, and the log's error count as it is when the text is made.
TEST_F(TransferItemTest, TheCompletionTextFollowsTheKeyOrderAndTheLogsErrors)
{
    const auto item = track(VLPhotoTransferListItem::create());
    (void)item->createLogFileWithName(QStringLiteral("Completion text"));
    const auto stats = item->transferStats();
    stats->addCountForKey(2, VLTransferStatsDuplicatesSkipped);
    stats->addCountForKey(1, VLTransferStatsEventsCopied);
    stats->addCountForKey(3, VLTransferStatsAlbumsCopied);
    stats->addCountForKey(4, VLTransferStatsPhotosImported);
    const QString counted = QStringLiteral("4 photos were imported into iPhoto.\n3 albums were created.\n"
                                           "1 event was created.\n2 duplicate photos were skipped.");
    EXPECT_EQ(item->localizedCompletionMessage(), counted);
    EXPECT_FALSE(stats->allKeys().contains(VLTransferStatsErrorsLogged)) << "no error logged: no key";

    item->logger()->logErrorString(QStringLiteral("first"));
    item->logger()->logErrorString(QStringLiteral("second"));
    EXPECT_EQ(item->localizedCompletionMessage(), counted + QStringLiteral("\n2 errors were written to the log."));
    EXPECT_TRUE(item->localizedSearchHintsMessage().contains(QStringLiteral("Search the log for “error”")));
}

} // namespace transferitemtest
