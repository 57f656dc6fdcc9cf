// The transfer task item end to end, as a drop starts it: fixture libraries
// catalogued and read by the registry's readers, the preview built by the
// real transfer operation, the commit driving the real iPhoto stand-in with
// the real loader and plug-in, and the destination read back afterwards by
// the registry's reader for it.
//
// What is checked:
//   - albums with a folder copied from an iPhoto 8.1.2 library, events and
//     photos from iPhoto 9.4.3, and an import of a dropped folder tree, each
//     with and without duplicate elimination and preview: the photos, the
//     folder and album, and the completion message and notice;
//   - a destination changed between preview and commit (another task
//     imports a photo through the stand-in): 1613; "Regenerate Preview"
//     rebuilds the preview and the commit then succeeds;
//   - the backup made before a commit holds the destination as it was;
//   - Varnel killed during the commit (this program started again as a
//     child): every database passes the integrity check, the library reads,
//     the stand-in opens it, and the backup restores it;
//   - photos dropped onto their own library: the completion message, stage
//     8, iPhoto never launched;
//   - a destination that needs an upgrade ("Upgrade library" opens it in the
//     stand-in) or is too new: the error, nothing started;
//   - a new library the catalogue creates for iPhoto 8.1.2, 9.2 and 9.4.3:
//     the stand-in's own new library of that version, table by table; its
//     version and built-in albums as read; an event and a folder of albums
//     with a named face committed into it and read back.

#include "Varnel/Transfer/TransferItemEndToEndTestSupport.h"

#include "Varnel/Source/Catalogue/VLDuplicateLibraryOperation.h"

#include "tests/fixtures/ExampleLibraries.h"

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/RedRockLibrary.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QProcess>

#include <signal.h>

#include <thread>

