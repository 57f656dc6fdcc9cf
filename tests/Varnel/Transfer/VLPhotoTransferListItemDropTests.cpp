// Drops onto a catalogued library's row with the transfer's own factory
// registered (as the program registers it at start-up): albums, photos and
// files each start the matching transfer task, which runs to its preview.
// The judgement of which drops are taken is the row's (its tests use a
// recording factory); here the real items are made and started.

#include "Varnel/Transfer/PhotoTransferListItemTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLTransferItemFactory.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"
#include "Varnel/Source/Transfer/VLPhotoTransferItemFactory.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Desktop/Pasteboard.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>

namespace transferitemdroptest {

using namespace transferitemtest;
using Kind = VLPasteboardReference::Kind;

class TransferItemDrop : public phototransfertest::PhotoTransferTest
{
protected:
    void SetUp() override
    {
        PhotoTransferTest::SetUp();
        platform::DesktopNotifier::setShared(notices);
        // The libraries are iPhoto 8.1.2's.
        installIPhoto(QStringLiteral("8.1.2"));
        // The program's catalogue, which answers for the display snapshots.
        VLContainerServices::setShared(nullptr);
        VLLibraryManager::resetSharedManagerForTesting();
        manager = VLLibraryManager::create();
        manager->setAutosave(false);
        VLPhotoTransferStartUp();
    }
    void TearDown() override
    {
        for (const auto& item : made)
            platform::runMainLoopUntil([&] { return item->listItemState() == 2 || item->currentStage() == 4; }, Patience);
        made.clear();
        VLTransferItemFactory::registerFactory(nullptr);
        manager.reset();
        VLLibraryManager::resetSharedManagerForTesting();
        platform::DesktopNotifier::setShared(nullptr);
        PhotoTransferTest::TearDown();
    }

    // Built, catalogued, and its display snapshot read.
    std::shared_ptr<VLLibrary> catalogued(const fixtures::LibraryDescription& description)
    {
        const QString where = m_folder.filePath(QStringLiteral("catalogue/") + description.name);
        QDir().mkpath(where);
        const QString path = fixtures::LibraryBuilder::build(description, where).path;
        ErrorPtr error;
        const auto library = manager->libraryWithPath(path, true, false, &error);
        EXPECT_TRUE(library) << describe(error);
        if (!library)
            return nullptr;
        library->displayArchive()->loadWithDefaultOperationInBackground(false, false, true, {});
        EXPECT_TRUE(library->displayArchive()->isLoaded());
        library->setDelegate(shown);
        return library;
    }

