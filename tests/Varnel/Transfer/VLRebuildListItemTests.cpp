// The rebuild task item, one row per way it is set up: what it is made with
// (its reader, texts and settings), the preview it builds against the empty
// library, and what its commit makes or refuses. Fixture libraries are read
// by the registry's readers and the damaged-library reader, the preview is
// built by the real transfer; only the commit into the new library is
// scripted (the end-to-end tests drive iPhoto).

#include "Varnel/Transfer/PhotoTransferListItemTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/Transfer/VLRebuildListItem.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRError.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace rebuilditemtest {

using namespace transferitemtest;
using phototransfertest::PhotoTransferTest;

// A rebuild whose commit is scripted.
class ScriptedRebuild : public VLRebuildListItem
{
public:
    static std::shared_ptr<ScriptedRebuild> make(const std::shared_ptr<VLLibrary>& library, const QString& path,
                                                 bool scavenge)
    {
        auto item = std::make_shared<ScriptedRebuild>();
        item->initializeRebuildItem(library, path, scavenge);
        return item;
    }
    int commitsMade = 0;

protected:
    std::shared_ptr<VLCommitChangesOperation> createCommitChangesOperation() override
    {
        ++commitsMade;
        return std::make_shared<ScriptedCommit>(destinationArchive(), Script{});
    }
};

// A reader as "Class", a chain as "Class(mode)[member, member]"; "+unedited"
// marks a reader that reads the previews of unedited photos.
QString describeReader(const VLArchiveLoadOperation& reader)
{
    QString text = reader.className();
    if (const auto* chain = dynamic_cast<const VLMultiLoadOperation*>(&reader)) {
        QStringList members;
        for (const auto& member : chain->loadOperations())
            members << describeReader(*member);
        text += QStringLiteral("(%1)[%2]").arg(chain->loadMode()).arg(members.join(QStringLiteral(", ")));
    }
    if (reader.loadUneditedPreviews())
        text += QStringLiteral("+unedited");
    return text;
}

// The registry's reader of an iPhoto 8 library with its data: the fallback
// chain of the readers willing to read it, in the order of their scores.
const QString DefaultIPhoto8Reader =
    QStringLiteral("VLMultiLoadOperation(0)[VLSQLiteLoadOperation, VLXMLLoadOperation]");

class RebuildItemTest : public TransferItemFixture
{
protected:
    void SetUp() override
    {
        TransferItemFixture::SetUp();
        manager->setAutosave(false);
    }

    // Built in a folder of its own and catalogued in `manager`.
    std::shared_ptr<VLLibrary> catalogued(const fixtures::LibraryDescription& description)
    {
        const QString where = m_folder.filePath(QStringLiteral("sources/%1").arg(++m_built));
        QDir().mkpath(where);
        const QString path = fixtures::LibraryBuilder::build(description, where).path;
        ErrorPtr error;
        const auto library = manager->libraryWithPath(path, true, false, &error);
        EXPECT_TRUE(library) << describe(error);
        return library;
    }

    std::shared_ptr<ScriptedRebuild> rebuild(const std::shared_ptr<VLLibrary>& library, const QString& path,
                                             bool scavenge)
    {
        return track(ScriptedRebuild::make(library, path, scavenge));
    }

    bool waitForStage(const std::shared_ptr<VLRebuildListItem>& item, std::int32_t stage)
    {
        return waitForStageOrMessage(*item, stage, *shown);
    }

    std::shared_ptr<VLLibraryManager> manager = std::make_shared<VLLibraryManager>();

private:
    int m_built = 0;
};