namespace transferitemendtoend {

// ---- copies and imports

// Each kind of drop, with and without duplicate elimination and preview.
// Alpha's first photo shows the same picture as the source's third, so
// that photo stays behind when duplicates are eliminated.
TEST_P(TransferItemEndToEnd, EachKindOfDropIsCommittedAsPreviewed)
{
    enum class Drop { AlbumsFromIPhoto8, Events, Photos, Import };
    struct Row
    {
        const char* why;
        Drop drop;
        bool eliminate, preview;
        QStringList added;  // photo names Alpha gains
    };
    const QStringList albumPhotos{QStringLiteral("Beta 1"), QStringLiteral("Beta 3")};
    const QStringList allPhotos{QStringLiteral("Beta 1"), QStringLiteral("Beta 2"), QStringLiteral("Beta 3")};
    // The folder reader takes hidden files and movies too.
    const QStringList dropped{QStringLiteral(".hidden"),  QStringLiteral("IMG_0001"), QStringLiteral("IMG_0002"),
                              QStringLiteral("IMG_0003"), QStringLiteral("IMG_0004"), QStringLiteral("clip")};
    const Row rows[] = {
        {"a folder of albums from iPhoto 8.1.2", Drop::AlbumsFromIPhoto8, false, false, albumPhotos},
        {"a folder of albums from iPhoto 8.1.2, duplicates eliminated, previewed", Drop::AlbumsFromIPhoto8, true, true,
         {QStringLiteral("Beta 1")}},
        {"an event", Drop::Events, false, true, allPhotos},
        {"an event, duplicates eliminated", Drop::Events, true, false, {QStringLiteral("Beta 1"), QStringLiteral("Beta 2")}},
        {"photos", Drop::Photos, false, true, {QStringLiteral("Beta 2"), QStringLiteral("Beta 3")}},
        {"photos, duplicates eliminated, previewed", Drop::Photos, true, true, {QStringLiteral("Beta 2")}},
        {"a folder tree", Drop::Import, false, false, dropped},
        {"a folder tree, duplicates eliminated, previewed", Drop::Import, true, true, dropped},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        answers->shown.clear();
        const auto before = notices->titles().size();
        prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50, 51}));
        const QStringList alphaBefore{QStringLiteral("Alpha 1"), QStringLiteral("Alpha 2")};
        std::shared_ptr<VLPhotoTransferListItem> item;
        switch (row.drop) {
        case Drop::AlbumsFromIPhoto8: {
            const auto beta = source(libraryOf(QStringLiteral("Beta"), QStringLiteral("8.1.2"), {1, 2, 50}, true));
            ASSERT_TRUE(beta);
            VLAlbum* trips = beta->displayArchive()->albumWithID(100);
            ASSERT_TRUE(trips);
            item = VLPhotoTransferListItem::photoTransferListItemToCopyAlbums({trips}, alpha);
            break;
        }
        case Drop::Events: {
            const auto beta = source(libraryOf(QStringLiteral("Beta"), version(), {1, 2, 50}));
            ASSERT_TRUE(beta);
            item = VLPhotoTransferListItem::photoTransferListItemToCopyAlbums({beta->displayArchive()->eventWithID(1)}, alpha);
            break;
        }
        case Drop::Photos: {
            const auto beta = source(libraryOf(QStringLiteral("Beta"), version(), {1, 2, 50}));
            ASSERT_TRUE(beta);
            item = VLPhotoTransferListItem::photoTransferListItemToCopyPhotos(
                {beta->displayArchive()->photoWithID(2), beta->displayArchive()->photoWithID(3)}, alpha);
            break;
        }
        case Drop::Import: {
            const QString where = scratchFolder(QStringLiteral("Drops"));
            const QString tree = fixtures::LibraryBuilder::build(fixtures::dropFolder(), where).path;
            item = VLPhotoTransferListItem::photoTransferListItemToImportURLs({QUrl::fromLocalFile(tree)}, alpha);
            break;
        }
        }
        track(item);
        item->setEliminateDuplicates(row.eliminate);
        item->setShowPreview(row.preview);
        runToEnd(item);
        if (HasFatalFailure())
            return;
        const auto imported = item->transferStats()->countForKey(VLTransferStatsPhotosImported);
        EXPECT_EQ(imported, std::uint64_t(row.added.size()));
        ASSERT_EQ(answers->codes(), std::vector<std::int64_t>{0}) << lastMessage().toStdString();
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("%1 photo").arg(row.added.size()))) << lastMessage().toStdString();
        ASSERT_EQ(notices->titles().size() - before, row.preview ? 2u : 1u) << notices->titles().join(u'\n').toStdString();
        EXPECT_EQ(notices->titles().last(), QStringLiteral("Photo copy complete: %1 photos have been copied to the library “Alpha”")
                                                .arg(row.added.size()));
        EXPECT_EQ(item->resultItem(), alpha);

        QStringList wanted = alphaBefore + row.added;
        wanted.sort();
        EXPECT_EQ(text(photoNamesRead()), text(wanted));
        if (row.drop == Drop::AlbumsFromIPhoto8) {
            VLAlbum* coast = albumNamed(*m_lastRead, QStringLiteral("Coast"));
            ASSERT_TRUE(coast);
            ASSERT_TRUE(coast->parentAlbum());
            EXPECT_EQ(coast->parentAlbum()->name(), QStringLiteral("Trips"));
            EXPECT_EQ(idsOf(coast).size(), row.added.size() + (row.eliminate ? 1u : 0u))
                << "the skipped duplicate is represented by Alpha's own photo";
        }
    }
}

// Photos dropped onto their own library leave nothing to copy: the message,
// then stage 8; iPhoto is never launched and the library stays as it was.
TEST_P(TransferItemEndToEnd, PhotosOfTheDestinationItselfLeaveNothingToCopy)
{
    prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50, 51}));
    alpha->displayArchive()->loadWithDefaultOperationInBackground(false, false, true, {});
    const auto before = readertest::LibraryFingerprint::of(alphaPath);
    const auto item = copyAllPhotos(alpha, true, true);
    EXPECT_TRUE(item->sourceArchives().empty());
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStage(item, Stage::FinishedStage));
    EXPECT_EQ(answers->codes(), std::vector<std::int64_t>{0});
    EXPECT_EQ(item->commitChangesOperation(), nullptr);
    EXPECT_TRUE(notices->titles().isEmpty()) << "neither a preview nor a copy to announce";
    EXPECT_FALSE(VLIPhotoIsRunning());
    // Only the checksums the duplicate step keeps in each library are new.
    EXPECT_EQ(readertest::LibraryFingerprint::of(alphaPath).differencesFrom(before),
              QStringLiteral("only after: com.quillfen.varn.checksums.db"));
}

// ---- the destination changed, the backup