    std::shared_ptr<VLLibraryManager> manager;
    std::shared_ptr<ShownErrors> shown = std::make_shared<ShownErrors>();
    std::shared_ptr<RecordedNotices> notices = std::make_shared<RecordedNotices>();
    std::vector<std::shared_ptr<VLPhotoTransferListItem>> made;
};

TEST_F(TransferItemDrop, AlbumsPhotosAndFilesDroppedOnALibraryStartTheirTask)
{
    ASSERT_TRUE(std::dynamic_pointer_cast<VLPhotoTransferItemFactory>(VLTransferItemFactory::registered()));
    const auto home = catalogued(seeded(QStringLiteral("Home"), {1}));
    auto awayDescription = fixtures::sampleIPhoto8Library();
    awayDescription.name = QStringLiteral("Away");
    const auto away = catalogued(awayDescription);
    ASSERT_TRUE(home && away);
    const fixtures::BuiltLibrary files = buildLibrary(fixtures::dropFolder());

    struct Row
    {
        const char* why;
        QString type;                 // pasteboard type; null: file URLs
        std::vector<std::int64_t> ids;
        Kind kind;
        std::int32_t transferType;
        QString name;
    };
    const Row rows[] = {
        {"an album of another library", VLPasteboardReference::albumPasteboardType(), {100}, Kind::Album,
         VLPhotoTransferListItem::CopyAlbums, QStringLiteral("Copy Albums to Home")},
        {"photos of another library", VLPasteboardReference::photoPasteboardType(), {1, 2}, Kind::Photo,
         VLPhotoTransferListItem::CopyPhotos, QStringLiteral("Copy Photos to Home")},
        {"image files and a folder", QString(), {}, Kind::Photo, VLPhotoTransferListItem::ImportFiles,
         QStringLiteral("Import Photos to Home")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A transfer that begins discards the catalogue's display snapshots.
        for (const auto& library : {home, away})
            if (!library->displayArchive()->isLoaded())
                library->displayArchive()->loadWithDefaultOperationInBackground(false, false, true, {});
        QMimeData pasteboard;
        if (row.type.isNull()) {
            pasteboard.setUrls({QUrl::fromLocalFile(files.path + QStringLiteral("/Day 1")),
                                QUrl::fromLocalFile(files.path + QStringLiteral("/IMG_0001.jpg"))});
        } else {
            QList<QByteArray> items;
            for (std::int64_t id : row.ids)
                items << VLPasteboardReference(away->GUID(), row.kind, id).data();
            ASSERT_TRUE(platform::Pasteboard::writeItems(pasteboard, row.type, items));
        }
        const platform::DraggingInfo info(pasteboard);
        ASSERT_EQ(home->validateDrop(info), platform::DragOperation::Copy);
        std::shared_ptr<VLListItem> listItem;
        ErrorPtr error;
        ASSERT_TRUE(home->acceptDrop(info, &listItem, &error)) << describe(error);
        const auto item = std::dynamic_pointer_cast<VLPhotoTransferListItem>(listItem);
        ASSERT_TRUE(item) << "the transfer's own item";
        item->setDelegate(shown);
        made.push_back(item);
        EXPECT_EQ(item->transferType(), row.transferType);
        EXPECT_EQ(item->name(), row.name);
        EXPECT_EQ(item->destinationArchive()->library(), home);
        // Started once the drop has returned; with the program's defaults it
        // stops at its preview.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->currentStage() == 4 || item->listItemState() == 2; },
                                               Patience))
            << item->currentStage();
        EXPECT_EQ(item->currentStage(), 4) << testing::PrintToString(shown->codes());
        EXPECT_GT(item->transferStats()->countForKey(VLTransferStatsPhotosTransferred), 0u);
    }
    EXPECT_TRUE(shown->shown.empty()) << testing::PrintToString(shown->codes());
}

// A transfer that begins frees the catalogue's display snapshots for its
// own reading; an import, whose source is no catalogued library, frees none.
TEST_F(TransferItemDrop, OnlyACopyFromACataloguedLibraryDiscardsTheDisplaySnapshots)
{
    const auto home = catalogued(seeded(QStringLiteral("Home"), {1}));
    const auto away = catalogued(seeded(QStringLiteral("Away"), {2}));
    const fixtures::BuiltLibrary files = buildLibrary(fixtures::dropFolder());
    const auto loadedNow = [&] {
        return std::vector<bool>{home->displayArchive()->isLoaded(), away->displayArchive()->isLoaded()};
    };
    const auto import = VLPhotoTransferListItem::photoTransferListItemToImportURLs(
        {QUrl::fromLocalFile(files.path + QStringLiteral("/IMG_0001.jpg"))}, home);
    import->setDelegate(shown);
    made.push_back(import);
    ASSERT_EQ(import->beginTransfer(), nullptr);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return import->currentStage() == 4 || !shown->shown.empty(); }, Patience));
    ASSERT_TRUE(shown->shown.empty()) << describe(shown->shown.front());
    EXPECT_EQ(loadedNow(), (std::vector<bool>{true, true}));

    const auto copy = VLPhotoTransferListItem::photoTransferListItemToCopyPhotos(
        away->displayArchive()->photos().value_or(std::vector<VLPhoto*>{}), home);
    // The seeded libraries number their photos alike, so their GUIDs agree.
    copy->setAnalyzeOriginals(false);
    copy->setDelegate(shown);
    made.push_back(copy);
    ASSERT_EQ(copy->beginTransfer(), nullptr);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return copy->currentStage() == 4 || !shown->shown.empty(); }, Patience));
    ASSERT_TRUE(shown->shown.empty()) << describe(shown->shown.front());
    EXPECT_EQ(loadedNow(), (std::vector<bool>{false, false}));
}