// Each row: how the item is set up, then what it shows, previews, makes or
// refuses. The source library must come out of every row as it went in.
TEST_F(RebuildItemTest, WhatIsSetDecidesWhatTheRebuildShowsMakesOrRefuses)
{
    enum class Source { Intact, IntactVersion9, DataDeleted };
    enum class Destination { NewFolder, SourceItself, InsideSource, Occupied };
    struct Row
    {
        const char* why;
        Source source = Source::Intact;
        bool scavenge = false;
        bool trash = false;
        bool mockSource = false;
        bool showPreviewDefault = false;  // the user default "showPreview"
        QString installed = QStringLiteral("8.1.2");
        bool regenerate = false;          // "Regenerate Preview" before committing
        Destination destination = Destination::NewFolder;
        // What the item shows.
        QString reader{};                 // describeReader() of the source's reader
        std::int64_t beginError = 0;      // beginTransfer()'s code; 0: it begins
        bool transferFails = false;       // the transfer shows the reader's error instead of a preview
        int previewPhotos = 0;            // photos the preview adds
        std::int64_t commitError = 0;     // startCommitChanges()'s code; 0: the commit runs
        QString commitReason{};           // the underlying reason's description holds this
    };
    const QString scavengeChain = QStringLiteral("VLMultiLoadOperation(2)[VLMultiLoadOperation(0)[VLSQLiteLoadOperation+"
                                                 "unedited, VLXMLLoadOperation+unedited]+unedited, "
                                                 "VLScavengeLoadOperation]");
    const Row rows[] = {
        {.why = "both choices off: the default reader alone, no trash, the preview though showPreview is off",
         .reader = DefaultIPhoto8Reader, .previewPhotos = 3},
        {.why = "scavenging: the default reader reading unedited previews, then the scavenger, in load mode 2",
         .scavenge = true, .trash = true, .showPreviewDefault = true, .reader = scavengeChain, .previewPhotos = 3},
        {.why = "a source using the mock file system makes a mocked item", .mockSource = true,
         .reader = DefaultIPhoto8Reader, .previewPhotos = 3},
        {.why = "regenerating reads the empty template again", .regenerate = true, .reader = DefaultIPhoto8Reader,
         .previewPhotos = 3},
        {.why = "an iPhoto 9 library scavenged: the previews of its unedited photos are no orphans, and without "
                "the trash chosen its trashed photo stays behind",
         .source = Source::IntactVersion9, .scavenge = true, .installed = QStringLiteral("9.4.3"),
         .reader = QStringLiteral("VLMultiLoadOperation(2)[VLMultiLoadOperation(0)[VLRedRockLoadOperation+unedited, "
                                  "VLXMLLoadOperation+unedited]+unedited, VLScavengeLoadOperation]"),
         .previewPhotos = 3},
        {.why = "an iPhoto 9 library with the trash chosen: its trashed photo comes too",
         .source = Source::IntactVersion9, .trash = true, .installed = QStringLiteral("9.4.3"),
         .reader = QStringLiteral("VLMultiLoadOperation(0)[VLRedRockLoadOperation, VLXMLLoadOperation]"),
         .previewPhotos = 4},
        {.why = "a library without data, scavenged: every image file arrives", .source = Source::DataDeleted,
         .scavenge = true, .reader = QStringLiteral("VLMultiLoadOperation(2)[VLXMLLoadOperation+unedited, "
                                                    "VLScavengeLoadOperation]"),
         .previewPhotos = 3},
        {.why = "a library without data, not scavenged: the reader's error, nothing to commit",
         .source = Source::DataDeleted, .reader = QStringLiteral("VLXMLLoadOperation"), .transferFails = true},
        {.why = "an installed iPhoto too old for any transfer refuses before anything starts",
         .installed = QStringLiteral("8.0"), .reader = DefaultIPhoto8Reader, .beginError = 1000},
        {.why = "the source itself as the destination is refused before anything is made",
         .destination = Destination::SourceItself, .reader = DefaultIPhoto8Reader, .previewPhotos = 3,
         .commitError = 1104, .commitReason = QStringLiteral("is the library being rebuilt")},
        {.why = "a destination inside the source is refused too", .destination = Destination::InsideSource,
         .reader = DefaultIPhoto8Reader, .previewPhotos = 3, .commitError = 1104,
         .commitReason = QStringLiteral("is inside the library")},
        {.why = "a library that cannot be made: the catalogue's error, and committing again tries again",
         .destination = Destination::Occupied, .reader = DefaultIPhoto8Reader, .previewPhotos = 3,
         .commitError = 1104, .commitReason = QStringLiteral("is already there")},
    };
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    int rowNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ++rowNumber;
        shown->shown.clear();
        installIPhoto(row.installed);
        defaults->setBool(row.showPreviewDefault, QStringLiteral("showPreview"));
        // Other transfers would eliminate duplicates; a rebuild never does.
        defaults->setBool(true, QStringLiteral("photoTransferEliminateDuplicates"));

        fixtures::LibraryDescription description = row.source == Source::IntactVersion9
                                                       ? fixtures::sampleVersion9Library()
                                                       : fixtures::sampleIPhoto8Library();
        description.name = QStringLiteral("Old %1").arg(rowNumber);
        const auto source = catalogued(description);
        ASSERT_TRUE(source);
        if (row.source == Source::DataDeleted) {
            for (const QString& name : QDir(source->path()).entryList(QDir::Files | QDir::Hidden)) {
                if (name.endsWith(QLatin1String(".db")) || name.endsWith(QLatin1String(".xml"))) {
                    ASSERT_TRUE(QFile::remove(source->path() + QLatin1Char('/') + name)) << name.toStdString();
                }
            }
        }
        source->setShouldUseMockFilesystem(row.mockSource);
        QString path;
        switch (row.destination) {
        case Destination::NewFolder:
        case Destination::Occupied:
            path = m_folder.filePath(QStringLiteral("new/%1/Rebuilt.photolibrary").arg(rowNumber));
            QDir().mkpath(QFileInfo(path).path());
            break;
        case Destination::SourceItself:
            path = source->path();
            break;
        case Destination::InsideSource:
            path = source->path() + QStringLiteral("/Rebuilt.photolibrary");
            break;
        }
        const auto before = readertest::LibraryFingerprint::of(source->path());

        // ---- made
        const auto item = rebuild(source, path, row.scavenge);
        item->setCopyPhotosInTrash(row.trash);
        EXPECT_EQ(item->name(), QStringLiteral("Rebuild Old %1").arg(rowNumber));
        EXPECT_EQ(item->transferType(), 5);
        EXPECT_FALSE(item->eliminateDuplicates());
        EXPECT_TRUE(item->showPreview());
        EXPECT_EQ(item->scavengeOrphanedPhotos(), row.scavenge);
        EXPECT_EQ(item->shouldUseMockFilesystem(), row.mockSource);
        EXPECT_EQ(item->sourceLibrary(), source);
        EXPECT_EQ(item->destinationLibraryPath(), path);
        EXPECT_EQ(item->destinationLibrary(), nullptr);
        EXPECT_TRUE(item->sourceLibraries().empty());
        EXPECT_FALSE(source->isBeingUsedByListItem(item));
        EXPECT_EQ(item->localizedActionVerb(), QStringLiteral("rebuild"));
        EXPECT_EQ(item->localizedActionNoun(), QStringLiteral("rebuild"));
        EXPECT_EQ(item->localizedActionGerund(), QStringLiteral("rebuilding library"));
        EXPECT_EQ(item->localizedLongActionDescription(), QStringLiteral("rebuilding the library “Old %1”").arg(rowNumber));
        EXPECT_TRUE(item->logFilePath().endsWith(QStringLiteral("Rebuild library 'Old %1'.log").arg(rowNumber)))
            << item->logFilePath().toStdString();
        EXPECT_EQ(item->currentStage(), Stage::SettingsStage);
        ASSERT_EQ(item->sourceArchives().size(), 1u);
        const auto snapshot = item->sourceArchives().front();
        EXPECT_EQ(snapshot->library(), source);
        EXPECT_FALSE(snapshot->useSQLiteStore());
        const auto reader = snapshot->loaderPrototype();
        ASSERT_TRUE(reader);
        EXPECT_EQ(describeReader(*reader), row.reader);
        EXPECT_EQ(describeReader(*reader->copyWithZone()), row.reader) << "the copy each read makes";
        EXPECT_TRUE(reader->loadSmartAlbumFilters() && reader->loadAllDetectedFaceAttributes()
                    && reader->loadImageAdjustments());
        EXPECT_EQ(reader->logger(), item->logger());

        // ---- begun
        const ErrorPtr begun = item->beginTransfer();
        if (row.beginError) {
            ASSERT_TRUE(begun);
            EXPECT_EQ(begun->code(), row.beginError) << describe(begun);
            EXPECT_EQ(item->operation(), nullptr);
            EXPECT_EQ(item->destinationArchive(), nullptr);
            EXPECT_EQ(item->currentStage(), Stage::SettingsStage);
            continue;
        }
        ASSERT_EQ(begun, nullptr) << describe(begun);
        if (row.transferFails) {
            ASSERT_TRUE(platform::runMainLoopUntil([&] { return !shown->shown.empty(); }, Patience));
            const ErrorPtr failure = shown->shown.front();
            ASSERT_TRUE(failure);
            // The album-data reader's own refusal, as it stands.
            EXPECT_EQ(failure->code(), 1300) << describe(failure);
            EXPECT_TRUE(failure->localizedDescription().startsWith(QStringLiteral("The album data file for the library")))
                << describe(failure);
            EXPECT_NE(item->currentStage(), Stage::PreviewStage);
            EXPECT_EQ(item->commitsMade, 0);
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_EQ(readertest::LibraryFingerprint::of(source->path()).differencesFrom(before), QString());
            continue;
        }
        ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << testing::PrintToString(shown->codes());
        auto destination = item->destinationArchive();
        ASSERT_TRUE(destination);
        EXPECT_EQ(destination->library(), nullptr);
        EXPECT_EQ(destination->libraryManager(), manager);
        EXPECT_EQ(names(insertedPhotos(*destination)).size(), row.previewPhotos)
            << names(insertedPhotos(*destination)).join(u',').toStdString();
        EXPECT_EQ(logOf(*item).contains(QStringLiteral("Scavenging orphaned photos enabled")), row.scavenge);
        EXPECT_EQ(logOf(*item).contains(QStringLiteral("Copying photos in trash enabled")), row.trash);
        EXPECT_FALSE(QFileInfo::exists(path) && path != source->path()) << "made only at the commit";
        if (row.regenerate) {
            const auto first = destination;
            ASSERT_EQ(item->regeneratePreviewFromScratch(), nullptr);
            ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << testing::PrintToString(shown->codes());
            destination = item->destinationArchive();
            EXPECT_NE(destination, first);
            EXPECT_NE(destination->loaderPrototype(), first->loaderPrototype());
            EXPECT_EQ(names(insertedPhotos(*destination)).size(), row.previewPhotos) << "not twice";
        }
        const auto templateReader = std::dynamic_pointer_cast<VLXMLLoadOperation>(destination->loaderPrototype());
        ASSERT_TRUE(templateReader);
        // The empty library of the installed iPhoto's format: iPhoto 9 numbers
        // its library album apart from iPhoto 8.
        EXPECT_EQ(QFileInfo(templateReader->albumDataURL().toLocalFile()).fileName(),
                  row.installed.startsWith(QLatin1String("9.")) ? QStringLiteral("DefaultAlbumData9.xml")
                                                                : QStringLiteral("DefaultAlbumData.xml"));

        // ---- committed
        if (row.destination == Destination::Occupied) {
            QDir().mkpath(path);
            testsupport::writeFile(path + QStringLiteral("/notes.txt"), "not a library");
        }
        const std::size_t catalogued = manager->libraries().size();
        const ErrorPtr committed = item->startCommitChanges();
        if (row.commitError) {
            ASSERT_TRUE(committed);
            EXPECT_EQ(committed->domain(), QStringLiteral("com.quillfen.Varnel"));
            EXPECT_EQ(committed->code(), row.commitError);
            EXPECT_EQ(committed->localizedDescription(), QStringLiteral("Library could not be created"));
            ASSERT_TRUE(committed->underlyingError());
            EXPECT_TRUE(committed->underlyingError()->localizedDescription().contains(row.commitReason))
                << committed->underlyingError()->localizedDescription().toStdString();
            EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
            EXPECT_EQ(item->destinationLibrary(), nullptr);
            EXPECT_EQ(item->destinationArchive()->library(), nullptr);
            EXPECT_EQ(item->commitsMade, 0);
            EXPECT_EQ(manager->libraries().size(), catalogued) << "nothing catalogued";
            EXPECT_EQ(readertest::LibraryFingerprint::of(source->path()).differencesFrom(before), QString());
            if (row.destination != Destination::Occupied)
                continue;
            // The obstacle gone, the next commit makes the library.
            ASSERT_TRUE(QFile::remove(path + QStringLiteral("/notes.txt")));
            const ErrorPtr again = item->startCommitChanges();
            ASSERT_EQ(again, nullptr) << describe(again);
        } else {
            ASSERT_EQ(committed, nullptr) << describe(committed);
        }
        const auto created = item->destinationLibrary();
        ASSERT_TRUE(created);
        EXPECT_NE(created, source);
        EXPECT_TRUE(QFileInfo(path + QStringLiteral("/AlbumData.xml")).isFile());
        EXPECT_EQ(created->libraryManager(), manager);
        EXPECT_EQ(item->destinationArchive()->library(), created);
        EXPECT_EQ(item->commitsMade, 1);
        EXPECT_TRUE(waitForStage(item, Stage::FinishedStage)) << testing::PrintToString(shown->codes());
        EXPECT_EQ(item->resultItem(), created);
        EXPECT_EQ(readertest::LibraryFingerprint::of(source->path()).differencesFrom(before), QString());
    }
    for (const char* key : {"showPreview", "photoTransferEliminateDuplicates"})
        defaults->removeObjectForKey(QLatin1String(key));
}

} // namespace rebuilditemtest