// Another task imports a photo into Alpha through the stand-in between the
// preview and the commit: 1613; "Regenerate Preview" reads Alpha again and
// the commit then succeeds with both tasks' photos in the library.
TEST_P(TransferItemEndToEnd, ADestinationChangedAfterThePreviewIsPreviewedAgain)
{
    prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50, 51}));
    const auto beta = source(libraryOf(QStringLiteral("Beta"), version(), {1, 2}));
    ASSERT_TRUE(beta);
    const auto item = copyAllPhotos(beta, false, true);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage));
    const auto firstPreview = item->destinationArchive();

    // The change: one more photo imported by iPhoto, which then quits.
    const QString where = scratchFolder(QStringLiteral("Drops"));
    const QString tree = fixtures::LibraryBuilder::build(fixtures::dropFolder(), where).path;
    const auto other = track(VLPhotoTransferListItem::photoTransferListItemToImportURLs(
        {QUrl::fromLocalFile(tree + QStringLiteral("/IMG_0001.jpg"))}, alpha));
    other->setEliminateDuplicates(false);
    other->setShowPreview(false);
    runToEnd(other);
    openlibrarytest::endIPhoto();
    waitUntilThePluginWatcherSeesNoIPhoto();
    answers->shown.clear();

    answers->options[1613] = QStringLiteral("Regenerate Preview");
    item->commitChanges();
    ASSERT_EQ(answers->codes(), std::vector<std::int64_t>{1613});
    EXPECT_EQ(item->currentStage(), Stage::TransferringStage);
    EXPECT_NE(item->destinationArchive(), firstPreview) << "read again";
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage));
    answers->shown.clear();
    item->commitChanges();
    ASSERT_TRUE(waitForStage(item, Stage::FinishedStage));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !item->operation(); }, LongPatience));
    EXPECT_EQ(answers->codes(), std::vector<std::int64_t>{0}) << lastMessage().toStdString();
    EXPECT_EQ(text(photoNamesRead()), text({QStringLiteral("Alpha 1"), QStringLiteral("Alpha 2"), QStringLiteral("Beta 1"),
                                            QStringLiteral("Beta 2"), QStringLiteral("IMG_0001")}));
}

// The backup before the commit holds Alpha as it was, file for file.
TEST_P(TransferItemEndToEnd, TheBackupBeforeTheCommitHoldsTheDestinationAsItWas)
{
    prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50, 51}));
    const auto beta = source(libraryOf(QStringLiteral("Beta"), version(), {1}));
    ASSERT_TRUE(beta);
    const auto item = copyAllPhotos(beta, false, true);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage));
    const QStringList asItWas = contentsOf(alphaPath);
    const QString backup = platform::StandardPaths::homeFolder() + QStringLiteral("/Backups/Alpha Backup.photolibrary");
    QDir().mkpath(QFileInfo(backup).path());
    item->setBackupLibraryPath(backup);
    EXPECT_EQ(item->startLibraryBackup(), nullptr);
    EXPECT_EQ(item->currentStage(), Stage::BackupStage);
    ASSERT_TRUE(waitForStage(item, Stage::FinishedStage));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !item->operation(); }, LongPatience));
    EXPECT_EQ(answers->codes(), std::vector<std::int64_t>{0}) << lastMessage().toStdString();
    EXPECT_EQ(text(contentsOf(backup)), text(asItWas));
    EXPECT_EQ(text(photoNamesRead()),
              text({QStringLiteral("Alpha 1"), QStringLiteral("Alpha 2"), QStringLiteral("Beta 1")}));
}

// ---- Varnel killed during the commit

const char* const KillMarker = "VARNEL_TRANSFER_KILL_MARKER";

// A task log that hands each line to the test's hook as it is written.
class HookedLines : public ZRLogWriter
{
public:
    std::function<void(const QString&)> hook;
    void writeLine(const QString& line, ZRLogLevel) override
    {
        if (hook)
            hook(line);
    }
};