// A library folder dropped onto a library row is catalogued and becomes the
// source of a merge into that library, made by the transfer's own factory:
// the item waits in its settings stage for the user, and is not started.
TEST_F(TransferItemDrop, ALibraryFolderDroppedOnALibraryMakesAMergeWaitingForItsSetup)
{
    const auto home = catalogued(seeded(QStringLiteral("Home"), {1}));
    ASSERT_TRUE(home);
    const QString where = m_folder.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(where);
    const QString awayPath = fixtures::LibraryBuilder::build(seeded(QStringLiteral("Away"), {2}), where).path;
    QMimeData pasteboard;
    pasteboard.setUrls({QUrl::fromLocalFile(awayPath)});
    const platform::DraggingInfo info(pasteboard);
    ASSERT_EQ(home->validateDrop(info), platform::DragOperation::Copy);
    std::shared_ptr<VLListItem> listItem;
    ErrorPtr error;
    ASSERT_TRUE(home->acceptDrop(info, &listItem, &error)) << describe(error);
    const auto item = std::dynamic_pointer_cast<VLMergeListItem>(listItem);
    ASSERT_TRUE(item) << "a merge item";
    item->setDelegate(shown);
    const auto away = manager->libraryWithPath(awayPath, false, false, nullptr);
    ASSERT_TRUE(away) << "the dropped library is catalogued";
    EXPECT_EQ(item->sourceLibraries(), (std::vector<std::shared_ptr<VLLibrary>>{away}));
    EXPECT_EQ(item->destinationLibrary(), home);
    EXPECT_EQ(item->destinationLibraryPath(), home->path());
    EXPECT_EQ(item->destinationType(), 0);
    EXPECT_EQ(item->libraryManager(), manager);
    EXPECT_EQ(item->transferType(), 4);
    EXPECT_EQ(item->name(), QStringLiteral("Merge Libraries"));
    EXPECT_EQ(item->localizedLongActionDescription(), QStringLiteral("merging into the library “Home”"));
    // Nothing is started once the drop has returned: a block queued after
    // anything the drop queued runs, and the item still waits.
    bool drained = false;
    platform::OperationQueue::mainQueue()->addOperationWithBlock([&drained] { drained = true; });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return drained; }, Patience));
    EXPECT_EQ(item->currentStage(), 0);
    EXPECT_EQ(item->operation(), nullptr);
    EXPECT_TRUE(item->sourceArchives().empty());
    EXPECT_TRUE(shown->shown.empty()) << testing::PrintToString(shown->codes());
}

// The factory makes merges of catalogued libraries and starts only transfer
// items (merges among them).
TEST_F(TransferItemDrop, TheFactoryMakesMergesAndStartsOnlyTransferItems)
{
    const auto factory = VLTransferItemFactory::registered();
    ASSERT_TRUE(factory);
    const auto home = catalogued(seeded(QStringLiteral("Home"), {1}));
    const auto away = catalogued(seeded(QStringLiteral("Away"), {2}));
    const auto merge = std::dynamic_pointer_cast<VLMergeListItem>(factory->mergeListItem({away}, home));
    ASSERT_TRUE(merge);
    EXPECT_EQ(merge->sourceLibraries(), (std::vector<std::shared_ptr<VLLibrary>>{away}));
    EXPECT_EQ(merge->destinationLibrary(), home);
    EXPECT_EQ(merge->libraryManager(), manager);
    EXPECT_EQ(factory->mergeListItem({}, home), nullptr);
    // A merge without sources is refused by the merge itself.
    merge->setSourceLibraries({});
    const ErrorPtr refused = factory->beginTransfer(merge);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), 1400);
    factory->setCurrentStage(merge, 8);
    EXPECT_EQ(merge->listItemState(), 2);

    const auto foreign = std::make_shared<VLListItem>();
    const ErrorPtr error = factory->beginTransfer(foreign);
    ASSERT_TRUE(error);
    EXPECT_EQ(foreign->listItemState(), 0);
    // Registering again keeps the one factory.
    VLPhotoTransferStartUp();
    EXPECT_EQ(VLTransferItemFactory::registered(), factory);
}

} // namespace transferitemdroptest