// The child's part (this program started again; its HOME is its own) runs
// the copy with its backup and stops in the commit once iPhoto has imported
// the photos, naming its Alpha, its backup and Alpha's contents as built in
// the marker; the parent kills it there, then checks that Alpha and
// restores it from the backup.
TEST_P(TransferItemEndToEnd, VarnelKilledDuringTheCommitLeavesALibraryTheBackupRestores)
{
    if (qEnvironmentVariableIsSet(KillMarker)) {
        const QString marker = qEnvironmentVariable(KillMarker);
        prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50, 51}));
        const QStringList asBuilt = contentsOf(alphaPath);
        const QString backup = scratchFolder(QStringLiteral("Backups")) + QStringLiteral("/Alpha.photolibrary");
        const auto beta = source(libraryOf(QStringLiteral("Beta"), version(), {1, 2, 3}));
        ASSERT_TRUE(beta);
        const auto item = copyAllPhotos(beta, false, true);
        auto hooked = std::make_shared<HookedLines>();
        VLPhotoTransferListItem* watched = item.get();
        hooked->hook = [=, this](const QString& line) {
            if (watched->currentStage() != Stage::CommitStage || !line.contains(QStringLiteral("Restoring info for photo")))
                return;
            killtest::writeMarker(marker, (QStringList{alphaPath, backup} + asBuilt).join(u'\n').toUtf8());
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        };
        item->logger()->addWriter(hooked);
        ASSERT_EQ(item->beginTransfer(), nullptr);
        ASSERT_TRUE(waitForStage(item, Stage::PreviewStage));
        item->setBackupLibraryPath(backup);
        (void)item->startLibraryBackup();
        platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, LongPatience);
        ADD_FAILURE() << "the commit ended before the point to stop at";
        return;
    }

    // The parent: a catalogue and the stand-in of its own.
    prepareAlpha(libraryOf(QStringLiteral("Gamma"), version(), {60}));
    const QString marker = folder.filePath(QStringLiteral("stopped"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(KillMarker), marker);
    killtest::startCurrentTestInChild(process, environment);
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return QFileInfo::exists(marker) || process.state() == QProcess::NotRunning; }, LongPatience));
    ASSERT_TRUE(QFileInfo::exists(marker)) << "the child stopped in the commit:\n" << process.readAll().toStdString();
    ::kill(pid_t(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(20000));
    QStringList said = QString::fromUtf8(testsupport::readFile(marker)).split(u'\n');
    ASSERT_GE(said.size(), 3);
    const QString killedAlpha = said.takeFirst();
    const QString backup = said.takeFirst();
    const QStringList asBuilt = said;

    // 1. Every database passes the integrity check (iPhoto ended first, as a
    //    user restarting would find it).
    openlibrarytest::endIPhoto();
    waitUntilThePluginWatcherSeesNoIPhoto();
    const QStringList databases = killtest::databaseFiles(killedAlpha);
    EXPECT_FALSE(databases.isEmpty());
    for (const QString& database : databases)
        EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
    // 2. The library reads.
    ErrorPtr error;
    const auto library = manager->libraryWithPath(killedAlpha, true, false, &error);
    ASSERT_TRUE(library) << describe(error);
    {
        auto archive = std::make_shared<VLArchive>(library);
        archive->setUseSQLiteStore(true);
        const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
        ASSERT_TRUE(reader);
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr) << describe(reader->operationError());
        QStringList names;
        for (VLPhoto* photo : archive->photos().value_or(std::vector<VLPhoto*>{}))
            names << photo->name();
        EXPECT_TRUE(names.contains(QStringLiteral("Alpha 1")) && names.contains(QStringLiteral("Alpha 2"))) << text(names);
    }
    // 3. The stand-in opens it.
    ErrorPtr opened = errorWithDescription(QStringLiteral("not answered"));
    bool answered = false;
    manager->openLibrary(library, false, false, [&](const ErrorPtr& failure) {
        platform::MainQueue::async([&, failure] {
            opened = failure;
            answered = true;
        });
    });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return answered; }, LongPatience));
    EXPECT_EQ(opened, nullptr) << describe(opened);
    openlibrarytest::endIPhoto();
    waitUntilThePluginWatcherSeesNoIPhoto();

    // The backup holds Alpha as built, and copied back it gives Alpha as built.
    ASSERT_EQ(text(contentsOf(backup)), text(asBuilt));
    const auto backupLibrary = manager->libraryWithPath(backup, true, false, &error);
    ASSERT_TRUE(backupLibrary) << describe(error);
    ASSERT_TRUE(QDir(killedAlpha).removeRecursively());
    const auto restore = std::make_shared<VLDuplicateLibraryOperation>(backupLibrary, killedAlpha);
    restore->startInBackground();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return restore->isFinished(); }, LongPatience));
    ASSERT_EQ(restore->operationError(), nullptr) << describe(restore->operationError());
    EXPECT_EQ(text(contentsOf(killedAlpha)), text(asBuilt));
}

// ---- nothing started

// A destination iPhoto would upgrade: the error; "Upgrade library" opens it
// in the stand-in. A destination newer than the installed iPhoto: the error.
// Neither starts the task.
TEST_P(TransferItemEndToEnd, ADestinationOfAnotherVersionStartsNothing)
{
    struct Row
    {
        const char* why;
        QString destination;  // Alpha's version; the installed iPhoto is the test's
        QString description;
        bool opens;
    };
    const Row rows[] = {
        {"older: needs an upgrade", QStringLiteral("8.1.2"), QStringLiteral("Library needs upgrade"), true},
        {"newer than iPhoto", QStringLiteral("9.6"), QStringLiteral("Library too new"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        prepareAlpha(libraryOf(QStringLiteral("Alpha"), row.destination, {50}));
        const auto beta = source(libraryOf(QStringLiteral("Beta"), version(), {1}));
        ASSERT_TRUE(beta);
        const auto before = readertest::LibraryFingerprint::of(alphaPath);
        const auto item = copyAllPhotos(beta, false, false);
        const ErrorPtr error = item->beginTransfer();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 1000);
        EXPECT_EQ(error->localizedDescription(), row.description);
        EXPECT_EQ(item->operation(), nullptr);
        item->setCurrentStage(Stage::FinishedStage);
        if (row.opens) {
            // The catalogue opens Alpha in iPhoto, which upgrades it (the
            // stand-in refuses a library of another format instead, and quits).
            bool openingAlpha = false, ended = false;
            const auto token = platform::observe(*manager, QStringLiteral("libraryBeingOpened"), {},
                                                 [&](platform::Object&, const platform::KeyValueChange&) {
                                                     if (manager->libraryBeingOpened() == alpha)
                                                         openingAlpha = true;
                                                     else if (openingAlpha)
                                                         ended = true;
                                                 });
            (void)vloperationtest::chooseOption(error, QStringLiteral("Upgrade library"));
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return ended; }, LongPatience)) << "Alpha opened in iPhoto";
            openlibrarytest::endIPhoto();
            waitUntilThePluginWatcherSeesNoIPhoto();
        } else {
            EXPECT_FALSE(VLIPhotoIsRunning());
            EXPECT_EQ(readertest::LibraryFingerprint::of(alphaPath).differencesFrom(before), QString());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, TransferItemEndToEnd, ::testing::Values("9.4.3"), versionName);

// ---- flags into iPhoto 8

class FlagsIntoIPhoto8EndToEnd : public TransferItemEndToEnd
{
};

// iPhoto 8 keeps a photo's flag as its membership of the flagged album and
// does not list "flagged" among the attributes it supports: a flagged photo
// of iPhoto 9.4.3 copied into it arrives in that album whether the user asks
// to keep every attribute or leaves the settings as shipped.
TEST_P(FlagsIntoIPhoto8EndToEnd, AFlaggedPhotoArrivesInTheFlaggedAlbum)
{
    const struct
    {
        const char* why;
        bool preserveEverything;
    } rows[] = {
        {"every \"preservePhoto...\" key YES", true},
        {"no \"preservePhoto...\" key", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        for (const QString& key : AllPreservedKeys) {
            if (row.preserveEverything)
                setDefault(QStringLiteral("preservePhoto") + key, platform::Value(true));
            else
                defaults()->removeObjectForKey(QStringLiteral("preservePhoto") + key);
        }
        prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50}));
        fixtures::LibraryDescription betaDescription = libraryOf(QStringLiteral("Beta"), QStringLiteral("9.4.3"), {1, 2});
        betaDescription.photos[0].version9.flagged = true;
        const auto beta = source(betaDescription);
        ASSERT_TRUE(beta);
        VLPhoto* flagged = beta->displayArchive()->photoWithID(1);
        ASSERT_TRUE(flagged);
        ASSERT_TRUE(flagged->flaggedValue()) << "the source reads the photo as flagged";
        const auto item = copyAllPhotos(beta, false, false);
        runToEnd(item);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(answers->codes(), std::vector<std::int64_t>{0}) << lastMessage().toStdString();
        EXPECT_EQ(text(photoNamesRead()),
                  text({QStringLiteral("Alpha 1"), QStringLiteral("Beta 1"), QStringLiteral("Beta 2")}));
        VLAlbum* flaggedAlbum = m_lastRead->flaggedAlbum();
        ASSERT_TRUE(flaggedAlbum);
        QStringList names;
        for (VLPhoto* photo : flaggedAlbum->orderedPhotos())
            names << photo->name();
        EXPECT_EQ(names, QStringList{QStringLiteral("Beta 1")});
        answers->shown.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, FlagsIntoIPhoto8EndToEnd, ::testing::Values("8.1.2"), versionName);

// ---- a new library as the destination

// A database's schema (sqlite_master and user_version) and each table's rows
// as text, by table, without the values that differ between any two new
// libraries (uids and creation dates).
std::map<QString, QStringList> databaseContents(const QString& path)
{
    std::map<QString, QStringList> contents;
    platform::SqliteDatabase database(path);
    ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) {
        ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << describe(error);
        return contents;
    }
    const auto lines = [&](const QString& query, const QStringList& masked = {}) {
        QStringList rows;
        auto result = database.executeQuery(query, {}, &error);
        EXPECT_TRUE(result) << query.toStdString() << ": " << describe(error);
        while (result && result->next()) {
            QStringList values;
            for (int column = 0; column < result->columnCount(); ++column) {
                const QString name = result->columnName(column);
                values << name + u'='
                        + (masked.contains(name) ? QStringLiteral("*") : result->value(column).description());
            }
            rows << values.join(QStringLiteral(", "));
        }
        rows.sort();
        return rows;
    };
    contents[QStringLiteral("schema")] =
        lines(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))
        + lines(QStringLiteral("PRAGMA user_version"));
    QStringList tables;
    for (const QString& row : lines(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT "
                                                   "LIKE 'CREATE VIRTUAL%' AND name NOT LIKE '%_RTree_%'")))
        tables << row.mid(row.indexOf(u'=') + 1);
    for (const QString& table : tables)
        contents[table] = lines(QStringLiteral("SELECT * FROM %1").arg(platform::SqliteDatabase::quoteIdentifier(table)),
                                {QStringLiteral("uid"), QStringLiteral("createDate")});
    return contents;
}

// The database files of a library, relative to it, sorted.
QStringList databasesOf(const QString& libraryPath)
{
    QStringList relative;
    for (const QString& file : killtest::databaseFiles(libraryPath))
        relative << QDir(libraryPath).relativeFilePath(file);
    relative.sort();
    return relative;
}

// A property list file's dictionary without the keys given.
platform::ValueDictionary plistWithout(const QString& path, const QStringList& keys)
{
    const platform::Value read = platform::readPropertyListFile(path, nullptr, nullptr);
    platform::ValueDictionary dictionary = read.isDictionary() ? read.dictionary() : platform::ValueDictionary{};
    for (const QString& key : keys)
        dictionary.erase(key);
    return dictionary;
}

// The albums every library of the snapshot's has: neither regular albums,
// folders nor smart albums, with their names and kinds, sorted.
QStringList builtInAlbums(VLArchive& archive)
{
    QStringList lines;
    for (VLAlbum* album : archive.albums().value_or(std::vector<VLAlbum*>{})) {
        const platform::FourCharCode type = album->containerType();
        if (type != fourCC("albm") && type != fourCC("fldr") && type != fourCC("smrt"))
            lines << album->name() + QStringLiteral(" (") + type.toString() + u')';
    }
    lines.sort();
    return lines;
}

class NewLibraryEndToEnd : public TransferItemEndToEnd
{
};

// The catalogue's new library for the installed iPhoto is the library that
// iPhoto makes itself: the stand-in's own new library of that version has
// the same databases, tables, indexes and built-in rows, and the same
// Info.plist and DataModelVersion.plist (but for the library's identity and
// date, and the database minor version the stand-in gives each version,
// which an archive shares with the other versions of its format). It says
// it was written by the installed version, reads with the built-in albums,
// and takes a commit of an event and a folder of albums whose photos show a
// named face.
TEST_P(NewLibraryEndToEnd, ACopyIsCommittedIntoANewLibraryOfTheInstalledIPhoto)
{
    prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50}));
    const QString path = scratchFolder(QStringLiteral("New")) + QStringLiteral("/Merged.photolibrary");
    ErrorPtr error;
    const auto made = manager->libraryWithPath(path, true, true, &error);
    ASSERT_TRUE(made) << describe(error);
    const auto written = VLLibraryVersionAtPath(path);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->versionString(), version());

    const bool eight = isIPhoto8(version());
    const QString own = scratchFolder(QStringLiteral("Own")) + QStringLiteral("/Own.photolibrary");
    const standin::LibraryVersion ownVersion{eight ? standin::LibraryFormat::IPhoto8 : standin::LibraryFormat::IPhoto9,
                                             version()};
    ErrorPtr createError;
    ASSERT_TRUE(eight ? standin::IPhoto8Library::create(own, ownVersion, &createError)
                      : standin::RedRockLibrary::create(own, ownVersion, &createError))
        << describe(createError);
    const QStringList databases = databasesOf(own);
    ASSERT_FALSE(databases.isEmpty());
    EXPECT_EQ(databasesOf(path), databases);
    for (const QString& database : databases) {
        const auto created = databaseContents(path + u'/' + database);
        const auto wanted = databaseContents(own + u'/' + database);
        for (const auto& [table, rows] : wanted) {
            SCOPED_TRACE((database + u' ' + table).toStdString());
            const auto found = created.find(table);
            EXPECT_EQ(text(found == created.end() ? QStringList{} : found->second), text(rows));
        }
        EXPECT_EQ(created.size(), wanted.size()) << database.toStdString();
    }
    const QStringList perLibrary{QStringLiteral("createDate"), QStringLiteral("databaseUuid"),
                                 QStringLiteral("DatabaseMinorVersion"),
                                 QStringLiteral("DatabaseCompatibleBackToMinorVersion")};
    for (const char* file : {"Info.plist", "Database/DataModelVersion.plist"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(QFileInfo::exists(path + u'/' + QLatin1String(file)), QFileInfo::exists(own + u'/' + QLatin1String(file)));
        EXPECT_EQ(Value(plistWithout(path + u'/' + QLatin1String(file), perLibrary)),
                  Value(plistWithout(own + u'/' + QLatin1String(file), perLibrary)));
    }

    const auto ownLibrary = manager->libraryWithPath(own, true, false, &error);
    ASSERT_TRUE(ownLibrary) << describe(error);
    const QStringList builtIn = builtInAlbums(*readByRegistry(ownLibrary));
    EXPECT_TRUE(builtIn.contains(QStringLiteral("Photos (aral)"))) << text(builtIn);
    EXPECT_EQ(text(builtInAlbums(*readByRegistry(made))), text(builtIn));

    // Beta's event and its folder "Trips" with the album "Coast" (photos 1 and 3).
    fixtures::LibraryDescription betaDescription = libraryOf(QStringLiteral("Beta"), version(), {1, 2, 3}, true);
    betaDescription.namedFaces = {{.faceKey = 1, .name = QStringLiteral("Ann")}};
    betaDescription.photos[0].faces = {{.faceKey = 1, .x = 0.25, .y = 0.25, .width = 0.3, .height = 0.3}};
    const auto beta = source(betaDescription);
    ASSERT_TRUE(beta);
    VLAlbum* trips = beta->displayArchive()->albumWithID(100);
    ASSERT_TRUE(trips);
    const auto item = track(
        VLPhotoTransferListItem::photoTransferListItemToCopyAlbums({beta->displayArchive()->eventWithID(1), trips}, made));
    item->setEliminateDuplicates(false);
    item->setShowPreview(false);
    runToEnd(item);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(answers->codes(), std::vector<std::int64_t>{0}) << lastMessage().toStdString();

    EXPECT_EQ(text(photoNamesRead(made)),
              text(QStringList{QStringLiteral("Beta 1"), QStringLiteral("Beta 2"), QStringLiteral("Beta 3")}));
    VLPhoto* first = nullptr;
    for (VLPhoto* photo : m_lastRead->photos().value_or(std::vector<VLPhoto*>{}))
        if (photo->name() == QStringLiteral("Beta 1"))
            first = photo;
    ASSERT_TRUE(first);
    EXPECT_EQ(faceNames(*first), QStringList{QStringLiteral("Ann")});
    VLAlbum* coast = albumNamed(*m_lastRead, QStringLiteral("Coast"));
    ASSERT_TRUE(coast);
    ASSERT_TRUE(coast->parentAlbum());
    EXPECT_EQ(coast->parentAlbum()->name(), QStringLiteral("Trips"));
    EXPECT_EQ(idsOf(coast).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Versions, NewLibraryEndToEnd, ::testing::Values("8.1.2", "9.2", "9.4.3"), versionName);

} // namespace transferitemendtoend
